// What the three lake scenes load and the numbers in which they differ.
// Everything scene-dependent is looked up here by scene number (1 to 3).
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace scene {

struct LayerRect {
    float left;
    float top;
    float right;
    float bottom;
};

struct WaterArea {
    float x;
    float y;
    float width;
    float height;
};

// The pictures the scenes' tables name. TextureName gives each one's name
// in the texture manager, by which the layers draw it.
enum class TextureId {
    None, // no picture: a scene without a distant layer
    WaterReflectionBackground,
    WaterStencil,
    Background,
    Foreground,
    Mountains,
    Forest,
    Clouds,
    Moon,
    MoonReflection,
    Leaves01,
    Leaves02,
    Leaves03,
    Leaves04,
    Leaves05,
    Stars,
};
// "bg", "leaves03" and so on; "" for None.
const char* TextureName(TextureId id);

struct TextureEntry {
    TextureId id;
    std::string_view file;
};

struct SwayingSprite {
    TextureId texture;
    LayerRect rect;
    float pivotX;
    float pivotY;
    double amplitude;  // radians
    float frequency;   // radians per millisecond, a single-precision constant
    double phaseMs;    // added to the clock before the sine
};

struct SceneNumbers {
    float moonSize;
    float glitterHalfWidth;
    float starsBottom;
    LayerRect clouds;
    TextureId distantLayer; // TextureId::None: none
    LayerRect distantRect;
    WaterArea water;
    float waterStrength;
    float planeDepth;
    float planeRepeatAcross;
    LayerRect foreground;
    bool foregroundWritesDepth;
    std::span<const SwayingSprite> sprites; // drawn in this order after "fg"
    float creatureHeight;
    bool creaturesFollowBatSetting; // scene 3 shows owls under batEnabled
    float flightTimeFactor;
    bool hasBoat;
    bool hasOwlCalls;
    std::string_view creatureModelFile;
};

// The per-scene table; `sceneIndex` must be 1, 2 or 3.
const SceneNumbers& NumbersOf(int sceneIndex);
bool IsKnownScene(int sceneIndex);

// The scene's own textures in loading order (the moon phases, the render
// targets and "water_a" are shared and loaded around them).
std::span<const TextureEntry> SceneTextures(int sceneIndex);

// Whether a scene cannot be drawn without the picture: its background and
// distant layer, its water, its foreground. The others (the moon, stars,
// clouds, leaves) are left out when unusable.
bool IsRequiredTexture(TextureId id);

// Sound files of a scene: the three loops and, where the scene has them, the
// owl calls and the takes of the boat's knock.
struct SceneSounds {
    std::array<std::string_view, 3> loops;
    std::array<std::string_view, 2> owls;    // empty names where the scene has none
    std::array<std::string_view, 3> knocks;  // empty names where the scene has no boat
};
const SceneSounds& SoundsOf(int sceneIndex);

} // namespace scene
