// The software mixer behind our DirectSound: every buffer of a device is a
// MixVoice here; Render resamples each playing voice to 44100 Hz stereo,
// applies its volume, pan and 3D distance gain, advances its play cursor and
// sets the events of the notification offsets it passes. The sum passes a
// peak limiter on its way out, so that loops, music and calls that happen to
// peak together never reach full scale and clip.
#pragma once

#include "audio/audio_output.h"
#include "audio/dsound.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

// The samples of one buffer and its format; duplicates share one store.
struct SampleStore {
    WAVEFORMATEX format{};
    std::vector<std::uint8_t> bytes;
    DWORD frames = 0; // whole frames in bytes
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Settings of a 3D buffer or the listener: what is in effect, and what
// deferred calls have set for the next commit.
struct Spatial {
    Vec3 position;
    Vec3 velocity;
    float minDistance = DS3D_DEFAULTMINDISTANCE;
    float maxDistance = DS3D_DEFAULTMAXDISTANCE;
    Vec3 front{0.0f, 0.0f, 1.0f};
    Vec3 top{0.0f, 1.0f, 0.0f};
};

// Playback state of one buffer. Fields are guarded by Mixer::mutex.
struct MixVoice {
    std::shared_ptr<SampleStore> store;
    DWORD flags = 0;
    bool playing = false;
    bool looping = false;
    DWORD frame = 0;         // play cursor in frames
    std::uint32_t phase = 0; // fraction of a frame, in 2^-32
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;     // samples per second it is played at
    std::vector<DSBPOSITIONNOTIFY> notifications;
    Spatial current;
    Spatial deferred;
};

// Linear gain of a DirectSound volume (hundredths of a decibel); exactly 0
// at DSBVOLUME_MIN.
float GainFromHundredthsDb(LONG value);
// Left and right gains of a volume and pan, as DirectSound applies them:
// the channel away from the pan is attenuated by |pan|.
void PanGains(LONG volume, LONG pan, float& left, float& right);

// The output's peak ceiling: 3 dB under full scale, in sample units.
inline constexpr float kOutputCeiling = 32767.0f * 0.70794578f;

// Keeps a stereo stream under kOutputCeiling: a sample that would pass it
// lowers the gain of both channels at once to just meet it (so no sample is
// ever over), and the gain then recovers over about a quarter second. Below
// the ceiling the stream passes unchanged.
class PeakLimiter {
public:
    // Limits `frames` interleaved stereo frames in place.
    void Run(float* samples, std::size_t frames);
private:
    double gain_ = 1.0;
};

class Mixer : public AudioRenderer {
public:
    Mixer();
    ~Mixer() override;

    void Render(std::int16_t* samples, std::size_t frames, std::vector<HANDLE>* signalled) override;

    // Voice list; callers hold `mutex`.
    void AddLocked(MixVoice* voice);
    void RemoveLocked(MixVoice* voice);
    // Sets a stopping voice's stop events; caller holds `mutex`.
    static void SignalStopLocked(const MixVoice& voice, std::vector<HANDLE>* signalled);
    // Applies every deferred 3D setting; caller holds `mutex`.
    void CommitLocked();

    std::mutex mutex;
    Spatial listener;
    Spatial listenerDeferred;
    DWORD cooperativeLevel = 0;

private:
    void MixVoiceLocked(MixVoice& voice, std::size_t frames, std::vector<HANDLE>* signalled);
    float DistanceGainLocked(const MixVoice& voice) const;

    std::vector<MixVoice*> voices_;
    std::vector<float> accumulator_;
    PeakLimiter limiter_;
};

} // namespace audio
