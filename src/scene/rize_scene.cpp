#include "scene/rize_scene.h"

#include "math/d3dx_math.h"
#include "platform/crt_random.h"
#include "platform/window.h"
#include "scene/moon_path.h"
#include "settings/settings.h"

#include <algorithm>

#include <cstdio>
#include <ctime>
#include <random>

namespace {
constexpr std::int32_t kOwlTimer = 255;
constexpr std::int32_t kKnockTimer = 254;
} // namespace

// The scene's cursor is the standard arrow, which is what a new SDL window
// shows; the framework hides it for the run anyway.
CRizeScene::CRizeScene() = default;

CRizeScene::~CRizeScene()
{
    // The sound objects belong to the sound system; only the names go.
    sounds.clear();
    postedVolumes.clear();
}

HRESULT CRizeScene::OnInit()
{
    const HRESULT hr = CSaverApp::OnInit();
    if (FAILED(hr)) {
        return hr;
    }
    if (hasFixedSeed_) {
        crt::srand(fixedSeed_);
    }
    SaverSettings settings;
    settings.displayWidth = static_cast<int>(displayWidth);
    settings.displayHeight = static_cast<int>(displayHeight);
    settings.displayBitDepth = static_cast<int>(displayBitDepth);
    settings.sceneIndex = sceneIndex;
    settings.musicEnabled = musicEnabled;
    settings.soundEnabled = soundEnabled;
    settings.owlEnabled = owlEnabled;
    settings.batEnabled = batEnabled;
    settings.tonightsMoon = tonightsMoon;
    // The run's own choices come after the file's, so that the file keeps
    // its choices and its rotation still advances.
    const SettingsOverrides& run = RunSettingsOverrides();
    if (settingsFile_.has_value()) {
        settings.forceRotation = run.sceneIndex == 0;
        settings.shareRotation = run.shareRotation;
        for (const std::string& note : ReadSettingsFile(*settingsFile_, settings).notes) {
            std::fprintf(stderr, "velmora: %s: %s\n", settingsFile_->path.c_str(), note.c_str());
        }
    }
    ApplySettingsOverrides(run, settings);
    displayWidth = static_cast<DWORD>(settings.displayWidth);
    displayHeight = static_cast<DWORD>(settings.displayHeight);
    displayBitDepth = static_cast<DWORD>(settings.displayBitDepth);
    sceneIndex = settings.sceneIndex;
    musicEnabled = settings.musicEnabled;
    soundEnabled = settings.soundEnabled;
    owlEnabled = settings.owlEnabled;
    batEnabled = settings.batEnabled;
    tonightsMoon = settings.tonightsMoon;
    // --fps-limit wins over the file's frame rate, which wins over the renderer's.
    if (frameRateRequest == kFrameRateUnset && settings.frameRateLimit != kFrameRateFromRenderer) {
        frameRateRequest = settings.frameRateLimit;
    }

    cameraEye = {0.0f, 2.0f, 0.0f};
    cameraTarget = {0.0f, 3.0f, 10.0f};
    if (sceneIndex != 1) {
        Set(kOwlTimer, 0.0, 1, false);
    }
    // The boat's knocks draw from a generator of their own, so that the
    // flock's paths are those of the run's seed.
    boatKnocks_.reset();
    if (Numbers().hasBoat) {
        boatKnocks_.emplace(hasFixedSeed_ ? fixedSeed_ : std::random_device{}());
        Set(kKnockTimer, boatKnocks_->DelayToNextMs(), 0, true);
    }
    heldPhaseMask_.reset();
    if (tonightsMoon != 0) {
        heldPhaseMask_ = scene::PhaseMaskForAge(scene::MoonAgeAt(static_cast<double>(std::time(nullptr))));
    }
    flock = std::make_unique<scene::Flock>(4);
    return 0;
}

