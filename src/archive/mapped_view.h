// A read-only mapping of a file, as the archive and loose files use it.
#pragma once

#include "platform/file_mapping.h"
#include "platform/win_types.h"

#include <cstdint>

class MappedView {
public:
    MappedView() = default;
    ~MappedView() { Unmap(); }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;

    // Maps size bytes at offset; size 0 maps the file from offset to its
    // end. Only PAGE_READONLY with FILE_MAP_READ is supported (the system
    // maps nothing else). Returns 0 or the failing call's error.
    HRESULT Map(const ReadOnlyFile& file, DWORD size, std::uint64_t offset, DWORD protection, DWORD access);
    // Returns the status of the first step that failed, else 0.
    HRESULT Unmap();
    // Lets go of the resident pages wholly inside [begin, begin + count) of
    // the view; they read the same when touched again.
    void ReleasePages(const BYTE* begin, std::size_t count) const { ReleaseFileViewPages(region_, begin, count); }

    const BYTE* view() const { return region_.view; }
    DWORD size() const { return size_; }
    bool mapped() const { return region_.base != nullptr || region_.view != nullptr; }
    DWORD offsetLow() const { return offsetLow_; }
    DWORD offsetHigh() const { return offsetHigh_; }
    DWORD access() const { return access_; }

private:
    FileViewRegion region_;
    DWORD size_ = 0;
    DWORD offsetLow_ = 0;
    DWORD offsetHigh_ = 0;
    DWORD access_ = 0;
};
