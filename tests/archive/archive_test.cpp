/*
 * Runs VfsArchive against archives laid out by the fixture and against folders of loose files.
 * Tests that need files write them into a fresh directory named after the running test, open that
 * path and compare what Read and FindEntry give with the plain bytes they started from. The status
 * of Read tells the source apart: 0 for an entry of the archive, 1 for a loose file, E_FAIL when
 * nothing is found and E_INVALIDARG for a name it refuses outright. Open picks between archive and
 * directory mode by what lies at the path.
 */
#include "archive/vfs_archive.h"
#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

std::string TestName()
{
    // There is a current test only while one runs, so this must be called from a test body.
    // Parameterized names hold slashes, as in "Codecs/ArchiveCodecs", and are flattened so that
    // each test gets one directory and not a nested path.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

// Copies the bytes out, so the result can be compared after the buffer is gone. A size of 0 gives
// an empty vector, which is how empty files compare equal.
Bytes Contents(const FileBuffer& buffer) { return Bytes(buffer.data, buffer.data + buffer.size); }

struct CodecCase {
    const char* name;
    fixture::Options options;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodecCase; otherwise failures would print the parameter as raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class ArchiveCodecs : public ::testing::TestWithParam<CodecCase> {};

// Every lookup and read the format promises, with each way of storing it.
TEST_P(ArchiveCodecs, LooksUpAndReadsBackEveryFile)
{
    const fs::path dir = fixture::TempDir(TestName());
    const auto tree = fixture::SampleTree();
    const std::string path = fixture::WriteFile(dir / "resources", fixture::Build(tree, GetParam().options));
    VfsArchive archive;
    ASSERT_EQ(archive.Open(path.c_str()), S_OK);
    ASSERT_TRUE(archive.IsArchiveMode());
    EXPECT_EQ(archive.Entries().size(), tree.size());

    struct Lookup {
        const char* name;
        int entry;  // index in the tree, or -1 for not found
    };
    // Names are matched without regard to case and with either slash. The -1 rows cover the ways a
    // walk can end without a file: on a directory, in an empty directory, at a name that is not
    // there, or on an empty name.
    const Lookup lookups[] = {
        {"bg.jpg", 2},
        {"BOAT.X", 3},
        {"Moon/Phase01.DDS", 6},
        {"moon\\phase01.dds", 6},
        {"moon/phase02.dds", 7},
        {"sounds/loop01.ogg", 8},
        {"boat.x/more", 3},        // the walk stops at the first file
        {"01", -1},                // a directory
        {"01/anything", -1},       // a directory with no children
        {"moon", -1},
        {"moon/", -1},
        {"moon/phase03.dds", -1},
        {"missing.jpg", -1},
        {"", -1},
        {"phase01.dds", -1},       // not at the root
        {"sounds/loop01.ogg/x/y", 8},
    };
    for (const Lookup& lookup : lookups) {
        // Starts at a value no lookup should leave behind, so the check for 0 below shows that
        // FindEntry writes the size on failure too.
        DWORD size = 123;
        VfsEntry entry{};
        const BYTE* stored = archive.FindEntry(lookup.name, &size, &entry);
        if (lookup.entry < 0) {
            EXPECT_EQ(stored, nullptr) << lookup.name;
            EXPECT_EQ(size, 0u) << lookup.name;
            // A name that is not found must fail in Read as well and leave the buffer empty, not
            // half filled.
            FileBuffer buffer;
            EXPECT_EQ(archive.Read(lookup.name, buffer), E_FAIL) << lookup.name;
            EXPECT_EQ(buffer.data, nullptr);
            EXPECT_EQ(buffer.size, 0u);
            continue;
        }
        // The pointer alone says whether a file was found: moon/phase02.dds has no bytes and still
        // must not give null.
        ASSERT_NE(stored, nullptr) << lookup.name;
        // The entry carries the name as the archive spells it, not as it was asked for: "BOAT.X"
        // gives "boat.x".
        EXPECT_STREQ(entry.name, tree[lookup.entry].name.c_str());
        FileBuffer buffer;
        // Only Read is held against the plain bytes, since what FindEntry points to may still be
        // encoded.
        EXPECT_EQ(archive.Read(lookup.name, buffer), 0) << lookup.name;
        EXPECT_EQ(Contents(buffer), tree[lookup.entry].plain) << lookup.name;
    }
}

// The list goes in unmasked; Build masks it. An empty list encodes every file, which is the
// lzma_all case below.
fixture::Options Lzma(Bytes list)
{
    fixture::Options options;
    options.codec = fixture::Codec::Lzma;
    options.extensionList = std::move(list);
    return options;
}

// The five cases differ in which files are encoded. lzma_nothing passes two zero bytes, a list
// that is present but names no extension, so the files are stored plain behind an encoded
// directory. The last argument turns the case name into the test name, so names may use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, ArchiveCodecs,
                         ::testing::Values(CodecCase{"none", {}}, CodecCase{"xor", {fixture::Codec::Xor, {}, 0}},
                                           CodecCase{"lzma_all", Lzma({})},
                                           CodecCase{"lzma_dds_x", Lzma(BuildExtensionList({"dds", "x"}))},
                                           CodecCase{"lzma_nothing", Lzma({0, 0})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VfsArchive, ListedExtensionsComeBackDecodedAndOthersPointIntoTheArchive)
{
    const fs::path dir = fixture::TempDir(TestName());
    const auto tree = fixture::SampleTree();
    const std::string path = fixture::WriteFile(dir / "resources", fixture::Build(tree, Lzma(BuildExtensionList({"dds"}))));
    VfsArchive archive;
    ASSERT_EQ(archive.Open(path.c_str()), S_OK);
    FileBuffer dds;
    ASSERT_EQ(archive.Read("moon/phase01.dds", dds), 0);
    // An encoded file is unpacked into memory that the buffer itself owns, and data points there.
    EXPECT_NE(dds.decoded, nullptr);
    EXPECT_EQ(dds.data, dds.decoded.get());
    EXPECT_EQ(Contents(dds), tree[6].plain);
    FileBuffer jpg;
    ASSERT_EQ(archive.Read("bg.jpg", jpg), 0);
    EXPECT_EQ(jpg.decoded, nullptr);
    DWORD size = 0;
    // A file outside the list is not copied: data is the very address FindEntry gives, so it holds
    // only as long as the archive stays open.
    EXPECT_EQ(jpg.data, archive.FindEntry("bg.jpg", &size, nullptr));
    EXPECT_EQ(Contents(jpg), tree[2].plain);
    // Archive bytes outlive the buffer; decoded bytes move with it.
    FileBuffer moved = std::move(dds);
    EXPECT_EQ(Contents(moved), tree[6].plain);
}

TEST(VfsArchive, OpenVariantsOfThePath)
{
    const fs::path dir = fixture::TempDir(TestName());
    const std::string path = fixture::WriteFile(dir / "resources", fixture::Build(fixture::SampleTree()));
    // The folder "x" is never created, so a system that walks each folder in turn would refuse the
    // third path as it stands. The first two put a separator after the name of a plain file.
    for (const std::string& variant : {path + "/", path + "\\", (dir / "." / "x" / ".." / "resources").string()}) {
        VfsArchive archive;
        ASSERT_EQ(archive.Open(variant.c_str()), S_OK) << variant;
        EXPECT_TRUE(archive.IsArchiveMode()) << variant;
        EXPECT_EQ(archive.DirectoryPrefix(), "");
    }
    VfsArchive relative;
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    // EXPECT and not ASSERT: a failed ASSERT would return before the working directory is put back
    // and upset the tests that follow.
    EXPECT_EQ(relative.Open("resources"), S_OK);
    fs::current_path(old);
    EXPECT_TRUE(relative.IsArchiveMode());
}

TEST(VfsArchive, TrailingDirectoryBytesAreIgnoredAndCodecZeroReadsAsStored)
{
    const fs::path dir = fixture::TempDir(TestName());
    fixture::Options options;
    // 47 is the most that can follow without making another record: 9 * 48 + 47 = 479 bytes, and
    // 479 / 48 is still 9.
    options.trailingDirectoryBytes = 47;
    const auto tree = fixture::SampleTree();
    const std::string path = fixture::WriteFile(dir / "resources", fixture::Build(tree, options));
    VfsArchive archive;
    ASSERT_EQ(archive.Open(path.c_str()), S_OK);
    EXPECT_EQ(archive.Entries().size(), tree.size());
    EXPECT_EQ(archive.Codec(), nullptr);
    FileBuffer buffer;
    ASSERT_EQ(archive.Read("sounds/loop01.ogg", buffer), 0);
    EXPECT_EQ(Contents(buffer), tree[8].plain);
}

TEST(VfsArchive, DirectoryModeReadsLooseFiles)
{
    const fs::path dir = fixture::TempDir(TestName());
    const fs::path resources = dir / "resources";
    fixture::WriteFile(resources / "03" / "moon.dds", fixture::Text("loose moon"));
    fixture::WriteFile(resources / "Sky" / "Stars.DDS", fixture::Text("mixed case"));
    fixture::WriteFile(resources / "empty.bin", {});
    // This file exists next to the resource folder, so the "../" cases below fail because they are
    // refused, not because there is nothing to find.
    fixture::WriteFile(dir / "secret.txt", fixture::Text("outside"));
    fs::create_directories(resources / "folder");

    VfsArchive archive;
    ASSERT_EQ(archive.Open(resources.string().c_str()), S_OK);
    EXPECT_FALSE(archive.IsArchiveMode());
    EXPECT_EQ(archive.DirectoryPrefix(), resources.string());

    struct Case {
        const char* name;
        HRESULT status;
        const char* bytes;
    };
    // A null `bytes` stands for no data at all, while "" stands for a file that was read and is
    // empty. empty.bin thus succeeds with status 1.
    const Case cases[] = {
        {"03/moon.dds", 1, "loose moon"},
        {"03\\moon.dds", 1, "loose moon"},
        {"sky/stars.dds", 1, "mixed case"},  // names ignore case, as on Windows
        {"empty.bin", 1, ""},
        {"03/missing.dds", E_FAIL, nullptr},
        {"folder", E_FAIL, nullptr},         // a directory is not a file
        {"../secret.txt", E_FAIL, nullptr},  // never above the resource folder
        {"03/../../secret.txt", E_FAIL, nullptr},
        {"", E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        FileBuffer buffer;
        EXPECT_EQ(archive.Read(c.name, buffer), c.status) << c.name;
        if (c.bytes != nullptr) {
            EXPECT_EQ(Contents(buffer), fixture::Text(c.bytes)) << c.name;
        } else {
            EXPECT_EQ(buffer.data, nullptr) << c.name;
        }
    }
    // A trailing separator on the folder's path is dropped.
    VfsArchive slash;
    ASSERT_EQ(slash.Open((resources.string() + "/").c_str()), S_OK);
    EXPECT_EQ(slash.DirectoryPrefix(), resources.string());
}

TEST(VfsArchive, LooseFileStaysMappedWhileItsBufferLives)
{
    const fs::path dir = fixture::TempDir(TestName());
    const std::string file = fixture::WriteFile(dir / "res" / "a.txt", fixture::Text("first"));
    VfsArchive archive;
    ASSERT_EQ(archive.Open((dir / "res").string().c_str()), S_OK);
    FileBuffer buffer;
    ASSERT_EQ(archive.Read("a.txt", buffer), 1);
    fs::remove(file);  // the mapping keeps the bytes
    EXPECT_EQ(Contents(buffer), fixture::Text("first"));
    // The view belongs to the buffer, not to the archive, so Clear is what ends the mapping.
    // Pointers copied from data before that must not be used afterwards.
    EXPECT_TRUE(buffer.ownView.mapped());
    buffer.Clear();
    EXPECT_FALSE(buffer.ownView.mapped());
    EXPECT_EQ(buffer.data, nullptr);
}

TEST(VfsArchive, ArchiveModeDoesNotProbeTheFileSystem)
{
    // With an archive open the prefix is empty: a loose "/<name>" at the
    // file system's root must not replace the archive's entry.
    const fs::path dir = fixture::TempDir(TestName());
    const auto tree = fixture::SampleTree();
    const std::string path = fixture::WriteFile(dir / "resources", fixture::Build(tree));
    VfsArchive archive;
    ASSERT_EQ(archive.Open(path.c_str()), S_OK);
    FileBuffer buffer;
    // Both names commonly exist under the root of a Linux system, so joining an empty prefix, a
    // slash and the name would find a real file if Read tried the disk.
    EXPECT_EQ(archive.Read("bin/sh", buffer), E_FAIL);
    EXPECT_EQ(archive.Read("etc/hostname", buffer), E_FAIL);
}

TEST(VfsArchive, UnusableNamesAndPaths)
{
    VfsArchive archive;
    EXPECT_EQ(archive.Open(nullptr), E_INVALIDARG);
    const std::string tooLong(5000, 'a');
    EXPECT_EQ(archive.Open(tooLong.c_str()), E_INVALIDARG);

    const fs::path dir = fixture::TempDir(TestName());
    // Where names end at 255 characters the file itself is not created, and WriteFile does not
    // report that. The call still makes the "res" folder, which is what Open needs below.
    fixture::WriteFile(dir / "res" / std::string(260, 'n'), fixture::Text("long"));
    VfsArchive loose;
    ASSERT_EQ(loose.Open((dir / "res").string().c_str()), S_OK);
    FileBuffer buffer;
    EXPECT_EQ(loose.Read(nullptr, buffer), E_INVALIDARG);
    // One character over the limit is refused as an argument; 260 passes that check and fails only
    // when the file is looked for.
    EXPECT_EQ(loose.Read(std::string(261, 'n').c_str(), buffer), E_INVALIDARG);
    // 260 is still a name, though this file system refuses names over 255.
    EXPECT_EQ(loose.Read(std::string(260, 'n').c_str(), buffer), E_FAIL);
    // The two output pointers may be null as well.
    EXPECT_EQ(loose.FindEntry(nullptr, nullptr, nullptr), nullptr);
}

TEST(VfsArchive, RootOpensInDirectoryMode)
{
    VfsArchive archive;
    // Dropping the trailing separator leaves an empty prefix here, the same as in archive mode, so
    // only IsArchiveMode tells the two apart.
    EXPECT_EQ(archive.Open("/"), S_OK);
    EXPECT_FALSE(archive.IsArchiveMode());
    EXPECT_EQ(archive.DirectoryPrefix(), "");
    VfsArchive dots;
    EXPECT_EQ(dots.Open("/tmp/.."), S_OK);
    EXPECT_FALSE(dots.IsArchiveMode());
    // The prefix keeps the path as it was given, even though it leads to the root.
    EXPECT_EQ(dots.DirectoryPrefix(), "/tmp/..");
    VfsArchive empty;
    // An empty path is refused and not taken for the root, whose prefix is also empty.
    EXPECT_EQ(empty.Open(""), E_INVALIDARG);
}

// Sends Open to one given file, whatever path it asks for, and keeps the path it was asked about.
class TranslatingArchive : public VfsArchive {
public:
    explicit TranslatingArchive(std::string target) : target_(std::move(target)) {}
    std::string TranslatePath(const std::string& fullPath) const override
    {
        seen = fullPath;
        return target_;
    }
    // Mutable because TranslatePath is const and still has to record its argument.
    mutable std::string seen;

private:
    std::string target_;
};

TEST(VfsArchive, TranslatePathChoosesTheFileToOpen)
{
    const fs::path dir = fixture::TempDir(TestName());
    const std::string real = fixture::WriteFile(dir / "elsewhere.vfs", fixture::Build(fixture::SampleTree()));
    TranslatingArchive archive(real);
    // Nothing is ever written at "resources", so opening in archive mode proves that the
    // translated path was used. The check of `seen` shows that the override got the full path
    // unchanged.
    ASSERT_EQ(archive.Open((dir / "resources").string().c_str()), S_OK);
    EXPECT_EQ(archive.seen, (dir / "resources").string());
    EXPECT_TRUE(archive.IsArchiveMode());
}

}  // namespace
