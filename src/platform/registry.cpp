/*
 * Looks up string values in small text files, one per registry key. A query turns hive and key
 * name into a path below that hive's directory, reads the whole file into memory and scans it line
 * by line; the first line with a matching name decides the result. Nothing is cached, so each
 * query opens the file again. Apart from a null or too small buffer, every failure comes back as
 * ERROR_FILE_NOT_FOUND.
 */
#include "platform/registry.h"

#include "platform/file_mapping.h"
#include "platform/user_config.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// A key file larger than this is no key file of ours.
constexpr std::uint64_t kMaxKeyFile = 64 * 1024;

// Drops a carriage return at the end only, which lets files with CRLF line ends parse.
std::string Trim(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

RegistryLocation DefaultRegistryLocation()
{
    RegistryLocation location;
    location.machineDirectory = "/etc/velmora";
    location.userDirectory = UserConfigDirectory();
    return location;
}

std::string RegistryKeyFile(const RegistryLocation& location, RegistryHive hive, const char* subKey)
{
    const std::string& root = hive == RegistryHive::LocalMachine ? location.machineDirectory : location.userDirectory;
    if (root.empty() || subKey == nullptr || *subKey == '\0') {
        return {};
    }
    std::string path = root;
    std::string part;
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == '\0') {
            // Runs at each backslash and at the terminator, so a doubled or trailing backslash
            // fails as an empty component. A '/' is refused too, since it would smuggle in further
            // path levels: "A\../B" fails here.
            if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
                return {};
            }
            path += "/" + part;
            part.clear();
            if (*p == '\0') {
                break;
            }
        } else {
            part += *p;
        }
    }
    return path + ".conf";
}

LONG RegistryQueryString(const RegistryLocation& location, RegistryHive hive, const char* subKey,
                         const char* valueName, char* buffer, DWORD bufferSize)
{
    const std::string path = RegistryKeyFile(location, hive, subKey);
    if (path.empty() || valueName == nullptr) {
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    ReadOnlyFile file;
    std::uint64_t size = 0;
    if (FAILED(file.Open(path.c_str())) || FAILED(file.GetSize(size)) || size > kMaxKeyFile) {
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size > 0 && FAILED(file.ReadExact(text.data(), text.size()))) {
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(pos, end - pos);
        // After a last line without a newline this lies past text.size(), which ends the loop.
        pos = end + 1;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // Value names ignore case, as the registry's do.
        const std::string name = Trim(trimmed.substr(0, equals));
        // The lengths must agree first: strncasecmp over name.size() characters alone would let
        // "Ver" match "Version".
        if (name.size() != std::strlen(valueName) || ::strncasecmp(name.c_str(), valueName, name.size()) != 0) {
            continue;
        }
        const std::string value = Trim(trimmed.substr(equals + 1));
        if (value.find('\0') != std::string::npos) {
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        }
        // The terminator counts: a value of 4 characters needs a bufferSize of 5. On failure the
        // buffer stays untouched.
        if (buffer == nullptr || value.size() + 1 > bufferSize) {
            return ERROR_MORE_DATA;
        }
        std::memcpy(buffer, value.c_str(), value.size() + 1);
        return ERROR_SUCCESS;
    }
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}
