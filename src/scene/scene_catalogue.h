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

struct TextureEntry {
    std::string_view name;
    std::string_view file;
};

struct SwayingSprite {
    std::string_view texture;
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
    std::string_view distantLayer; // empty: none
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

// Whether a scene cannot be drawn without the texture of that name: its
// background and distant layer, its water, its foreground. The others (the
// moon and its phases, stars, clouds, leaves) are left out when unusable.
bool IsRequiredTexture(std::string_view name);

// Sound files of a scene: the three loops and, where the scene has them, the owl calls.
struct SceneSounds {
    std::array<std::string_view, 3> loops;
    std::array<std::string_view, 2> owls; // empty names where the scene has none
};
const SceneSounds& SoundsOf(int sceneIndex);

} // namespace scene
