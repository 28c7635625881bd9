// vfstool: packs a folder into a `resources` archive and looks inside one,
// with the same reader code the screensaver uses.
#include "archive/vfs_archive.h"
#include "archive/vfs_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: vfstool pack DIR ARCHIVE [--codec none|xor|lzma] [--compress-ext EXT,EXT,...] [--level 0-9]\n"
    "       vfstool list ARCHIVE\n"
    "       vfstool cat ARCHIVE NAME\n"
    "       vfstool extract ARCHIVE DIR\n";

// Returns the exit status so that a command can report and leave in one statement.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "vfstool: %s\n", message.c_str());
    return 1;
}

// Status 2 marks a wrongly written command line, while Fail's 1 marks a command that was
// understood but did not succeed.
int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Splits at commas, drops empty items and takes one leading dot off each: ".png,,txt" gives "png"
// and "txt". For "a," the last round starts at the end of the text, where substr still allows a
// position and yields an empty item.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t next = text.find(',', pos);
        if (next == std::string::npos) {
            next = text.size();
        }
        std::string item = text.substr(pos, next - pos);
        if (!item.empty() && item[0] == '.') {
            item.erase(0, 1);
        }
        if (!item.empty()) {
            out.push_back(item);
        }
        pos = next + 1;
    }
    return out;
}

// The first two arguments are the folder and the archive; options are looked for only after them.
int Pack(const std::vector<std::string>& args)
{
    if (args.size() < 2) {
        return Usage();
    }
    VfsWriterOptions options;
    bool haveList = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Each known option takes a value, so this is checked before the name; an unknown option
        // in last place therefore gets this message too.
        if (i + 1 >= args.size()) {
            return Fail("option " + option + " needs a value");
        }
        // Steps over the value, so the loop's own increment lands on the next option.
        const std::string& value = args[++i];
        if (option == "--codec") {
            if (value == "none") {
                options.codec = VfsWriterCodec::None;
            } else if (value == "xor") {
                options.codec = VfsWriterCodec::Xor;
            } else if (value == "lzma") {
                options.codec = VfsWriterCodec::Lzma;
            } else {
                return Fail("unknown codec \"" + value + "\" (none, xor or lzma)");
            }
        } else if (option == "--compress-ext") {
            options.compressExtensions = SplitList(value);
            // Set apart from the list itself, so an empty list still counts as given.
            options.useExtensionList = true;
            haveList = true;
        } else if (option == "--level") {
            // Exactly one digit is accepted: "10" and "-1" are refused by their length.
            if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
                return Fail("--level takes a number from 0 to 9");
            }
            options.lzmaPreset = static_cast<std::uint32_t>(value[0] - '0');
        } else {
            return Fail("unknown option " + option);
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (haveList && options.codec != VfsWriterCodec::Lzma) {
        return Fail("--compress-ext needs --codec lzma");
    }
    VfsWriter writer(options);
    std::string error;
    // Writing starts only if the whole folder was added; whichever step fails leaves its reason in
    // error.
    if (!writer.AddDirectoryTree(args[0], error) || !writer.Write(args[1], error)) {
        return Fail(error);
    }
    return 0;
}

// A file found by the walk. The index points into archive.Entries(), so an entry is read by
// position and not looked up again by its path.
struct Listed {
    std::string path;
    std::size_t index;
};

// Every file with its path, walking from the root; a directory reached
// twice (a damaged table can loop) is walked once.
bool ListFiles(const VfsArchive& archive, std::vector<Listed>& out, std::string& error)
{
    const auto& entries = archive.Entries();
    if (entries.empty()) {
        return true;
    }
    std::set<std::size_t> seen;
    struct Pending {
        std::size_t index;
        std::string path;
    };
    // Entry 0 is the root. Its empty path keeps a leading slash off the names directly below it.
    std::vector<Pending> stack{{0, ""}};
    while (!stack.empty()) {
        // A copy, because pop_back destroys the element.
        const Pending dir = stack.back();
        stack.pop_back();
        // A second arrival ends the whole walk with an error, and List and Extract then stop
        // before handling any of the files found.
        if (!seen.insert(dir.index).second) {
            error = "the directory \"" + dir.path + "\" is reached twice; the archive is damaged";
            return false;
        }
        // For a directory, offset and size describe a run of entries: offset 5 and size 3 mean
        // that its children are entries 5, 6 and 7.
        const VfsEntry& d = entries[dir.index];
        std::vector<Pending> subdirectories;
        for (DWORD i = 0; i < d.size; ++i) {
            const std::size_t index = std::size_t{d.offset} + i;
            const std::string path = dir.path.empty() ? std::string(entries[index].name) : dir.path + "/" + entries[index].name;
            if (entries[index].isDirectory != 0) {
                subdirectories.push_back({index, path});
            } else {
                out.push_back({path, index});
            }
        }
        // Pushed in reverse so that the first subdirectory is on top and comes next. With a, b and
        // x.txt in the root, the order is x.txt, then the files below a, then those below b.
        stack.insert(stack.end(), subdirectories.rbegin(), subdirectories.rend());
    }
    return true;
}

bool OpenArchive(const std::string& path, VfsArchive& archive, std::string& error)
{
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined gives false instead of an
    // exception.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": no such archive file";
        return false;
    }
    const HRESULT hr = archive.Open(path.c_str());
    if (FAILED(hr)) {
        error = path + ": " + VfsArchive::OpenFailureText(hr);
        return false;
    }
    // Success from Open is not enough: the commands here work on an archive's entries, so the
    // object must also be in archive mode.
    if (!archive.IsArchiveMode()) {
        error = path + ": cannot be opened";
        return false;
    }
    return true;
}

