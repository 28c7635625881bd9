#include "scene/scene_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using namespace scene;

bool Loads(int sceneIndex, TextureId id)
{
    const auto table = SceneTextures(sceneIndex);
    return std::any_of(table.begin(), table.end(), [&](const TextureEntry& e) { return e.id == id; });
}

TEST(SceneCatalogue, EachSceneLoadsOnlyItsOwnLayers)
{
    EXPECT_FALSE(Loads(1, TextureId::Mountains));
    EXPECT_FALSE(Loads(1, TextureId::Forest));
    EXPECT_TRUE(Loads(2, TextureId::Mountains));
    EXPECT_TRUE(Loads(3, TextureId::Forest));
    for (TextureId leaf : {TextureId::Leaves03, TextureId::Leaves04, TextureId::Leaves05}) {
        EXPECT_TRUE(Loads(1, leaf)) << TextureName(leaf);
        EXPECT_FALSE(Loads(3, leaf)) << TextureName(leaf);
    }
    EXPECT_TRUE(SceneTextures(4).empty());
}

TEST(SceneCatalogue, FilesLieInTheScenesFolderAndDistantLayerFollowsFg)
{
    for (int s = 1; s <= 3; ++s) {
        const auto table = SceneTextures(s);
        const std::string folder = "0" + std::to_string(s) + "/";
        for (const auto& e : table) {
            EXPECT_EQ(std::string(e.file).rfind(folder, 0), 0u) << e.file;
        }
        const auto& n = NumbersOf(s);
        // Every sprite drawn is a texture the scene loads; the distant layer is loaded right after "fg".
        for (const auto& sprite : n.sprites) {
            EXPECT_TRUE(Loads(s, sprite.texture)) << "scene " << s << " " << TextureName(sprite.texture);
        }
        if (n.distantLayer != TextureId::None) {
            auto fg = std::find_if(table.begin(), table.end(),
                                   [](const TextureEntry& e) { return e.id == TextureId::Foreground; });
            ASSERT_NE(fg, table.end());
            ASSERT_NE(fg + 1, table.end());
            EXPECT_EQ((fg + 1)->id, n.distantLayer);
        }
    }
}

// Each picture of the tables has a name of its own in the texture manager,
// the one its file is named after, and only what the scene cannot be drawn
// without ends the run when missing.
TEST(SceneCatalogue, EveryPictureHasItsOwnNameAndItsRule)
{
    struct Case {
        TextureId id;
        const char* name;
        bool required;
    };
    const Case cases[] = {
        {TextureId::WaterReflectionBackground, "water_reflection_bg", true},
        {TextureId::WaterStencil, "water_stencil", true},
        {TextureId::Background, "bg", true},
        {TextureId::Foreground, "fg", true},
        {TextureId::Mountains, "bg_mountains", true},
        {TextureId::Forest, "bg_forest", true},
        {TextureId::Clouds, "clouds", false},
        {TextureId::Moon, "moon", false},
        {TextureId::MoonReflection, "moon_reflection", false},
        {TextureId::Leaves01, "leaves01", false},
        {TextureId::Leaves02, "leaves02", false},
        {TextureId::Leaves03, "leaves03", false},
        {TextureId::Leaves04, "leaves04", false},
        {TextureId::Leaves05, "leaves05", false},
        {TextureId::Stars, "stars", false},
        {TextureId::None, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(TextureName(c.id), c.name);
        EXPECT_EQ(IsRequiredTexture(c.id), c.required) << c.name;
    }
    // Every entry of every table is one of those, once per scene, in a file
    // of its name (the water's reflection picture aside).
    for (int s = 1; s <= 3; ++s) {
        std::set<TextureId> seen;
        for (const TextureEntry& e : SceneTextures(s)) {
            EXPECT_TRUE(seen.insert(e.id).second) << "scene " << s << " loads " << TextureName(e.id) << " twice";
            EXPECT_NE(e.id, TextureId::None) << "scene " << s;
            if (e.id != TextureId::WaterReflectionBackground) {
                const std::string file(e.file);
                EXPECT_EQ(file.substr(3, file.rfind('.') - 3), TextureName(e.id)) << file;
            }
        }
    }
}

} // namespace
