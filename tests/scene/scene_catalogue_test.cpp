#include "scene/scene_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace scene;

bool Loads(int sceneIndex, std::string_view name)
{
    const auto table = SceneTextures(sceneIndex);
    return std::any_of(table.begin(), table.end(), [&](const TextureEntry& e) { return e.name == name; });
}

TEST(SceneCatalogue, EachSceneLoadsOnlyItsOwnLayers)
{
    EXPECT_FALSE(Loads(1, "bg_mountains"));
    EXPECT_FALSE(Loads(1, "bg_forest"));
    EXPECT_TRUE(Loads(2, "bg_mountains"));
    EXPECT_TRUE(Loads(3, "bg_forest"));
    for (const char* leaf : {"leaves03", "leaves04", "leaves05"}) {
        EXPECT_TRUE(Loads(1, leaf)) << leaf;
        EXPECT_FALSE(Loads(3, leaf)) << leaf;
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
            EXPECT_TRUE(Loads(s, sprite.texture)) << "scene " << s << " " << sprite.texture;
        }
        if (!n.distantLayer.empty()) {
            auto fg = std::find_if(table.begin(), table.end(), [](const TextureEntry& e) { return e.name == "fg"; });
            ASSERT_NE(fg, table.end());
            EXPECT_EQ((fg + 1)->name, n.distantLayer);
        }
    }
}

} // namespace
