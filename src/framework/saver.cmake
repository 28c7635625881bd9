# Screensaver application class, timer list, math helpers.
list(APPEND FRAMEWORK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/d3dx_math.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_list.cpp)
