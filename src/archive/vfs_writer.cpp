/*
 * Collects files into an in-memory tree and turns that tree into one archive image.
 * AddDirectoryTree scans a disk directory and passes each file to AddFile, which checks the path
 * and hangs the bytes in the tree under root_. Build flattens the tree into a table of entries,
 * encodes file contents and table through the chosen codec, and lays out header, codec descriptor,
 * parameters, directory and data. Write runs Build and puts the result on disk. Adding comes
 * first; Build and Write are const and leave the tree as it is, so they can be repeated.
 */
#include "archive/vfs_writer.h"

#include "archive/vfs_codec.h"
#include "platform/file_mapping.h"

#include <lzma.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        // The cast to unsigned char matters: std::tolower is undefined for negative values other
        // than EOF, and bytes above 0x7F may be negative in a plain char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Lowest byte first, so 0x114 becomes 14 01 00 00. The vector must already hold at + 4 bytes;
// nothing is grown here.
void PutLe32(std::vector<BYTE>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
    }
}

}  // namespace

bool EncodeLzmaAlone(const BYTE* data, std::size_t size, std::uint32_t preset, std::vector<BYTE>& out)
{
    lzma_options_lzma options{};
    // Presets above 9 are brought down to 9. lzma_lzma_preset returns nonzero on failure, not on
    // success.
    if (lzma_lzma_preset(&options, std::min<std::uint32_t>(preset, 9)) != 0) {
        return false;
    }
    // A dictionary larger than the file buys nothing and costs memory.
    const std::size_t wanted = std::max<std::size_t>(size, LZMA_DICT_SIZE_MIN);
    // The preset's dictionary is only ever lowered: at preset 6, a 10000-byte input gets 10000
    // bytes instead of 8 MiB. The cast cannot truncate, because wanted is below a 32-bit value
    // here.
    if (wanted < options.dict_size) {
        options.dict_size = static_cast<std::uint32_t>(wanted);
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK) {
        lzma_end(&stream);
        return false;
    }
    // A first guess at the output size, with room for small inputs: 1000 bytes of input give 1000
    // + 500 + 4096 = 5596. The loop below grows it when that is not enough.
    out.assign(size + size / 2 + 4096, 0);
    stream.next_in = data;
    stream.avail_in = size;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        if (stream.avail_out == 0) {
            // The resize may move the buffer, so next_out is set again from the new start plus
            // what is already written. A full 5596-byte buffer becomes 11192 bytes and writing
            // goes on at 5596.
            const std::size_t done = out.size();
            out.resize(out.size() * 2);
            stream.next_out = out.data() + done;
            stream.avail_out = out.size() - done;
        }
        // The whole input is available from the start, so every call may ask to finish. LZMA_OK
        // means there is more to write; any other result ends the loop.
        ret = lzma_code(&stream, LZMA_FINISH);
    }
    const std::size_t produced = out.size() - stream.avail_out;
    lzma_end(&stream);
    // The length test also guarantees that the header bytes patched below exist.
    if (ret != LZMA_STREAM_END || produced < kLzmaHeaderSize) {
        return false;
    }
    out.resize(produced);
    // liblzma's streaming encoder writes "size unknown"; the reader takes
    // the plain size from the header, so the real one goes there.
    const std::uint64_t plain = size;
    // The size field follows one properties byte and four dictionary bytes, so it fills bytes 5 to
    // 12, lowest first. A size of 300 is stored as 2C 01 and six zeros.
    for (int i = 0; i < 8; ++i) {
        out[5 + static_cast<std::size_t>(i)] = static_cast<BYTE>(plain >> (8 * i));
    }
    return true;
}

VfsWriter::VfsWriter(VfsWriterOptions options) : options_(std::move(options)) {}

