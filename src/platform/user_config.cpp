/*
 * Builds the path from an absolute XDG_CONFIG_HOME, else from an absolute HOME; it neither creates
 * nor checks the folder.
 */
#include "platform/user_config.h"

#include <cstdlib>

std::string UserConfigDirectory()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/velmora";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/velmora";
    }
    return {};
}
