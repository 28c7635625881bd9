/*
 * Keeps the constants of each scene in fixed tables and hands them out by scene number. The tables
 * are joined by TextureId: a sprite or distant layer names an id, the same scene's texture table
 * gives its file, and TextureName gives the key by which it is drawn, so a new id has to be
 * entered in all of these places. Returned references and spans point into static storage and stay
 * valid for the whole run.
 */
#include "scene/scene_catalogue.h"

#include <cassert>

namespace scene {
namespace {

// The differing frequencies let these sprites drift in and out of step. The phase is a time, not
// an angle: 200 ms at 0.003 radians per ms starts Leaves02 at 0.6 radians.
constexpr SwayingSprite kSprites1[] = {
    {TextureId::Leaves01, {25, 69, 388, 384}, 64, 58, 0.02, 0.0017f, 0},
    {TextureId::Leaves02, {238, 559, 346, 694}, 286, 688, 0.01, 0.003f, 200},
    {TextureId::Leaves03, {0, 513, 92, 687}, 74, 685, 0.01, 0.0023f, 400},
    {TextureId::Leaves04, {595, 64, 992, 529}, 992, 360, 0.01, 0.002f, 500},
    {TextureId::Leaves05, {857, 488, 992, 625}, 947, 604, 0.02, 0.0015f, 300},
};
// With one shared frequency the sprites stay a fixed 200 ms, or 0.34 radians, apart. A full swing
// takes 2 pi / 0.0017, about 3.7 seconds.
constexpr SwayingSprite kSprites2[] = {
    {TextureId::Leaves01, {298, 391, 511, 565}, 298, 561, 0.02, 0.0017f, 200},
    {TextureId::Leaves02, {32, 322, 274, 424}, 274, 424, 0.02, 0.0017f, 400},
    {TextureId::Leaves03, {67, 268, 277, 406}, 277, 406, 0.02, 0.0017f, 600},
    {TextureId::Leaves04, {55, 79, 241, 271}, 235, 271, 0.02, 0.0017f, 800},
    {TextureId::Leaves05, {314, 312, 509, 406}, 314, 388, 0.02, 0.0017f, 1000},
};
// Two sprites, matching the two leaf pictures in kTextures3. DrawSwayingSprite skips a name
// without a texture, so a sprite added here also needs an entry there.
constexpr SwayingSprite kSprites3[] = {
    {TextureId::Leaves01, {535, 240, 954, 401}, 953, 397, 0.01, 0.0013f, 0},
    {TextureId::Leaves02, {613, 122, 947, 291}, 947, 291, 0.01, 0.0017f, 200},
};

// Values are matched to SceneNumbers by position, so a field added or moved there must change in
// each row here. The water is x, y, width, height while the other rectangles are edges: 445 + 323
// gives 768, the foreground's bottom.
const SceneNumbers kScenes[3] = {
    {100, 80, 438, {0, 100, 1024, 440}, TextureId::None, {0, 0, 0, 0}, {0, 445, 1024, 323}, 0.002f, 200, 4,
     {0, 0, 1024, 768}, true, kSprites1, 0.04f, false, 2.5f, true, false, "bat.x"},
    {128, 100, 306, {0, 144, 1024, 400}, TextureId::Mountains, {0, 139, 1024, 501}, {0, 445, 1024, 323},
     0.001f, 160, 6, {0, 0, 1024, 768}, false, kSprites2, 0.05f, false, 2.5f, false, true, "bat.x"},
    {100, 80, 306, {0, 50, 1024, 306}, TextureId::Forest, {0, 169, 1024, 499}, {0, 500, 1024, 268},
     0.002f, 160, 6, {180, 0, 1024, 768}, false, kSprites3, 0.085f, true, 1.0f, false, true,
     "owl_fly.x"},
};

constexpr TextureEntry kTextures1[] = {
    {TextureId::WaterReflectionBackground, "01/water_reflection.jpg"},
    {TextureId::WaterStencil, "01/water_stencil.dds"},
    {TextureId::Background, "01/bg.jpg"},
    {TextureId::Foreground, "01/fg.dds"},
    {TextureId::Clouds, "01/clouds.dds"},
    {TextureId::Moon, "01/moon.dds"},
    {TextureId::MoonReflection, "01/moon_reflection.dds"},
    {TextureId::Leaves01, "01/leaves01.dds"},
    {TextureId::Leaves02, "01/leaves02.dds"},
    {TextureId::Leaves03, "01/leaves03.dds"},
    {TextureId::Leaves04, "01/leaves04.dds"},
    {TextureId::Leaves05, "01/leaves05.dds"},
    {TextureId::Stars, "01/stars.jpg"},
};
constexpr TextureEntry kTextures2[] = {
    {TextureId::WaterReflectionBackground, "02/water_reflection.jpg"},
    {TextureId::WaterStencil, "02/water_stencil.dds"},
    {TextureId::Background, "02/bg.jpg"},
    {TextureId::Foreground, "02/fg.dds"},
    {TextureId::Mountains, "02/bg_mountains.dds"},
    {TextureId::Clouds, "02/clouds.dds"},
    {TextureId::Moon, "02/moon.dds"},
    {TextureId::MoonReflection, "02/moon_reflection.dds"},
    {TextureId::Leaves01, "02/leaves01.dds"},
    {TextureId::Leaves02, "02/leaves02.dds"},
    {TextureId::Leaves03, "02/leaves03.dds"},
    {TextureId::Leaves04, "02/leaves04.dds"},
    {TextureId::Leaves05, "02/leaves05.dds"},
    {TextureId::Stars, "02/stars.jpg"},
};
constexpr TextureEntry kTextures3[] = {
    {TextureId::WaterReflectionBackground, "03/water_reflection.jpg"},
    {TextureId::WaterStencil, "03/water_stencil.dds"},
    {TextureId::Background, "03/bg.jpg"},
    {TextureId::Foreground, "03/fg.dds"},
    {TextureId::Forest, "03/bg_forest.dds"},
    {TextureId::Clouds, "03/clouds.dds"},
    {TextureId::Moon, "03/moon.dds"},
    {TextureId::MoonReflection, "03/moon_reflection.dds"},
    {TextureId::Leaves01, "03/leaves01.dds"},
    {TextureId::Leaves02, "03/leaves02.dds"},
    {TextureId::Stars, "03/stars.jpg"},
};

// Which names are filled must agree with the flags in kScenes: scene 1 has hasBoat and the knocks,
// scenes 2 and 3 have hasOwlCalls and the owls.
const SceneSounds kSounds[3] = {
    {{"01/loop01.ogg", "01/loop02.ogg", "01/loop03.ogg"}, {"", ""}, {"01/knock01.ogg", "01/knock02.ogg", "01/knock03.ogg"}},
    {{"02/loop01.ogg", "02/loop02.ogg", "02/loop03.ogg"}, {"02/owl01.ogg", "02/owl02.ogg"}, {"", "", ""}},
    {{"03/loop01.ogg", "03/loop02.ogg", "03/loop03.ogg"}, {"03/owl01.ogg", "03/owl02.ogg"}, {"", "", ""}},
};

} // namespace

const char* TextureName(TextureId id)
{
    switch (id) {
    case TextureId::None: return "";
    case TextureId::WaterReflectionBackground: return "water_reflection_bg";
    case TextureId::WaterStencil: return "water_stencil";
    case TextureId::Background: return "bg";
    case TextureId::Foreground: return "fg";
    case TextureId::Mountains: return "bg_mountains";
    case TextureId::Forest: return "bg_forest";
    case TextureId::Clouds: return "clouds";
    case TextureId::Moon: return "moon";
    case TextureId::MoonReflection: return "moon_reflection";
    case TextureId::Leaves01: return "leaves01";
    case TextureId::Leaves02: return "leaves02";
    case TextureId::Leaves03: return "leaves03";
    case TextureId::Leaves04: return "leaves04";
    case TextureId::Leaves05: return "leaves05";
    case TextureId::Stars: return "stars";
    }
    // Reached only by a value outside the enumeration. With no default label above, compilers can
    // warn about an id that lacks a case.
    return "";
}

bool IsRequiredTexture(TextureId id)
{
    switch (id) {
    case TextureId::Background:
    case TextureId::Mountains:
    case TextureId::Forest:
    case TextureId::Foreground:
    case TextureId::WaterReflectionBackground:
    case TextureId::WaterStencil:
        return true;
    // None lands here too, so scene 1 does not demand a distant picture.
    default:
        return false;
    }
}

bool IsKnownScene(int sceneIndex) { return sceneIndex >= 1 && sceneIndex <= 3; }

const SceneNumbers& NumbersOf(int sceneIndex)
{
    // The assert is gone in builds with NDEBUG, so callers must pass a known scene: 0 would index
    // element -1.
    assert(IsKnownScene(sceneIndex));
    return kScenes[sceneIndex - 1];
}

std::span<const TextureEntry> SceneTextures(int sceneIndex)
{
    switch (sceneIndex) {
    case 1: return kTextures1;
    case 2: return kTextures2;
    case 3: return kTextures3;
    // Unlike NumbersOf and SoundsOf, an unknown scene is allowed here and gives an empty list.
    default: return {};
    }
}

const SceneSounds& SoundsOf(int sceneIndex)
{
    assert(IsKnownScene(sceneIndex));
    return kSounds[sceneIndex - 1];
}

} // namespace scene
