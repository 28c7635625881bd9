# Run by `cmake --install` and by cpack: the desktop entry and the
# xsecurelock saver, which name the installed hack and program by their
# absolute paths under the prefix of this install.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(program "${prefix}/${VELMORA_PROGRAM_DIR}/velmora")
set(hack "${prefix}/${VELMORA_XSCREENSAVER_HACK_DIR}/velmora")

# The saver script: the path in single quotes, so no character of the
# prefix is ever read as shell syntax.
string(REPLACE "'" "'\\''" quoted "${program}")
set(VELMORA_SAVER_PROGRAM "'${quoted}'")

# The desktop entry: Exec quotes an argument that holds a reserved character
# and escapes ", `, $ and \ inside it; every value then escapes \ once more,
# and Exec doubles %.
if(hack MATCHES "^[A-Za-z0-9/._+=,@:-]+$")
  set(exec_path "${hack}")
else()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec_path "${hack}")
  set(exec_path "\"${exec_path}\"")
endif()
string(REPLACE "\\" "\\\\" exec_path "${exec_path}")
string(REPLACE "%" "%%" VELMORA_DESKTOP_EXEC "${exec_path}")
string(REPLACE "\\" "\\\\" VELMORA_DESKTOP_TRY_EXEC "${hack}")

# One folder per destination, so that installs into different prefixes at
# the same time never copy each other's files.
string(SHA1 destination "$ENV{DESTDIR}${prefix}")
set(generated "${VELMORA_PACKAGING_BINARY_DIR}/generated/${destination}")
configure_file("${VELMORA_PACKAGING_SOURCE_DIR}/saver_velmora.in" "${generated}/saver_velmora" @ONLY)
configure_file("${VELMORA_PACKAGING_SOURCE_DIR}/velmora.desktop.in" "${generated}/velmora.desktop" @ONLY)
file(INSTALL DESTINATION "${prefix}/${VELMORA_XSECURELOCK_SAVER_DIR}" TYPE PROGRAM FILES "${generated}/saver_velmora")
file(INSTALL DESTINATION "${prefix}/${VELMORA_DESKTOP_DIR}" TYPE FILE FILES "${generated}/velmora.desktop")
