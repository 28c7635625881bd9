/*
 * Builds the window from the loaded choices, runs it in a loop until it is closed, and turns the
 * widgets back into choices. RunSettingsDialog loads the model, Build fills a Widgets, and each
 * press of Preview or OK goes through Read, which lays the state of the widgets over the choices
 * first loaded. Preview passes the result to a child process, while OK passes it to the model and
 * saves it. The lists in Widgets must stay row for row in step with the combo boxes, because Read
 * turns a row number into a size or depth through them.
 */
#include "settings_dialog.h"

#include "dialog_choices.h"
#include "settings/settings_model.h"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

// Positive because GTK's built-in response ids are all negative, so this one cannot be mistaken
// for OK, Cancel or a closed window.
constexpr int kResponsePreview = 1;

// The pointers Build hands to Read. They belong to GTK: destroying the dialog destroys the others
// too, so none may be used after that.
struct Widgets {
    GtkWidget* dialog = nullptr;
    GtkWidget* scenes[4] = {};  // 0: the rotation, then scenes 1 to 3
    GtkWidget* size = nullptr;
    GtkWidget* depth = nullptr;
    GtkWidget* music = nullptr;
    GtkWidget* sound = nullptr;
    GtkWidget* owl = nullptr;
    GtkWidget* bat = nullptr;
    GtkWidget* hostedSound = nullptr;
    GtkWidget* tonightsMoon = nullptr;
    // Entry i is the size shown in row i of the size box; sorting or filtering this after Build
    // would make Read pick the wrong size.
    std::vector<OfferedSize> sizes;
    // Entry i belongs to row i of the depth box, in the same way.
    std::vector<int> depths;
};

bool FileExists(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts, while a directory or a path
    // that cannot be reached does not.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::pair<int, int>> MonitorSizes()
{
    std::vector<std::pair<int, int>> sizes;
    GdkDisplay* display = gdk_display_get_default();
    // Without a default display the count is 0 and the list comes back empty, leaving the offered
    // sizes to the other sources.
    const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        // GDK gives the geometry in scaled units, so the factor restores device pixels: 1920 x
        // 1080 at scale 2 becomes 3840 x 2160.
        sizes.emplace_back(area.width * scale, area.height * scale);
    }
    return sizes;
}

// A radio button showing the scene's thumbnail above its label.
GtkWidget* SceneButton(GtkWidget* groupMember, const char* mnemonicLabel, const std::string& thumbnail)
{
    // A null groupMember starts a new group; otherwise the button joins that member's group, in
    // which GTK keeps a single button active.
    GtkWidget* button = groupMember != nullptr ? gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(groupMember))
                                               : gtk_radio_button_new(nullptr);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    // A missing thumbnail only leaves out the picture; GTK would otherwise show its broken-image
    // icon. The rotation passes an empty path for the same result.
    if (!thumbnail.empty() && FileExists(thumbnail)) {
        gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_file(thumbnail.c_str()), FALSE, FALSE, 0);
    }
    GtkWidget* label = gtk_label_new_with_mnemonic(mnemonicLabel);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), button);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 18);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), box);
    return button;
}

GtkWidget* Framed(const char* title, GtkWidget* content)
{
    GtkWidget* frame = gtk_frame_new(title);
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_container_add(GTK_CONTAINER(frame), content);
    return frame;
}

