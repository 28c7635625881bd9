/*
 * Keeps one set of run choices for the process and lays a set passed in, not the stored one, over
 * settings already read.
 */
#include "settings/settings.h"

namespace {

SettingsOverrides& ProcessOverrides()
{
    // Built on first use, so it is ready even during static initialisation.
    static SettingsOverrides overrides;
    return overrides;
}

void Override(int given, int& field)
{
    if (given >= 0) {
        field = given;
    }
}

} // namespace

void ApplySettingsOverrides(const SettingsOverrides& overrides, SaverSettings& settings)
{
    if (overrides.sceneIndex > 0) {
        settings.sceneIndex = overrides.sceneIndex;
    }
    // Silence first, so that --music or --sound still turns its own on.
    const int consent = overrides.hostedSound >= 0 ? overrides.hostedSound : settings.hostedSound;
    // Hosted, consent 0 and musicEnabled given as 1: both switches drop to 0, then music returns
    // to 1 below.
    if (overrides.hosted && consent == 0) {
        settings.musicEnabled = 0;
        settings.soundEnabled = 0;
    }
    Override(overrides.musicEnabled, settings.musicEnabled);
    Override(overrides.soundEnabled, settings.soundEnabled);
    Override(overrides.owlEnabled, settings.owlEnabled);
    Override(overrides.batEnabled, settings.batEnabled);
    Override(overrides.tonightsMoon, settings.tonightsMoon);
}

const SettingsOverrides& RunSettingsOverrides() { return ProcessOverrides(); }

// Overwrites the one object, so references handed out earlier see the new choices.
void SetRunSettingsOverrides(const SettingsOverrides& overrides) { ProcessOverrides() = overrides; }
