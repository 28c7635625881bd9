/*
 * Connects to the compositor, installs the layer host and runs the saver while that host is alive,
 * then merges the host's failure into the exit status.
 */
#include "shell/layer_run.h"

#include <cstdio>

int RunLayerMode(LayerKind kind, SaverInfo& info, const std::string& installPath,
                 const SaverApplicationFactory& createApplication, SaverRunWindow where, bool fallBackWithoutLayers)
{
    std::string problem;
    LayerHost::ConnectResult result = LayerHost::ConnectResult::Failed;
    std::unique_ptr<LayerHost> host = LayerHost::Connect(kind, &problem, &result);
    if (host == nullptr) {
        // Silent, since the caller goes on to another way of showing the saver on -1; other
        // connection failures print their reason and give 1.
        if (fallBackWithoutLayers && result == LayerHost::ConnectResult::NoLayerShell) {
            return -1;
        }
        std::fprintf(stderr, "velmora: %s\n", problem.c_str());
        return 1;
    }
    if (where.reportFrameRate) {
        std::fprintf(stderr, "velmora: video: wayland, %s layer surfaces on %zu output(s)\n",
                     kind == LayerKind::Overlay ? "overlay" : "background", host->Outputs().size());
        std::fflush(stderr);
    }
    host->Install();
    where.wallpaper = kind == LayerKind::Background;
    const int status = RunSaverMode(info, installPath, createApplication, where);
    // Checked after the run because a host failure must give 1 even when RunSaverMode itself
    // returned 0.
    if (!host->Failure().empty()) {
        std::fprintf(stderr, "velmora: %s\n", host->Failure().c_str());
        return 1;
    }
    return status;
}
