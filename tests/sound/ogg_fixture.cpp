/*
 * Makes Vorbis data in memory and turns it back into samples. A generated signal goes through
 * libvorbis analysis into packets, libogg gathers the packets into pages, and the pages are
 * appended to one byte vector. Decoding runs the other way: libvorbisfile pulls bytes from such a
 * vector through read, seek and tell callbacks that share one position. The checksum repair uses
 * neither library, as it walks the page headers itself and rewrites them in place.
 */
#include "ogg_fixture.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace fixture {

std::vector<std::int16_t> TestSignal(std::size_t frames, int channels, int rate, float amplitude)
{
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
    // The generator starts from a fixed value and steps once per sample, so equal arguments give
    // equal samples on every run.
    std::uint32_t noise = 12345;
    const double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245u + 12345u;
            double n = (static_cast<double>((noise >> 16) & 0x7FFF) / 32767.0 - 0.5) * 0.05;
            // Channel 0 gets 220 Hz and channel 1 gets 330 Hz, with 1375 Hz common to both. The
            // peaks 0.6, 0.35 and 0.025 of noise add up to 0.975, so amplitude 1 still fits in 16
            // bits.
            double v = 0.6 * std::sin(2 * pi * (220.0 + 110.0 * c) * t) + 0.35 * std::sin(2 * pi * 1375.0 * t) + n;
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lrint(v * amplitude * 32767.0));
        }
    }
    return out;
}

namespace {
void Append(std::vector<std::uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
} // namespace

std::vector<std::uint8_t> EncodeOgg(const std::vector<std::int16_t>& samples, int channels, int rate, float quality)
{
    std::vector<std::uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A rate, channel count or quality the encoder refuses gives an empty file.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x5E1D);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // Flushing ends the page even when it is not full, so the first audio packet begins on a page
    // of its own, as Vorbis requires.
    while (ogg_stream_flush(&os, &page) != 0) {
        Append(out, page);
    }
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    const std::size_t chunk = 1024;
    bool eos = false;
    for (std::size_t done = 0; !eos;) {
        // The last chunk may be short, and a chunk of zero follows it: 2500 frames go in as 1024,
        // 1024, 452 and 0. Writing zero frames tells libvorbis that the input has ended.
        std::size_t n = frames - done < chunk ? frames - done : chunk;
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    buffer[c][i] = samples[(done + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] /
                                   32768.0f;
                }
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                // Hands out a page only once enough packets have gathered; until then they wait in
                // the stream state.
                while (ogg_stream_pageout(&os, &page) != 0) {
                    Append(out, page);
                    if (ogg_page_eos(&page) != 0) {
                        eos = true;
                    }
                }
            }
        }
        // Pushes out what is left in a partly filled page. Setting the flag here ends the loop
        // even if no page carried the end mark.
        if (n == 0) {
            while (ogg_stream_flush(&os, &page) != 0) {
                Append(out, page);
            }
            eos = true;
        }
    }
    // Cleared in reverse order of setup; vi goes last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<std::uint8_t> MakeOgg(double seconds, int channels, int rate, float amplitude)
{
    auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    return EncodeOgg(TestSignal(frames, channels, rate, amplitude), channels, rate);
}

namespace {
// A read position over bytes that belong to the caller. pos stays within 0..size, which the
// subtraction in MemRead relies on.
struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};
std::size_t MemRead(void* dst, std::size_t size, std::size_t count, void* src)
{
    auto* f = static_cast<MemoryFile*>(src);
    std::size_t n = size * count;
    if (n > f->size - f->pos) {
        n = f->size - f->pos;
    }
    std::memcpy(dst, f->data + f->pos, n);
    f->pos += n;
    // Counts whole items, as fread does; the test for zero keeps the division defined.
    return size == 0 ? 0 : n / size;
}
int MemSeek(void* src, ogg_int64_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(src);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(f->pos)
                                                                   : static_cast<ogg_int64_t>(f->size);
    ogg_int64_t p = base + off;
    // The position just past the last byte is allowed, since libvorbisfile seeks there to learn
    // the length. A refused seek leaves pos as it was.
    if (p < 0 || p > static_cast<ogg_int64_t>(f->size)) {
        return -1;
    }
    f->pos = static_cast<std::size_t>(p);
    return 0;
}
long MemTell(void* src) { return static_cast<long>(static_cast<MemoryFile*>(src)->pos); }
} // namespace

std::vector<std::int16_t> DecodeOgg(const std::vector<std::uint8_t>& file, int* channels, int* rate)
{
    std::vector<std::int16_t> out;
    MemoryFile f{file.data(), file.size(), 0};
    // The close callback is null because the bytes stay with the caller.
    ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
    OggVorbis_File vf;
    // On this path channels and rate are left untouched.
    if (ov_open_callbacks(&f, &vf, nullptr, 0, cb) != 0) {
        return out;
    }
    vorbis_info* info = ov_info(&vf, -1);
    if (channels != nullptr) {
        *channels = info->channels;
    }
    if (rate != nullptr) {
        *rate = static_cast<int>(info->rate);
    }
    char buffer[4096];
    int stream = 0;
    for (;;) {
        // The arguments ask for little-endian, two-byte, signed samples. The result is a count of
        // bytes, hence the halving below.
        long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &stream);
        if (got == 0) {
            break;
        }
        // A negative result reports a gap or damaged data; reading goes on with what follows.
        if (got < 0) {
            continue;
        }
        std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(got) / 2);
        std::memcpy(out.data() + old, buffer, static_cast<std::size_t>(got));
    }
    ov_clear(&vf);
    return out;
}

namespace {
// The Ogg variant of CRC-32: highest bit first, starting at zero, with no final inversion. The
// table is filled on the first call.
std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size)
{
    static std::uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) {
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
            }
            table[i] = r;
        }
        ready = true;
    }
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    }
    return crc;
}
} // namespace

void FixOggChecksums(std::uint8_t* bytes, std::size_t size)
{
    std::size_t pos = 0;
    // 27 bytes are the fixed part of a page header, whose last byte counts the segments.
    while (pos + 27 <= size) {
        if (std::memcmp(bytes + pos, "OggS", 4) != 0) {
            ++pos;
            continue;
        }
        // The segment table lists the sizes that add up to the body. Two segments of 255 and 10
        // give 27 + 2 + 265 = 294 bytes. A page that runs past the end is left unchanged and ends
        // the walk.
        std::size_t segments = bytes[pos + 26];
        if (pos + 27 + segments > size) {
            return;
        }
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += bytes[pos + 27 + i];
        }
        std::size_t length = 27 + segments + body;
        if (pos + length > size) {
            return;
        }
        // The checksum is defined over the page with its own field set to zero, so the field is
        // cleared first and then filled in, low byte first.
        std::memset(bytes + pos + 22, 0, 4);
        std::uint32_t crc = OggCrc(bytes + pos, length);
        for (int i = 0; i < 4; ++i) {
            bytes[pos + 22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
        }
        pos += length;
    }
}

} // namespace fixture
