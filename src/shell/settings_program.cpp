/*
 * Joins the path and passes StartProgram's result back unchanged.
 */
#include "shell/settings_program.h"

#include "platform/process.h"

HRESULT LaunchSettingsProgram(const std::string& installPath)
{
    const std::string program = installPath + "/settings.dat";
    return StartProgram(program.c_str());
}
