// The snapshot mode of the front end: renders frames of a scene without a
// display and writes the last one as a PNG picture.
#pragma once

#include <string>

struct SnapshotRequest {
    std::string outputPng;
    int scene = 1;
    double timeMs = 0.0;
    int frames = 1;
    int width = 1024;
    int height = 768;
    unsigned seed = 1;
};

// Parses the values of --scene, --time-ms, --frames, --size WxH and --seed
// (empty texts keep the defaults). False with a reason in `error`.
bool ParseSnapshotRequest(const std::string& output, const std::string& scene, const std::string& timeMs,
                          const std::string& frames, const std::string& size, const std::string& seed,
                          SnapshotRequest* request, std::string* error);

// Renders the request with the install directory's resources; 0 on
// success, 1 with a message on standard error otherwise.
int RunSnapshot(const SnapshotRequest& request, const std::string& installPath);