bool VfsWriter::AddFile(const std::string& path, std::vector<BYTE> bytes, std::string& error)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // The comparison is <= so that a trailing slash yields a last, empty component: "a/" splits
    // into "a" and "", which is refused below. An empty path likewise gives one empty component.
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) {
            next = path.size();
        }
        parts.push_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
    // All components are checked before the tree is touched. Build relies on the length limit when
    // it copies names into entries.
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") {
            error = path + ": not a usable path inside an archive";
            return false;
        }
        if (part.size() > kVfsMaxNameLength) {
            error = path + ": the name \"" + part + "\" is longer than 34 characters";
            return false;
        }
        if (part.find('\0') != std::string::npos) {
            error = path + ": a name may not hold a zero byte, which ends names in the archive";
            return false;
        }
        if (part.find('\\') != std::string::npos) {
            error = path + ": a name may not hold \"\\\", which the reader takes as a separator";
            return false;
        }
    }
    Node* node = &root_;
    // A refusal leaves the tree unchanged: once a new node is made, the nodes below it are new
    // too, so no later component can clash.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string key = Lower(parts[i]);
        auto it = node->children.find(key);
        if (it != node->children.end()) {
            Node* existing = it->second.get();
            if (existing->name != parts[i]) {
                error = path + ": differs only by letter case from \"" + existing->name +
                        "\", and archive names ignore case";
                return false;
            }
            // A last component may not exist in any form, while an earlier one may exist only as a
            // directory, since the walk has to go down through it.
            if (last || !existing->isDirectory) {
                error = path + ": already in the archive (as a " +
                        std::string(existing->isDirectory ? "directory" : "file") + ")";
                return false;
            }
            node = existing;
            continue;
        }
        auto child = std::make_unique<Node>();
        child->name = parts[i];
        child->isDirectory = !last;
        if (last) {
            child->bytes = std::move(bytes);
        }
        // The pointer is taken before ownership moves into the map; the node itself stays where it
        // is, so the walk can continue from it.
        Node* raw = child.get();
        node->children.emplace(key, std::move(child));
        node = raw;
    }
    return true;
}

bool VfsWriter::AddDirectoryTree(const std::string& directory, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        error = directory + ": not a directory";
        return false;
    }
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(directory, fs::directory_options::none, ec);
    if (ec) {
        error = directory + ": " + ec.message();
        return false;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            error = directory + ": " + ec.message();
            return false;
        }
        const fs::directory_entry& item = *it;
        // The iterator does not descend into linked directories, so their contents would be left
        // out silently; this refuses them instead. A link to a regular file passes the checks
        // below and is packed with its target's contents.
        if (item.is_symlink(ec) && item.is_directory(ec)) {
            error = item.path().string() + ": a link to a directory is not packed";
            return false;
        }
        if (item.is_directory(ec)) {
            continue;
        }
        if (!item.is_regular_file(ec)) {
            error = item.path().string() + ": not a regular file";
            return false;
        }
        files.push_back(item.path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops and its error
    // is seen only here.
    if (ec) {
        error = directory + ": " + ec.message();
        return false;
    }
    // Directory iteration has no fixed order; sorting makes the first file to be refused the same
    // on each run. The archive's own order comes from the tree's maps.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            error = file.string() + ": cannot be read";
            return false;
        }
        if (bytes.size() > kVfsMaxPlainSize) {
            error = file.string() + ": larger than the 256 MiB an archive entry may hold";
            return false;
        }
        // generic_string gives "/" on every platform, which is what AddFile splits on.
        const std::string relative = fs::relative(file, directory, ec).generic_string();
        if (ec) {
            error = file.string() + ": " + ec.message();
            return false;
        }
        if (!AddFile(relative, std::move(bytes), error)) {
            // AddFile's messages start with the path and ": ", which is cut off so that the disk
            // path can stand there. For "a/b.txt" that is 7 + 2 = 9 characters. Files added before
            // the failure stay in the tree.
            error = file.string() + ": " + error.substr(relative.size() + 2);
            return false;
        }
    }
    return true;
}

