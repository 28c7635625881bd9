// The application object that a full-screen run builds. One definition is
// linked into the program: the lake scene's once it exists, until then the
// splash saver of shell/splash_saver.cpp.
#pragma once

#include "framework/saver_app.h"

#include <memory>

std::unique_ptr<CSaverApp> CreateSaverApplication();
