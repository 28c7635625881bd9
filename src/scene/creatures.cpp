// What lives on the lake: the flock and its reflections, the boat, the
// ambient loops with their fade-in and the music, loaded when the device
// objects are made.
#include "math/d3dx_math.h"
#include "scene/rize_scene.h"

#include <algorithm>
#include <string>

HRESULT CRizeScene::LoadSoundsAndModels()
{
    // New sound objects (perhaps at the addresses of released ones) have
    // had no volume posted yet.
    postedVolumes.clear();
    if (soundEnabled == 0 && musicEnabled == 0) {
        // Later loads and plays then make no sound.
        sound.Stop();
    }
    const scene::SceneSounds& files = scene::SoundsOf(sceneIndex);
    // Every sound is one the scene can do without: one that cannot be used
    // is left out, and the others play.
    auto load = [this](const std::string& name, const std::string& file, SoundStorage storage) {
        SoundHandle handle = nullptr;
        if (LoadSound(file.c_str(), &handle, storage, 1, AssetUse::Optional)) {
            sounds[name] = handle;
        }
    };
    // The loops stream as the music does: decoded whole, the three of them
    // would hold about 16 MB of samples for the whole run.
    const char* loopNames[3] = {"loop01", "loop02", "loop03"};
    for (int i = 0; i < 3; ++i) {
        load(loopNames[i], std::string(files.loops[static_cast<std::size_t>(i)]), SoundStorage::StreamedEffect);
    }
    if (musicEnabled != 0) {
        load("music", "music.ogg", SoundStorage::StreamedMusic);
    }
    for (auto& [name, handle] : sounds) {
        PlaySound(handle, 0.0f, 0.0f, true);
    }
    if (Numbers().hasOwlCalls) {
        load("owl01", std::string(files.owls[0]), SoundStorage::Decoded);
        load("owl02", std::string(files.owls[1]), SoundStorage::Decoded);
    }
    // The boat's knocks, played at the times its timer picks.
    if (Numbers().hasBoat) {
        for (std::size_t i = 0; i < files.knocks.size(); ++i) {
            load(KnockName(static_cast<int>(i)), std::string(files.knocks[i]), SoundStorage::Decoded);
        }
    }

    const scene::SceneNumbers& n = Numbers();
    const std::string creatureFile(n.creatureModelFile);
    modelIncomplete_ = false;
    LoadModelFile(creatureFile.c_str(), creatureModel);
    creatureShown = !modelIncomplete_;
    creatureModel.FitHeight(n.creatureHeight);
    if (creatureModel.controller) {
        creatureModel.controller->SelectSet(0, "fly", 1.0f, true);
    }
    if (n.hasBoat) {
        modelIncomplete_ = false;
        LoadModelFile("boat.x", boatModel);
        boatShown = !modelIncomplete_;
        boatModel.FitHeight(1.0f);
        if (boatModel.controller) {
            boatModel.controller->SelectSet(0, "one", 1.0f, true);
        }
    }
    creatureModel.SetAlphaBlending(false);
    return 0;
}

void CRizeScene::FadeSounds()
{
    // The first frame shown starts the fade (its frameMs is 0), and a slow
    // frame (a cold start compiling shaders takes most of a second) adds no
    // more than an ordinary frame's share, so the sound always rises.
    fadeMs += std::min(frameMs, scene::kFadeStepLimitMs);
    const float volume = scene::FadeVolume(fadeMs);
    for (auto& [name, handle] : sounds) {
        const auto posted = postedVolumes.find(handle);
        if (posted != postedVolumes.end() && posted->second == volume) {
            continue;
        }
        sound.SetVolume(handle, volume);
        postedVolumes[handle] = volume;
    }
}

bool CRizeScene::CreaturesShown() const
{
    const scene::SceneNumbers& n = Numbers();
    const bool shown = n.creaturesFollowBatSetting ? batEnabled != 0 : owlEnabled != 0;
    return shown && creatureShown && flock != nullptr;
}

void CRizeScene::AdvanceFlock(double stepMs)
{
    const double step = Numbers().flightTimeFactor * stepMs;
    const std::size_t count = std::min(flightMatrices.size(), static_cast<std::size_t>(flock->count));
    for (std::size_t i = 0; i < count; ++i) {
        flightMatrices[i] = flock->paths[i]->Evaluate(step);
    }
    flightPosed = true;
}

void CRizeScene::DrawCreatures()
{
    const scene::SceneNumbers& n = Numbers();
    if (!CreaturesShown()) {
        return;
    }
    // Before the first tick of flight (the first frame has no time) the
    // flock is placed where it starts.
    if (!flightPosed) {
        AdvanceFlock(0.0);
    }
    const std::size_t count = std::min(flightMatrices.size(), static_cast<std::size_t>(flock->count));
    for (std::size_t i = 0; i < count; ++i) {
        D3DMATRIX m = flightMatrices[i];
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        if (creatureModel.controller) {
            double seconds;
            if (!n.creaturesFollowBatSetting) {
                seconds = AnimationSeconds(0.005);
            } else {
                // An owl beats its wings while it climbs and glides otherwise.
                seconds = m._12 > 0.0f ? AnimationSeconds(0.001) : 0.1;
            }
            creatureModel.controller->Advance(static_cast<float>(seconds));
        }
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        creatureModel.Draw(device);
        // The reflection: upside down below the lake surface.
        m._21 = -m._21;
        m._22 = -m._22;
        m._23 = -m._23;
        m._42 = -m._42;
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        creatureModel.Draw(device);
    }
}

void CRizeScene::DrawBoat()
{
    if (!boatShown) {
        return;
    }
    D3DMATRIX m;
    const D3DVECTOR up{0.0f, 1.0f, 0.0f};
    D3DXMatrixRotationAxis(&m, &up, -0.785375f);
    m._41 = 3.0f;
    m._43 = 11.0f;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
    if (boatModel.controller) {
        boatModel.controller->Advance(static_cast<float>(AnimationSeconds(0.001)));
    }
    boatModel.Draw(device);
}