GtkWidget* LabelFor(const char* mnemonicLabel, GtkWidget* widget)
{
    GtkWidget* label = gtk_label_new_with_mnemonic(mnemonicLabel);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

// Creates the widgets and sets them to the given choices. choices.sceneIndex must be 0 to 3, since
// it is used directly as an index into w.scenes.
void Build(Widgets& w, const DialogSetup& setup, const SaverSettings& choices)
{
    w.dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(w.dialog), "Velmora Settings");
    gtk_window_set_resizable(GTK_WINDOW(w.dialog), FALSE);
    gtk_dialog_add_button(GTK_DIALOG(w.dialog), "_Preview", kResponsePreview);
    gtk_dialog_add_button(GTK_DIALOG(w.dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(w.dialog), "_OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(w.dialog), GTK_RESPONSE_OK);

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(w.dialog));
    gtk_box_set_spacing(GTK_BOX(content), 10);
    gtk_container_set_border_width(GTK_CONTAINER(w.dialog), 10);

    // The scenes, with the rotation last.
    GtkWidget* scenes = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    const char* names[4] = {"A different scene _each time", "Scene _1: a wooded lake with a boat",
                            "Scene _2: mountains beyond the lake", "Scene _3: a forest shore between trees"};
    for (int scene = 1; scene <= 4; ++scene) {
        // Turns the order on screen into scene numbers: 1, 2, 3, 4 become 1, 2, 3, 0, which puts
        // the rotation (index 0) at the end.
        const int index = scene % 4;
        const std::string thumbnail =
            index == 0 ? std::string() : setup.thumbnailDir + "/scene" + std::to_string(index) + ".png";
        // Scene 1 is made first and starts the group, so w.scenes[1] already exists when the other
        // three join it.
        w.scenes[index] = SceneButton(scene == 1 ? nullptr : w.scenes[1], names[index], thumbnail);
        gtk_box_pack_start(GTK_BOX(scenes), w.scenes[index], FALSE, FALSE, 0);
    }
    // Activating this button also releases scene 1, which GTK made active as the first of the
    // group.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.scenes[choices.sceneIndex]), TRUE);
    gtk_box_pack_start(GTK_BOX(content), Framed("Scene", scenes), FALSE, FALSE, 0);

    // The display mode.
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    w.size = gtk_combo_box_text_new();
    // The current size is passed along so that it gets a row to select even when it is neither a
    // common size nor a monitor's.
    w.sizes = OfferedSizes(MonitorSizes(), choices.displayWidth, choices.displayHeight);
    for (std::size_t i = 0; i < w.sizes.size(); ++i) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.size), w.sizes[i].label.c_str());
        // If no row matches, the box stays without a selection; Read then sees -1 and keeps the
        // size from the file.
        if (w.sizes[i].width == choices.displayWidth && w.sizes[i].height == choices.displayHeight) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(w.size), static_cast<int>(i));
        }
    }
    w.depth = gtk_combo_box_text_new();
    w.depths = OfferedDepths(choices.displayBitDepth);
    for (std::size_t i = 0; i < w.depths.size(); ++i) {
        const std::string label = std::to_string(w.depths[i]) + " bits";
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.depth), label.c_str());
        if (w.depths[i] == choices.displayBitDepth) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(w.depth), static_cast<int>(i));
        }
    }
    gtk_grid_attach(GTK_GRID(grid), LabelFor("Picture si_ze:", w.size), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), w.size, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), LabelFor("Colour _depth:", w.depth), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), w.depth, 1, 1, 1, 1);
    gtk_box_pack_start(GTK_BOX(content), Framed("Display", grid), FALSE, FALSE, 0);

    // The switches.
    GtkWidget* switches = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    // Each row ties a field of Widgets to its label and its starting value. The field is held by
    // address because the loop below creates the widget and stores it there. A new switch needs a
    // row here, a field in Widgets and a line in Read.
    struct {
        GtkWidget** widget;
        const char* label;
        int on;
    } toggles[] = {{&w.music, "_Music", choices.musicEnabled},
                   // With the music on the loops and calls play whatever this says.
                   {&w.sound, "Ambient _sound and owl calls when the music is off", choices.soundEnabled},
                   // The file's owl and bat switches: each shows the other creature.
                   {&w.owl, "Bats flying over the lake, scenes 1 and 2 (the o_wl switch)", choices.owlEnabled},
                   {&w.bat, "Owls flying over the lake, scene 3 (the _bat switch)", choices.batEnabled},
                   {&w.tonightsMoon, "_Tonight's moon: the real phase for the date, all night", choices.tonightsMoon},
                   // Another program's blank or lock is silent unless this is on.
                   {&w.hostedSound, "Sound when the screen bla_nks", choices.hostedSound}};
    for (const auto& toggle : toggles) {
        *toggle.widget = gtk_check_button_new_with_mnemonic(toggle.label);
        // The settings hold the switches as ints, and a value other than 0 counts as on; Read
        // writes back only 0 or 1.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(*toggle.widget), toggle.on != 0);
        gtk_box_pack_start(GTK_BOX(switches), *toggle.widget, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(content), Framed("Sound, creatures and moon", switches), FALSE, FALSE, 0);
    gtk_widget_show_all(w.dialog);
    // Starts the keyboard on the chosen scene, so the arrow keys move among the scenes at once.
    // The window is shown first, since a hidden widget cannot take the focus properly.
    gtk_widget_grab_focus(w.scenes[choices.sceneIndex]);
}

// The choices as the widgets show them, over what the file held.
SaverSettings Read(const Widgets& w, SaverSettings choices)
{
    // The array index is the stored value itself, 0 for the rotation, so no mapping back from the
    // screen order is needed.
    for (int index = 0; index < 4; ++index) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.scenes[index]))) {
            choices.sceneIndex = index;
        }
    }
    const int size = gtk_combo_box_get_active(GTK_COMBO_BOX(w.size));
    // GTK reports -1 when no row is selected. The size then stays as it was passed in, and width
    // and height are only ever replaced together.
    if (size >= 0 && static_cast<std::size_t>(size) < w.sizes.size()) {
        choices.displayWidth = w.sizes[static_cast<std::size_t>(size)].width;
        choices.displayHeight = w.sizes[static_cast<std::size_t>(size)].height;
    }
    const int depth = gtk_combo_box_get_active(GTK_COMBO_BOX(w.depth));
    if (depth >= 0 && static_cast<std::size_t>(depth) < w.depths.size()) {
        choices.displayBitDepth = w.depths[static_cast<std::size_t>(depth)];
    }
    auto on = [](GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)) ? 1 : 0; };
    choices.musicEnabled = on(w.music);
    choices.soundEnabled = on(w.sound);
    choices.owlEnabled = on(w.owl);
    choices.batEnabled = on(w.bat);
    choices.hostedSound = on(w.hostedSound);
    choices.tonightsMoon = on(w.tonightsMoon);
    return choices;
}

