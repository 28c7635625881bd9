// Opens the input as a `resources` archive and reads every entry, by index
// and by name, through whatever codec it names.
#include "archive/vfs_archive.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader opens a path: an in-memory file gives it one.
    const int fd = ::memfd_create("fuzz_archive", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        VfsArchive archive;
        if (SUCCEEDED(archive.Open(path.c_str())) && archive.IsArchiveMode()) {
            const auto& entries = archive.Entries();
            volatile std::uint8_t sink = 0;
            for (std::size_t i = 0; i < entries.size() && i < 4096; ++i) {
                FileBuffer buffer;
                if (SUCCEEDED(archive.ReadEntry(i, buffer)) && buffer.size > 0) {
                    sink = sink ^ buffer.data[0] ^ buffer.data[buffer.size - 1];
                }
                // The same entry through a name lookup from the root.
                FileBuffer named;
                archive.Read(entries[i].name, named);
            }
            FileBuffer nested;
            archive.Read("a/b\\c/d", nested);
        }
    }
    ::close(fd);
    return 0;
}
