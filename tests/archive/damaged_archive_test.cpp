// Damaged archives: every failure is a status, never a read outside the
// file or an allocation of what a broken header claims.
#include "archive/vfs_archive.h"
#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

const HRESULT kEof = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

std::string TestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

const char* const kFiles[] = {"bg.jpg", "boat.x", "moon/phase01.dds", "moon/phase02.dds", "sounds/loop01.ogg"};

// Opens bytes and reads every file: each read either fails or gives the
// plain bytes of the intact tree.
HRESULT OpenAndReadAll(const fs::path& dir, const Bytes& bytes, int* readsOk = nullptr)
{
    // The file stays on disk as dir/resources, and the truncation test opens that same path again
    // after this call.
    const std::string path = fixture::WriteFile(dir / "resources", bytes);
    VfsArchive archive;
    const HRESULT hr = archive.Open(path.c_str());
    const auto tree = fixture::SampleTree();
    // Positions of the kFiles names in the sample tree; both lists must keep the same order.
    const int indexOf[] = {2, 3, 6, 7, 8};
    int ok = 0;
    // Reads go on even after a failed Open, so an archive that did not open is exercised too: a
    // read may fail or give intact bytes, and nothing else passes.
    for (int i = 0; i < 5; ++i) {
        FileBuffer buffer;
        const HRESULT read = archive.Read(kFiles[i], buffer);
        if (SUCCEEDED(read)) {
            EXPECT_EQ(Bytes(buffer.data, buffer.data + buffer.size), tree[indexOf[i]].plain) << kFiles[i];
            ++ok;
        } else {
            EXPECT_EQ(buffer.data, nullptr);
        }
    }
    if (readsOk != nullptr) {
        *readsOk = ok;
    }
    return hr;
}

struct TruncationCase {
    const char* name;
    fixture::Options options;
};

void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.name; }

class Truncation : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(Truncation, EveryLengthFailsCleanlyOrReadsWhatIsThere)
{
    const fs::path dir = fixture::TempDir(TestName() + GetParam().name);
    const Bytes whole = fixture::Build(fixture::SampleTree(), GetParam().options);
    // The header keeps the directory's offset at byte 8 and its size at byte 12, both
    // little-endian. Only the low 16 bits are read here, so the sample archive must keep both
    // below 65536.
    const std::uint32_t directoryEnd = static_cast<std::uint32_t>(whole[8] | whole[9] << 8) +
                                       static_cast<std::uint32_t>(whole[12] | whole[13] << 8);
    // Each length below 400 is tried, then 400, 437, 474 and so on, which covers the header and
    // the first directory bytes densely and keeps the rest of the run short.
    for (std::size_t length = 0; length < whole.size(); length += (length < 400 ? 1 : 37)) {
        SCOPED_TRACE("length " + std::to_string(length));
        int ok = 0;
        const HRESULT hr = OpenAndReadAll(dir, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)), &ok);
        if (length < 24) {
            EXPECT_EQ(hr, E_INVALIDARG);
        } else if (length < directoryEnd) {
            // The status depends on what the cut meets first: a codec descriptor that ends early
            // gives kEof, a directory reaching outside the file E_FAIL.
            EXPECT_TRUE(hr == E_FAIL || hr == kEof) << std::hex << hr;
        } else {
            // Open needs the header, descriptor and directory; missing file data comes to light
            // when the entry is read.
            EXPECT_EQ(hr, S_OK);
        }
        // sounds/loop01.ogg is stored last: any cut reaches it. The other
        // reads were compared with the intact bytes above.
        if (length >= directoryEnd) {
            FileBuffer last;
            VfsArchive archive;
            ASSERT_EQ(archive.Open((dir / "resources").string().c_str()), S_OK);
            EXPECT_EQ(archive.Read("sounds/loop01.ogg", last), E_FAIL);
            // The cut is found without reading: the first entry it reaches.
            const std::string cut = archive.FirstCutEntry();
            EXPECT_NE(std::find(std::begin(kFiles), std::end(kFiles), cut), std::end(kFiles)) << "cut: " << cut;
            FileBuffer named;
            EXPECT_EQ(archive.Read(cut.c_str(), named), E_FAIL) << cut;
        }
    }
    int ok = 0;
    // The intact archive is the control: without five good reads here, a Read that failed every
    // time would pass the loop above.
    EXPECT_EQ(OpenAndReadAll(dir, whole, &ok), S_OK);
    EXPECT_EQ(ok, 5);
    VfsArchive intact;
    ASSERT_EQ(intact.Open((dir / "resources").string().c_str()), S_OK);
    EXPECT_EQ(intact.FirstCutEntry(), "");
}

