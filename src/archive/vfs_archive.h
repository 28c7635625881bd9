// The resource archive reader: one packed `resources` file, or a folder of
// loose files standing in for it. Every asset is read by name through
// VfsArchive::Read into a FileBuffer.
//
// Use: VfsArchive archive; archive.Open(installPath + "/resources");
//      FileBuffer file; if (SUCCEEDED(archive.Read("03/moon.dds", file)))
//          use(file.data, file.size);
#pragma once

#include "archive/mapped_view.h"
#include "archive/vfs_codec.h"
#include "archive/vfs_format.h"
#include "platform/win_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Longest name Read accepts (a Win32 path's length).
constexpr std::size_t kVfsMaxReadName = 260;

// One file as read. data and size are valid while the buffer lives; bytes
// that point into the archive's mapping stay valid as long as the reader.
struct FileBuffer {
    std::unique_ptr<BYTE[]> reserved;  // freed on destruction; the reader never sets it
    std::unique_ptr<BYTE[]> decoded;   // codec output, or null
    const BYTE* data = nullptr;        // into decoded, the archive's view or ownView
    MappedView ownView;                // the mapping of a loose file
    DWORD size = 0;

    FileBuffer() = default;
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    FileBuffer(FileBuffer&&) noexcept = default;
    FileBuffer& operator=(FileBuffer&&) noexcept = default;
    ~FileBuffer() { Clear(); }

    // Releases everything and leaves the buffer as constructed.
    void Clear();
};

class VfsArchive {
public:
    VfsArchive();
    virtual ~VfsArchive();
    VfsArchive(const VfsArchive&) = delete;
    VfsArchive& operator=(const VfsArchive&) = delete;

    // Opens the archive file at path. 0 on success, also when no file is
    // there (directory mode: loose files below path are read instead).
    // E_INVALIDARG for a path that is null or too long or a file without
    // the magic; E_FAIL for an unknown codec, a directory that does not lie
    // inside the file or a child range outside the entry table; the read's
    // or the mapping's error otherwise. Call once per reader.
    HRESULT Open(const char* path);
    // What a failed Open means, in plain words for a person ("not an
    // archive: bad header").
    static const char* OpenFailureText(HRESULT status);

    // Reads one file by path ("03/moon.dds", "/" or "\" between parts).
    // 1: a loose file (mapped); 0: from the archive; E_INVALIDARG: no usable
    // name; E_FAIL: not found, or bytes outside the file, or a codec error;
    // another negative value: the loose file could not be mapped.
    // Callers test only for a negative status.
    HRESULT Read(const char* name, FileBuffer& buffer);

    // The stored bytes of a file entry inside the mapped data area, or null
    // (and *sizeOut 0) for a directory, a name not found, bytes that lie
    // outside the file, or no archive. entryCopyOut may be null.
    const BYTE* FindEntry(const char* name, DWORD* sizeOut, VfsEntry* entryCopyOut) const;

    // Reads the file entry at index of the entry table (archive mode only),
    // through the codec as Read does: 0, or E_FAIL for a directory, an index
    // past the table, bytes outside the file or a codec error.
    HRESULT ReadEntry(std::size_t index, FileBuffer& buffer);

    // The path ("01/bg.jpg") of the first file entry, in table order, whose
    // stored bytes reach past the end of the file, as in an archive cut
    // short; empty when every entry is whole, or without an archive. Open
    // accepts such an archive (each read of a cut entry fails alone); a
    // program that needs the archive whole asks here.
    std::string FirstCutEntry() const;

    // Lets go of the archive's resident pages (after loading, say): what is
    // read later maps them again. Loose files are left alone.
    void ReleaseResidentPages() const;

    // Turns the absolute path into the path to open; unchanged by default.
    virtual std::string TranslatePath(const std::string& fullPath) const;

    bool IsArchiveMode() const { return dataStart_ != nullptr; }
    const std::string& DirectoryPrefix() const { return prefix_; }
    const std::vector<VfsEntry>& Entries() const { return entries_; }
    const VfsHeader& Header() const { return header_; }
    VfsCodec* Codec() const { return codec_.get(); }

private:
    // The file entry a path names, or null.
    const VfsEntry* FindFile(const char* name) const;
    // A file entry's stored bytes, or null when they leave the data area.
    const BYTE* StoredBytes(const VfsEntry& entry) const;

    std::vector<VfsEntry> entries_;
    std::string prefix_;
    std::unique_ptr<VfsCodec> codec_;
    MappedView view_;
    const BYTE* dataStart_ = nullptr;
    std::uint64_t dataLength_ = 0;
    VfsHeader header_{};
};
