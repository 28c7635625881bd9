/*
 * Exercises the archive codecs through their two-step Transform call: with a null output block it
 * writes the plain size and returns 0, and with a block it returns the number of bytes produced.
 * Decode wraps both steps for the LZMA tests, while the XOR tests spell them out. An extension
 * list given through SetParams decides which names the LZMA codec handles. A codec object also
 * carries its LZMA properties from one stream to the next, so the order of decodes can matter.
 */
#include "archive/vfs_codec.h"
#include "archive/vfs_format.h"
#include "archive_fixture.h"

#include <gtest/gtest.h>

namespace {

using fixture::Bytes;

TEST(XorCodec, EmptyInputAnnouncesAndProducesNothing)
{
    XorCodec codec;
    DWORD size = 0;
    EXPECT_EQ(codec.Transform("a.dds", nullptr, 0, nullptr, &size), 0u);
    EXPECT_EQ(size, 0u);
}

// XOR with the same bytes twice cancels out, so one Transform both scrambles and restores.
TEST(XorCodec, TwoPassesGiveBackTheInputAndOnePassChangesIt)
{
    XorCodec codec;
    const Bytes plain = fixture::Pattern(100, 4);
    DWORD size = 0;
    ASSERT_EQ(codec.Transform("x", plain.data(), 100, nullptr, &size), 0u);
    ASSERT_EQ(size, 100u);
    Bytes once(size), twice(size);
    ASSERT_EQ(codec.Transform("x", plain.data(), 100, once.data(), &size), 100u);
    EXPECT_NE(once, plain);
    EXPECT_EQ(once, fixture::Xor(plain));
    ASSERT_EQ(codec.Transform("x", once.data(), 100, twice.data(), &size), 100u);
    EXPECT_EQ(twice, plain);
}

TEST(XorCodec, AppliesToEverythingAndIgnoresParameters)
{
    XorCodec codec;
    const BYTE block[4] = {1, 2, 3, 4};
    codec.SetParams(block, 4);
    EXPECT_TRUE(codec.AppliesTo(nullptr));
    EXPECT_TRUE(codec.AppliesTo("bg.jpg"));
    EXPECT_TRUE(codec.AppliesTo(""));
}

TEST(CreateCodec, KnowsExactlyTheTwoIdentifiers)
{
    auto lzma = CreateCodec(kLzmaCodecId);
    auto scrambler = CreateCodec(kXorCodecId);
    ASSERT_NE(lzma, nullptr);
    ASSERT_NE(scrambler, nullptr);
    EXPECT_EQ(lzma->GetId(), kLzmaCodecId);
    EXPECT_EQ(scrambler->GetId(), kXorCodecId);
    EXPECT_NE(dynamic_cast<LzmaCodec*>(lzma.get()), nullptr);
    EXPECT_NE(dynamic_cast<XorCodec*>(scrambler.get()), nullptr);
    GUID other = kLzmaCodecId;
    // One flipped bit in the last byte must be enough to miss, so the lookup has to compare the
    // identifier to its end.
    other.Data4[7] ^= 1;
    EXPECT_EQ(CreateCodec(other), nullptr);
    EXPECT_EQ(CreateCodec(GUID{}), nullptr);
}

struct ListCase {
    const char* name;
    bool applies;
};

// Extensions are stored backwards, each closed by a zero, with one more zero closing the list: ogg
// and x become ggo 0 x 0 0, seven bytes.
TEST(LzmaCodec, ExtensionListTest)
{
    LzmaCodec codec;
    Bytes list = BuildExtensionList({"ogg", "x"});
    ASSERT_EQ(list, (Bytes{'g', 'g', 'o', 0, 'x', 0, 0}));
    Bytes masked(list);
    // The mask repeats every 16 bytes and SetParams removes it, so the test applies it first; XOR
    // needs no separate inverse.
    for (std::size_t i = 0; i < masked.size(); ++i) {
        masked[i] ^= kVfsListMask[i % 16];
    }
    codec.SetParams(masked.data(), static_cast<DWORD>(masked.size()));
    ASSERT_EQ(codec.ExtensionList(), list);
    // A match needs a dot right before the extension and at least one character before that dot,
    // so .ogg and box fail. Case counts, and in a.x.jpg the last extension decides.
    const ListCase cases[] = {
        {"loop01.ogg", true}, {"boat.x", true},   {"bg.jpg", false}, {"LOOP.OGG", false},
        {"ogg", false},       {".ogg", false},    {"a.ogg", true},   {"x", false},
        {".x", false},        {"a.x.jpg", false}, {"box", false},    {"a.xogg", false},
    };
    for (const ListCase& c : cases) {
        EXPECT_EQ(codec.AppliesTo(c.name), c.applies) << c.name;
    }
    EXPECT_TRUE(codec.AppliesTo(nullptr)) << "the directory";
}

TEST(LzmaCodec, EmptyListAppliesToAllAndZeroFirstByteToNoFile)
{
    LzmaCodec all;
    EXPECT_TRUE(all.AppliesTo("bg.jpg"));
    LzmaCodec none;
    const BYTE zeros[2] = {kVfsListMask[0], kVfsListMask[1]};  // unmasks to 0, 0
    // The list now begins with its own terminator, so no file name matches, whereas the codec
    // above, given no list, accepts bg.jpg.
    none.SetParams(zeros, 2);
    EXPECT_FALSE(none.AppliesTo("bg.jpg"));
    EXPECT_FALSE(none.AppliesTo("a.ogg"));
    EXPECT_TRUE(none.AppliesTo(nullptr));
    // A file the codec does not apply to announces and produces nothing.
    const Bytes stream = fixture::LzmaAlone(fixture::Text("hello"));
    // The 99 shows that Transform itself writes the 0; a starting value of 0 would hide a call
    // that left size alone.
    DWORD size = 99;
    EXPECT_EQ(none.Transform("a.ogg", stream.data(), static_cast<DWORD>(stream.size()), nullptr, &size), 0u);
    EXPECT_EQ(size, 0u);
}

TEST(LzmaCodec, ListWithoutItsFinalEntryStopsAtItsLength)
{
    LzmaCodec codec;
    Bytes list{'g', 'g', 'o'};  // cut short: no terminator at all
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i] ^= kVfsListMask[i];
    }
    // The length of 3 is the sole end mark here, so matching must stop there and still accept ggo
    // as a complete entry.
    codec.SetParams(list.data(), 3);
    EXPECT_TRUE(codec.AppliesTo("a.ogg"));
    EXPECT_FALSE(codec.AppliesTo("a.jpg"));
}

