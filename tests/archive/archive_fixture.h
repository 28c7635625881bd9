// A small archive writer of the tests' own, independent of VfsWriter, so
// the reader is checked against bytes laid out by hand from the format.
#pragma once

#include "archive/vfs_format.h"

#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<BYTE>;

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A pattern that compresses, different for every seed.
inline Bytes Pattern(std::size_t size, unsigned seed)
{
    // Every seventh byte is noise from a generator that wraps at 32 bits; the six between are a
    // letter that moves on every 13 bytes. With seed 1, byte 1 is 'a' + (0 + 1) = 'b' and byte 13
    // is 'a' + (1 + 1) = 'c'.
    Bytes out(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 214013u + 2531011u;
        out[i] = static_cast<BYTE>((i % 7 == 0) ? (state >> 16) : ('a' + (i / 13 + seed) % 26));
    }
    return out;
}

// An LZMA "alone" stream made with liblzma's raw LZMA1 encoder (which
// ends with the end marker) and a header written here: properties 93
// (lc 3, lp 0, pb 2), dictionary, then the plain size as 64 bits.
inline Bytes LzmaAlone(const Bytes& plain, std::uint64_t announced)
{
    lzma_options_lzma options{};
    // The preset fills the whole record, so it must run before lc, lp and pb are set. Those three
    // must agree with the property byte written below: (2 * 5 + 0) * 9 + 3 = 93.
    lzma_lzma_preset(&options, 1);
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    // This buffer does not grow while encoding, so it must hold the whole stream. Twice the input
    // plus 1024 leaves room for bytes that do not compress and for an empty input.
    Bytes body(plain.size() * 2 + 1024);
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
        return {};
    }
    stream.next_in = plain.data();
    stream.avail_in = plain.size();
    stream.next_out = body.data();
    stream.avail_out = body.size();
    // All input is in place already, so LZMA_FINISH is passed from the first call. The loop ends
    // at the first status other than LZMA_OK, which is LZMA_STREAM_END once the end marker is out.
    while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
    }
    body.resize(body.size() - stream.avail_out);
    lzma_end(&stream);
    Bytes out(13);
    out[0] = 93;
    for (int i = 0; i < 4; ++i) {
        out[1 + i] = static_cast<BYTE>(options.dict_size >> (8 * i));
    }
    for (int i = 0; i < 8; ++i) {
        // The size comes from `announced`, not from the body, so a caller can claim a length that
        // the stream does not hold.
        out[5 + i] = static_cast<BYTE>(announced >> (8 * i));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
inline Bytes LzmaAlone(const Bytes& plain) { return LzmaAlone(plain, plain.size()); }

enum class Codec { None, Xor, Lzma };

struct Entry {
    std::string name;
    bool directory = false;
    // The children of a directory must lie side by side in the entry list: first 6 with count 2
    // means entries 6 and 7.
    std::uint32_t first = 0;  // directory: first child index
    std::uint32_t count = 0;  // directory: child count
    Bytes plain;              // file: the plain bytes
};

struct Options {
    Codec codec = Codec::None;
    // Lzma: the stored extension list before masking; empty = none stored.
    Bytes extensionList;
    // Zero bytes put after the last record. They count in the directory size, which then need not
    // be a multiple of 48.
    std::size_t trailingDirectoryBytes = 0;
};

inline void Le32(Bytes& out, std::size_t at, std::uint32_t value)
{
    // Low byte first, over bytes that exist already: `out` must reach past at + 3.
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<BYTE>(value >> (8 * i));
    }
}

inline bool EndsWithListedExtension(const std::string& name, const Bytes& list)
{
    // An empty list means that every file is encoded. A list starting with a zero byte is not
    // empty but names nothing, so it matches no file.
    if (list.empty()) {
        return true;
    }
    std::size_t pos = 0;
    while (pos < list.size() && list[pos] != 0) {
        std::string ext;
        while (pos < list.size() && list[pos] != 0) {
            // Extensions are stored backwards, each closed by a zero byte, so inserting at the
            // front turns them round: 's', 'd', 'd', 0 becomes "dds".
            ext.insert(ext.begin(), static_cast<char>(list[pos++]));
        }
        ++pos;
        // At least one character must stand before the dot: ".dds" has 4 characters, less than 3 +
        // 2, and does not match. The comparison minds case.
        if (name.size() >= ext.size() + 2 && name.compare(name.size() - ext.size() - 1, std::string::npos, "." + ext) == 0) {
            return true;
        }
    }
    return false;
}

