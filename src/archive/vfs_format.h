// The byte layout of a `resources` archive, shared by the reader and by
// the packer so that both always agree on every constant.
#pragma once

#include "platform/com.h"
#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>

// All numbers are little-endian; the structs below are the exact records.
struct VfsHeader {
    char magic[8];          // "QuenVFS" and one zero byte
    DWORD directoryOffset;  // file offset of the stored directory
    DWORD directorySize;    // stored size of the directory, before any codec
    DWORD codecPresent;     // non-zero: a VfsCodecDescriptor follows
    DWORD reserved;
};
static_assert(sizeof(VfsHeader) == 24);

struct VfsCodecDescriptor {
    GUID codecId;
    DWORD paramSize;  // length of the parameter block at file offset 44
};
static_assert(sizeof(VfsCodecDescriptor) == 20);

constexpr std::size_t kVfsMaxNameLength = 34;

struct VfsEntry {
    char name[kVfsMaxNameLength + 1];  // one zero-terminated path component
    BYTE isDirectory;                  // non-zero: a directory
    BYTE reserved[4];
    DWORD size;    // file: stored byte count; directory: child count
    DWORD offset;  // file: offset from the data area; directory: first child index
};
static_assert(sizeof(VfsEntry) == 48);

inline constexpr char kVfsMagic[8] = {'Q', 'u', 'e', 'n', 'V', 'F', 'S', '\0'};
constexpr std::uint64_t kVfsHeaderSize = sizeof(VfsHeader);
constexpr std::uint64_t kVfsDescriptorOffset = kVfsHeaderSize;
constexpr std::uint64_t kVfsParamOffset = kVfsHeaderSize + sizeof(VfsCodecDescriptor);

// {0938EFDB-3C6E-48DE-913F-875007B8411B}
inline constexpr GUID kLzmaCodecId = {0x0938EFDB, 0x3C6E, 0x48DE, {0x91, 0x3F, 0x87, 0x50, 0x07, 0xB8, 0x41, 0x1B}};
// {21D3C3D1-6760-4646-836C-82B954D754E8}
inline constexpr GUID kXorCodecId = {0x21D3C3D1, 0x6760, 0x4646, {0x83, 0x6C, 0x82, 0xB9, 0x54, 0xD7, 0x54, 0xE8}};

// The scrambling key of XorCodec. It hides the bytes from a casual look;
// it is no protection, since every copy of the program carries it.
inline constexpr char kVfsScrambleKey[11] = {'m', 'o', 'o', 'n', 'r', 'i', 'p', 'p', 'l', 'e', 's'};
// The mask over LzmaCodec's stored extension list.
inline constexpr BYTE kVfsListMask[16] = {0x5A, 0xC3, 0x17, 0x9E, 0x42, 0xB8, 0x6D, 0x01,
                                          0xE4, 0x3F, 0x88, 0x2B, 0xD6, 0x71, 0x0C, 0xA5};

// Size of the "alone" header in front of every LZMA stream: properties
// byte, dictionary size (u32), plain size (u64).
constexpr DWORD kLzmaHeaderSize = 13;
// Largest plain size a codec will announce or decode: a damaged or hostile
// header cannot make the reader allocate more than this for one entry.
constexpr DWORD kVfsMaxPlainSize = 256u * 1024u * 1024u;