std::vector<PictureRequest> CRizeScene::PicturesToPrefetch() const
{
    // LoadAssets' pictures in its order, the splash left to it (shown first).
    std::vector<PictureRequest> pictures;
    if (!scene::IsKnownScene(sceneIndex)) {
        return pictures;
    }
    char phaseFile[32];
    for (int phase = 1; phase <= 15; ++phase) {
        std::snprintf(phaseFile, sizeof(phaseFile), "moon_phase%02d.dds", phase);
        pictures.push_back({phaseFile, false});
    }
    for (const scene::TextureEntry& entry : scene::SceneTextures(sceneIndex)) {
        pictures.push_back({std::string(entry.file), false});
    }
    pictures.push_back({"water_a.dds", true});
    return pictures;
}

bool CRizeScene::LoadAssets()
{
    // The targets are made anew below.
    ++targetGeneration_;
    ShowSplash("splash.jpg");
    if (!scene::IsKnownScene(sceneIndex)) {
        // No pictures exist for another number: nothing can be drawn.
        return false;
    }
    const struct {
        const char* name;
        int size;
    } targets[] = {{"water_alpha", 256}, {"scene_water", 512}, {"moon_alpha", 128}};
    for (const auto& target : targets) {
        textures.CreateTexture(target.name, target.size, target.size, PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET);
        textures.AttachDepthBuffer(target.name, zBuffer);
    }
    char phaseName[32];
    char phaseFile[32];
    bool phasesLoaded = true;
    phaseColourCarried = false;
    for (int phase = 1; phase <= 15; ++phase) {
        std::snprintf(phaseName, sizeof(phaseName), "moon_phase%02d", phase);
        std::snprintf(phaseFile, sizeof(phaseFile), "moon_phase%02d.dds", phase);
        phasesLoaded = LoadTexture(phaseName, phaseFile, SELECT_ALPHA_WIDEST, 0, 0, AssetUse::Optional) && phasesLoaded;
        const TextureRecord* record = textures.FindRecord(phaseName);
        phaseColourCarried = phaseColourCarried || (record != nullptr && !record->colourless);
    }
    for (const scene::TextureEntry& entry : scene::SceneTextures(sceneIndex)) {
        const AssetUse use = scene::IsRequiredTexture(entry.id) ? AssetUse::Required : AssetUse::Optional;
        if (!LoadSceneTexture(entry, use) && use == AssetUse::Required) {
            return false;
        }
        if (entry.id == scene::TextureId::Background) {
            // Before the other pictures are built, so that the picture and
            // all of them are never held at once.
            FitBackground();
        }
    }
    moonShown = phasesLoaded && textures.FindTexture("moon") != nullptr;
    if (!phasesLoaded && textures.FindTexture("moon") != nullptr) {
        // The failed picture was named as it failed; this says what it cost.
        std::fprintf(stderr, "velmora: without all 15 moon phase pictures the moon is left out\n");
    }
    textures.CreateTexture("water_reflection", textures.GetWidth("water_reflection_bg"),
                           textures.GetHeight("water_reflection_bg"), PF_X8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET);
    textures.AttachDepthBuffer("water_reflection", zBuffer);
    return LoadTexture("water_a", "water_a.dds", SELECT_ALPHA_WIDEST, 0, TEXFLAG_MIPMAP);
}

bool CRizeScene::LoadSceneTexture(const scene::TextureEntry& entry, AssetUse use)
{
    const std::string file(entry.file);
    const bool jpeg = file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0;
    return LoadTexture(scene::TextureName(entry.id), file.c_str(), jpeg ? textureFormat : SELECT_ALPHA_WIDEST, 0, 0,
                       use);
}

HRESULT CRizeScene::OnCreateDeviceObjects()
{
    const HRESULT hr = CSaverApp::OnCreateDeviceObjects();
    if (FAILED(hr)) {
        return hr;
    }
    const HRESULT loaded = LoadSoundsAndModels();
    // Everything but the streamed music has been read out of the archive;
    // the music maps back the pages it reads next.
    Assets().Archive().ReleaseResidentPages();
    return loaded;
}

