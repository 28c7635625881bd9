# Screensaver application class, timer list, math helpers: list (APPEND FRAMEWORK_SOURCES ...) here.
