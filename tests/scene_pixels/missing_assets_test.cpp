// Each scene with one entry of its archive missing or broken: an entry the
// scene cannot be drawn without ends the start with that entry named; any
// other is left out with a line naming it, and frames are still drawn.
#include "scene/headless_run.h"

#include "archive/vfs_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Missing leaves the entry out of the archive, so looking it up fails. Garbage keeps it under its
// name with undecodable content, so the lookup succeeds and the decoding fails.
enum class Damage { Missing, Garbage };
// EndsTheRun means that Start returns false and the scene is stopped with the entry named; LeftOut
// means that Start succeeds, no unusable asset is recorded and frames still draw.
enum class Outcome { EndsTheRun, LeftOut };

struct AssetCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    int scene;
    // The path inside the archive, with forward slashes and relative to the asset tree. It must be
    // a shared file or lie in the scene's own folder, or MakeInstall never meets it and the case
    // fails. The same text is looked for in the log.
    const char* entry;
    Damage damage;
    Outcome outcome;
    // For a part left out: true when the scene runs without it.
    std::function<bool(const CRizeScene&)> leftOut;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const AssetCase& c, std::ostream* os) { *os << c.name; }

// Sounds are keyed without folder or extension: "03/loop02.ogg" is looked up as "loop02".
bool NoSound(const CRizeScene& s, const char* name) { return s.Sounds().find(name) == s.Sounds().end(); }

// Bytes that no decoder takes for a picture, a sound or a model.
std::vector<BYTE> Garbage()
{
    std::vector<BYTE> bytes(5000);
    // The fixed seed gives the same bytes on every run, so a failing case can be repeated.
    std::uint32_t state = 12345;
    for (BYTE& b : bytes) {
        state = state * 214013u + 2531011u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after short
        // periods. The first state is 12345 * 214013 + 2531011 = 2644521496, which gives the byte
        // 160.
        b = static_cast<BYTE>(state >> 16);
    }
    return bytes;
}

// A file that cannot be opened yields an empty vector, not an error.
std::vector<BYTE> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An install with an uncompressed archive of the files the case's scene
// reads (the shared ones and its own folder), one of them damaged.
fs::path MakeInstall(const AssetCase& c, const fs::path& root)
{
    VfsWriter writer({});
    const fs::path tree(VELMORA_ASSET_TREE);
    const std::string own = "0" + std::to_string(c.scene) + "/";
    bool found = false;
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
        if (!item.is_regular_file()) {
            continue;
        }
        const std::string path = fs::relative(item.path(), tree).generic_string();
        // For scene 1, "03/bg.jpg" has the form of a scene folder but not the prefix "01/", so it
        // is skipped; "moon_phase07.dds" does not start with '0' and stays as a shared file. The
        // length test comes first and guards the indexing.
        const bool otherScene = path.size() > 3 && path[0] == '0' && path[2] == '/' && path.compare(0, 3, own) != 0;
        if (otherScene) {
            continue;
        }
        std::vector<BYTE> bytes = ReadBytes(item.path());
        if (path == c.entry) {
            // Set before the Missing case skips the file, so both kinds of damage count as found.
            found = true;
            if (c.damage == Damage::Missing) {
                continue;
            }
            bytes = Garbage();
        }
        std::string error;
        // ASSERT_TRUE cannot be used in a function that returns a value, so failures here are only
        // recorded; the test body stops on them through HasFailure.
        EXPECT_TRUE(writer.AddFile(path, std::move(bytes), error)) << error;
    }
    // Without this a misspelt entry would leave the archive whole, and the case would test
    // nothing.
    EXPECT_TRUE(found) << c.entry << " is not among the generated assets";
    std::string error;
    EXPECT_TRUE(writer.Write((root / "resources").string(), error)) << error;
    return root;
}

class MissingAssets : public ::testing::TestWithParam<AssetCase> {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/velmora-assets-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_P(MissingAssets, EndTheRunOrAreLeftOutWithALineNamingThem)
{
    const AssetCase& c = GetParam();
    const fs::path install = MakeInstall(c, root_);
    ASSERT_FALSE(HasFailure());

    HeadlessSceneRun run;
    HeadlessRunOptions options;
    options.scene = c.scene;
    options.width = 320;
    options.height = 240;
    std::string error;
    ::testing::internal::CaptureStderr();
    const bool started = run.Start(install.string(), options, &error);
    // Ends the capture before the first check, so that no failure message lands in the captured
    // text.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.entry), std::string::npos) << "standard error does not name the entry:\n" << log;
    if (std::string_view(c.entry).starts_with("moon_phase")) {
        // The phase picture alone does not tell that the whole moon goes.
        EXPECT_NE(log.find("the moon is left out"), std::string::npos) << log;
    }

