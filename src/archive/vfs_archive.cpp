/*
 * Serves named assets either from one memory-mapped archive or from a folder of loose files, and
 * picks the mode once, in Open. A non-null dataStart_ marks archive mode; while it is null, Read
 * builds paths below prefix_ instead. In archive mode a name is walked through the entry table to
 * an index, the entry's range is checked against the data area, and the bytes are then decoded
 * into the buffer or pointed to in the shared mapping. Open must therefore come before any lookup,
 * and undecoded results depend on the reader staying alive.
 */
#include "archive/vfs_archive.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Longest path Open accepts: a Linux path, not a Win32 one, since install
// directories below a home folder easily pass 260 characters.
constexpr std::size_t kMaxOpenPath = 4095;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// GetFullPathNameA's job: join a relative path to the working directory
// and fold "." and ".." lexically, without touching the file system.
bool MakeAbsolute(const std::string& path, std::string& out)
{
    // Folding works on a stack of parts: "/a/./b/../c" pushes a and b, pops b at "..", pushes c
    // and gives "/a/c". A ".." with nothing left to pop is ignored, so the result never rises
    // above "/".
    std::string joined;
    if (!path.empty() && path[0] == '/') {
        joined = path;
    } else {
        char cwd[4096];
        if (::getcwd(cwd, sizeof(cwd)) == nullptr) {
            return false;
        }
        joined = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // The bound is inclusive so that a path ending in "/" still gets its last, empty part; that
    // part is dropped and pos then passes the end.
    while (pos <= joined.size()) {
        std::size_t next = joined.find('/', pos);
        if (next == std::string::npos) {
            next = joined.size();
        }
        const std::string part = joined.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    out.clear();
    for (const std::string& part : parts) {
        out += "/";
        out += part;
    }
    if (out.empty()) {
        out = "/";
    }
    return true;
}

// A name of up to max characters that can be read, or false.
bool IsUsableName(const char* name, std::size_t max)
{
    // Scanning max + 1 bytes tells a name of exactly max characters from a longer one, and never
    // reads further into an unterminated string.
    return name != nullptr && ::strnlen(name, max + 1) <= max;
}

// Names from the archive's callers are spelt as on Windows, where the
// file system ignores case: when the exact loose path does not exist, each
// component is matched without regard to case.
std::string FindLoosePathIgnoringCase(const std::string& prefix, const std::vector<std::string>& parts)
{
    // An empty prefix stands for the file system's root, which is what Open leaves behind for the
    // path "/".
    std::string current = prefix.empty() ? std::string("/") : prefix;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        DIR* dir = ::opendir(current.c_str());
        if (dir == nullptr) {
            return {};
        }
        // An exact spelling ends the scan at once; otherwise the last match the directory yields
        // is kept. With both "Moon.dds" and "moon.dds" present, asking for "moon.dds" therefore
        // gets that very file.
        std::string found;
        while (const dirent* item = ::readdir(dir)) {
            if (::strcasecmp(item->d_name, parts[i].c_str()) == 0) {
                found = item->d_name;
                if (found == parts[i]) {
                    break;
                }
            }
        }
        ::closedir(dir);
        if (found.empty()) {
            return {};
        }
        if (current.empty() || current.back() != '/') {
            current += "/";
        }
        current += found;
    }
    return current;
}

// The component is not zero-terminated, so its length is passed in. FindFile has already cut it to
// kVfsMaxNameLength, the same limit used for the entry's name here.
bool NamesEqualIgnoringCase(const char* entryName, const char* component, std::size_t componentLength)
{
    const std::size_t entryLength = ::strnlen(entryName, kVfsMaxNameLength);
    return entryLength == componentLength && ::strncasecmp(entryName, component, componentLength) == 0;
}

}  // namespace

