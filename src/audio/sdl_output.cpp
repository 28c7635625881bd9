#include "audio/audio_output.h"

#include "audio/device_notes.h"

#include <SDL.h>

#include <mutex>
#include <string>

namespace {

class SdlAudioOutput final : public AudioOutput {
public:
    // SDL's subsystem counts are not thread-safe: the subsystem starts and
    // ends on the thread that makes and frees the output (the main thread),
    // never beside the main thread's video calls on the one that opens it.
    SdlAudioOutput()
    {
        QuietAlsaErrors();
        initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!initialised_) {
            // Said only when a run opens the device: a mode that never sounds says nothing.
            initError_ = SDL_GetError();
        }
    }

    ~SdlAudioOutput() override
    {
        Close();
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    HRESULT Open(AudioRenderer* renderer) override
    {
        if (renderer == nullptr) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (device_ != 0) {
            return E_FAIL;
        }
        if (!initialised_) {
            SaySilentRun(initError_.c_str());
            return E_FAIL;
        }
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(kOutputRate);
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(kOutputChannels);
        // About 23 ms per period: short enough for the half-second refills.
        want.samples = 1024;
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        renderer_ = renderer;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            SaySilentRun(SDL_GetError());
            renderer_ = nullptr;
            return E_FAIL;
        }
        SDL_PauseAudioDevice(device_, 0);
        return S_OK;
    }

    void Close() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (device_ == 0) {
            return;
        }
        // SDL_CloseAudioDevice waits for a running callback to return.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        renderer_ = nullptr;
    }

private:
    static void SDLCALL Callback(void* userdata, Uint8* stream, int length)
    {
        auto* self = static_cast<SdlAudioOutput*>(userdata);
        std::size_t frames = static_cast<std::size_t>(length) / (kOutputChannels * sizeof(std::int16_t));
        self->renderer_->Render(reinterpret_cast<std::int16_t*>(stream), frames, nullptr);
    }

    bool initialised_ = false;
    std::string initError_;
    std::mutex mutex_;
    SDL_AudioDeviceID device_ = 0;
    AudioRenderer* renderer_ = nullptr;
};

std::mutex selectionMutex;
std::shared_ptr<AudioOutput> selected;

} // namespace

std::shared_ptr<AudioOutput> CreateSdlAudioOutput() { return std::make_shared<SdlAudioOutput>(); }

void SetAudioOutput(std::shared_ptr<AudioOutput> output)
{
    std::lock_guard<std::mutex> lock(selectionMutex);
    selected = std::move(output);
}

std::shared_ptr<AudioOutput> CurrentAudioOutput()
{
    std::lock_guard<std::mutex> lock(selectionMutex);
    return selected ? selected : CreateSdlAudioOutput();
}
