// vfstool as a user runs it: pack a folder with each codec, then list,
// print and extract it; refusals and damaged archives end with a message
// and a non-zero status.
#include "archive/vfs_archive.h"
#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// status is the tool's exit code, 128 or more after a crash, or -1 if it was never started. out
// holds standard output and standard error together.
struct ToolRun {
    int status;
    std::string out;
};

// Protects spaces and other shell characters in a path; the text itself must contain no single
// quote.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

ToolRun Vfstool(const std::string& arguments)
{
    // popen captures standard output alone, hence the redirect. The shell parses arguments as
    // given, so callers quote their paths.
    const std::string command = Quote(VELMORA_BINARY_DIR "/vfstool") + " " + arguments + " 2>&1";
    ToolRun run{-1, {}};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        // Appends by count because cat output can contain zero bytes. The loop reads to the end,
        // since closing the pipe early could kill the tool with SIGPIPE.
        run.out.append(chunk, got);
    }
    const int raw = ::pclose(pipe);
    // Follows the shell's convention, so signal 11 becomes 139. A crash thus reads the same
    // whether pclose reports the signal or the shell has already turned it into an exit code.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return run;
}

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Covers a file at the root, folders nested three deep and an empty file. The names must match
// kFiles, which serves both as archive paths and as paths below src.
fs::path SampleFolder(const fs::path& dir)
{
    const fs::path src = dir / "src";
    fixture::WriteFile(src / "splash_small.jpg", fixture::Pattern(9000, 1));
    fixture::WriteFile(src / "03" / "moon.dds", fixture::Pattern(40000, 2));
    fixture::WriteFile(src / "03" / "bat.x", fixture::Text("xof 0303txt 0032\n"));
    fixture::WriteFile(src / "03" / "deep" / "er" / "bat.ani", fixture::Text("<ani/>"));
    fixture::WriteFile(src / "sounds" / "loop01.ogg", fixture::Pattern(3000, 3));
    fixture::WriteFile(src / "sounds" / "empty.ogg", {});
    return src;
}

const char* const kFiles[] = {"splash_small.jpg", "03/moon.dds", "03/bat.x", "03/deep/er/bat.ani",
                              "sounds/loop01.ogg", "sounds/empty.ogg"};

struct PackCase {
    const char* name;
    const char* options;
    const char* moonStoredAs;
    const char* jpgStoredAs;
};

TEST(Vfstool, PackListCatAndExtractWithEachCodec)
{
    // The last case names dds, x and ani, so the jpg stays plain within an LZMA archive while
    // moon.dds is compressed.
    const PackCase cases[] = {
        {"none", "", "plain", "plain"},
        {"xor", "--codec xor", "xor", "xor"},
        {"lzma", "--codec lzma", "lzma", "lzma"},
        {"lzma_list", "--codec lzma --compress-ext dds,x,ani", "lzma", "plain"},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fixture::TempDir(std::string("Vfstool.") + c.name);
        const fs::path src = SampleFolder(dir);
        const fs::path archive = dir / "resources";
        const ToolRun pack = Vfstool("pack " + Quote(src.string()) + " " + Quote(archive.string()) + " " + c.options);
        ASSERT_EQ(pack.status, 0) << pack.out;

        const ToolRun list = Vfstool("list " + Quote(archive.string()));
        ASSERT_EQ(list.status, 0) << list.out;
        for (const char* file : kFiles) {
            EXPECT_NE(list.out.find(file), std::string::npos) << file;
        }
        // Cuts one line out of the listing; the space after the name keeps a longer name with the
        // same start from matching. An absent name gives an empty string, which fails the checks
        // below.
        const auto line = [&](const std::string& name) {
            const std::size_t at = list.out.find(name + " ");
            return at == std::string::npos ? std::string() : list.out.substr(at, list.out.find('\n', at) - at);
        };
        // The listed size is the plain one, 40000, however the file is stored.
        EXPECT_NE(line("03/moon.dds").find(std::string(" 40000  ") + c.moonStoredAs), std::string::npos)
            << line("03/moon.dds");
        EXPECT_NE(line("splash_small.jpg").find(std::string(" 9000  ") + c.jpgStoredAs), std::string::npos)
            << line("splash_small.jpg");

        for (const char* file : kFiles) {
            const ToolRun cat = Vfstool("cat " + Quote(archive.string()) + " " + file);
            EXPECT_EQ(cat.status, 0) << file;
            // The output includes standard error, so cat must print the file's bytes and nothing
            // more; for empty.ogg that means no output at all.
            EXPECT_EQ(Bytes(cat.out.begin(), cat.out.end()), ReadAll(src / file)) << file;
        }
        const ToolRun extract = Vfstool("extract " + Quote(archive.string()) + " " + Quote((dir / "out").string()));
        ASSERT_EQ(extract.status, 0) << extract.out;
        for (const char* file : kFiles) {
            EXPECT_EQ(ReadAll(dir / "out" / file), ReadAll(src / file)) << file;
        }
        // The screensaver's own reader agrees.
        VfsArchive reader;
        ASSERT_EQ(reader.Open(archive.string().c_str()), S_OK);
        for (const char* file : kFiles) {
            FileBuffer buffer;
            ASSERT_EQ(reader.Read(file, buffer), 0) << file;
            EXPECT_EQ(Bytes(buffer.data, buffer.data + buffer.size), ReadAll(src / file)) << file;
        }
    }
}

