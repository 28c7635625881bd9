#include "shell/saver_run.h"

// The full-screen run arrives with the application framework; until then
// the mode ends at once.
int RunSaverMode(SaverInfo& /*info*/, const std::string& /*installPath*/) { return 0; }
