#include "protocol/saver_info.h"

#include <cctype>
#include <string>

namespace {

std::string& ProcessCommandLine()
{
    static std::string line;
    return line;
}

}  // namespace

const char* GetCommandLineA() { return ProcessCommandLine().c_str(); }

void SetCommandLineA(const char* commandLine) { ProcessCommandLine() = commandLine != nullptr ? commandLine : ""; }

SaverMode ParseCommandLine(const char* commandLine, SaverInfo& info)
{
    info.windowArgument = 0;
    const char* p = commandLine != nullptr ? commandLine : "";

    // The program name: quoted up to the closing quote, else up to a space.
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"') {
            ++p;
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (*p != '\0' && *p != ' ') {
            ++p;
        }
        if (*p == ' ') {
            ++p;
        }
    }

    while (*p != '\0' && *p != '/' && *p != '-') {
        ++p;
    }
    if (*p == '\0') {
        return SaverMode::Run;
    }
    ++p;
    SaverMode mode = SaverMode::Run;
    switch (std::tolower(static_cast<unsigned char>(*p))) {
    case 'a':
        mode = SaverMode::ChangePassword;
        break;
    case 'c':
        mode = SaverMode::Configure;
        break;
    case 'm':
        return SaverMode::SwitchM;
    case 'p':
        mode = SaverMode::Preview;
        break;
    case 't':
        return SaverMode::SwitchT;
    default:
        return SaverMode::Run;
    }

    ++p;
    while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (*p != '\0') {
        // As atol reads it: digits up to the first other character. The
        // window handle is 32 bits, so a longer number keeps its low half.
        unsigned long long value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            value &= 0xFFFFFFFFull;
            ++p;
        }
        info.windowArgument = static_cast<DWORD>(value);
    }
    return mode;
}