// A question or a failure in a box of its own; true for the first button.
bool Ask(GtkWindow* parent, GtkMessageType type, const std::string& text, const char* yes, const char* no)
{
    // The text goes in through "%s" because it can hold a file path, and a percent sign in that
    // path would otherwise be read as a format directive.
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), "Velmora Settings");
    // With a null second label the box has one button and is a plain notice.
    if (no != nullptr) {
        gtk_dialog_add_button(GTK_DIALOG(box), no, GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(GTK_DIALOG(box), yes, GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_ACCEPT);
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Escape or closing the box gives another response id, so it counts as the second button, not
    // as consent.
    return response == GTK_RESPONSE_ACCEPT;
}

// Whether this velmora takes the run options (--window, --scene, ...).
bool HasRunOptions(const std::string& velmoraPath)
{
    // GLib wants a mutable argument array, hence the casts. The list must end with a null pointer.
    gchar* argv[] = {const_cast<gchar*>(velmoraPath.c_str()), const_cast<gchar*>("--help"), nullptr};
    gchar* out = nullptr;
    // Runs the program with --help and waits for it to end, so the dialog stands still meanwhile.
    // Its exit status is not asked for; only the text on standard output decides.
    const gboolean ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                                      nullptr, nullptr, nullptr);
    // A program that could not be started counts as having no such options, and the preview then
    // falls back to the plain command. Both words must appear in the help text.
    const bool has = ran && out != nullptr && std::strstr(out, "--window") != nullptr &&
                     std::strstr(out, "--scene") != nullptr;
    g_free(out);
    return has;
}

// With G_SPAWN_DO_NOT_REAP_CHILD the child is ours to look after: the watch collects it when it
// ends, so it does not stay as a zombie, and then calls this to release the pid.
void ReapChild(GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }

// Starts the preview beside the dialog, without waiting for it to end. A failure is shown in a box
// and leaves the dialog open.
void StartPreview(GtkWindow* parent, const std::string& velmoraPath, const SaverSettings& choices)
{
    std::vector<std::string> command = PreviewCommand(velmoraPath, choices, HasRunOptions(velmoraPath));
    std::vector<gchar*> argv;
    for (std::string& part : command) {
        // These pointers lead into the strings of command, which must therefore stay unchanged
        // until the spawn call returns.
        argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    // The arguments go to the program as they are: no shell sees them.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error)) {
        Ask(parent, GTK_MESSAGE_ERROR, std::string("The preview could not be started: ") + error->message, "_Close",
            nullptr);
        g_error_free(error);
        return;
    }
    // The watch fires from the main loop, which gtk_dialog_run keeps turning while the dialog is
    // up.
    g_child_watch_add(pid, ReapChild, nullptr);
}

}  // namespace

int RunSettingsDialog(const DialogSetup& setup)
{
    SettingsModel model;
    // Only a file that is there but unreadable needs a decision; after any other result the dialog
    // opens with what the model holds.
    if (model.Load(setup.file) == SettingsFileState::Unreadable) {
        const std::string text = "The settings file\n" + setup.file.path + "\ncannot be read (" + model.Problem() +
                                 ").\n\nStart from the default settings? The file is replaced only when you "
                                 "press OK, and kept as\n" + UnreadableCopyPath(setup.file.path) + ".";
        if (!Ask(nullptr, GTK_MESSAGE_WARNING, text, "_Start from the defaults", "_Cancel")) {
            // Declining is the user's choice and not a failure, so the status is 0.
            return 0;
        }
        model.StartFromDefaults();
    }
    // A copy that stays as it is for the whole run. Each Read starts from it, so settings without
    // a widget keep their loaded values.
    const SaverSettings loaded = model.Choices();
    Widgets w;
    Build(w, setup, loaded);
    int status = 0;
    for (;;) {
        // gtk_dialog_run returns without destroying the window, even when it was closed, so the
        // same widgets serve the next round and remain readable until the destroy at the end.
        const int response = gtk_dialog_run(GTK_DIALOG(w.dialog));
        if (response == kResponsePreview) {
            StartPreview(GTK_WINDOW(w.dialog), setup.velmoraPath, Read(w, loaded));
            continue;
        }
        if (response != GTK_RESPONSE_OK) {
            break;  // Cancel, Escape or the window closed: nothing is written
        }
        // Save writes what the model holds, so the choices must be handed over first.
        model.SetChoices(Read(w, loaded));
        if (SUCCEEDED(model.Save(setup.file))) {
            break;
        }
        // Trying again returns to the window with the choices still set, and the next OK repeats
        // the save. Giving up ends with status 1.
        if (!Ask(GTK_WINDOW(w.dialog), GTK_MESSAGE_ERROR, "The settings could not be written to\n" + setup.file.path,
                 "_Try again", "_Give up")) {
            status = 1;
            break;
        }
    }
    gtk_widget_destroy(w.dialog);
    return status;
}
