# Every external library comes from a Debian -dev package through pkg-config.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# Debian's libsquish.pc has an empty prefix (include directory "/include"),
# which CMake refuses on an imported target: find the library itself.
find_library(VELMORA_SQUISH_LIBRARY squish REQUIRED)
find_path(VELMORA_SQUISH_INCLUDE_DIR squish.h REQUIRED)
add_library(Velmora::Squish INTERFACE IMPORTED)
target_link_libraries(Velmora::Squish INTERFACE ${VELMORA_SQUISH_LIBRARY})
target_include_directories(Velmora::Squish INTERFACE ${VELMORA_SQUISH_INCLUDE_DIR})
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
# vorbisfile's and vorbisenc's pkg-config entries leave libvorbis and libogg
# off the link line; whatever calls those directly links this as well.
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(GTest REQUIRED)