// Runs the size query and then the decode. A failed query gives empty Bytes, puts its return value
// in announcedOut and leaves producedOut unwritten, so callers initialise it.
Bytes Decode(LzmaCodec& codec, const Bytes& stream, DWORD* announcedOut = nullptr, DWORD* producedOut = nullptr)
{
    DWORD size = 0;
    const DWORD query = codec.Transform("f.bin", stream.data(), static_cast<DWORD>(stream.size()), nullptr, &size);
    if (announcedOut != nullptr) {
        *announcedOut = query == 0 ? size : query;
    }
    if (query != 0) {
        return {};
    }
    Bytes out(size);
    DWORD length = size;
    const DWORD produced = codec.Transform("f.bin", stream.data(), static_cast<DWORD>(stream.size()), out.data(), &length);
    if (producedOut != nullptr) {
        *producedOut = produced;
    }
    // The clamp keeps resize from growing out when the return value is larger than the buffer, as
    // an error code could be.
    out.resize(std::min<DWORD>(produced, size));
    return out;
}

TEST(LzmaCodec, DecodesStreamsOfManySizes)
{
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{13}, std::size_t{4096}, std::size_t{70000}}) {
        LzmaCodec codec;
        const Bytes plain = fixture::Pattern(size, static_cast<unsigned>(size));
        DWORD announced = 0, produced = 0;
        const Bytes out = Decode(codec, fixture::LzmaAlone(plain), &announced, &produced);
        EXPECT_EQ(announced, size);
        EXPECT_EQ(produced, size);
        EXPECT_EQ(out, plain) << size;
        if (size > 0) {
            EXPECT_EQ(codec.lc(), 3);
            EXPECT_EQ(codec.lp(), 0);
            EXPECT_EQ(codec.pb(), 2);
            // LZMA uses 1846 fixed probabilities plus 768 for each of the 2^(lc+lp) literal
            // contexts: 1846 + 768 * 8 = 7990.
            EXPECT_EQ(codec.ProbabilityCount(), 7990u);
        }
    }
}