// The data pointer may lead into any of the three storages released here, so it is reset together
// with them. Both Read and ReadEntry start with this call, which lets one buffer be reused for
// many files.
void FileBuffer::Clear()
{
    reserved.reset();
    decoded.reset();
    ownView.Unmap();
    data = nullptr;
    size = 0;
}

VfsArchive::VfsArchive() = default;

// Unmapping ends every pointer handed out by FindEntry and by reads that needed no codec. Decoded
// buffers and loose files own their storage and outlive the reader.
VfsArchive::~VfsArchive()
{
    codec_.reset();
    view_.Unmap();
    entries_.clear();
}

// Open calls this once, on the folded absolute path, just before opening the file. Loose paths
// built by Read use prefix_, which holds the untranslated path.
std::string VfsArchive::TranslatePath(const std::string& fullPath) const { return fullPath; }

// Everything is built in locals and moved into the members only after the last check, so a failing
// Open changes no member.
HRESULT VfsArchive::Open(const char* path)
{
    if (!IsUsableName(path, kMaxOpenPath)) {
        return E_INVALIDARG;
    }
    std::string given(path);
    if (given.empty()) {
        return E_INVALIDARG;  // no path at all: GetFullPathNameA fails on it
    }
    // One trailing separator is dropped because Read puts its own "/" after the prefix: "data/"
    // becomes "data", and "/" becomes empty.
    if (IsSeparator(given.back())) {
        given.pop_back();
    }
    if (given.empty()) {
        return S_OK;  // the root itself names no file: directory mode
    }
    std::string absolute;
    if (!MakeAbsolute(given, absolute)) {
        return E_INVALIDARG;
    }
    if (absolute == "/") {
        prefix_ = given;
        return S_OK;
    }
    const std::string translated = TranslatePath(absolute);

    // Any failure to open selects directory mode. The prefix keeps the caller's spelling, so a
    // relative one is resolved against the working directory at each Read.
    ReadOnlyFile file;
    if (FAILED(file.Open(translated.c_str()))) {
        prefix_ = given;
        return S_OK;
    }
    VfsHeader header{};
    if (FAILED(file.ReadExact(&header, sizeof(header))) || std::memcmp(header.magic, kVfsMagic, sizeof(kVfsMagic)) != 0) {
        return E_INVALIDARG;
    }
    std::uint64_t fileSize = 0;
    HRESULT hr = file.GetSize(fileSize);
    if (FAILED(hr)) {
        return hr;
    }

    // The reads run in file order: 24 header bytes, 20 descriptor bytes, then the parameter block
    // at offset 44. Once both records have been read, fileSize is at least 44, so the subtraction
    // in the bound below cannot wrap.
    std::unique_ptr<VfsCodec> codec;
    if (header.codecPresent != 0) {
        VfsCodecDescriptor descriptor{};
        hr = file.ReadExact(&descriptor, sizeof(descriptor));
        if (FAILED(hr)) {
            return hr;
        }
        codec = CreateCodec(descriptor.codecId);
        if (codec == nullptr) {
            return E_FAIL;
        }
        // Without a block SetParams is not called, and an LzmaCodec with an empty extension list
        // applies to every file.
        if (descriptor.paramSize != 0) {
            // A block longer than the rest of the file cannot be read; say so
            // before allocating what a damaged header claims.
            if (descriptor.paramSize > fileSize - kVfsParamOffset) {
                return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
            }
            std::vector<BYTE> block(descriptor.paramSize);
            hr = file.ReadExact(block.data(), block.size());
            if (FAILED(hr)) {
                return hr;
            }
            codec->SetParams(block.data(), descriptor.paramSize);
        }
    }

    MappedView view;
    hr = view.Map(file, 0, 0, PAGE_READONLY, FILE_MAP_READ);
    if (FAILED(hr)) {
        return hr;
    }
    // The directory must lie inside the file; the data area follows it.
    const std::uint64_t directoryEnd = std::uint64_t{header.directoryOffset} + header.directorySize;
    // The sum is taken in 64 bits, since two 32-bit fields could wrap. An end equal to the view's
    // size is accepted and leaves an empty data area.
    if (directoryEnd > view.size()) {
        return E_FAIL;
    }
    const BYTE* directory = view.view() + header.directoryOffset;

    std::vector<VfsEntry> entries;
    // The table is copied because names are patched below and the mapping is read-only. Bytes that
    // do not fill a whole 48-byte record are dropped: 100 bytes give 2 entries.
    auto copyEntries = [&entries](const BYTE* table, std::size_t length) {
        entries.resize(length / sizeof(VfsEntry));
        if (!entries.empty()) {
            std::memcpy(entries.data(), table, entries.size() * sizeof(VfsEntry));
        }
    };
    if (codec != nullptr && codec->AppliesTo(nullptr)) {
        DWORD plainSize = 0;
        // This first call only asks for the size: success returns 0, while kVfsTransformFailed is
        // non-zero and is caught here. The limit is checked before anything is allocated.
        if (codec->Transform(nullptr, directory, header.directorySize, nullptr, &plainSize) != 0 ||
            plainSize > kVfsMaxPlainSize) {
            return E_FAIL;
        }
        std::unique_ptr<BYTE[]> table(new (std::nothrow) BYTE[plainSize == 0 ? 1 : plainSize]);
        if (table == nullptr) {
            return E_OUTOFMEMORY;
        }
        DWORD tableSize = plainSize;
        // The decode must produce exactly the announced size; a stream that stops early would
        // leave the rest of the table unset.
        if (codec->Transform(nullptr, directory, header.directorySize, table.get(), &tableSize) != plainSize) {
            return E_FAIL;
        }
        copyEntries(table.get(), plainSize);
    } else {
        copyEntries(directory, header.directorySize);
    }

    // Every directory's children must lie inside the table; the root is
    // walked as a directory whatever its flag says.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        VfsEntry& entry = entries[i];
        // A stored name may fill its whole field, so the last byte is forced to zero; later code
        // treats names as C strings.
        entry.name[kVfsMaxNameLength] = '\0';
        // With 8 entries, a directory at offset 5 may have 3 children (5, 6 and 7), but not 4.
        // FindFile indexes children without a further check and relies on this. File ranges are
        // left to StoredBytes.
        if ((i == 0 || entry.isDirectory != 0) && std::uint64_t{entry.offset} + entry.size > entries.size()) {
            return E_FAIL;
        }
    }

    entries_ = std::move(entries);
    codec_ = std::move(codec);
    view_ = std::move(view);
    header_ = header;
    prefix_.clear();
    // This needs view_ already moved into place, as the local view no longer owns the mapping.
    // With a directory at offset 24 of size 96, data starts at file byte 120, and an entry's
    // offset 0 means that byte.
    dataStart_ = view_.view() + directoryEnd;
    dataLength_ = view_.size() - directoryEnd;
    return S_OK;
}

