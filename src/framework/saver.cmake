# Screensaver application class and timer list. The application runs the
# screensaver protocol's input test and system duties (src/protocol).
list(APPEND FRAMEWORK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/picture_prefetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saver_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_list.cpp)
list(APPEND FRAMEWORK_PUBLIC_LIBS velmora_math velmora_archive velmora_protocol velmora_textures velmora_sound)
