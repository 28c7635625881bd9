/*
 * Turns images and sound into file bytes held in memory, and turns DDS and JPEG bytes back into
 * RGBA rows. The DDS and JPEG encoders first take dithered 8-bit pixels from the quantisers, while
 * the PNG encoder is given finished RGBA bytes. DecodeDds reads the header fields at the offsets
 * where EncodeDds puts them, so the two must change together. The PNG and Ogg encoders report
 * failure with an empty result, the decoders with false and a message. Disk access is kept to the
 * two functions at the end.
 */
#include "formats.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>
#include <squish.h>
#include <vorbis/vorbisenc.h>

namespace assetgen {

namespace {

// Lowest byte first whatever the host's byte order, as DDS requires: 0x20534444 goes out as 44 44
// 53 20, which reads "DDS ".
void PutU32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// The caller must make sure that four bytes exist at `at`. Each byte is widened to unsigned before
// the shift, since a byte of 128 or more shifted by 24 would not fit a signed int.
std::uint32_t GetU32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

constexpr std::uint32_t kDdsMagic = 0x20534444;   // "DDS "
constexpr std::uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8;
constexpr std::uint32_t DDSD_PIXELFORMAT = 0x1000, DDSD_LINEARSIZE = 0x80000;
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr std::uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr std::uint32_t kFourCcDxt1 = 0x31545844;   // "DXT1"

} // namespace

// The header is written strictly in field order, so each PutU32 fixes the offset of all that
// follow it. Magic and header take 128 bytes, and the pixels or blocks come straight after.
Bytes EncodeDds(const Image& img, DdsFormat format, std::uint32_t ditherSeed, DitherSpan span)
{
    const auto w = static_cast<std::uint32_t>(img.Width());
    const auto h = static_cast<std::uint32_t>(img.Height());
    // Bytes in the order B, G, R, A read as a little-endian 0xAARRGGBB, which is what the channel
    // masks below describe.
    std::vector<std::uint8_t> bgra = QuantiseBgra(img, ditherSeed, span);
    Bytes out;
    PutU32(out, kDdsMagic);
    PutU32(out, 124);
    const bool dxt = format == DdsFormat::Dxt1;
    PutU32(out, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (dxt ? DDSD_LINEARSIZE : DDSD_PITCH));
    PutU32(out, h);
    PutU32(out, w);
    // DXT1 stores each 4 x 4 block in 8 bytes, with part blocks rounded up, and gives the size of
    // the whole level; the other formats give the bytes of one row. A 10 x 6 picture has 3 * 2 * 8
    // = 48 bytes as DXT1, or a pitch of 40.
    PutU32(out, dxt ? ((w + 3) / 4) * ((h + 3) / 4) * 8 : w * 4);
    PutU32(out, 0);   // depth
    PutU32(out, 0);   // mip count: one level; the texture manager builds the rest
    // Eleven reserved words bring the offset from 32 to 76, where the pixel format starts.
    for (int i = 0; i < 11; ++i) {
        PutU32(out, 0);
    }
    PutU32(out, 32);
    // Every case must write exactly seven words (flags, four-character code, bit count and four
    // masks), which with the size before them make the 32-byte pixel format.
    switch (format) {
    case DdsFormat::A8R8G8B8:
        PutU32(out, DDPF_RGB | DDPF_ALPHAPIXELS);
        PutU32(out, 0);
        PutU32(out, 32);
        PutU32(out, 0x00FF0000);
        PutU32(out, 0x0000FF00);
        PutU32(out, 0x000000FF);
        PutU32(out, 0xFF000000);
        break;
    case DdsFormat::X8R8G8B8:
        PutU32(out, DDPF_RGB);
        PutU32(out, 0);
        PutU32(out, 32);
        PutU32(out, 0x00FF0000);
        PutU32(out, 0x0000FF00);
        PutU32(out, 0x000000FF);
        PutU32(out, 0);
        break;
    case DdsFormat::Dxt1:
        PutU32(out, DDPF_FOURCC);
        PutU32(out, kFourCcDxt1);
        // The bit count and the masks have no meaning for block data and stay zero.
        for (int i = 0; i < 5; ++i) {
            PutU32(out, 0);
        }
        break;
    }
    PutU32(out, DDSCAPS_TEXTURE);
    for (int i = 0; i < 4; ++i) {
        PutU32(out, 0);   // caps2, caps3, caps4, reserved
    }
    if (format == DdsFormat::Dxt1) {
        std::vector<std::uint8_t> rgba(bgra.size());
        // squish expects R, G, B, A, so red and blue change places. Alpha is forced to 255 because
        // DXT1 compression would turn pixels with low alpha into transparent ones.
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
            rgba[i] = bgra[i + 2];
            rgba[i + 1] = bgra[i + 1];
            rgba[i + 2] = bgra[i];
            rgba[i + 3] = 255;
        }
        std::vector<std::uint8_t> blocks(((w + 3) / 4) * ((h + 3) / 4) * 8);
        squish::CompressImage(rgba.data(), static_cast<int>(w), static_cast<int>(h), blocks.data(),
                              squish::kDxt1 | squish::kColourIterativeClusterFit);
        out.insert(out.end(), blocks.begin(), blocks.end());
    } else {
        // The fourth byte still holds the dithered alpha here; it is overwritten so the unused
        // byte is the same in every pixel.
        if (format == DdsFormat::X8R8G8B8) {
            for (std::size_t i = 3; i < bgra.size(); i += 4) {
                bgra[i] = 0xFF;
            }
        }
        out.insert(out.end(), bgra.begin(), bgra.end());
    }
    return out;
}