HRESULT CRizeScene::OnRestoreSurfaces()
{
    // A restored surface comes back blank.
    ++targetGeneration_;
    const HRESULT hr = CSaverApp::OnRestoreSurfaces();
    // The background picture, when held, is read again where it is next used.
    textures.Release("bg");
    return hr;
}

void CRizeScene::FitBackground()
{
    // Without it the picture is scaled onto the back buffer every frame. With
    // an alpha channel like the back buffer's: a picture without one is read
    // with its alpha made one, which a straight copy cannot do, and llvmpipe
    // then copies it the slow way.
    if (!keptTargets_ || textures.FindSurface("bg") == nullptr ||
        textures.CreateTexture("bg_fitted", static_cast<int>(displayWidth), static_cast<int>(displayHeight),
                               PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET) == nullptr) {
        return;
    }
    FillFittedBackground(textures.FindSurface("bg_fitted"));
}

bool CRizeScene::FillFittedBackground(IDirectDrawSurface4* fitted)
{
    if (FAILED(CopyBackgroundOnto(fitted))) {
        return false;
    }
    keptBackground_.Keep(StampOf("bg_fitted"), true);
    textures.Release("bg");
    return true;
}

scene::TargetStamp CRizeScene::StampOf(const char* textureName) const
{
    return {textures.FindSurface(textureName), targetGeneration_};
}

void CRizeScene::OnTimer(std::int32_t id, std::int32_t param)
{
    CSaverApp::OnTimer(id, param);
    if (id == kKnockTimer && boatKnocks_) {
        const scene::BoatKnocks::Knock knock = boatKnocks_->Next();
        auto found = sounds.find(KnockName(knock.take));
        if (found != sounds.end()) {
            PlaySound(found->second, knock.volume, 0.0f, false);
        }
        Set(kKnockTimer, boatKnocks_->DelayToNextMs(), 0, true);
        return;
    }
    if (id != kOwlTimer) {
        return;
    }
    if (param == 0) {
        const char* call = crt::rand() % 2 == 0 ? "owl01" : "owl02";
        auto found = sounds.find(call);
        if (found != sounds.end()) {
            PlaySound(found->second, 1.0f, 0.0f, false);
        }
    }
    Set(kOwlTimer, crt::rand() % 5000 + 5000, 0, true);
}

IDirect3DTexture2* CRizeScene::GetTexture(const char* name, const char* fileName)
{
    // A model without one of its pictures is left out (modelIncomplete_).
    if (!LoadTexture(name, fileName, SELECT_ALPHA_WIDEST, 0, TEXFLAG_MIPMAP, AssetUse::Optional)) {
        modelIncomplete_ = true;
    }
    return textures.FindTexture(name);
}

void CRizeScene::AdvanceTimedEvents(double elapsedMs)
{
    // In the order a frame of one tick takes them, so that the random
    // numbers fall to the same motions at any frame rate.
    constexpr double tick = scene::MotionTicks::kTickMs;
    // Shooting stars are born across the sky the back buffer shows.
    const screen::LayerView view = BackBufferView();
    shootingStars.SetSky(view.left, view.Width(), view.top);
    for (int ticks = motionTicks.Take(elapsedMs); ticks > 0; --ticks) {
        CTimerList::Advance(tick);
        shootingStars.Update(tick);
        twinkle.Advance(tick);
        if (CreaturesShown()) {
            AdvanceFlock(tick);
        }
    }
}

double CRizeScene::AnimationSeconds(double factor) const
{
    const double since = animationStartMs < 0.0 ? 0.0 : timeMs - animationStartMs;
    return since * factor;
}

