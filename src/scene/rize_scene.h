// CRizeScene: the night lake. One body of code draws three scenes whose
// pictures, sounds and numbers come from scene/scene_catalogue.h; each
// frame renders the ripple pattern, the reflection and the moon's phase
// mask into textures (the last two kept, and redrawn where they changed),
// the lake plane into "scene_water", then the visible picture from the
// background to the foreground.
#pragma once

#include "framework/saver_app.h"
#include "models/model.h"
#include "scene/boat_knocks.h"
#include "scene/flock.h"
#include "scene/kept_targets.h"
#include "scene/moon_path.h"
#include "scene/motion_ticks.h"
#include "scene/scene_catalogue.h"
#include "scene/shooting_stars.h"
#include "scene/sky_motion.h"
#include "scene/water_passes.h"
#include "scene/wide_layers.h"
#include "settings/settings_file.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class CRizeScene : public CSaverApp, public TextureSource {
public:
    CRizeScene();
    ~CRizeScene() override;

    // Settings (scene choice, switches, display mode), camera, flock and the
    // owl-call timer.
    HRESULT OnInit() override;
    // The framework's device objects and the texture table, then sounds and models.
    HRESULT OnCreateDeviceObjects() override;
    // The seventeen steps of a frame; the first failing status ends it.
    HRESULT OnFrame() override;
    // The texture table of the chosen scene; false at the first failure.
    bool LoadAssets() override;
    // The base's restore, after which no target is trusted to hold a picture.
    HRESULT OnRestoreSurfaces() override;
    std::vector<PictureRequest> PicturesToPrefetch() const override;
    // The timers, shooting stars, twinkling and flight, tick by tick of the
    // frame's time (see motion_ticks.h).
    void AdvanceTimedEvents(double elapsedMs) override;
    // Owl calls: id 255 plays one call (value 0) and arms the next; the
    // boat's knocks: id 254 plays one and arms the next.
    void OnTimer(std::int32_t id, std::int32_t param) override;
    // A model's texture by name, loaded from the archive on first use.
    IDirect3DTexture2* GetTexture(const char* name, const char* fileName) override;

    // Loads a .x file or an .ani description into `model` (see model_description.h).
    int LoadModelFile(const char* fileName, CModel& model);

    // The settings file the run reads at OnInit and writes back (its scene
    // rotation advancing), as the shell chose it for the install. Without
    // one (a snapshot, a test) the run keeps the choices it was given.
    void SetSettingsFile(const SettingsFileChoice& file) { settingsFile_ = file; }
    // Seeds the run-time generator after the framework's own seeding, so
    // that a run (the flock, the stars) can be repeated exactly.
    void SetFixedSeed(std::uint32_t seed)
    {
        fixedSeed_ = seed;
        hasFixedSeed_ = true;
    }
    // Frame steps that measure or test themselves: the water layer may be
    // drawn in 24 passes even where the device offers the single-pass path.
    void SetWaterFastPathAllowed(bool allowed) { waterFastPathAllowed_ = allowed; }
    // The reflection and the moon's phase mask keep their pictures between
    // frames and are redrawn only where and when these change (on by
    // default); tests and benchmarks compare with a whole redraw each frame.
    void SetKeptTargets(bool enabled) { keptTargets_ = enabled; }
    // Called, when set, at the end of each step of a frame with the step's
    // name; the benchmark attributes a frame's cost to its steps through it.
    void SetFrameStepObserver(std::function<void(const char* step)> observer)
    {
        frameStepDone = std::move(observer);
    }

    // The scene and the switches a run starts from, before OnInit puts the
    // settings file's (when the run has one) and the command line's choices
    // over them.
    void ChooseScene(int index) { sceneIndex = index; }
    struct Switches {
        int music = 1;
        int sound = 1;
        int owl = 1;
        int bat = 1;
    };
    void SetSwitches(const Switches& switches)
    {
        musicEnabled = switches.music;
        soundEnabled = switches.sound;
        owlEnabled = switches.owl;
        batEnabled = switches.bat;
    }
    // The scene the run shows (1 to 3 once OnInit has chosen).
    int SceneIndex() const { return sceneIndex; }
    // What the run does without, once its files could not be used.
    bool MoonShown() const { return moonShown; }
    bool CreatureShown() const { return creatureShown; }
    bool BoatShown() const { return boatShown; }
    // Whether the named picture loaded; a layer without one is left out.
    bool HasTexture(const char* name) const { return textures.FindTexture(name) != nullptr; }
    // The sounds that loaded, by name ("loop01", "owl02", "music").
    const std::map<std::string, SoundHandle>& Sounds() const { return sounds; }
    // Milliseconds of the fade-in the sounds have had.
    double FadeMs() const { return fadeMs; }