TEST(Vfstool, RefusesWhatTheFormatCannotHold)
{
    const fs::path dir = fixture::TempDir("Vfstool.Refuses");
    // 35 characters is one too many: the 35-byte name field also needs its terminating zero.
    const std::string longName(35, 'n');
    // A valid file next to the bad one shows that a single bad name refuses the whole folder.
    fixture::WriteFile(dir / "long" / "ok.dds", fixture::Text("ok"));
    fixture::WriteFile(dir / "long" / "sub" / longName, fixture::Text("x"));
    // These differ by letter case alone, so the test needs a file system that keeps both.
    fixture::WriteFile(dir / "case" / "Moon.dds", fixture::Text("a"));
    fixture::WriteFile(dir / "case" / "moon.DDS", fixture::Text("b"));
    // A backslash is an ordinary file name character on Linux, but the tool must refuse it as a
    // separator.
    fixture::WriteFile(dir / "slash" / "a\\b.dds", fixture::Text("c"));
    fixture::WriteFile(dir / "fine" / std::string(34, 'n'), fixture::Text("34 is fine"));
    struct Case {
        const char* folder;
        const char* expected;  // in the message; null: packs
    };
    const Case cases[] = {
        {"long", "longer than 34 characters"},
        {"case", "letter case"},
        {"slash", "separator"},
        {"missing", "not a directory"},
        {"fine", nullptr},
    };
    for (const Case& c : cases) {
        const fs::path archive = dir / (std::string(c.folder) + ".vfs");
        const ToolRun run = Vfstool("pack " + Quote((dir / c.folder).string()) + " " + Quote(archive.string()));
        if (c.expected == nullptr) {
            EXPECT_EQ(run.status, 0) << c.folder << ": " << run.out;
            continue;
        }
        EXPECT_NE(run.status, 0) << c.folder;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.folder << ": " << run.out;
        EXPECT_NE(run.out.find(c.folder), std::string::npos) << "names the file: " << run.out;
        // A refused pack must leave no archive file behind.
        EXPECT_FALSE(fs::exists(archive)) << c.folder;
    }
    const ToolRun badCodec = Vfstool("pack " + Quote((dir / "fine").string()) + " x --codec zip");
    EXPECT_NE(badCodec.status, 0);
    EXPECT_NE(Vfstool("").status, 0);
    EXPECT_NE(Vfstool("frobnicate").status, 0);
}

TEST(Vfstool, FailuresAreSaidInPlainWords)
{
    const fs::path dir = fixture::TempDir("Vfstool.Words");
    const std::string notArchive = fixture::WriteFile(dir / "notes.txt", fixture::Text("hello"));
    const std::string archive = fixture::WriteFile(dir / "resources", fixture::Build(fixture::SampleTree()));
    const struct {
        std::string command;
        const char* said;
    } cases[] = {
        {"list " + Quote(notArchive), "notes.txt: not an archive: bad header"},
        {"cat " + Quote(notArchive) + " a.txt", "notes.txt: not an archive: bad header"},
        {"extract " + Quote(notArchive) + " " + Quote((dir / "out").string()), "not an archive: bad header"},
        {"cat " + Quote(archive) + " no/such.dds", "no/such.dds: not in the archive, or damaged"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Vfstool(c.command);
        // Exactly 1, so a crash or a shell failure such as 127 cannot pass for a proper error.
        EXPECT_EQ(run.status, 1) << c.command;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.command << ": " << run.out;
        EXPECT_EQ(run.out.find("0x"), std::string::npos) << "a code instead of words: " << run.out;
    }
}

TEST(Vfstool, DamagedArchivesGiveAnErrorNotACrash)
{
    const fs::path dir = fixture::TempDir("Vfstool.Damaged");
    fixture::Options lzma;
    lzma.codec = fixture::Codec::Lzma;
    const Bytes whole = fixture::Build(fixture::SampleTree(), lzma);
    Bytes brokenEntry = whole;
    // This damages the stored data of the last file and leaves the directory intact. list is
    // expected to fail as well, so it must look at the file data and not just the directory.
    brokenEntry[brokenEntry.size() - 30] ^= 0xFF;  // inside the last stream
    Bytes hostileName = fixture::Build(fixture::SampleTree());
    // Byte 24 + 3 * 48 = 168 begins the name of boat.x. The 11 bytes are the ten characters and
    // their zero.
    std::memcpy(hostileName.data() + 24 + 3 * 48, "../../evil", 11);
    struct Case {
        const char* name;
        Bytes bytes;
        bool onlyExtractFails;  // the damage touches no file that list or cat read
    };
    // Sixty bytes cut the LZMA archive 16 bytes into its directory, which starts at 44.
    const Case cases[] = {
        {"truncated", Bytes(whole.begin(), whole.begin() + 60), false},
        {"not an archive", fixture::Text("hello"), false},
        {"broken entry", brokenEntry, false},
        {"name that climbs out", hostileName, true},
    };
    for (const Case& c : cases) {
        const std::string archive = fixture::WriteFile(dir / "resources", c.bytes);
        std::vector<std::string> commands = {"extract " + Quote(archive) + " " + Quote((dir / "out").string())};
        if (!c.onlyExtractFails) {
            commands.push_back("list " + Quote(archive));
            commands.push_back("cat " + Quote(archive) + " sounds/loop01.ogg");
        }
        for (const std::string& command : commands) {
            const ToolRun run = Vfstool(command);
            // The lower bound also fails a run that never started, which reports -1; the upper one
            // separates an error exit from a death by signal.
            EXPECT_GT(run.status, 0) << c.name << ": " << command;
            EXPECT_LT(run.status, 128) << c.name << ": " << command << " crashed";
            EXPECT_NE(run.out.find("vfstool: "), std::string::npos) << c.name << ": " << run.out;
        }
    }
    // From dir/out the name ../../evil leads to the parent of dir; both checks together show that
    // no such file appeared one or two levels up.
    EXPECT_FALSE(fs::exists(dir / "evil"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "evil"));
    EXPECT_NE(Vfstool("list " + Quote((dir / "nothing").string())).status, 0);
}

}  // namespace
