#include "sound/vorbis_guard.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

int BitsOf(long value)
{
    int bits = 0;
    while (value > 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Entries of a type-1 lookup: the largest r with r^dim <= entries.
long Lookup1Values(long entries, long dim)
{
    long r = static_cast<long>(std::floor(std::pow(static_cast<double>(entries), 1.0 / static_cast<double>(dim))));
    auto fits = [&](long base) {
        double product = 1.0;
        for (long i = 0; i < dim && product <= static_cast<double>(entries); ++i) {
            product *= static_cast<double>(base);
        }
        return product <= static_cast<double>(entries);
    };
    while (r > 0 && !fits(r)) {
        --r;
    }
    while (fits(r + 1)) {
        ++r;
    }
    return r;
}

// Walks the codebooks of one setup header packet. false only for a
// codebook the decoder would take with dimension 0; a header that is
// malformed in any other way is left to the decoder, which refuses it.
bool SetupCodebooksAreSafe(const unsigned char* packet, long length)
{
    if (length < 7 || packet[0] != 5 || std::memcmp(packet + 1, "vorbis", 6) != 0) {
        return true;
    }
    oggpack_buffer b;
    oggpack_readinit(&b, const_cast<unsigned char*>(packet + 7), length - 7);
    const long totalBits = (length - 7) * 8;
    long books = oggpack_read(&b, 8);
    if (books < 0) {
        return true;
    }
    for (long book = 0; book <= books; ++book) {
        if (oggpack_read(&b, 24) != 0x564342) {
            return true;
        }
        long dim = oggpack_read(&b, 16);
        long entries = oggpack_read(&b, 24);
        if (dim < 0 || entries < 0) {
            return true;
        }
        if (dim == 0) {
            return false;
        }
        if (BitsOf(dim) + BitsOf(entries) > 24) {
            return true;
        }
        long ordered = oggpack_read(&b, 1);
        if (ordered == 0) {
            long sparse = oggpack_read(&b, 1);
            for (long e = 0; e < entries; ++e) {
                if (sparse == 1) {
                    long used = oggpack_read(&b, 1);
                    if (used < 0) {
                        return true;
                    }
                    if (used == 1 && oggpack_read(&b, 5) < 0) {
                        return true;
                    }
                } else if (oggpack_read(&b, 5) < 0) {
                    return true;
                }
            }
        } else if (ordered == 1) {
            if (oggpack_read(&b, 5) < 0) {
                return true;
            }
            for (long current = 0; current < entries;) {
                long number = oggpack_read(&b, BitsOf(entries - current));
                if (number < 0) {
                    return true;
                }
                current += number;
                if (current > entries) {
                    return true;
                }
            }
        } else {
            return true;
        }
        long type = oggpack_read(&b, 4);
        if (type == 1 || type == 2) {
            oggpack_read(&b, 32);
            oggpack_read(&b, 32);
            long valueBits = oggpack_read(&b, 4) + 1;
            if (oggpack_read(&b, 1) < 0) {
                return true;
            }
            double values = type == 1 ? static_cast<double>(Lookup1Values(entries, dim))
                                      : static_cast<double>(entries) * static_cast<double>(dim);
            double skip = values * static_cast<double>(valueBits);
            if (skip > static_cast<double>(totalBits - oggpack_bits(&b))) {
                return true;
            }
            oggpack_adv(&b, static_cast<long>(skip));
        } else if (type != 0) {
            return true;
        }
    }
    return true;
}

} // namespace

bool VorbisSetupIsSafe(const void* bytes, DWORD size)
{
    if (bytes == nullptr || size == 0) {
        return true;
    }
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* into = ogg_sync_buffer(&sync, static_cast<long>(size));
    if (into == nullptr) {
        ogg_sync_clear(&sync);
        return true;
    }
    std::memcpy(into, bytes, size);
    ogg_sync_wrote(&sync, static_cast<long>(size));

    // Every logical stream and every link of a chain has its headers; a
    // damaged stream may make the decoder take a later packet for a setup
    // header. Audio packets start with an even byte, so every packet that
    // starts with 5 "vorbis" is checked, wherever it is.
    std::map<int, ogg_stream_state> streams;
    bool safe = true;
    ogg_page page;
    ogg_packet packet;
    while (safe) {
        int got = ogg_sync_pageout(&sync, &page);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            continue; // bytes skipped before the next page
        }
        int serial = ogg_page_serialno(&page);
        auto found = streams.find(serial);
        if (found == streams.end()) {
            found = streams.emplace(serial, ogg_stream_state{}).first;
            ogg_stream_init(&found->second, serial);
        } else if (ogg_page_bos(&page) != 0) {
            ogg_stream_reset(&found->second);
        }
        ogg_stream_pagein(&found->second, &page);
        for (;;) {
            int out = ogg_stream_packetout(&found->second, &packet);
            if (out == 0) {
                break;
            }
            if (out > 0 && !SetupCodebooksAreSafe(packet.packet, packet.bytes)) {
                safe = false;
                break;
            }
        }
    }
    for (auto& [serial, state] : streams) {
        ogg_stream_clear(&state);
    }
    ogg_sync_clear(&sync);
    return safe;
}

bool VorbisDecoderIsSafe(OggVorbis_File* decoder)
{
    if (decoder == nullptr) {
        return false;
    }
    // Building the decoder from the very headers vorbisfile took for each
    // link, before its first read would: a failure here is the one that its
    // retry would turn into a division by zero. A successful build leaves
    // the codebooks built in the link's info, as vorbisfile's own does.
    for (long link = 0; link < ov_streams(decoder); ++link) {
        vorbis_info* info = ov_info(decoder, static_cast<int>(link));
        if (info == nullptr) {
            return false;
        }
        vorbis_dsp_state dsp;
        std::memset(&dsp, 0, sizeof dsp);
        if (vorbis_synthesis_init(&dsp, info) != 0) {
            return false;
        }
        vorbis_dsp_clear(&dsp);
    }
    return true;
}
