# Screensaver application class, timer list, and the input
# test and system duties of the shell that the application class runs.
list(APPEND FRAMEWORK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/saver_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_list.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/input.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/password.cpp)
list(APPEND FRAMEWORK_LIBS velmora_math velmora_archive velmora_shell velmora_textures velmora_sound)
