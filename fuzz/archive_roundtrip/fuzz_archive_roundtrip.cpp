// The packer against the reader: files described by the input are packed
// with each codec, and every file the packer accepted must read back
// byte for byte, by its name in any letter case.
#include "archive/vfs_archive.h"
#include "archive/vfs_writer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// Input: records of [name length][name][size low][size high][bytes].
std::vector<std::pair<std::string, std::vector<BYTE>>> Files(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::pair<std::string, std::vector<BYTE>>> files;
    std::size_t pos = 0;
    while (pos < size && files.size() < 32) {
        // The remainder keeps a name to 47 bytes at most. Traced example: the bytes 01 61 02 00 68
        // 69 give one file named "a" that holds "hi".
        const std::size_t nameLength = data[pos++] % 48;
        // The name and both size bytes must lie inside the input. This also keeps `size - pos - 2`
        // below from wrapping around.
        if (pos + nameLength + 2 > size) {
            break;
        }
        std::string name(reinterpret_cast<const char*>(data + pos), nameLength);
        pos += nameLength;
        // A size larger than what is left is cut to the rest, so a truncated last record still
        // yields a file.
        const std::size_t length = std::min<std::size_t>(data[pos] | (data[pos + 1] << 8), size - pos - 2);
        pos += 2;
        files.emplace_back(name, std::vector<BYTE>(data + pos, data + pos + length));
        pos += length;
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = Files(data, size);
    const VfsWriterOptions choices[] = {
        {VfsWriterCodec::None, {}, false, 0},
        {VfsWriterCodec::Xor, {}, false, 0},
        {VfsWriterCodec::Lzma, {}, false, 0},
        {VfsWriterCodec::Lzma, {"dds", "x"}, true, 0},
    };
    for (const VfsWriterOptions& options : choices) {
        VfsWriter writer(options);
        std::map<std::string, std::vector<BYTE>> accepted;
        std::string error;
        for (const auto& [name, bytes] : files) {
            if (writer.AddFile(name, bytes, error)) {
                // Names can repeat in the input. The map keeps the bytes of the last add the
                // writer accepted, and those are what the archive must return.
                accepted[name] = bytes;
            }
        }
        std::vector<BYTE> archiveBytes;
        // At most 32 files of up to 65535 bytes each reach the writer, about 2 MiB. An empty list
        // must build too.
        if (!writer.Build(archiveBytes, error)) {
            __builtin_trap();  // nothing here is too large to pack
        }
        const int fd = ::memfd_create("roundtrip", MFD_CLOEXEC);
        // A failed or short write says nothing about the packer, so the run ends without a trap.
        if (fd < 0 || ::write(fd, archiveBytes.data(), archiveBytes.size()) != static_cast<ssize_t>(archiveBytes.size())) {
            if (fd >= 0) {
                ::close(fd);
            }
            return 0;
        }
        {
            // The inner block destroys the archive before its descriptor is closed.
            VfsArchive archive;
            // Only S_OK itself passes; another success code traps as well.
            if (archive.Open(("/proc/self/fd/" + std::to_string(fd)).c_str()) != S_OK || !archive.IsArchiveMode()) {
                __builtin_trap();
            }
            for (const auto& [name, bytes] : accepted) {
                std::string shouted = name;
                for (char& c : shouted) {
                    // Without the unsigned cast, bytes from 0x80 up could be negative, which
                    // toupper does not allow.
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                // The casts give both pointers one type, which the braced list needs.
                for (const std::string* spelling : {static_cast<const std::string*>(&name), static_cast<const std::string*>(&shouted)}) {
                    FileBuffer buffer;
                    if (archive.Read(spelling->c_str(), buffer) != 0 ||
                        std::vector<BYTE>(buffer.data, buffer.data + buffer.size) != bytes) {
                        __builtin_trap();
                    }
                }
            }
        }
        ::close(fd);
    }
    return 0;
}
