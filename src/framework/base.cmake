# Application base, device creation, device proxy.
list(APPEND FRAMEWORK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_creation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dx6_app.cpp)
# DirectDraw comes from the OpenGL back end where the tree has one.
if(TARGET velmora_gfx_gl)
  list(APPEND FRAMEWORK_SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct_draw_factory.cpp)
  list(APPEND FRAMEWORK_LIBS velmora_gfx_gl)
else()
  list(APPEND FRAMEWORK_SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct_draw_unavailable.cpp)
endif()
list(APPEND FRAMEWORK_LIBS velmora_gfx velmora_platform)
