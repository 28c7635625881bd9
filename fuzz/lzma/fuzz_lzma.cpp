// The LZMA codec alone: the size query, then the decode, with the first
// byte choosing an extension list.
#include "archive/vfs_codec.h"
#include "archive/vfs_format.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    LzmaCodec codec;
    const std::uint8_t choice = data[0];
    ++data;
    --size;
    if ((choice & 1) != 0) {
        // A masked list taken from the input itself.
        const std::size_t listLength = (choice >> 1) % 16;
        if (listLength > size) {
            return 0;
        }
        codec.SetParams(data, static_cast<DWORD>(listLength));
        data += listLength;
        size -= listLength;
    }
    const char* name = (choice & 2) != 0 ? "file.dds" : nullptr;
    // Two streams in a row, as one codec decodes many entries.
    for (int round = 0; round < 2; ++round) {
        DWORD plain = 0;
        if (codec.Transform(name, data, static_cast<DWORD>(size), nullptr, &plain) != 0 || plain > kVfsMaxPlainSize) {
            return 0;
        }
        // Sizes up to the cap are accepted, but decoding hundreds of
        // megabytes per input would starve the search; the decoder's paths
        // are the same for 4 MiB.
        if (plain > 4u * 1024u * 1024u) {
            return 0;
        }
        std::unique_ptr<BYTE[]> out(new BYTE[plain == 0 ? 1 : plain]);
        DWORD length = plain;
        const DWORD produced = codec.Transform(name, data, static_cast<DWORD>(size), out.get(), &length);
        if (produced != kVfsTransformFailed && produced > plain) {
            __builtin_trap();  // never more than announced
        }
    }
    return 0;
}
