// The saver on Wayland layer surfaces: an overlay on every output (what an
// idle daemon or a lock screen starts) or a wallpaper under every window.
#pragma once

#include "platform/wayland/layer_host.h"
#include "shell/saver_run.h"

#include <string>

// What the run reports with --fps before its first frame.
struct LayerRunReport {
    bool reportVideo = false;
};

// Connects the layer host, runs the saver on its surfaces and returns the
// exit status: RunSaverMode's, or 1 with a line when the compositor cannot
// be reached or refuses, or goes away during the run. With
// `fallBackWithoutLayers`, a compositor that offers no layer surfaces
// returns -1 instead, and nothing has been done (SDL's windows may serve).
int RunLayerMode(LayerKind kind, SaverInfo& info, const std::string& installPath,
                 const SaverApplicationFactory& createApplication, SaverRunWindow where, bool fallBackWithoutLayers);
