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
        // X11 window ids are written in hex as often as not: "0x" and a hex
        // digit read the rest as hex (atol would stop at the x and give 0,
        // no window at all).
        const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                         std::isxdigit(static_cast<unsigned char>(p[2])) != 0;
        const unsigned base = hex ? 16 : 10;
        p += hex ? 2 : 0;
        unsigned long long value = 0;
        while (hex ? std::isxdigit(static_cast<unsigned char>(*p)) : std::isdigit(static_cast<unsigned char>(*p))) {
            const int c = std::tolower(static_cast<unsigned char>(*p));
            value = value * base + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
            value &= 0xFFFFFFFFull;
            ++p;
        }
        info.windowArgument = static_cast<DWORD>(value);
    }
    return mode;
}
