# Screensaver application class and timer list, the loading of its assets
# (archive, prefetch, the rule for entries it cannot use) and the painting
# of its layers (camera mapping, quads, covered pieces). The application
# runs the screensaver protocol's input test and system duties (src/protocol).
list(APPEND FRAMEWORK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/covered_pieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_prefetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saver_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saver_assets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_list.cpp)
list(APPEND FRAMEWORK_PUBLIC_LIBS velmora_math velmora_archive velmora_protocol velmora_textures velmora_sound)
