# Where an installed Velmora lives, relative to the install prefix. The
# program directory is the install directory the program finds from its own
# path: `velmora`, `resources` and the settings program side by side, as in
# the build tree. Whatever else installs into it (the settings dialog as
# `settings.dat`) uses this variable instead of spelling the path again.
include(GNUInstallDirs)
set(VELMORA_PROGRAM_DIR "lib/velmora" CACHE STRING
  "The program's own directory below the install prefix (velmora, resources)")
# Where the screensaver hosts look for their hacks and savers.
set(VELMORA_XSCREENSAVER_HACK_DIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver")
set(VELMORA_XSCREENSAVER_CONFIG_DIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config")
set(VELMORA_XSECURELOCK_SAVER_DIR "${CMAKE_INSTALL_LIBEXECDIR}/xsecurelock")
set(VELMORA_DESKTOP_DIR "${CMAKE_INSTALL_DATADIR}/applications/screensavers")