// "01/bg.jpg" is resolved by scanning the root's children for "01", then that directory's children
// for "bg.jpg". Each round consumes one component, so the walk ends even if directories refer to
// each other.
const VfsEntry* VfsArchive::FindFile(const char* name) const
{
    if (dataStart_ == nullptr || entries_.empty() || !IsUsableName(name, kVfsMaxReadName)) {
        return nullptr;
    }
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::size_t current = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) {
            end = path.size();
        }
        // Stored names hold at most 34 characters, so a longer component is compared by its first
        // 34 only.
        const std::size_t length = std::min(end - pos, kVfsMaxNameLength);
        const VfsEntry& directory = entries_[current];
        // The table's size is no valid index and so stands for "not found".
        std::size_t match = entries_.size();
        for (DWORD i = 0; i < directory.size; ++i) {
            const std::size_t index = std::size_t{directory.offset} + i;
            if (NamesEqualIgnoringCase(entries_[index].name, path.data() + pos, length)) {
                match = index;
                break;
            }
        }
        if (match == entries_.size()) {
            return nullptr;
        }
        if (entries_[match].isDirectory == 0) {
            return &entries_[match];
        }
        // The path ended on a directory, which has no bytes to return.
        if (end >= path.size()) {
            return nullptr;
        }
        current = match;
        pos = end + 1;
    }
}