// All failures return before out is assigned, so a failed call leaves the caller's vector as it
// was.
bool VfsWriter::Build(std::vector<BYTE>& out, std::string& error) const
{
    // Breadth first, so that each directory's children are contiguous:
    // root at 0, then the root's children, then each directory's block.
    struct Pending {
        const Node* node;
        std::size_t index;
    };
    // entries and nodes run in parallel: nodes[i] is the tree node behind entries[i]. Both start
    // with the root.
    std::vector<VfsEntry> entries(1);
    std::vector<const Node*> nodes(1, &root_);
    std::deque<Pending> queue{{&root_, 0}};
    while (!queue.empty()) {
        const Pending current = queue.front();
        queue.pop_front();
        std::vector<const Node*> children;
        for (const auto& [key, child] : current.node->children) {
            children.push_back(child.get());
        }
        // For a directory, offset is the index of its first child and size the number of children.
        // A root with "a.txt" and "dir", where "dir" holds "b", gives root (1, 2), "a.txt" at 1,
        // "dir" at 2 as (3, 1) and "b" at 3. The parent is reached by index because push_back may
        // move the entries.
        const std::size_t first = entries.size();
        entries[current.index].isDirectory = 1;
        entries[current.index].offset = static_cast<DWORD>(first);
        entries[current.index].size = static_cast<DWORD>(children.size());
        for (const Node* child : children) {
            VfsEntry entry{};
            std::memcpy(entry.name, child->name.data(), child->name.size());
            entry.isDirectory = child->isDirectory ? 1 : 0;
            entries.push_back(entry);
            nodes.push_back(child);
            if (child->isDirectory) {
                queue.push_back({child, entries.size() - 1});
            }
        }
    }

    std::vector<BYTE> params;
    if (options_.codec == VfsWriterCodec::Lzma && options_.useExtensionList) {
        params = BuildExtensionList(options_.compressExtensions);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // The mask repeats over the list. The masked bytes are both handed to the codec and
            // stored in the archive, so the two must stay the same.
            params[i] = static_cast<BYTE>(params[i] ^ kVfsListMask[i % sizeof(kVfsListMask)]);
        }
    }
    // The reader's own codec decides which files are transformed, so packer
    // and reader cannot disagree.
    std::unique_ptr<VfsCodec> codec;
    if (options_.codec == VfsWriterCodec::Lzma) {
        codec = CreateCodec(kLzmaCodecId);
        codec->SetParams(params.data(), static_cast<DWORD>(params.size()));
    } else if (options_.codec == VfsWriterCodec::Xor) {
        codec = CreateCodec(kXorCodecId);
    }
    auto encode = [&](const char* name, const std::vector<BYTE>& plain, std::vector<BYTE>& stored) {
        // The name tested is the entry's own name without its directories, or null for the
        // directory table. Without a codec, or when it does not apply, the bytes are stored as
        // they are.
        if (codec == nullptr || !codec->AppliesTo(name)) {
            stored = plain;
            return true;
        }
        if (options_.codec == VfsWriterCodec::Xor) {
            stored.resize(plain.size());
            DWORD length = static_cast<DWORD>(plain.size());
            codec->Transform(name, plain.data(), static_cast<DWORD>(plain.size()), stored.data(), &length);
            return true;
        }
        return EncodeLzmaAlone(plain.data(), plain.size(), options_.lzmaPreset, stored);
    };

    std::vector<BYTE> data;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (nodes[i]->isDirectory) {
            continue;
        }
        std::vector<BYTE> stored;
        if (!encode(entries[i].name, nodes[i]->bytes, stored)) {
            error = std::string(entries[i].name) + ": the LZMA encoder failed";
            return false;
        }
        if (data.size() + stored.size() > 0xFFFFFFFFull) {
            error = std::string(entries[i].name) + ": the archive would pass 4 GiB, which its offsets cannot hold";
            return false;
        }
        // For a file, offset and size count stored bytes, and the offset is relative to the start
        // of the data block, not of the archive. Two files stored as 100 and 50 bytes get (0, 100)
        // and (100, 50).
        entries[i].offset = static_cast<DWORD>(data.size());
        entries[i].size = static_cast<DWORD>(stored.size());
        data.insert(data.end(), stored.begin(), stored.end());
    }

    // The table is copied only now because the loop above fills in the file offsets and sizes. It
    // holds the entries exactly as they lie in memory, so a change to VfsEntry changes the format.
    std::vector<BYTE> table(entries.size() * sizeof(VfsEntry));
    std::memcpy(table.data(), entries.data(), table.size());
    std::vector<BYTE> directory;
    if (!encode(nullptr, table, directory)) {
        error = "the directory: the LZMA encoder failed";
        return false;
    }

    const std::size_t directoryOffset =
        kVfsHeaderSize + (codec != nullptr ? sizeof(VfsCodecDescriptor) + params.size() : 0);
    if (directoryOffset + directory.size() + data.size() > 0xFFFFFFFFull) {
        error = "the archive would pass 4 GiB, which its offsets cannot hold";
        return false;
    }
    out.assign(directoryOffset, 0);
    std::memcpy(out.data(), kVfsMagic, sizeof(kVfsMagic));
    PutLe32(out, 8, static_cast<std::uint32_t>(directoryOffset));
    // This is the directory's length as stored, after encoding, not the size of the plain table.
    PutLe32(out, 12, static_cast<std::uint32_t>(directory.size()));
    PutLe32(out, 16, codec != nullptr ? 1 : 0);
    if (codec != nullptr) {
        const GUID id = codec->GetId();
        std::memcpy(out.data() + kVfsDescriptorOffset, &id, sizeof(id));
        PutLe32(out, kVfsDescriptorOffset + 16, static_cast<std::uint32_t>(params.size()));
        if (!params.empty()) {
            std::memcpy(out.data() + kVfsParamOffset, params.data(), params.size());
        }
    }
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), data.begin(), data.end());
    return true;
}

bool VfsWriter::Write(const std::string& archivePath, std::string& error) const
{
    std::vector<BYTE> bytes;
    // The archive is complete in memory before the disk is touched, so a failed build leaves an
    // existing file alone.
    if (!Build(bytes, error)) {
        return false;
    }
    if (FAILED(WriteFileReplacing(archivePath.c_str(), bytes.data(), bytes.size()))) {
        error = archivePath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