// The last argument turns the case name into the test's suffix, so names must be unique and use
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, Truncation,
                         ::testing::Values(TruncationCase{"none", {}},
                                           TruncationCase{"xor", {fixture::Codec::Xor, {}, 0}},
                                           TruncationCase{"lzma", {fixture::Codec::Lzma, {}, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The raw archive with one u32 replaced.
Bytes Patched(std::size_t at, std::uint32_t value, const fixture::Options& options = {})
{
    Bytes bytes = fixture::Build(fixture::SampleTree(), options);
    fixture::Le32(bytes, at, value);
    return bytes;
}

constexpr std::size_t kDirectory = 24;  // no codec: the table follows the header
// Absolute file position of a field in a 48-byte entry; EntryField(3, 40) is 24 + 144 + 40 = 208.
// Bytes 40 and 44 hold a file's size and data offset, or a directory's child count and first
// child.
std::size_t EntryField(int index, int offset) { return kDirectory + static_cast<std::size_t>(index) * 48 + offset; }

TEST(DamagedArchive, HeaderAndDirectoryFaults)
{
    const fs::path dir = fixture::TempDir(TestName());
    Bytes badMagic = fixture::Build(fixture::SampleTree());
    badMagic[7] = '!';  // the terminating zero is part of the magic
    Bytes lowerMagic = fixture::Build(fixture::SampleTree());
    lowerMagic[0] = 'q';
    fixture::Options lzma;
    lzma.codec = fixture::Codec::Lzma;
    Bytes wrongCodec = fixture::Build(fixture::SampleTree(), lzma);
    wrongCodec[24] ^= 0xFF;
    // 30 bytes leave 6 of the identifier's 16, so the descriptor runs out before the identifier
    // can be looked up.
    Bytes shortDescriptor(wrongCodec.begin(), wrongCodec.begin() + 30);
    Bytes brokenDirectory = fixture::Build(fixture::SampleTree(), lzma);
    // 24 bytes of header, 20 of descriptor (a 16-byte identifier and a 4-byte parameter length)
    // and 13 of LZMA header come first, which puts this at byte 60.
    brokenDirectory[24 + 20 + 13 + 3] ^= 0x55;  // inside the directory's LZMA data

    struct Case {
        const char* name;
        Bytes bytes;
        HRESULT status;
    };
    // E_INVALIDARG means the header is not recognised, kEof that the descriptor or its parameters
    // run out, E_FAIL that the codec is unknown or the directory does not hold together. In the
    // wrap case offset 24 plus size 0xFFFFFFF0 is 8 in 32-bit arithmetic, which would look like an
    // end inside the file. The empty directory is refused for its first child alone.
    const Case cases[] = {
        {"bad magic", badMagic, E_INVALIDARG},
        {"magic in lower case", lowerMagic, E_INVALIDARG},
        {"not an archive", fixture::Text("<?xml version=\"1.0\"?><settings/>"), E_INVALIDARG},
        {"empty file", {}, E_INVALIDARG},
        {"unknown codec identifier", wrongCodec, E_FAIL},
        {"descriptor cut short", shortDescriptor, kEof},
        {"parameter block past the end", Patched(40, 0x7FFFFFFF, lzma), kEof},
        {"directory offset past the end", Patched(8, 0x10000000), E_FAIL},
        {"directory size past the end", Patched(12, 0xFFFFFF00), E_FAIL},
        {"directory offset and size wrap 32 bits", Patched(12, 0xFFFFFFF0), E_FAIL},
        {"root's children past the table", Patched(EntryField(0, 40), 9), E_FAIL},
        {"root's first child past the table", Patched(EntryField(0, 44), 0xFFFFFFFF), E_FAIL},
        {"a directory's children past the table", Patched(EntryField(4, 40), 4), E_FAIL},
        {"an empty directory starting past the table", Patched(EntryField(1, 44), 10), E_FAIL},
        {"child range wrapping 32 bits", Patched(EntryField(5, 44), 0xFFFFFFFF), E_FAIL},
        {"compressed directory damaged", brokenDirectory, E_FAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenAndReadAll(dir, c.bytes), c.status) << c.name;
    }
}

TEST(DamagedArchive, EntryFaultsFailOnlyThatRead)
{
    const fs::path dir = fixture::TempDir(TestName());
    fixture::Options lzma;
    lzma.codec = fixture::Codec::Lzma;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* failing;
    };
    // Open checks the child ranges of directories but leaves file extents to Read, so each of
    // these archives opens and a single file fails.
    const Case cases[] = {
        {"offset past the data area", Patched(EntryField(2, 44), 0x00FFFFFF), "bg.jpg"},
        {"size past the data area", Patched(EntryField(3, 40), 0x7FFFFFFF), "boat.x"},
        {"offset plus size wraps 32 bits", Patched(EntryField(8, 40), 0xFFFFFFFF), "sounds/loop01.ogg"},
        {"an unterminated name", [] {
             Bytes b = fixture::Build(fixture::SampleTree());
             // Fills the whole 35-byte name field and leaves no terminator; the byte after it is
             // the directory flag and stays as it was. The entry then no longer matches boat.x.
             for (int i = 0; i < 35; ++i) {
                 b[EntryField(3, i)] = 'z';
             }
             return b;
         }(), "boat.x"},
    };
    for (const Case& c : cases) {
        const std::string path = fixture::WriteFile(dir / "resources", c.bytes);
        VfsArchive archive;
        ASSERT_EQ(archive.Open(path.c_str()), S_OK) << c.name;
        for (const char* file : kFiles) {
            FileBuffer buffer;
            const HRESULT hr = archive.Read(file, buffer);
            if (std::string(file) == c.failing) {
                EXPECT_EQ(hr, E_FAIL) << c.name;
                EXPECT_EQ(buffer.data, nullptr) << c.name;
            } else {
                EXPECT_EQ(hr, 0) << c.name << ": " << file;
            }
        }
    }
}

TEST(DamagedArchive, CompressedEntriesThatLieAboutTheirSize)
{
    // Entries made by hand: the directory names three LZMA files whose
    // streams announce too much, far too much, or are cut short.
    const fs::path dir = fixture::TempDir(TestName());
    const Bytes plain = fixture::Pattern(4000, 6);
    Bytes cut = fixture::LzmaAlone(plain);
    cut.resize(cut.size() - 40);
    struct Case {
        const char* name;
        Bytes stream;
    };
    // At this level a shortfall of one byte is an error: 4001 announced and 4000 decoded must
    // fail, although the codec itself merely reports fewer bytes.
    const Case cases[] = {
        {"announces more than it yields", fixture::LzmaAlone(plain, 4001)},
        {"announces 4 GiB from a 2 KB file", [&] {
             Bytes s = fixture::LzmaAlone(fixture::Pattern(2000, 1), 0xFFFFFFFFull);
             return s;
         }()},
        {"cut short", cut},
        {"header only", [&] {
             Bytes s = fixture::LzmaAlone(plain);
             s.resize(13);
             return s;
         }()},
        {"shorter than its header", Bytes{93, 0, 0}},
    };
    for (const Case& c : cases) {
        // A raw table whose file bytes are the hand-made stream, read
        // through the LZMA codec (empty list: every file compressed).
        std::vector<fixture::Entry> tree = {{"", true, 1, 1, {}}, {"f.dds", false, 0, 0, {}}};
        // Two 48-byte entries. The root has its directory flag at byte 35, one child, and that
        // child at index 1; the zero fill ends the name f.dds and sets its data offset to 0, the
        // first byte after the directory.
        Bytes table(96, 0);
        table[35] = 1;
        fixture::Le32(table, 40, 1);
        fixture::Le32(table, 44, 1);
        std::memcpy(table.data() + 48, "f.dds", 5);
        // The entry records the stored, compressed length; the plain size comes from the stream's
        // own header.
        fixture::Le32(table, 48 + 40, static_cast<std::uint32_t>(c.stream.size()));
        const Bytes directory = fixture::LzmaAlone(table);
        // Header and descriptor take 24 + 16 + 4 = 44 bytes. The last four stay zero, meaning no
        // parameter block and so no extension list.
        Bytes bytes(44, 0);
        std::memcpy(bytes.data(), "QuenVFS", 8);
        fixture::Le32(bytes, 8, 44);
        fixture::Le32(bytes, 12, static_cast<std::uint32_t>(directory.size()));
        fixture::Le32(bytes, 16, 1);
        std::memcpy(bytes.data() + 24, &kLzmaCodecId, 16);
        bytes.insert(bytes.end(), directory.begin(), directory.end());
        bytes.insert(bytes.end(), c.stream.begin(), c.stream.end());
        const std::string path = fixture::WriteFile(dir / "resources", bytes);
        VfsArchive archive;
        ASSERT_EQ(archive.Open(path.c_str()), S_OK) << c.name;
        FileBuffer buffer;
        EXPECT_EQ(archive.Read("f.dds", buffer), E_FAIL) << c.name;
        EXPECT_EQ(buffer.decoded, nullptr) << c.name;
    }
}

}  // namespace
