/*
 * Wraps POSIX file calls behind Win32-style HRESULTs: reading and mapping a file, replacing or
 * overwriting one, and clearing away temporaries. ReadOnlyFile owns the descriptor that
 * MapFileView maps from, and a FileViewRegion records what UnmapFileView has to give back.
 * WriteFileReplacing and RemoveStaleTemporaries must agree on how temporaries are named. Failures
 * are turned into a status from errno directly after the call that failed.
 */
#include "platform/file_mapping.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Several errno values share one code, so the mapping can't be reversed. Unlisted errors become
// ERROR_GEN_FAILURE, and just 0 maps to 0.
DWORD Win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENODEV:
    case EOVERFLOW:
        return ERROR_FILE_INVALID;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Call it directly after the failing call, since later calls may overwrite errno. An errno of 0 is
// reported as a general failure, because HRESULT_FROM_WIN32(0) would be a success code.
HRESULT HresultFromErrno()
{
    const int error = errno;
    return HRESULT_FROM_WIN32(error == 0 ? ERROR_GEN_FAILURE : Win32ErrorFromErrno(error));
}

namespace {

// Opens path as a regular file only. O_NONBLOCK keeps a FIFO (without a
// writer, or a reader) from blocking the open; anything but a regular file
// is then refused. The descriptor stays non-blocking; info gets its stat.
HRESULT OpenRegularFile(const char* path, int access, int& fd, struct stat& info)
{
    fd = ::open(path, access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return HresultFromErrno();
    }
    if (::fstat(fd, &info) != 0) {
        // The status is taken before close, which can change errno itself.
        const HRESULT hr = HresultFromErrno();
        ::close(fd);
        fd = -1;
        return hr;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fd = -1;
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    return S_OK;
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() { Close(); }

// The source is left with -1, so its destructor has nothing to close and the descriptor keeps a
// single owner.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    // Without this test a self-assignment would close the very descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Any file held before is closed first, even if the new path then fails to open; after a failure
// the object is closed.
HRESULT ReadOnlyFile::Open(const char* path)
{
    Close();
    if (path == nullptr) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    int fd = -1;
    struct stat info {};
    const HRESULT opened = OpenRegularFile(path, O_RDONLY, fd, info);
    if (FAILED(opened)) {
        return opened;
    }
    // The non-blocking flag was needed just for opening, so it is taken off again. The file is
    // still usable if the flags can't be read or set, and that is not treated as an error.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = fd;
    return S_OK;
}

void ReadOnlyFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Asks the system at each call, so growth of the file shows up. On failure size keeps its old
// value.
HRESULT ReadOnlyFile::GetSize(std::uint64_t& size) const
{
    struct stat info {};
    if (fd_ < 0) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    if (::fstat(fd_, &info) != 0) {
        return HresultFromErrno();
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return S_OK;
}

// Reads from the current position and moves it on. A read may return fewer bytes than asked for,
// hence the loop. If the file ends early the result is ERROR_HANDLE_EOF, with the bytes that were
// read left in destination.
HRESULT ReadOnlyFile::ReadExact(void* destination, std::size_t count)
{
    if (fd_ < 0) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    auto* out = static_cast<BYTE*>(destination);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd_, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return HresultFromErrno();
        }
        if (got == 0) {
            return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
        }
        done += static_cast<std::size_t>(got);
    }
    return S_OK;
}

// mmap needs a page-aligned offset, so the mapping starts at the page boundary below and view
// points to the requested byte. With 4096-byte pages, offset 5000 and length 100 map 1004 bytes
// from 4096, and view is base + 904. The caller keeps the range within the file, since touching a
// page wholly past its end raises SIGBUS.
HRESULT MapFileView(const ReadOnlyFile& file, std::uint64_t offset, std::size_t length, FileViewRegion& region)
{
    // Overwrites the region without unmapping it; a view still held there must go through
    // UnmapFileView first.
    region = FileViewRegion{};
    if (!file.IsOpen()) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    if (length == 0) {
        // mmap refuses an empty range; an empty file is still a file.
        static const BYTE kEmpty[1] = {0};
        // This view points to static storage and not to a mapping. No base is recorded, so
        // UnmapFileView has nothing to unmap for it.
        region.view = kEmpty;
        return S_OK;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t pageSize = page > 0 ? static_cast<std::uint64_t>(page) : 4096u;
    const std::uint64_t alignedOffset = offset - offset % pageSize;
    const std::uint64_t lead = offset - alignedOffset;
    // Keeps lead + length from wrapping around, which would map far less than asked for.
    if (length > SIZE_MAX - lead) {
        return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    const std::size_t mapLength = static_cast<std::size_t>(lead) + length;
    void* base = ::mmap(nullptr, mapLength, PROT_READ, MAP_PRIVATE, file.Descriptor(), static_cast<off_t>(alignedOffset));
    if (base == MAP_FAILED) {
        return HresultFromErrno();
    }
    // Base and baseLength describe the whole mapping, as munmap needs it; view and length describe
    // what the caller asked for. The mapping remains valid after the file is closed.
    region.base = base;
    region.baseLength = mapLength;
    region.view = static_cast<const BYTE*>(base) + lead;
    region.length = length;
    return S_OK;
}

// The region is cleared even if munmap fails, so a second call does nothing.
HRESULT UnmapFileView(FileViewRegion& region)
{
    HRESULT hr = S_OK;
    if (region.base != nullptr && ::munmap(region.base, region.baseLength) != 0) {
        hr = HresultFromErrno();
    }
    region = FileViewRegion{};
    return hr;
}

// Lets the system drop pages that have been read; the addresses stay mapped and a later access
// loads the data from the file again. Just whole pages inside the range go: with 4096-byte pages,
// a range from offset 1000 to 11000 of the mapping shrinks to 4096 to 8192, one page. A range that
// covers no full page releases nothing.
void ReleaseFileViewPages(const FileViewRegion& region, const BYTE* begin, std::size_t length)
{
    if (region.base == nullptr || begin == nullptr || length == 0) {
        return;
    }
    const auto mapStart = reinterpret_cast<std::uintptr_t>(region.base);
    const std::uintptr_t mapEnd = mapStart + region.baseLength;
    auto start = reinterpret_cast<std::uintptr_t>(begin);
    std::uintptr_t end = start + length;
    // The last comparison catches a length so large that the end wraps around; such a range, or
    // one reaching outside the mapping, is ignored.
    if (start < mapStart || end > mapEnd || end < start) {
        return;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::uintptr_t pageSize = page > 0 ? static_cast<std::uintptr_t>(page) : 4096u;
    // Pages shared with bytes outside the range stay.
    start = (start + pageSize - 1) / pageSize * pageSize;
    end = end / pageSize * pageSize;
    if (end > start) {
        // Advice only: a mapping that refuses it just stays resident.
        (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
}

namespace {

// Every byte, at the descriptor's position, through short writes and
// interruptions.
HRESULT WriteAll(int fd, const void* data, std::size_t size)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return HresultFromErrno();
        }
        done += static_cast<std::size_t>(put);
    }
    return S_OK;
}

// The name part mkstemp puts after "<file>.": six letters or digits.
bool IsTemporarySuffix(const std::string& suffix)
{
    if (suffix.size() != 6) {
        return false;
    }
    for (const char c : suffix) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The file a write to path replaces: a link's target, else path itself.
std::string ReplacedFile(const char* path)
{
    char resolved[PATH_MAX];
    struct stat existing {};
    // stat follows links and fails on one whose target is gone, so a dangling link, like a file
    // that doesn't exist yet, comes back as the path given.
    if (::stat(path, &existing) == 0 && ::realpath(path, resolved) != nullptr) {
        return resolved;
    }
    return path;
}

}  // namespace

// Writes a temporary beside the target and renames it over the target, so a reader opening the
// path finds the old content or the new, not a mixture. Being in the same directory keeps both on
// one file system, which rename requires.
HRESULT WriteFileReplacing(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr || *path == '\0') {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    const std::string target = ReplacedFile(path);
    struct stat existing {};
    const bool exists = ::stat(path, &existing) == 0;
    std::string temporary = target + ".XXXXXX";
    // mkstemp replaces the six X's inside the string, so temporary holds the real name from here
    // on.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return HresultFromErrno();
    }
    // mkstemp creates the file for its owner alone, so the mode has to be set: that of the file
    // being replaced, or for a new one the usual default, 0644 under a umask of 022. The umask can
    // be read just by setting it, hence the two calls.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Each step runs just if those before it succeeded, and the first error is the one returned.
    // The fsync comes before the rename so that the new name doesn't reach the disk ahead of its
    // data. The close is done in either case.
    HRESULT hr = WriteAll(fd, data, size);
    if (SUCCEEDED(hr) && ::fchmod(fd, mode) != 0) {
        hr = HresultFromErrno();
    }
    if (SUCCEEDED(hr) && ::fsync(fd) != 0) {
        hr = HresultFromErrno();
    }
    if (::close(fd) != 0 && SUCCEEDED(hr)) {
        hr = HresultFromErrno();
    }
    if (SUCCEEDED(hr) && ::rename(temporary.c_str(), target.c_str()) != 0) {
        hr = HresultFromErrno();
    }
    if (FAILED(hr)) {
        ::unlink(temporary.c_str());
    }
    return hr;
}

// Overwrites an existing file and doesn't create one. The file itself stays the same, with its
// owner, mode and hard links, where WriteFileReplacing puts a new file in its place.
HRESULT WriteFileInPlace(const char* path, const void* data, std::size_t size, char padding)
{
    if (path == nullptr || *path == '\0') {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    int fd = -1;
    struct stat info {};
    const HRESULT opened = OpenRegularFile(path, O_WRONLY, fd, info);
    if (FAILED(opened)) {
        return opened;
    }
    // The new text covers the whole of the old one, so that a stop between
    // the write and the cut leaves the new text and padding, never a tail
    // of the old text after it.
    const std::size_t oldSize = static_cast<std::size_t>(info.st_size);
    // For an old size of 10 and a new size of 4, four bytes of text and six of padding are
    // written, and the file is then cut to 4. A text at least as long as the old one is written as
    // it is and needs no cut.
    std::string bytes(static_cast<const char*>(data), size);
    if (bytes.size() < oldSize) {
        bytes.append(oldSize - bytes.size(), padding);
    }
    HRESULT hr = WriteAll(fd, bytes.data(), bytes.size());
    // The padded text is on disk before the cut is made, which is the order that the padding
    // relies on.
    if (SUCCEEDED(hr) && ::fsync(fd) != 0) {
        hr = HresultFromErrno();
    }
    if (SUCCEEDED(hr) && bytes.size() != size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        hr = HresultFromErrno();
    }
    if (::close(fd) != 0 && SUCCEEDED(hr)) {
        hr = HresultFromErrno();
    }
    return hr;
}

// Returns how many files were removed; a directory that can't be opened counts as none. The path
// is resolved as for writing, because temporaries lie beside a link's target and not beside the
// link.
int RemoveStaleTemporaries(const char* path, int minimumAgeSeconds)
{
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    const std::string target = ReplacedFile(path);
    const std::size_t slash = target.rfind('/');
    // "a.cfg" is looked for in ".", "/a.cfg" in "/" and "/etc/a.cfg" in "/etc". The prefix in each
    // case is "a.cfg.".
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        return 0;
    }
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // With that prefix "a.cfg.Xy12Zq" passes, while "a.cfg" itself and "a.cfg.bak" don't. The
        // length test comes first so that substr leaves at least one character.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            !IsTemporarySuffix(name.substr(prefix.size()))) {
            continue;
        }
        struct stat info {};
        // Looks the name up relative to the open directory and doesn't follow links, so a link is
        // judged as a link and skipped as not a plain file.
        if (::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // Only plain files of our own that no write can still be busy with.
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || now - info.st_mtime < minimumAgeSeconds) {
            continue;
        }
        // Just successful removals are counted; a file that has gone in the meantime or can't be
        // removed is passed over.
        if (::unlinkat(::dirfd(listing), name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}
