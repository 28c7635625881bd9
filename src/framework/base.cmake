# Application base, device creation, device proxy. DirectDraw comes from the
# OpenGL back end.
list(APPEND FRAMEWORK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_creation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_draw_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dx6_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_rate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_rate_overlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_shape.cpp)
list(APPEND FRAMEWORK_PUBLIC_LIBS velmora_gfx velmora_platform)
list(APPEND FRAMEWORK_LIBS velmora_gfx_gl)