// The range is checked at each access and not in Open, so a shortened archive loses only the
// entries that are cut. With a data area of 1000 bytes, offset 900 with size 100 passes and size
// 101 does not.
const BYTE* VfsArchive::StoredBytes(const VfsEntry& entry) const
{
    // The bytes must lie inside the data area.
    if (entry.isDirectory != 0 || std::uint64_t{entry.offset} + entry.size > dataLength_) {
        return nullptr;
    }
    return dataStart_ + entry.offset;
}

// No codec runs here: for an encoded entry the caller gets the encoded bytes and their stored
// size. On failure entryCopyOut is left untouched.
const BYTE* VfsArchive::FindEntry(const char* name, DWORD* sizeOut, VfsEntry* entryCopyOut) const
{
    if (sizeOut != nullptr) {
        *sizeOut = 0;
    }
    const VfsEntry* entry = FindFile(name);
    const BYTE* stored = entry != nullptr ? StoredBytes(*entry) : nullptr;
    if (stored == nullptr) {
        return nullptr;
    }
    if (entryCopyOut != nullptr) {
        *entryCopyOut = *entry;
    }
    if (sizeOut != nullptr) {
        *sizeOut = entry->size;
    }
    return stored;
}

// Every failure leaves the buffer empty, so no half-decoded data reaches the caller.
HRESULT VfsArchive::ReadEntry(std::size_t index, FileBuffer& buffer)
{
    buffer.Clear();
    if (dataStart_ == nullptr || index >= entries_.size()) {
        return E_FAIL;
    }
    const VfsEntry& entry = entries_[index];
    const BYTE* stored = StoredBytes(entry);
    if (stored == nullptr) {
        return E_FAIL;
    }
    // The codec decides by the stored name, so one archive can mix encoded files with files kept
    // as they are.
    if (codec_ != nullptr && codec_->AppliesTo(entry.name)) {
        DWORD plainSize = 0;
        if (codec_->Transform(entry.name, stored, entry.size, nullptr, &plainSize) != 0 || plainSize > kVfsMaxPlainSize) {
            return E_FAIL;
        }
        buffer.decoded.reset(new (std::nothrow) BYTE[plainSize == 0 ? 1 : plainSize]);
        if (buffer.decoded == nullptr) {
            return E_OUTOFMEMORY;
        }
        buffer.data = buffer.decoded.get();
        buffer.size = plainSize;
        DWORD outSize = plainSize;
        if (codec_->Transform(entry.name, stored, entry.size, buffer.decoded.get(), &outSize) != plainSize) {
            buffer.Clear();
            return E_FAIL;
        }
        // Its stored bytes have been read once and for all: they need not
        // stay resident beside the plain copy.
        view_.ReleasePages(stored, entry.size);
        return S_OK;
    }
    // Without a codec nothing is copied: the buffer points into view_ and must not be used after
    // the reader is gone.
    buffer.data = stored;
    buffer.size = entry.size;
    return S_OK;
}

void VfsArchive::ReleaseResidentPages() const
{
    if (dataStart_ != nullptr) {
        view_.ReleasePages(view_.view(), view_.size());
    }
}

