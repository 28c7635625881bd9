/*
 * Feeds files to VfsWriter and checks what comes out by reading it back through VfsArchive.
 * AddFile takes a path and its bytes and may refuse them with a message; Write then puts the
 * archive on disk, while Build hands back its bytes for the fixture to write. The first test stays
 * with AddFile; the other two go the whole round, so a fault on either the writing or the reading
 * side makes them fail.
 */
#include "archive/vfs_archive.h"
#include "archive/vfs_writer.h"
#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fixture::Bytes;

TEST(VfsWriter, RefusesWhatTheFormatCannotHold)
{
    struct Case {
        const char* name;
        std::string path;
        const char* message;  // part of the error; null: accepted
    };
    // The order matters, since one writer takes all the cases and keeps what it accepted.
    // "moon/phase01.dds" goes in first; later the same name, a path below it and the bare "moon"
    // each clash with it, and "MOON" differs from its directory only in case. The zero-byte path
    // passes its length of 7, because without it the string would end after "a".
    const Case cases[] = {
        {"plain file", "moon/phase01.dds", nullptr},
        {"34 characters", std::string(34, 'a'), nullptr},
        {"35 characters", std::string(35, 'a'), "longer than 34"},
        {"long directory", std::string(35, 'd') + "/x", "longer than 34"},
        {"empty", "", "not a usable path"},
        {"empty component", "moon//a.dds", "not a usable path"},
        {"leading slash", "/a.dds", "not a usable path"},
        {"dot", "./a.dds", "not a usable path"},
        {"dot dot", "../a.dds", "not a usable path"},
        {"backslash", "moon\\a.dds", "separator"},
        {"zero byte", std::string("a\0b.dds", 7), "zero byte"},
        {"same name again", "moon/phase01.dds", "already in the archive"},
        {"other letter case", "MOON/phase02.dds", "letter case"},
        {"below a file", "moon/phase01.dds/x", "already in the archive"},
        {"a file where a directory is", "moon", "already in the archive"},
    };
    VfsWriter writer({});
    for (const Case& c : cases) {
        std::string error;
        const bool ok = writer.AddFile(c.path, fixture::Text("x"), error);
        EXPECT_EQ(ok, c.message == nullptr) << c.name << ": " << error;
        if (c.message != nullptr) {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        }
    }
}

TEST(VfsWriter, CodecChoicesReadBackThroughTheReader)
{
    const auto dir = fixture::TempDir("VfsWriter.Codecs");
    struct Case {
        const char* name;
        VfsWriterOptions options;
        bool ddsDecoded;
        bool jpgDecoded;
    };
    // The flag after the extension list puts the list in force. With false, an empty list still
    // packs both files; with true, only listed extensions are packed, so {"dds"} leaves the jpg as
    // it is and an empty list leaves both.
    const Case cases[] = {
        {"none", {VfsWriterCodec::None, {}, false, 6}, false, false},
        {"xor", {VfsWriterCodec::Xor, {}, false, 6}, true, true},
        {"lzma, all files", {VfsWriterCodec::Lzma, {}, false, 6}, true, true},
        {"lzma, dds only", {VfsWriterCodec::Lzma, {"dds"}, true, 6}, true, false},
        {"lzma, empty list: no file", {VfsWriterCodec::Lzma, {}, true, 0}, false, false},
    };
    const Bytes dds = fixture::Pattern(20000, 4);
    const Bytes jpg = fixture::Pattern(3000, 5);
    for (const Case& c : cases) {
        VfsWriter writer(c.options);
        std::string error;
        ASSERT_TRUE(writer.AddFile("03/moon.dds", dds, error)) << error;
        ASSERT_TRUE(writer.AddFile("03/bg.jpg", jpg, error)) << error;
        ASSERT_TRUE(writer.AddFile("empty.x", {}, error)) << error;
        const std::string path = (dir / "resources").string();
        ASSERT_TRUE(writer.Write(path, error)) << c.name << ": " << error;
        VfsArchive archive;
        ASSERT_EQ(archive.Open(path.c_str()), S_OK) << c.name;
        FileBuffer a, b, e;
        ASSERT_EQ(archive.Read("03/moon.dds", a), 0) << c.name;
        // Asked for in capitals although added as "03/bg.jpg": lookup must ignore letter case.
        ASSERT_EQ(archive.Read("03/BG.JPG", b), 0) << c.name;
        ASSERT_EQ(archive.Read("empty.x", e), 0) << c.name;
        EXPECT_EQ(Bytes(a.data, a.data + a.size), dds) << c.name;
        EXPECT_EQ(Bytes(b.data, b.data + b.size), jpg) << c.name;
        EXPECT_EQ(e.size, 0u) << c.name;
        // A decoded buffer is expected just where the codec applied to that file, which tells a
        // packed file from a stored one even though the bytes read back are equal.
        EXPECT_EQ(a.decoded != nullptr, c.ddsDecoded) << c.name;
        EXPECT_EQ(b.decoded != nullptr, c.jpgDecoded) << c.name;
    }
}

TEST(VfsWriter, ChildrenOfEachDirectoryAreContiguous)
{
    VfsWriter writer({});
    std::string error;
    // Directories are interleaved on purpose, so the order of adding cannot pass for the order in
    // the archive. Each file holds its own path as content, so a lookup that lands on a
    // neighbour's entry shows up as wrong text.
    for (const char* path : {"b/2", "a/1", "b/c/3", "a/0", "top"}) {
        ASSERT_TRUE(writer.AddFile(path, fixture::Text(path), error)) << error;
    }
    Bytes bytes;
    ASSERT_TRUE(writer.Build(bytes, error));
    const auto dir = fixture::TempDir("VfsWriter.Contiguous");
    const std::string path = fixture::WriteFile(dir / "resources", bytes);
    VfsArchive archive;
    ASSERT_EQ(archive.Open(path.c_str()), S_OK);
    const auto& entries = archive.Entries();
    // One root, three directories (a, b, c) and five files make nine: directories get entries of
    // their own though only files were added.
    ASSERT_EQ(entries.size(), 9u);  // root, a, b, top, 0, 1, 2, c, 3
    for (const char* name : {"b/2", "a/1", "b/c/3", "a/0", "top"}) {
        FileBuffer buffer;
        ASSERT_EQ(archive.Read(name, buffer), 0) << name;
        EXPECT_EQ(Bytes(buffer.data, buffer.data + buffer.size), fixture::Text(name));
    }
}

}  // namespace
