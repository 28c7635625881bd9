// Read-only files and whole-file mappings: the stand-in for CreateFileA,
// ReadFile, GetFileSize, CreateFileMappingA, MapViewOfFileEx and
// UnmapViewOfFile. Failures come back as HRESULT_FROM_WIN32 of the
// Win32 error that matches the system's errno.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_INVALID = 1006;

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_READ = 0x04;

// The Win32 error code closest to an errno value.
DWORD Win32ErrorFromErrno(int error);
// HRESULT_FROM_WIN32 of the current errno.
HRESULT HresultFromErrno();

// A file opened for reading. Only regular files open: a directory or a
// device cannot be opened (as CreateFileA refuses a directory), so that a
// folder of loose files can stand where a file is looked for.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

    HRESULT Open(const char* path);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    // Size of the file in bytes.
    HRESULT GetSize(std::uint64_t& size) const;
    // Exactly count bytes from the current position; fewer than asked give
    // HRESULT_FROM_WIN32(ERROR_HANDLE_EOF).
    HRESULT ReadExact(void* destination, std::size_t count);
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

// A read-only view of part of a file; the view stays valid after the file
// is closed, until UnmapFileView.
struct FileViewRegion {
    const BYTE* view = nullptr;  // first byte of the requested range
    std::size_t length = 0;      // bytes of the requested range
    void* base = nullptr;        // what mmap returned (page aligned)
    std::size_t baseLength = 0;  // what mmap mapped
};

// Maps length bytes at offset (any offset; alignment is handled here).
// A range of length 0 gives a valid, empty view without a mapping.
HRESULT MapFileView(const ReadOnlyFile& file, std::uint64_t offset, std::size_t length, FileViewRegion& region);
HRESULT UnmapFileView(FileViewRegion& region);
// Lets the system take back the pages lying wholly inside the range (a part
// of the view read and no longer needed): the process stops counting them
// as resident, and a later read maps them again from the file, unchanged.
void ReleaseFileViewPages(const FileViewRegion& region, const BYTE* begin, std::size_t length);

// Writes a whole file so that a crash or a full disk never leaves it half
// written: the bytes go to a new temporary file in the same directory,
// which is flushed and then renamed over path. An existing file keeps its
// permissions; a link is followed and its target replaced.
HRESULT WriteFileReplacing(const char* path, const void* data, std::size_t size);

// Rewrites an existing file through itself, for a file that may be written
// where its directory may not (no temporary file can be made beside it).
// Shorter text is padded with `padding` up to the old length in the same
// write and the file is cut afterwards, so that an interrupted rewrite
// leaves the new text followed by padding, never old text after new; the
// format must allow trailing padding (blanks after an XML document do).
HRESULT WriteFileInPlace(const char* path, const void* data, std::size_t size, char padding);

// Removes the temporary files WriteFileReplacing leaves when it is killed
// before its rename ("<file>.XXXXXX" beside path's target): plain files of
// this user, untouched for at least minimumAgeSeconds, so that another
// writer's file in use is left alone. Returns how many went.
int RemoveStaleTemporaries(const char* path, int minimumAgeSeconds);