HRESULT VfsArchive::Read(const char* name, FileBuffer& buffer)
{
    buffer.Clear();
    if (!IsUsableName(name, kVfsMaxReadName)) {
        return E_INVALIDARG;
    }

    // Loose files are looked for in directory mode only: an archive's
    // prefix is empty, and probing the file system's root for asset names
    // would let any file there replace an asset.
    if (dataStart_ == nullptr) {
        std::vector<std::string> parts;
        std::string part;
        // The terminating zero is handled like a separator, so the last part goes through the same
        // checks: "a//./b" gives a and b.
        for (const char* p = name;; ++p) {
            if (*p == '\0' || IsSeparator(*p)) {
                if (part == "..") {
                    // Never climb out of the resource folder.
                    return E_FAIL;
                }
                if (!part.empty() && part != ".") {
                    parts.push_back(part);
                }
                part.clear();
                if (*p == '\0') {
                    break;
                }
            } else {
                part += *p;
            }
        }
        if (parts.empty()) {
            return E_FAIL;
        }
        // Prefix "data" and name "03\moon.dds" give "data/03/moon.dds".
        std::string loose = prefix_;
        for (const std::string& component : parts) {
            loose += "/";
            loose += component;
        }
        ReadOnlyFile file;
        HRESULT hr = file.Open(loose.c_str());
        if (FAILED(hr)) {
            // The directory scans run only after the exact path has failed, so correctly spelt
            // names do not pay for them.
            const std::string other = FindLoosePathIgnoringCase(prefix_, parts);
            if (other.empty() || FAILED(file.Open(other.c_str()))) {
                return E_FAIL;
            }
        }
        // The mapping belongs to the buffer, so it lasts until the buffer is cleared or destroyed,
        // whatever happens to the reader.
        hr = buffer.ownView.Map(file, 0, 0, PAGE_READONLY, FILE_MAP_READ);
        if (FAILED(hr)) {
            buffer.Clear();
            return hr;
        }
        buffer.data = buffer.ownView.view();
        buffer.size = buffer.ownView.size();
        return 1;
    }

    const VfsEntry* entry = FindFile(name);
    if (entry == nullptr) {
        return E_FAIL;
    }
    // FindFile returns a pointer into entries_, so the difference is the entry's index.
    return ReadEntry(static_cast<std::size_t>(entry - entries_.data()), buffer);
}

std::string VfsArchive::FirstCutEntry() const
{
    if (dataStart_ == nullptr) {
        return {};
    }
    // Open checked every directory's child range, so parents can be noted
    // from them; a child listed twice keeps its first parent.
    std::vector<std::size_t> parent(entries_.size(), entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const VfsEntry& entry = entries_[i];
        if (i != 0 && entry.isDirectory == 0) {
            continue;
        }
        for (std::size_t child = entry.offset; child < std::size_t{entry.offset} + entry.size; ++child) {
            // The root and a directory listing itself are skipped; the table's size in parent
            // means that none was found.
            if (child != 0 && child != i && parent[child] == entries_.size()) {
                parent[child] = i;
            }
        }
    }
    for (std::size_t i = 1; i < entries_.size(); ++i) {
        const VfsEntry& entry = entries_[i];
        // This is the same limit StoredBytes applies, so an entry reported here is one that Read
        // would refuse.
        if (entry.isDirectory != 0 || std::uint64_t{entry.offset} + entry.size <= dataLength_) {
            continue;
        }
        std::string path = entry.name;
        // A path through a loop of directories is cut at the table's size.
        std::size_t steps = 0;
        // For "bg.jpg" below "01" the climb prepends "01/" and stops at the root, index 0, whose
        // name is left out. An entry that no directory lists yields its bare name.
        for (std::size_t up = parent[i]; up != 0 && up < entries_.size() && steps < entries_.size();
             up = parent[up], ++steps) {
            path = std::string(entries_[up].name) + "/" + path;
        }
        return path;
    }
    return {};
}

const char* VfsArchive::OpenFailureText(HRESULT status)
{
    if (status == E_INVALIDARG) {
        return "not an archive: bad header";
    }
    // E_FAIL also covers a directory the codec could not decode. Statuses not tested here, such as
    // E_OUTOFMEMORY or a mapping error, get the general text below.
    if (status == E_FAIL) {
        return "a damaged archive: unknown codec, or a directory outside the file";
    }
    return "cannot be read";
}