// The properties byte is (pb * 5 + lp) * 9 + lc, so with pb 4, lp 4 and lc 8 its highest valid
// value is (4 * 5 + 4) * 9 + 8 = 224.
TEST(LzmaCodec, PropertiesAbove224KeepThePreviousOnes)
{
    LzmaCodec codec;
    const Bytes plain = fixture::Pattern(2000, 9);
    Bytes stream = fixture::LzmaAlone(plain);
    ASSERT_EQ(Decode(codec, stream), plain);
    // The same data with an invalid properties byte still decodes with
    // lc 3, lp 0, pb 2 kept from the previous stream.
    stream[0] = 225;
    EXPECT_EQ(Decode(codec, stream), plain);
    EXPECT_EQ(codec.lc(), 3);
    // A fresh codec has lc 0, lp 0, pb 0, which do not fit this data.
    LzmaCodec fresh;
    EXPECT_NE(Decode(fresh, stream), plain);
    EXPECT_EQ(fresh.lc(), 0);
    EXPECT_EQ(fresh.ProbabilityCount(), 0u);
}

TEST(LzmaCodec, StreamThatYieldsLessThanAnnouncedProducesFewerBytes)
{
    LzmaCodec codec;
    const Bytes plain = fixture::Pattern(5000, 5);
    // Announcing more than the stream holds: the end marker stops it.
    DWORD announced = 0, produced = 0;
    Decode(codec, fixture::LzmaAlone(plain, 6000), &announced, &produced);
    EXPECT_EQ(announced, 6000u);
    EXPECT_EQ(produced, 5000u);
    // Cut in half: fewer bytes again.
    Bytes cut = fixture::LzmaAlone(plain);
    // The 13-byte header survives the cut, so the stream still announces 5000 bytes.
    cut.resize(cut.size() / 2);
    Decode(codec, cut, &announced, &produced);
    EXPECT_EQ(announced, 5000u);
    EXPECT_LT(produced, 5000u);
}

TEST(LzmaCodec, UndecodableHeadersFailBeforeAnyAllocation)
{
    struct Case {
        const char* what;
        Bytes stream;
    };
    Bytes huge = fixture::LzmaAlone(fixture::Text("tiny"), 0xFFFFFFF0ull);
    Bytes overCap = fixture::LzmaAlone(fixture::Text("tiny"), kVfsMaxPlainSize + 1ull);
    const Case cases[] = {
        {"shorter than the header", Bytes{93, 0, 0, 1, 0, 5, 0}},
        {"empty", Bytes{}},
        {"announces almost 4 GiB", huge},
        {"announces one byte over the cap", overCap},
    };
    for (const Case& c : cases) {
        LzmaCodec codec;
        DWORD size = 0;
        EXPECT_EQ(codec.Transform("a.x", c.stream.empty() ? nullptr : c.stream.data(),
                                  static_cast<DWORD>(c.stream.size()), nullptr, &size),
                  kVfsTransformFailed)
            << c.what;
    }
    // The high half of the 64-bit size is not read.
    LzmaCodec codec;
    // The low half of 0x100000004 is 4, the length of tiny, so the decode succeeds.
    Bytes high = fixture::LzmaAlone(fixture::Text("tiny"), 0x100000004ull);
    EXPECT_EQ(Decode(codec, high), fixture::Text("tiny"));
}

TEST(LzmaCodec, ShortOutputBlockAnnouncesTheSize)
{
    LzmaCodec codec;
    const Bytes stream = fixture::LzmaAlone(fixture::Pattern(300, 1));
    BYTE small[10];
    DWORD size = 10;
    // A block that is too small acts like a query: the return is 0 and size changes from 10 to
    // 300, so the caller can retry.
    EXPECT_EQ(codec.Transform("a.x", stream.data(), static_cast<DWORD>(stream.size()), small, &size), 0u);
    EXPECT_EQ(size, 300u);
}

}  // namespace
