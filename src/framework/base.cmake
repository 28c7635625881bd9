# Application base, device creation, device proxy: list (APPEND FRAMEWORK_SOURCES ...) here.
