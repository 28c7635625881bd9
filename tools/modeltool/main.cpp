// modeltool: shows what the model loader makes of an .x file, read from disk
// or from a `resources` archive.
//
//   modeltool info FILE.x
//   modeltool info --archive ARCHIVE NAME
#include "archive/vfs_archive.h"
#include "models/model.h"
#include "models/model_report.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: modeltool info FILE.x\n"
    "       modeltool info --archive ARCHIVE NAME\n"
    "Shows the frames, meshes and animations the model loader reads from a .x file,\n"
    "on disk or inside a resources archive.\n";

// The exit code 2 marks a mistaken command line, apart from the 1 returned when a file or archive
// cannot be opened, read or loaded.
int Usage()
{
    std::cerr << kUsage;
    return 2;
}

// Larger files than this are no models of a screensaver; refusing them keeps
// a mistaken argument from filling the memory.
constexpr std::streamoff kMaxModelFile = std::streamoff{1} << 30;

// Opens the file positioned at its end, so that the first tellg gives the size and the buffer can
// be allocated once. Each failure prints its own message here, so the caller only has to return.
bool ReadDiskFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        std::cerr << "modeltool: cannot open " << path << "\n";
        return false;
    }
    std::streamoff size = in.tellg();
    // tellg gives -1 on failure. This must be caught before the resize below, where the cast to
    // size_t would turn it into an enormous length. A file of exactly 1073741824 bytes still
    // passes.
    if (size < 0 || size > kMaxModelFile) {
        std::cerr << "modeltool: " << path << " is not a model file\n";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    // An empty file skips the read and counts as success, so Report then gets a size of 0 and a
    // data pointer that may be null.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        std::cerr << "modeltool: cannot read " << path << "\n";
        return false;
    }
    return true;
}

// Returns the exit code for main. The model is reported before hr is examined, so a failed load
// still lists whatever was read up to that point.
int Report(const std::uint8_t* data, std::size_t size, const std::string& what)
{
    CModel model;
    HRESULT hr = model.Load(data, size, nullptr);
    std::cout << what << ": " << size << " bytes\n";
    WriteModelReport(model, std::cout);
    if (FAILED(hr)) {
        const char* words = XFileStatusWords(hr);
        const char* name = XFileStatusName(hr);
        // Holds "0x", eight hex digits and the terminator, 11 characters in all. It is printed
        // only when XFileStatusName has no name for the code.
        char code[16];
        std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
        std::cout << "load failed: " << (words != nullptr ? words : "the model could not be read") << " ("
                  << (name != nullptr ? name : code) << "); what is listed above was read before the failure\n";
        // The failure goes to stderr as well, so it stays visible when the report on stdout is
        // redirected.
        std::cerr << "modeltool: " << what << ": " << (words != nullptr ? words : "the model could not be read")
                  << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::cout << kUsage;
        return 0;
    }
    // Excluding "--archive" here makes an incomplete "info --archive" end in the usage text
    // instead of being opened as a file of that name.
    if (args.size() == 2 && args[0] == "info" && args[1] != "--archive") {
        std::vector<std::uint8_t> bytes;
        if (!ReadDiskFile(args[1], bytes)) {
            return 1;
        }
        return Report(bytes.data(), bytes.size(), args[1]);
    }
    if (args.size() == 4 && args[0] == "info" && args[1] == "--archive") {
        struct stat st {};
        // A missing path would open as an empty folder of loose files.
        if (stat(args[2].c_str(), &st) != 0) {
            std::cerr << "modeltool: no archive at " << args[2] << "\n";
            return 1;
        }
        VfsArchive archive;
        HRESULT hr = archive.Open(args[2].c_str());
        if (FAILED(hr)) {
            std::fprintf(stderr, "modeltool: %s: %s\n", args[2].c_str(), VfsArchive::OpenFailureText(hr));
            return 1;
        }
        FileBuffer file;
        hr = archive.Read(args[3].c_str(), file);
        if (FAILED(hr)) {
            std::fprintf(stderr, "modeltool: %s: not in the archive %s, or damaged\n", args[3].c_str(),
                         args[2].c_str());
            return 1;
        }
        // Report gets a bare pointer and size, so file has to stay in scope until it returns.
        return Report(file.data, file.size, args[2] + ": " + args[3]);
    }
    return Usage();
}
