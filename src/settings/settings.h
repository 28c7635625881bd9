// settings.xml: the display mode, the scene (or the rotation through the
// scenes), the four on/off switches and the frame rate.
//
// Use: SaverSettings values;                 // the defaults
//      ReadSettingsFile(ChooseSettingsFile(installPath), values);
#pragma once

#include "settings/settings_file.h"

#include <string>
#include <vector>

// The frame rate of settings / settings / fps_limit: frames a second, 0 for
// as many as the display takes, kFrameRateFromRenderer without the element
// (the renderer's default: fewer frames without a GPU).
constexpr int kFrameRateFromRenderer = -1;
constexpr int kMaxFrameRateSetting = 1000;
bool IsUsableFrameRate(int framesPerSecond);

struct SaverSettings {
    int displayWidth = 800;
    int displayHeight = 600;
    int displayBitDepth = 32;
    int sceneIndex = 1;  // 0 in the file selects the rotation; never 0 after a run began
    // 0 x 0 above: the screen's own size.
    int musicEnabled = 1;
    int soundEnabled = 1;
    int owlEnabled = 1;
    int batEnabled = 1;
    int frameRateLimit = kFrameRateFromRenderer;
    // settings / settings / hosted_sound: a host's run (the screen blanked
    // or locked by another program) takes the music and sound switches
    // above; 0 (the default, and without the element) keeps it silent.
    int hostedSound = 0;
    // settings / settings / tonights_moon: 1 shows the real moon's phase for
    // the date, held for the whole run; 0 (the default, and without the
    // element) lets the phase follow the moon's crossing.
    int tonightsMoon = 0;
    // Rotate even where the file names a scene (a run asked for the
    // rotation): the scene after the file's `last`, which is advanced; the
    // file's own choice stays as it is.
    bool forceRotation = false;
    // A run of the saver (not a test or a tool): copies started together
    // show one scene of the rotation (settings/rotation_share.h).
    bool shareRotation = false;
    // Set by ReadSettingsFile: the scene another running copy chose, shown
    // in place of advancing the rotation; 0 for none.
    int sharedRotationScene = 0;
};

// Choices given for one run (the command line): they win over the file's
// for that run and are never written to it. -1 leaves the file's choice.
struct SettingsOverrides {
    int sceneIndex = -1;  // 0: the rotation, 1..3: that scene
    int musicEnabled = -1;
    int soundEnabled = -1;
    int owlEnabled = -1;
    int batEnabled = -1;
    // The run draws for a host (see IsHostedRun in the shell): silent unless
    // the user asked for sound, by --music or --sound, by hostedSound below
    // or by the file's hosted_sound.
    bool hosted = false;
    int hostedSound = -1;  // --hosted-sound / --no-hosted-sound
    int tonightsMoon = -1;  // --tonights-moon / --no-tonights-moon
    // A run of the program: copies started together share the rotation.
    bool shareRotation = false;
};

// Puts the run's choices over settings read from the file (a scene of 0
// leaves the rotation's choice, which ReadSettingsFile made with
// forceRotation). A hosted run without consent to sound has music and
// sound off, except a switch the run itself turned on.
void ApplySettingsOverrides(const SettingsOverrides& overrides, SaverSettings& settings);
// The choices of this process's command line (set once by main).
const SettingsOverrides& RunSettingsOverrides();
void SetRunSettingsOverrides(const SettingsOverrides& overrides);

enum class SettingsFileState {
    Missing,     // no file: the values stay as given, a default file is written
    Unreadable,  // the file exists but does not parse: left untouched
    Loaded,
};

struct SettingsOutcome {
    SettingsFileState state = SettingsFileState::Missing;
    bool written = false;  // the file was (re)written
    // One sentence per value that could not be used and was replaced by
    // its default (the caller says them on standard error).
    std::vector<std::string> notes;
};

// Reads the chosen file into settings, where the file says nothing the
// fields keep the values they hold; replaces values the program cannot use
// by their defaults, advances the scene rotation and writes the document
// back (see settings_model.h). Never fails the caller: the outcome only
// says what happened.
SettingsOutcome ReadSettingsFile(const SettingsFileChoice& file, SaverSettings& settings);