private:
    // The scene's state, changed only by its own steps and the operations above.
    std::function<void(const char* step)> frameStepDone;
    int sceneIndex = 1;
    int musicEnabled = 1;
    int soundEnabled = 1;
    int owlEnabled = 1;
    int batEnabled = 1;
    // The real moon's phase for the date, held for the run, instead of the
    // phase following the crossing (settings' tonights_moon).
    int tonightsMoon = 0;
    std::map<std::string, SoundHandle> sounds;
    // The volume last handed to the sound thread for each sound, so that
    // a volume is posted only when it changes.
    std::map<SoundHandle, float> postedVolumes;
    float moonX = 512.0f;
    std::unique_ptr<scene::Flock> flock;
    CModel creatureModel;
    CModel boatModel;
    // What the run does without, once its files could not be used: a moon
    // needs its picture and all of its phases.
    bool moonShown = true;
    // Whether the phase pictures carry the lit share of their cover as
    // colour (ours do); pictures of alpha alone leave the moon's colour as
    // it is.
    bool phaseColourCarried = true;
    bool creatureShown = true;
    bool boatShown = true;
    scene::ShootingStarField shootingStars;

    // Scene state carried from frame to frame.
    scene::RippleOffsets ripples;
    scene::Twinkle twinkle;
    scene::CloudDrift clouds;
    scene::MotionTicks motionTicks;
    // Where each creature flies, as the last tick of flight left it.
    std::array<D3DMATRIX, 4> flightMatrices{};
    bool flightPosed = false;
    double fadeMs = 0.0;
    // Animation time counts from the first frame of the run, so that the
    // single-precision tick conversion of the controllers keeps its resolution.
    double animationStartMs = -1.0;

