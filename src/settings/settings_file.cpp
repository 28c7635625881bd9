#include "settings/settings_file.h"

#include "platform/file_mapping.h"
#include "platform/user_config.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A temporary file younger than this may belong to a write that is still
// going on (two saver copies on two screens write at the same moment).
constexpr int kStaleTemporaryAgeSeconds = 60;

bool MayWrite(const std::string& path, int access)
{
    // The effective user decides, as it does for the write itself.
    return ::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Makes the directory and its missing parents, each private to the user,
// as the XDG rules ask of a configuration folder that did not exist.
HRESULT MakePrivateDirectories(const std::string& directory)
{
    std::size_t next = 1;
    while (next <= directory.size()) {
        std::size_t slash = directory.find('/', next);
        if (slash == std::string::npos) {
            slash = directory.size();
        }
        const std::string part = directory.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return HresultFromErrno();
        }
        next = slash + 1;
    }
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) {
        return HresultFromErrno();
    }
    return S_ISDIR(info.st_mode) ? S_OK : HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

}  // namespace

const char* SettingsFilePlaceName(SettingsFilePlace place)
{
    switch (place) {
    case SettingsFilePlace::BesideProgram:
        return "beside the program";
    case SettingsFilePlace::InPlace:
        return "beside the program, rewritten in place";
    case SettingsFilePlace::PerUser:
        return "the user's own";
    case SettingsFilePlace::Unwritable:
        return "beside the installed program, never written";
    }
    return "unknown";
}

SettingsFileChoice ChooseSettingsFile(const std::string& installPath, const std::string& userConfigDirectory)
{
    SettingsFileChoice choice;
    // Paths are the install path followed by "/settings.xml"; a program at
    // the top of the tree has the install path "".
    const std::string beside = installPath + "/settings.xml";
    const std::string directory = installPath.empty() ? "/" : installPath;
    choice.path = beside;
    const bool installed = IsRegularFile(installPath + "/" + kInstalledMarker);
    if (!installed && MayWrite(directory, W_OK | X_OK)) {
        choice.place = SettingsFilePlace::BesideProgram;
        return choice;
    }
    if (!installed && IsRegularFile(beside) && MayWrite(beside, W_OK)) {
        choice.place = SettingsFilePlace::InPlace;
        return choice;
    }
    if (installed && userConfigDirectory.empty()) {
        choice.place = SettingsFilePlace::Unwritable;
        return choice;
    }
    if (userConfigDirectory.empty()) {
        // Nowhere of the user's own: the file beside the program is read,
        // and its write fails as it would have.
        return choice;
    }
    choice.place = SettingsFilePlace::PerUser;
    choice.path = userConfigDirectory + "/settings.xml";
    if (IsRegularFile(beside)) {
        choice.seedPath = beside;
    }
    return choice;
}

SettingsFileChoice ChooseSettingsFile(const std::string& installPath)
{
    return ChooseSettingsFile(installPath, UserConfigDirectory());
}

XmlTextStatus ReadSettingsText(const SettingsFileChoice& file, std::vector<char>& text)
{
    const XmlTextStatus status = ReadCappedXmlText(file.path, text);
    if (status == XmlTextStatus::Missing && !file.seedPath.empty()) {
        return ReadCappedXmlText(file.seedPath, text);
    }
    return status;
}

HRESULT WriteSettingsText(const SettingsFileChoice& file, const std::string& text)
{
    if (file.place == SettingsFilePlace::Unwritable) {
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    if (file.place == SettingsFilePlace::InPlace) {
        return WriteFileInPlace(file.path.c_str(), text.data(), text.size(), '\n');
    }
    if (file.place == SettingsFilePlace::PerUser) {
        const std::size_t slash = file.path.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            const HRESULT made = MakePrivateDirectories(file.path.substr(0, slash));
            if (FAILED(made)) {
                return made;
            }
        }
    }
    RemoveStaleTemporaries(file.path.c_str(), kStaleTemporaryAgeSeconds);
    return WriteFileReplacing(file.path.c_str(), text.data(), text.size());
}
