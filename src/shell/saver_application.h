// The application object that a full-screen run builds; the lake scene
// defines it (scene/scene_application.cpp).
#pragma once

#include "framework/saver_app.h"

#include <memory>

std::unique_ptr<CSaverApp> CreateSaverApplication();