protected:
    // The steps of a frame; protected so that tests can run one at a time.
    const scene::SceneNumbers& Numbers() const { return scene::NumbersOf(sceneIndex); }
    double AnimationSeconds(double factor) const;

    // Steps of the frame, each returning the first failing status.
    void SetDefaultStates();
    void SelectLayerProjection();
    // Units of picture the named texture holds beyond each side of `rect`
    // (0 for a narrow file or one that is not loaded).
    float LayerExtension(const char* textureName, const scene::LayerRect& rect, float texelsPerUnit = 0.0f);
    // Draws a flat layer over its rectangle and, on wider or narrower
    // screens, on beyond it (scene/wide_layers.h), each piece with DrawQuadPart.
    HRESULT DrawWideLayer(const char* textureName, const scene::LayerRect& rect, bool alphaBlend, bool zWrite,
                          bool alphaTest, bool runOnAcross);
    // The background picture copied onto the back buffer: scaled once into
    // "bg_fitted" and from there copied texel for texel (kept targets on),
    // else scaled onto it every frame.
    HRESULT CopyBackground();
    void SelectSceneCamera();
    HRESULT RenderRipplePattern();
    HRESULT RenderReflection();
    HRESULT RenderMoonPhaseMask();
    HRESULT RenderLakePlane();
    HRESULT DrawMoon();
    // Whether the moon casts its glitter column, and where it lies in layer x.
    bool GlitterShown() const;
    void GlitterSpan(float* left, float* right) const;
    void DrawGlitterColumn(float left, float right);
    void DrawShootingStars();
    HRESULT DrawStars();
    HRESULT DrawScrollingLayer(const char* textureName, const scene::LayerRect& rect, float speed);
    HRESULT DrawWaterLayer();
    // Layer units the reflection picture holds beyond each side of the frame.
    float ReflectionExtension();
    HRESULT DrawWaterPasses(const scene::WaterArea& area, float strength);
    HRESULT DrawSwayingSprite(const char* textureName, const scene::LayerRect& rect, bool alphaBlend, bool zWrite,
                              bool alphaTest, float pivotX, float pivotY, float angle);
    HRESULT DrawForeground();
    bool CreaturesShown() const;
    // Moves every creature on by stepMs of flight time.
    void AdvanceFlock(double stepMs);
    void DrawCreatures();
    void DrawBoat();
    void FadeSounds();
    HRESULT LoadSoundsAndModels();
    void ClearDepth();
    HRESULT SetTarget(const char* textureName);
    HRESULT SetBackBufferTarget();
    // The named target as it is now, to tell whether it holds a kept picture.
    scene::TargetStamp StampOf(const char* textureName) const;
    void StepDone(const char* step)
    {
        if (frameStepDone) {
            frameStepDone(step);
        }
    }

    // The sound entry of the boat's knock take `take` ("knock01" ..).
    static std::string KnockName(int take) { return "knock0" + std::to_string(take + 1); }

private:
    std::optional<SettingsFileChoice> settingsFile_;
    // The boat's knocks (scenes with the boat), from their own generator.
    std::optional<scene::BoatKnocks> boatKnocks_;
    // Tonight's moon: the mask held for the run, chosen at start.
    std::optional<scene::PhaseMask> heldPhaseMask_;
    bool hasFixedSeed_ = false;
    std::uint32_t fixedSeed_ = 0;
    bool waterFastPathAllowed_ = true;
    // What the reflection target was drawn from: the extent of its picture
    // in layer x and, where the moon casts one, its glitter column's.
    struct ReflectionInputs {
        float pictureLeft = 0.0f;
        float pictureRight = 0.0f;
        bool column = false;
        float columnLeft = 0.0f;
        float columnRight = 0.0f;

        bool operator==(const ReflectionInputs&) const = default;
    };
    // The reflection's columns that the glitter of `inputs` may cover.
    scene::TargetColumns GlitterColumnsOf(const ReflectionInputs& inputs);
    bool keptTargets_ = true;
    // Counts loads and surface restores: after either, a target may be a new
    // surface or a blank one, whatever it held before.
    std::uint64_t targetGeneration_ = 0;
    scene::KeptTarget<ReflectionInputs> keptReflection_;
    scene::KeptTarget<scene::PhaseMask> keptPhaseMask_;
    // Whether "bg_fitted" holds the background scaled to its own size (the
    // back buffer's, which CopyBackground checks before trusting it).
    scene::KeptTarget<bool> keptBackground_;
    // The background's copies (see CopyBackground) onto `target`, a surface
    // of the back buffer's size; the picture is read again from the archive
    // when it is not held.
    HRESULT CopyBackgroundOnto(IDirectDrawSurface4* target);
    // One picture of the scene's table, in the format its kind takes (a
    // JPEG the run's texture format, a DDS the widest with alpha).
    bool LoadSceneTexture(const scene::TextureEntry& entry, AssetUse use);
    // Makes "bg_fitted" and fills it from the picture, which is then let go
    // (5.5 MB at 1792x768): only the fitted copy is drawn from.
    void FitBackground();
    // Fills "bg_fitted" from the picture and lets the picture go; false when
    // it could not be filled.
    bool FillFittedBackground(IDirectDrawSurface4* fitted);
    int aniDepth_ = 0;
    // Set while a model loads when one of its files could not be used.
    bool modelIncomplete_ = false;
};