inline Bytes Xor(const Bytes& in)
{
    Bytes out(in);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The key restarts at its first byte for every buffer, so the directory and each file are
        // scrambled on their own and can be undone without the bytes before them.
        out[i] ^= static_cast<BYTE>(kVfsScrambleKey[i % 11]);
    }
    return out;
}

// The whole archive: header, descriptor and list, directory, data.
inline Bytes Build(const std::vector<Entry>& entries, const Options& options = {})
{
    Bytes data;
    // Records are 48 bytes: name from 0, directory flag at 35, two numbers at 40 and 44. The zero
    // fill ends short names; longer ones are cut at 35 bytes to keep clear of the flag.
    Bytes table(entries.size() * 48 + options.trailingDirectoryBytes, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        BYTE* record = table.data() + i * 48;
        std::memcpy(record, e.name.data(), std::min<std::size_t>(e.name.size(), 35));
        record[35] = e.directory ? 1 : 0;
        if (e.directory) {
            Le32(table, i * 48 + 40, e.count);
            Le32(table, i * 48 + 44, e.first);
            continue;
        }
        Bytes stored = e.plain;
        if (options.codec == Codec::Xor) {
            stored = Xor(e.plain);
        } else if (options.codec == Codec::Lzma && EndsWithListedExtension(e.name, options.extensionList)) {
            stored = LzmaAlone(e.plain);
        }
        Le32(table, i * 48 + 40, static_cast<std::uint32_t>(stored.size()));
        // Offsets count from the start of the data area, so they must be taken before the bytes
        // are appended. Stored plain, the sample tree puts bg.jpg at 0, boat.x at 3000 and
        // phase01.dds at 3031.
        Le32(table, i * 48 + 44, static_cast<std::uint32_t>(data.size()));
        data.insert(data.end(), stored.begin(), stored.end());
    }
    Bytes directory = table;
    if (options.codec == Codec::Xor) {
        directory = Xor(table);
    } else if (options.codec == Codec::Lzma) {
        // The extension list has no say here: with Lzma the directory is encoded even when no file
        // is.
        directory = LzmaAlone(table);
    }
    const std::size_t listSize = options.codec == Codec::Lzma ? options.extensionList.size() : 0;
    // The descriptor is a 16-byte GUID and a 4-byte list length. The directory thus starts at 24
    // without a codec, at 44 with Xor, and at 46 with Lzma and a two-byte list.
    const std::size_t directoryOffset = 24 + (options.codec != Codec::None ? 20 + listSize : 0);
    Bytes out(directoryOffset, 0);
    // Eight bytes take in the closing NUL of the text.
    std::memcpy(out.data(), "QuenVFS", 8);
    Le32(out, 8, static_cast<std::uint32_t>(directoryOffset));
    Le32(out, 12, static_cast<std::uint32_t>(directory.size()));
    Le32(out, 16, options.codec != Codec::None ? 7 : 0);  // any non-zero value names a codec
    if (options.codec != Codec::None) {
        const GUID id = options.codec == Codec::Xor ? kXorCodecId : kLzmaCodecId;
        std::memcpy(out.data() + 24, &id, 16);
        Le32(out, 40, static_cast<std::uint32_t>(listSize));
        for (std::size_t i = 0; i < listSize; ++i) {
            out[44 + i] = static_cast<BYTE>(options.extensionList[i] ^ kVfsListMask[i % 16]);
        }
    }
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The tree most tests use.
//   0 root: 1..5   1 "01" (empty)   2 bg.jpg   3 boat.x   4 moon: 6..7
//   5 sounds: 8    6 phase01.dds    7 phase02.dds         8 loop01.ogg
inline std::vector<Entry> SampleTree()
{
    // phase02.dds is empty on purpose: it takes no data, so loop01.ogg gets the same offset.
    return {
        {"", true, 1, 5, {}},
        {"01", true, 0, 0, {}},
        {"bg.jpg", false, 0, 0, Pattern(3000, 1)},
        {"boat.x", false, 0, 0, Text("xof 0303txt 0032\nFrame boat {}\n")},
        {"moon", true, 6, 2, {}},
        {"sounds", true, 8, 1, {}},
        {"phase01.dds", false, 0, 0, Pattern(5000, 2)},
        {"phase02.dds", false, 0, 0, {}},
        {"loop01.ogg", false, 0, 0, Pattern(777, 3)},
    };
}

inline std::string WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// A fresh directory for one test.
inline std::filesystem::path TempDir(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(VELMORA_BINARY_DIR) / "test_tmp" / name;
    // Leftovers of an earlier run are removed first. A second call with the same name also wipes
    // what the first one's caller wrote.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace fixture