void CRizeScene::SetDefaultStates()
{
    for (DWORD stage = 0; stage < 2; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    }
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    device->SetTextureStageState(1, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
}

void CRizeScene::SelectLayerProjection() { SetScreenCamera(0.1f, 1000.0f); }

float CRizeScene::LayerExtension(const char* textureName, const scene::LayerRect& rect, float texelsPerUnit)
{
    return scene::ExtensionEachSide(textures.GetWidth(textureName), textures.GetHeight(textureName), rect,
                                    texelsPerUnit);
}

HRESULT CRizeScene::DrawWideLayer(const char* textureName, const scene::LayerRect& rect, bool alphaBlend,
                                  bool zWrite, bool alphaTest, bool runOnAcross)
{
    const scene::LayerPieces layer =
        scene::PiecesOfLayer(rect, LayerExtension(textureName, rect), BackBufferView(), runOnAcross);
    for (std::size_t i = 0; i < layer.count; ++i) {
        const scene::LayerPiece& p = layer.pieces[i];
        const HRESULT hr = DrawQuadPart(textureName, p.rect.left, p.rect.top, p.rect.right, p.rect.bottom, p.u0, p.v0,
                                        p.u1, p.v1, alphaBlend, zWrite, alphaTest);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return 0;
}

HRESULT CRizeScene::CopyBackground()
{
    // The picture never changes. A scaled copy goes through the software
    // renderer's generic blitter (7 ms a frame onto an 800x600 back buffer
    // on llvmpipe); one texel for texel between surfaces of one format is a
    // plain memory copy.
    IDirectDrawSurface4* fitted = keptTargets_ ? textures.FindSurface("bg_fitted") : nullptr;
    if (fitted == nullptr || textures.GetWidth("bg_fitted") != static_cast<int>(displayWidth) ||
        textures.GetHeight("bg_fitted") != static_cast<int>(displayHeight)) {
        // A back buffer resized with its window since the target was made.
        return CopyBackgroundOnto(backBuffer);
    }
    if (keptBackground_.Drawn(StampOf("bg_fitted")) == nullptr && !FillFittedBackground(fitted)) {
        return CopyBackgroundOnto(backBuffer);
    }
    if (FAILED(backBuffer->Blt(nullptr, fitted, nullptr, DDBLT_WAIT, nullptr))) {
        keptBackground_.Forget();
        return CopyBackgroundOnto(backBuffer);
    }
    return 0;
}

HRESULT CRizeScene::CopyBackgroundOnto(IDirectDrawSurface4* target)
{
    if (textures.FindSurface("bg") == nullptr) {
        for (const scene::TextureEntry& entry : scene::SceneTextures(sceneIndex)) {
            if (entry.id == scene::TextureId::Background) {
                LoadSceneTexture(entry, AssetUse::Optional);
                break;
            }
        }
    }
    IDirectDrawSurface4* bg = textures.FindSurface("bg");
    if (bg == nullptr) {
        return E_FAIL;
    }
    const screen::LayerView view = BackBufferView();
    const int width = textures.GetWidth("bg");
    const int height = textures.GetHeight("bg");
    const float extension = LayerExtension("bg", {0, 0, screen::kFrameWidth, screen::kFrameHeight});
    if (view.IsFrame() && extension == 0.0f) {
        // The whole picture, stretched to the back buffer.
        return target->Blt(nullptr, bg, nullptr, DDBLT_WAIT, nullptr);
    }
    const scene::PictureCopies copies = scene::BackgroundCopies(width, height, extension, view,
                                                                static_cast<int>(displayWidth),
                                                                static_cast<int>(displayHeight));
    if (copies.count == 0) {
        return E_FAIL;
    }
    for (std::size_t i = 0; i < copies.count; ++i) {
        const scene::PictureCopy& c = copies.copies[i];
        RECT source{c.source.left, c.source.top, c.source.right, c.source.bottom};
        RECT destination{c.destination.left, c.destination.top, c.destination.right, c.destination.bottom};
        const HRESULT hr = target->Blt(&destination, bg, &source, DDBLT_WAIT, nullptr);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return 0;
}

void CRizeScene::SelectSceneCamera()
{
    ResetWorld();
    SetPerspective(26.62722f, 0.5f, 1000.0f);
    SetLookAt(D3DVECTOR{0.0f, 1.0f, 0.0f});
}

HRESULT CRizeScene::SetTarget(const char* textureName)
{
    return SelectRenderTarget(textures.FindSurface(textureName), nullptr);
}

HRESULT CRizeScene::SetBackBufferTarget() { return SelectRenderTarget(backBuffer, nullptr); }

void CRizeScene::ClearDepth()
{
    D3DRECT full{0, 0, static_cast<LONG>(displayWidth), static_cast<LONG>(displayHeight)};
    viewport->Clear2(1, &full, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

HRESULT CRizeScene::OnFrame()
{
    HRESULT hr = CSaverApp::OnFrame();
    if (FAILED(hr)) {
        return hr;
    }
    if (animationStartMs < 0.0) {
        animationStartMs = timeMs;
    } else {
        // The reflection and the phase mask are drawn before the moon and
        // show it where it stood a tick ago: the previous frame at 60 frames
        // a second, and the same place at any other rate.
        moonX = scene::MoonPositionAt(std::max(0.0, timeMs - scene::MotionTicks::kTickMs)).x;
    }
    FadeSounds();
    SetDefaultStates();
    SelectLayerProjection();
    StepDone("sounds_and_states");

    if (FAILED(hr = RenderRipplePattern())) {
        return hr;
    }
    StepDone("ripple_pattern");
    if (FAILED(hr = RenderReflection())) {
        return hr;
    }
    StepDone("reflection");
    if (FAILED(hr = RenderMoonPhaseMask())) {
        return hr;
    }
    StepDone("moon_phase_mask");

    if (FAILED(hr = SetBackBufferTarget()) || FAILED(hr = SetTarget("scene_water"))) {
        return hr;
    }
    D3DRECT waterRect{0, 0, textures.GetWidth("scene_water"), textures.GetHeight("scene_water")};
    // The lake plane reads no depth (RenderLakePlane): only the colour is cleared.
    viewport->Clear2(1, &waterRect, D3DCLEAR_TARGET, 0x80000000u, 1.0f, 0);
    if (FAILED(hr = device->BeginScene())) {
        return hr;
    }
    SelectSceneCamera();
    if (FAILED(hr = RenderLakePlane()) || FAILED(hr = device->EndScene())) {
        return hr;
    }
    StepDone("lake_plane");

    if (FAILED(hr = SetBackBufferTarget())) {
        return hr;
    }
    ClearDepth();
    if (FAILED(hr = CopyBackground()) || FAILED(hr = device->BeginScene())) {
        return hr;
    }
    SelectLayerProjection();
    StepDone("background");

    if (FAILED(hr = DrawMoon())) {
        return hr;
    }
    StepDone("moon");
    DrawShootingStars();
    StepDone("shooting_stars");
    if (FAILED(hr = DrawStars())) {
        return hr;
    }
    StepDone("stars");
    const scene::SceneNumbers& n = Numbers();
    if (FAILED(hr = DrawScrollingLayer("clouds", n.clouds, 1.0f))) {
        return hr;
    }
    StepDone("clouds");
    if (n.distantLayer != scene::TextureId::None) {
        hr = DrawWideLayer(scene::TextureName(n.distantLayer), n.distantRect, true, false, false, true);
        if (FAILED(hr)) {
            return hr;
        }
        StepDone("distant_layer");
    }
    DrawWaterLayer();
    StepDone("water_layer");

    ClearDepth();
    SelectSceneCamera();
    BeginStateCapture();
    DrawCreatures();
    RestoreStates();
    StepDone("creatures");
    if (n.hasBoat) {
        BeginStateCapture();
        DrawBoat();
        RestoreStates();
        StepDone("boat");
    }

    SelectLayerProjection();
    ClearDepth();
    if (FAILED(hr = DrawForeground())) {
        return hr;
    }
    StepDone("foreground");
    hr = device->EndScene();
    return FAILED(hr) ? hr : 0;
}
