#include "scene/scene_catalogue.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace scene {
namespace {

constexpr SwayingSprite kSprites1[] = {
    {"leaves01", {25, 69, 388, 384}, 64, 58, 0.02, 0.0017f, 0},
    {"leaves02", {238, 559, 346, 694}, 286, 688, 0.01, 0.003f, 200},
    {"leaves03", {0, 513, 92, 687}, 74, 685, 0.01, 0.0023f, 400},
    {"leaves04", {595, 64, 992, 529}, 992, 360, 0.01, 0.002f, 500},
    {"leaves05", {857, 488, 992, 625}, 947, 604, 0.02, 0.0015f, 300},
};
constexpr SwayingSprite kSprites2[] = {
    {"leaves01", {298, 391, 511, 565}, 298, 561, 0.02, 0.0017f, 200},
    {"leaves02", {32, 322, 274, 424}, 274, 424, 0.02, 0.0017f, 400},
    {"leaves03", {67, 268, 277, 406}, 277, 406, 0.02, 0.0017f, 600},
    {"leaves04", {55, 79, 241, 271}, 235, 271, 0.02, 0.0017f, 800},
    {"leaves05", {314, 312, 509, 406}, 314, 388, 0.02, 0.0017f, 1000},
};
constexpr SwayingSprite kSprites3[] = {
    {"leaves01", {535, 240, 954, 401}, 953, 397, 0.01, 0.0013f, 0},
    {"leaves02", {613, 122, 947, 291}, 947, 291, 0.01, 0.0017f, 200},
};

const SceneNumbers kScenes[3] = {
    {100, 80, 438, {0, 100, 1024, 440}, "", {0, 0, 0, 0}, {0, 445, 1024, 323}, 0.002f, 200, 4,
     {0, 0, 1024, 768}, true, kSprites1, 0.04f, false, 2.5f, true, false, "bat.x"},
    {128, 100, 306, {0, 144, 1024, 400}, "bg_mountains", {0, 139, 1024, 501}, {0, 445, 1024, 323},
     0.001f, 160, 6, {0, 0, 1024, 768}, false, kSprites2, 0.05f, false, 2.5f, false, true, "bat.x"},
    {100, 80, 306, {0, 50, 1024, 306}, "bg_forest", {0, 169, 1024, 499}, {0, 500, 1024, 268},
     0.002f, 160, 6, {180, 0, 1024, 768}, false, kSprites3, 0.085f, true, 1.0f, false, true,
     "owl_fly.x"},
};

constexpr TextureEntry kTextures1[] = {
    {"water_reflection_bg", "01/water_reflection.jpg"},
    {"water_stencil", "01/water_stencil.dds"},
    {"bg", "01/bg.jpg"},
    {"fg", "01/fg.dds"},
    {"clouds", "01/clouds.dds"},
    {"moon", "01/moon.dds"},
    {"moon_reflection", "01/moon_reflection.dds"},
    {"leaves01", "01/leaves01.dds"},
    {"leaves02", "01/leaves02.dds"},
    {"leaves03", "01/leaves03.dds"},
    {"leaves04", "01/leaves04.dds"},
    {"leaves05", "01/leaves05.dds"},
    {"stars", "01/stars.jpg"},
};
constexpr TextureEntry kTextures2[] = {
    {"water_reflection_bg", "02/water_reflection.jpg"},
    {"water_stencil", "02/water_stencil.dds"},
    {"bg", "02/bg.jpg"},
    {"fg", "02/fg.dds"},
    {"bg_mountains", "02/bg_mountains.dds"},
    {"clouds", "02/clouds.dds"},
    {"moon", "02/moon.dds"},
    {"moon_reflection", "02/moon_reflection.dds"},
    {"leaves01", "02/leaves01.dds"},
    {"leaves02", "02/leaves02.dds"},
    {"leaves03", "02/leaves03.dds"},
    {"leaves04", "02/leaves04.dds"},
    {"leaves05", "02/leaves05.dds"},
    {"stars", "02/stars.jpg"},
};
constexpr TextureEntry kTextures3[] = {
    {"water_reflection_bg", "03/water_reflection.jpg"},
    {"water_stencil", "03/water_stencil.dds"},
    {"bg", "03/bg.jpg"},
    {"fg", "03/fg.dds"},
    {"bg_forest", "03/bg_forest.dds"},
    {"clouds", "03/clouds.dds"},
    {"moon", "03/moon.dds"},
    {"moon_reflection", "03/moon_reflection.dds"},
    {"leaves01", "03/leaves01.dds"},
    {"leaves02", "03/leaves02.dds"},
    {"stars", "03/stars.jpg"},
};

const SceneSounds kSounds[3] = {
    {{"01/loop01.ogg", "01/loop02.ogg", "01/loop03.ogg"}, {"", ""}},
    {{"02/loop01.ogg", "02/loop02.ogg", "02/loop03.ogg"}, {"02/owl01.ogg", "02/owl02.ogg"}},
    {{"03/loop01.ogg", "03/loop02.ogg", "03/loop03.ogg"}, {"03/owl01.ogg", "03/owl02.ogg"}},
};

} // namespace

bool IsRequiredTexture(std::string_view name)
{
    constexpr std::string_view kRequired[] = {"bg", "bg_mountains", "bg_forest", "fg",
                                              "water_reflection_bg", "water_stencil", "water_a"};
    return std::find(std::begin(kRequired), std::end(kRequired), name) != std::end(kRequired);
}

bool IsKnownScene(int sceneIndex) { return sceneIndex >= 1 && sceneIndex <= 3; }

const SceneNumbers& NumbersOf(int sceneIndex)
{
    assert(IsKnownScene(sceneIndex));
    return kScenes[sceneIndex - 1];
}

std::span<const TextureEntry> SceneTextures(int sceneIndex)
{
    switch (sceneIndex) {
    case 1: return kTextures1;
    case 2: return kTextures2;
    case 3: return kTextures3;
    default: return {};
    }
}

const SceneSounds& SoundsOf(int sceneIndex)
{
    assert(IsKnownScene(sceneIndex));
    return kSounds[sceneIndex - 1];
}

} // namespace scene