    CRizeScene& scene = run.Scene();
    if (c.outcome == Outcome::EndsTheRun) {
        EXPECT_FALSE(started) << "the scene started without " << c.entry;
        EXPECT_TRUE(scene.stopped);
        EXPECT_EQ(scene.UnusableAsset(), c.entry);
        // Fatal cases carry an empty leftOut, and calling an empty std::function throws, so they
        // must not reach the check below.
        return;
    }
    ASSERT_TRUE(started) << error << "\n" << log;
    EXPECT_FALSE(scene.stopped);
    EXPECT_TRUE(scene.UnusableAsset().empty()) << scene.UnusableAsset();
    EXPECT_TRUE(c.leftOut(scene)) << "the scene did not leave out what " << c.entry << " holds";
    // A moon, a star field, clouds and creatures that come and go over the
    // frames: draw far enough that each layer has had its turn.
    for (int frame = 0; frame < 3; ++frame) {
        // The steps are 0, 40000 and 40000 ms, so the last frame is 80 seconds of scene time after
        // the first.
        EXPECT_EQ(run.DrawFrame(frame == 0 ? 0.0 : 40000.0), 0) << "frame " << frame;
    }
}

const auto kFatal = Outcome::EndsTheRun;
const auto kOptional = Outcome::LeftOut;
// Stands in the table only beside kFatal; an optional case needs a real predicate.
const auto kNone = std::function<bool(const CRizeScene&)>{};

// Where a predicate also asks for a sibling to be present, as "loop03" when "loop02" is damaged,
// it shows that one bad entry does not take the rest of its kind with it. The closing lambda names
// each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Entries, MissingAssets,
    ::testing::Values(
        AssetCase{"bg_missing", 1, "01/bg.jpg", Damage::Missing, kFatal, kNone},
        AssetCase{"bg_garbage", 3, "03/bg.jpg", Damage::Garbage, kFatal, kNone},
        AssetCase{"fg_missing", 1, "01/fg.dds", Damage::Missing, kFatal, kNone},
        AssetCase{"water_reflection_missing", 1, "01/water_reflection.jpg", Damage::Missing, kFatal, kNone},
        AssetCase{"water_stencil_garbage", 1, "01/water_stencil.dds", Damage::Garbage, kFatal, kNone},
        AssetCase{"water_a_garbage", 1, "water_a.dds", Damage::Garbage, kFatal, kNone},
        AssetCase{"bg_mountains_garbage", 2, "02/bg_mountains.dds", Damage::Garbage, kFatal, kNone},
        AssetCase{"bg_forest_missing", 3, "03/bg_forest.dds", Damage::Missing, kFatal, kNone},
        AssetCase{"moon_missing", 1, "01/moon.dds", Damage::Missing, kOptional,
                  [](const CRizeScene& s) { return !s.MoonShown(); }},
        AssetCase{"moon_garbage", 1, "01/moon.dds", Damage::Garbage, kOptional,
                  [](const CRizeScene& s) { return !s.MoonShown(); }},
        AssetCase{"moon_phase_missing", 2, "moon_phase07.dds", Damage::Missing, kOptional,
                  [](const CRizeScene& s) { return !s.MoonShown(); }},
        AssetCase{"moon_reflection_garbage", 1, "01/moon_reflection.dds", Damage::Garbage, kOptional,
                  [](const CRizeScene& s) { return s.MoonShown() && !s.HasTexture("moon_reflection"); }},
        AssetCase{"splash_missing", 1, "splash.jpg", Damage::Missing, kOptional,
                  [](const CRizeScene& s) { return !s.HasTexture("splash"); }},
        AssetCase{"stars_missing", 1, "01/stars.jpg", Damage::Missing, kOptional,
                  [](const CRizeScene& s) { return !s.HasTexture("stars"); }},
        AssetCase{"clouds_garbage", 2, "02/clouds.dds", Damage::Garbage, kOptional,
                  [](const CRizeScene& s) { return !s.HasTexture("clouds"); }},
        AssetCase{"leaves_garbage", 1, "01/leaves03.dds", Damage::Garbage, kOptional,
                  [](const CRizeScene& s) { return !s.HasTexture("leaves03") && s.HasTexture("leaves02"); }},
        AssetCase{"boat_missing", 1, "boat.x", Damage::Missing, kOptional,
                  [](const CRizeScene& s) { return !s.BoatShown() && s.CreatureShown(); }},
        AssetCase{"boat_garbage", 1, "boat.x", Damage::Garbage, kOptional,
                  [](const CRizeScene& s) { return !s.BoatShown() && s.CreatureShown(); }},
        AssetCase{"bat_garbage", 2, "bat.x", Damage::Garbage, kOptional,
                  [](const CRizeScene& s) { return !s.CreatureShown(); }},
        AssetCase{"owl_model_missing", 3, "owl_fly.x", Damage::Missing, kOptional,
                  [](const CRizeScene& s) { return !s.CreatureShown(); }},
        AssetCase{"music_missing", 1, "music.ogg", Damage::Missing, kOptional,
                  [](const CRizeScene& s) { return NoSound(s, "music") && !NoSound(s, "loop01"); }},
        AssetCase{"music_garbage", 1, "music.ogg", Damage::Garbage, kOptional,
                  [](const CRizeScene& s) { return NoSound(s, "music") && !NoSound(s, "loop01"); }},
        AssetCase{"loop_missing", 3, "03/loop02.ogg", Damage::Missing, kOptional,
                  [](const CRizeScene& s) { return NoSound(s, "loop02") && !NoSound(s, "loop03"); }},
        AssetCase{"owl_call_garbage", 2, "02/owl01.ogg", Damage::Garbage, kOptional,
                  [](const CRizeScene& s) { return NoSound(s, "owl01") && !NoSound(s, "owl02"); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
