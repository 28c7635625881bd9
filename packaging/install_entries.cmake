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

# The desktop entry of the MATE and Xfce screensaver lists: those hosts run
# hacks only from /usr/libexec/xscreensaver (or /usr/lib/xscreensaver), so
# the entry is installed only with the prefix /usr; elsewhere it would list
# a Velmora that shows a black screen. Its Exec is then that fixed path.
set(VELMORA_DESKTOP_EXEC "/usr/${VELMORA_XSCREENSAVER_HACK_DIR}/velmora")
set(VELMORA_DESKTOP_TRY_EXEC "${VELMORA_DESKTOP_EXEC}")

# One folder per destination, so that installs into different prefixes at
# the same time never copy each other's files.
string(SHA1 destination "$ENV{DESTDIR}${prefix}")
set(generated "${VELMORA_PACKAGING_BINARY_DIR}/generated/${destination}")
configure_file("${VELMORA_PACKAGING_SOURCE_DIR}/saver_velmora.in" "${generated}/saver_velmora" @ONLY)
configure_file("${VELMORA_PACKAGING_SOURCE_DIR}/velmora.desktop.in" "${generated}/velmora.desktop" @ONLY)
file(INSTALL DESTINATION "${prefix}/${VELMORA_XSECURELOCK_SAVER_DIR}" TYPE PROGRAM FILES "${generated}/saver_velmora")
if(prefix STREQUAL "/usr")
  file(INSTALL DESTINATION "${prefix}/${VELMORA_DESKTOP_DIR}" TYPE FILE FILES "${generated}/velmora.desktop")
else()
  message(NOTICE "Velmora is installed into ${prefix}, outside /usr:
  - MATE's and Xfce's screensaver lists and xsecurelock run savers only from
    /usr; to list Velmora there (as root):
      ln -s '${hack}' /usr/libexec/xscreensaver/velmora
      ln -s '${prefix}/${VELMORA_XSECURELOCK_SAVER_DIR}/saver_velmora' /usr/libexec/xsecurelock/saver_velmora
    and install with the prefix /usr (or copy ${VELMORA_DESKTOP_DIR}/velmora.desktop
    from a /usr install) for the MATE and Xfce entry;
  - XScreenSaver finds it once ~/.xscreensaver lists '${hack} --root'.")
endif()