Bytes EncodeJpeg(const Image& img, int quality, std::uint32_t ditherSeed, DitherSpan span)
{
    std::vector<std::uint8_t> rgb = QuantiseRgb(img, ditherSeed, span);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed; it is then ours to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(img.Width());
    cinfo.image_height = static_cast<JDIMENSION>(img.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality, sampling and coding
    // come after, because this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // By default libjpeg halves the colour resolution both ways; factors of 1 for all three
    // components keep it at full size.
    for (int c = 0; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    // Huffman tables are fitted to this picture in an extra pass, which makes the file smaller
    // without changing its pixels.
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(img.Width()) * 3;
    // The library advances next_scanline itself, so the row pointer is worked out afresh from it
    // each time.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing writes out the last bytes and sets the final `size`, so the copy must come after
    // it and before the buffer is freed.
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

namespace {

// The io pointer is the Bytes object that EncodePng hands to png_set_write_fn; libpng calls this
// many times and each piece is appended.
void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered outside the vector, but a function is passed so that libpng does not fall
// back on its own flush for a FILE.
void PngFlush(png_structp) {}

} // namespace

// `rgba` must hold width * height * 4 bytes, rows top first and without padding, as its size is
// not checked.
Bytes EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns non-zero; the
    // half-written bytes are dropped and the result is empty.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * width * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Encodes in one pass: headers, then chunks of samples through analysis into packets, and packets
// into pages. Samples are taken in left and right pairs, so an odd one at the end is left out.
Bytes EncodeOgg(const std::vector<float>& interleaved, double quality)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    // The call fails if libvorbis has no mode for this rate, channel count and quality; nothing
    // but `vi` needs clearing yet.
    if (vorbis_encode_init_vbr(&vi, 2, 44100, static_cast<float>(quality)) != 0) {
        vorbis_info_clear(&vi);
        return {};
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "velmora assetgen");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x56454C4D);   // fixed serial: "VELM"
    Bytes out;
    auto flushPage = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComm, headerCode;
    // A Vorbis stream must open with these three packets in this order: identification, comments,
    // codebooks.
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComm, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComm);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page page;
    // Flushing, rather than waiting for full pages, makes the first audio packet start on a new
    // page, as the Ogg mapping of Vorbis requires.
    while (ogg_stream_flush(&os, &page) != 0) {
        flushPage(page);
    }
    const std::size_t frames = interleaved.size() / 2;
    constexpr std::size_t kChunk = 4096;
    std::size_t done = 0;
    bool eos = false;
    while (!eos) {
        // An n of 0 means the input is used up. 10000 frames give chunks of 4096, 4096 and 1808,
        // then a last round with 0; empty input goes straight to that round.
        const std::size_t n = std::min(kChunk, frames - done);
        if (n == 0) {
            // Writing zero samples tells the encoder that the stream ends, so it can finish its
            // last blocks and mark the final packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                // libvorbis wants one array per channel, so the interleaved pairs are split here.
                buffer[0][i] = interleaved[(done + i) * 2];
                buffer[1][i] = interleaved[(done + i) * 2 + 1];
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        // Blocks do not match chunks: one chunk may give several or none, so everything ready is
        // drained before more is added.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                // pageout hands over a page when enough data has gathered or the last packet is
                // in, so small packets share pages.
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    flushPage(page);
                    if (ogg_page_eos(&page) != 0) {
                        eos = true;
                    }
                }
            }
        }
        // If the final round brought no page marked as the last, whatever remains is flushed and
        // the loop is ended here, as no more input will come.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page) != 0) {
                flushPage(page);
            }
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    // Cleared last, because the encoder state set up from it refers to it until then.
    vorbis_info_clear(&vi);
    return out;
}