int List(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        return Usage();
    }
    VfsArchive archive;
    std::string error;
    std::vector<Listed> files;
    if (!OpenArchive(args[0], archive, error) || !ListFiles(archive, files, error)) {
        return Fail(error);
    }
    int status = 0;
    std::printf("%-40s %12s %12s  %s\n", "path", "stored", "plain", "stored as");
    for (const Listed& file : files) {
        const VfsEntry& entry = archive.Entries()[file.index];
        FileBuffer buffer;
        // Reads each entry in full, since the plain size and any damage show only after decoding.
        // Listing a large archive thus costs as much as reading it.
        const HRESULT hr = archive.ReadEntry(file.index, buffer);
        // After a good read, a decoded buffer shows that the codec was at work. After a failed one
        // the buffer tells nothing, so the codec is asked whether it applies to this name.
        const bool transformed = buffer.decoded != nullptr || (FAILED(hr) && archive.Codec() != nullptr &&
                                                               archive.Codec()->AppliesTo(entry.name));
        const char* how = !transformed ? "plain" : archive.Codec()->GetId() == kLzmaCodecId ? "lzma" : "xor";
        if (FAILED(hr)) {
            // A damaged entry keeps its row, with the word in place of the plain size, and the
            // listing goes on; only the exit status remembers it.
            std::printf("%-40s %12u %12s  %s\n", file.path.c_str(), static_cast<unsigned>(entry.size), "damaged", how);
            status = 1;
        } else {
            std::printf("%-40s %12u %12u  %s\n", file.path.c_str(), static_cast<unsigned>(entry.size),
                        static_cast<unsigned>(buffer.size), how);
        }
    }
    if (status != 0) {
        std::fprintf(stderr, "vfstool: %s: some entries cannot be read\n", args[0].c_str());
    }
    return status;
}

int Cat(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        return Usage();
    }
    VfsArchive archive;
    std::string error;
    if (!OpenArchive(args[0], archive, error)) {
        return Fail(error);
    }
    FileBuffer buffer;
    const HRESULT hr = archive.Read(args[1].c_str(), buffer);
    if (FAILED(hr)) {
        return Fail(args[1] + ": " + (hr == E_FAIL ? "not in the archive, or damaged" : "cannot be read"));
    }
    // An empty file writes nothing and still counts as success.
    if (buffer.size > 0 && std::fwrite(buffer.data, 1, buffer.size, stdout) != buffer.size) {
        return Fail(std::string("standard output: ") + std::strerror(errno));
    }
    // Output can still sit in the stdio buffer, so a full disk may show only at this flush.
    return std::fflush(stdout) == 0 ? 0 : Fail(std::string("standard output: ") + std::strerror(errno));
}

// Names come from the archive: never let one climb out of DIR.
bool SafeComponent(const char* name)
{
    const std::string text(name);
    // The backslash is refused as well, although Linux allows it in a file name.
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
           text.find('\\') == std::string::npos;
}

int Extract(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        return Usage();
    }
    VfsArchive archive;
    std::string error;
    std::vector<Listed> files;
    if (!OpenArchive(args[0], archive, error) || !ListFiles(archive, files, error)) {
        return Fail(error);
    }
    namespace fs = std::filesystem;
    int status = 0;
    for (const Listed& file : files) {
        bool safe = true;
        std::size_t pos = 0;
        const std::string& path = file.path;
        // Checks the path piece by piece: "a/../b" gives "a", ".." and "b", and the middle one
        // rejects the file. A leading slash gives an empty first piece, which is rejected too.
        while (pos <= path.size()) {
            std::size_t next = path.find('/', pos);
            if (next == std::string::npos) {
                next = path.size();
            }
            safe = safe && SafeComponent(path.substr(pos, next - pos).c_str());
            pos = next + 1;
        }
        if (!safe) {
            std::fprintf(stderr, "vfstool: \"%s\": not a safe file name, skipped\n", path.c_str());
            status = 1;
            continue;
        }
        FileBuffer buffer;
        // Read before the target is opened, so a damaged entry neither creates a file nor empties
        // an existing one.
        const HRESULT hr = archive.ReadEntry(file.index, buffer);
        if (FAILED(hr)) {
            std::fprintf(stderr, "vfstool: %s: damaged, skipped\n", path.c_str());
            status = 1;
            continue;
        }
        const fs::path target = fs::path(args[1]) / path;
        std::error_code ec;
        // The error code is not looked at: if the directory is missing, the fopen below fails and
        // reports it.
        fs::create_directories(target.parent_path(), ec);
        std::FILE* out = std::fopen(target.c_str(), "wb");
        if (out == nullptr) {
            // Unlike a bad name or a damaged entry, a target that cannot be written ends the whole
            // extraction. Files already extracted stay.
            return Fail(target.string() + ": " + std::strerror(errno));
        }
        const bool written = buffer.size == 0 || std::fwrite(buffer.data, 1, buffer.size, out) == buffer.size;
        // The file is closed first whether or not the write succeeded, and closing can itself fail
        // when the last buffered bytes do not fit.
        if (std::fclose(out) != 0 || !written) {
            return Fail(target.string() + ": " + std::strerror(errno));
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    // Only what follows the command word, so args[0] is the command's first operand.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "pack") {
        return Pack(args);
    }
    if (command == "list") {
        return List(args);
    }
    if (command == "cat") {
        return Cat(args);
    }
    if (command == "extract") {
        return Extract(args);
    }
    // Help that was asked for goes to standard output with status 0; the same text for a mistake
    // goes to standard error with status 2.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Usage();
}
