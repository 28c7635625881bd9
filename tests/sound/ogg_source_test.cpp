// The memory source that feeds libvorbisfile, the volume and pan scales,
// and whole-file decoding into a buffer.
#include "sound/sound_objects.h"
#include "sound/vorbis_guard.h"

#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(OggMemorySourceTest, ReadStopsAtTheEndAndSeeksStayInside)
{
    // Each byte equals its offset, so a value read also tells where it came from.
    const BYTE bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    OggMemorySource source(bytes, sizeof bytes);
    BYTE out[16] = {};
    EXPECT_EQ(OggMemorySource::Read(out, 1, 4, &source), 4u);
    EXPECT_EQ(OggMemorySource::Tell(&source), 4);
    EXPECT_EQ(OggMemorySource::Read(out, 1, 16, &source), 6u) << "cut at the end";
    EXPECT_EQ(out[5], 9);
    EXPECT_EQ(OggMemorySource::Read(out, 1, 16, &source), 0u);
    // A zero item size must give zero items rather than a division by zero.
    EXPECT_EQ(OggMemorySource::Read(out, 0, 16, &source), 0u);

    // tell is the position expected afterwards; for a refused seek it equals start. SEEK_END
    // counts backwards here: offset 4 gives 10 - 4 = 6, and -1 would pass the end. Position 10 is
    // reached by SEEK_END with offset 0, while SEEK_SET 10 and 2 + 8 from the current position are
    // refused. The offset of 2^32 would become 0 if it were cut to 32 bits, and would then wrongly
    // succeed.
    struct Case {
        const char* name;
        long start;
        ogg_int64_t offset;
        int origin;
        int result;
        long tell;
    } cases[] = {
        {"set inside", 0, 3, SEEK_SET, 0, 3},
        {"set negative", 5, -1, SEEK_SET, -1, 5},
        {"set at size", 5, 10, SEEK_SET, -1, 5},
        {"current forward", 2, 5, SEEK_CUR, 0, 7},
        {"current backward", 7, -7, SEEK_CUR, 0, 0},
        {"current before start", 2, -3, SEEK_CUR, -1, 2},
        {"current to end", 2, 8, SEEK_CUR, -1, 2},
        {"current far", 2, ogg_int64_t{1} << 32, SEEK_CUR, -1, 2},
        {"end, offset 0", 3, 0, SEEK_END, 0, 10},
        {"end, offset 4", 3, 4, SEEK_END, 0, 6},
        {"end, past start", 3, 11, SEEK_END, -1, 3},
        {"end, past end", 3, -1, SEEK_END, -1, 3},
        {"unknown origin", 3, 0, 7, -1, 3},
    };
    for (const Case& c : cases) {
        // Each case sets its own start, so a failure in one does not shift the next.
        ASSERT_EQ(OggMemorySource::Seek(&source, c.start, SEEK_SET), 0);
        EXPECT_EQ(OggMemorySource::Seek(&source, c.offset, c.origin), c.result) << c.name;
        EXPECT_EQ(OggMemorySource::Tell(&source), c.tell) << c.name;
        // A read after any seek stays inside the bytes.
        std::memset(out, 0xEE, sizeof out);
        std::size_t n = OggMemorySource::Read(out, 1, sizeof out, &source);
        EXPECT_EQ(static_cast<long>(n), 10 - c.tell) << c.name;
    }
    OggMemorySource::Seek(&source, 6, SEEK_SET);
    // Close rewinds the source and leaves it usable, as the reads below show.
    EXPECT_EQ(OggMemorySource::Close(&source), 0);
    EXPECT_EQ(OggMemorySource::Tell(&source), 0);

    // Items of more than one byte: whole items only.
    OggMemorySource::Seek(&source, 0, SEEK_SET);
    // Ten bytes hold two items of four, so the position stops at 8 and the last two bytes stay
    // unread.
    EXPECT_EQ(OggMemorySource::Read(out, 4, 5, &source), 2u);
    EXPECT_EQ(OggMemorySource::Tell(&source), 8);
}

TEST(SoundScaleTest, VolumeAndPanConversions)
{
    // Between silence and full volume the stream value is twice the voice value: 0.25 gives -2500
    // and -5000. Negative volumes are held at -10000 and those above 1 at 0. Pan is linear, so
    // 0.25 gives 2500, and 2 is held at 10000.
    struct Case {
        float value;
        LONG voice;
        LONG stream;
        LONG pan;
    } cases[] = {
        {0.0f, -10000, -10000, 0},     {1.0f, 0, 0, 10000},        {0.25f, -2500, -5000, 2500},
        {-0.5f, -10000, -10000, -5000}, {-1.0f, -10000, -10000, -10000}, {0.5f, -1464, -2928, 5000},
        {2.0f, 0, 0, 10000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoiceVolumeToDirectSound(c.value), c.voice) << c.value;
        EXPECT_EQ(StreamVolumeToDirectSound(c.value), c.stream) << c.value;
        EXPECT_EQ(PanToDirectSound(c.value), c.pan) << c.value;
    }
    // NaN fails every ordered comparison, so a plain range check would let it through; it has to
    // end as silence, or as the centre for pan.
    EXPECT_EQ(VoiceVolumeToDirectSound(NAN), -10000);
    EXPECT_EQ(PanToDirectSound(NAN), 0);
}

// A file that cannot be opened gives an empty vector, which the caller has to check for.
std::vector<std::uint8_t> ReadData(const char* name)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/sound/data/" + name, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// libvorbis 1.3.7 divides by zero decoding these files; their decoder cannot
// be built from their headers.
TEST(VorbisGuardTest, RefusesFilesWhoseDecoderCannotBeBuilt)
{
    // The counterpart to the two damaged files: it shows that the guard does not simply refuse
    // everything.
    auto good = fixture::MakeOgg(0.2);
    // Found by fuzzing: headers that open, with codebooks that fail to build
    // (libvorbis then divides by zero in res2_inverse and _01inverse).
    for (const char* name : {"residue2_books_fail_to_build.ogg", "residue1_books_fail_to_build.ogg"}) {
        auto found = ReadData(name);
        ASSERT_FALSE(found.empty()) << name;
        // With stale checksums libogg would drop the pages, and the open below would fail before
        // the guard was asked.
        fixture::FixOggChecksums(found.data(), found.size());
        OggMemorySource source(found.data(), static_cast<DWORD>(found.size()));
        OggVorbis_File decoder{};
        // Opening has to succeed, because it only parses the headers; building the decoder from
        // them is what the guard judges.
        ASSERT_EQ(ov_open_callbacks(&source, &decoder, nullptr, 0, OggMemorySource::Callbacks()), 0) << name;
        EXPECT_FALSE(VorbisDecoderIsSafe(&decoder)) << name;
        // Cleared while source and found still exist, since the decoder holds a pointer to the
        // source.
        ov_clear(&decoder);
    }
    OggMemorySource source(good.data(), static_cast<DWORD>(good.size()));
    OggVorbis_File decoder{};
    ASSERT_EQ(ov_open_callbacks(&source, &decoder, nullptr, 0, OggMemorySource::Callbacks()), 0);
    EXPECT_TRUE(VorbisDecoderIsSafe(&decoder));
    ov_clear(&decoder);
}

} // namespace