// Reads both layouts that EncodeDds writes and checks that the bytes are long enough before
// touching any pixels. Bytes beyond the first level are ignored.
bool DecodeDds(const Bytes& bytes, Picture& out, std::string& error)
{
    if (bytes.size() < 128 || GetU32(bytes, 0) != kDdsMagic || GetU32(bytes, 4) != 124) {
        error = "not a DDS file";
        return false;
    }
    const std::uint32_t h = GetU32(bytes, 12), w = GetU32(bytes, 16);
    const std::uint32_t pfFlags = GetU32(bytes, 80), fourCc = GetU32(bytes, 84), bits = GetU32(bytes, 88);
    // The limit also keeps the sums below within 32 bits: 8192 * 8192 * 4 is 2^28 bytes.
    if (w == 0 || h == 0 || w > 8192 || h > 8192) {
        error = "DDS size out of range";
        return false;
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
    if ((pfFlags & DDPF_FOURCC) != 0) {
        const std::size_t need = ((w + 3) / 4) * ((h + 3) / 4) * 8;
        if (fourCc != kFourCcDxt1 || bytes.size() < 128 + need) {
            error = "DDS block data missing or not DXT1";
            return false;
        }
        squish::DecompressImage(out.rgba.data(), out.width, out.height, bytes.data() + 128, squish::kDxt1);
        return true;
    }
    if ((pfFlags & DDPF_RGB) == 0 || bits != 32 || bytes.size() < 128 + static_cast<std::size_t>(w) * h * 4) {
        error = "DDS layout is not 32-bit RGB or its pixels are missing";
        return false;
    }
    // Without the alpha flag the fourth byte has no meaning, so the pixel is made opaque. The
    // channel masks are not read: the order is taken to be B, G, R, A.
    const bool alpha = (pfFlags & DDPF_ALPHAPIXELS) != 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        const std::uint8_t* p = bytes.data() + 128 + i * 4;
        out.rgba[i * 4] = p[2];
        out.rgba[i * 4 + 1] = p[1];
        out.rgba[i * 4 + 2] = p[0];
        out.rgba[i * 4 + 3] = alpha ? p[3] : 255;
    }
    return true;
}

namespace {

// `mgr` must stay the first member: libjpeg keeps only a pointer to it, and JpegFail casts that
// back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the program. The library requires that this
// function does not return, hence the jump.
void JpegFail(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

} // namespace

// Gives opaque RGBA whatever the colour space of the file. After a failure part way through, `out`
// may already have its size and some of its rows.
bool DecodeJpeg(const Bytes& bytes, Picture& out, std::string& error)
{
    jpeg_decompress_struct cinfo{};
    JpegError jerr{};
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = JpegFail;
    // Set before the first library call that can fail, since a jump needs a place to land.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        error = "damaged JPEG";
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header picks a default output colour space, so this has to come after it and
    // before decompression starts.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    // Alpha is filled in here for the whole picture; the copy below touches only the three colour
    // bytes of each pixel.
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 255);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(out.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, which moves output_scanline on to the next row.
        const std::size_t y = cinfo.output_scanline;
        JSAMPROW rp = row.data();
        jpeg_read_scanlines(&cinfo, &rp, 1);
        for (int x = 0; x < out.width; ++x) {
            std::memcpy(&out.rgba[(y * out.width + x) * 4], &row[static_cast<std::size_t>(x) * 3], 3);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Replaces any existing file. A failed open needs no check of its own, because writing to such a
// stream leaves it in the failed state.
bool WriteFile(const std::string& path, const Bytes& bytes, std::string& error)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Replaces what `bytes` held; an empty file counts as success and gives no bytes.
bool ReadFile(const std::string& path, Bytes& bytes, std::string& error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

} // namespace assetgen
