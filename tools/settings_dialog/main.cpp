// velmora-settings (also settings.dat in the install directory, which
// `velmora /c` starts): the dialog for the choices in settings.xml.
#include "settings_dialog.h"

#include "platform/install_path.h"
#include "platform/program_path.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // The help text is printed before GTK starts, so it also works where there is no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: velmora-settings\n"
                        "Chooses the scene, the display mode, the music and sound of the Velmora screensaver\n"
                        "and writes them to the settings.xml that velmora reads.\n");
            return 0;
        }
    }
    // The checking form of the GTK start returns FALSE when no display opens, which leaves room
    // for a message of our own and exit status 1.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "velmora-settings: no display to show the settings on (is DISPLAY set?)\n");
        return 1;
    }
    // The settings file, the velmora binary and the thumbnails are all looked up from this one
    // directory.
    const std::string install = GetInstallPath();
    DialogSetup setup;
    setup.file = ChooseSettingsFile(install);
    setup.velmoraPath = install + "/velmora";
    setup.thumbnailDir = install + "/thumbnails";
    return RunSettingsDialog(setup);
}
