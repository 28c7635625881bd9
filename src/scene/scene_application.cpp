// The application object of a full-screen run: the lake scene.
#include "scene/rize_scene.h"
#include "shell/saver_application.h"

std::unique_ptr<CSaverApp> CreateSaverApplication() { return std::make_unique<CRizeScene>(); }
