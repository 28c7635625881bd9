/*
 * Maps a range of a file into memory for reading and keeps the region together with its size,
 * offset and access. Map drops the previous view, checks the request against the file's size, and
 * records the new values only once mapping has succeeded. Moving hands the region over and leaves
 * the source empty, so one object at a time holds it.
 */
#include "archive/mapped_view.h"

#include <utility>

MappedView::MappedView(MappedView&& other) noexcept
    : region_(std::exchange(other.region_, FileViewRegion{})),
      size_(std::exchange(other.size_, 0)),
      offsetLow_(std::exchange(other.offsetLow_, 0)),
      offsetHigh_(std::exchange(other.offsetHigh_, 0)),
      access_(std::exchange(other.access_, 0))
{
}

MappedView& MappedView::operator=(MappedView&& other) noexcept
{
    // A self-move would otherwise unmap the very region it is meant to keep.
    if (this != &other) {
        Unmap();
        region_ = std::exchange(other.region_, FileViewRegion{});
        size_ = std::exchange(other.size_, 0);
        offsetLow_ = std::exchange(other.offsetLow_, 0);
        offsetHigh_ = std::exchange(other.offsetHigh_, 0);
        access_ = std::exchange(other.access_, 0);
    }
    return *this;
}

HRESULT MappedView::Map(const ReadOnlyFile& file, DWORD size, std::uint64_t offset, DWORD protection, DWORD access)
{
    // The old view goes before any check, so after a failed call the object is empty and pointers
    // into the earlier view are dead.
    Unmap();
    if (protection != PAGE_READONLY || access != FILE_MAP_READ) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    std::uint64_t fileSize = 0;
    HRESULT hr = file.GetSize(fileSize);
    if (FAILED(hr)) {
        return hr;
    }
    // A view's size is a 32-bit count, as the format's offsets are.
    if (fileSize > 0xFFFFFFFFull) {
        return HRESULT_FROM_WIN32(ERROR_FILE_INVALID);
    }
    if (offset > fileSize) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    // A view longer than the file would fault when touched past the end
    // (Windows would grow the file; a read-only mapping cannot).
    const std::uint64_t length = size == 0 ? fileSize - offset : size;
    // Size 0 means up to the end: offset 40 in a 100-byte file gives 60. Both terms fit in 32
    // bits, so the 64-bit sum cannot overflow.
    if (offset + length > fileSize) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    }
    hr = MapFileView(file, offset, static_cast<std::size_t>(length), region_);
    if (FAILED(hr)) {
        return hr;
    }
    size_ = static_cast<DWORD>(length);
    offsetLow_ = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    offsetHigh_ = static_cast<DWORD>(offset >> 32);
    access_ = access;
    return S_OK;
}

HRESULT MappedView::Unmap()
{
    const HRESULT hr = UnmapFileView(region_);
    // The fields are cleared even when unmapping fails; only the result tells the caller.
    size_ = 0;
    offsetLow_ = 0;
    offsetHigh_ = 0;
    access_ = 0;
    return hr;
}
