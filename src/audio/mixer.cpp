/*
 * Adds the playing voices into one float accumulator per Render call, limits the peaks of that sum
 * and rounds it to 16-bit samples. For each voice MixVoiceLocked works out gains and a fixed-point
 * step, runs the loop for its sample format or skips ahead when it is inaudible, and then uses the
 * distance travelled to decide which notification events to set. Render holds the mutex
 * throughout, and the methods ending in Locked rely on their caller for it. Voices are kept as
 * plain pointers, so a voice must be removed before it is destroyed.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

// A value of -2000 is -20 dB and gives 10^-1 = 0.1. The lower limit returns an exact 0, not 10^-5,
// so that MixVoiceLocked can recognise a silent voice; values above 0 never amplify.
float GainFromHundredthsDb(LONG value)
{
    if (value <= DSBVOLUME_MIN) {
        return 0.0f;
    }
    if (value >= 0) {
        return 1.0f;
    }
    // Amplitude of value / 100 decibels: 10^(dB / 20).
    return static_cast<float>(std::pow(10.0, static_cast<double>(value) / 2000.0));
}

// With volume 0 and pan -2000 the left gain stays 1 and the right becomes 0.1. A pan at either
// limit silences the far channel.
void PanGains(LONG volume, LONG pan, float& left, float& right)
{
    float gain = GainFromHundredthsDb(volume);
    left = gain;
    right = gain;
    if (pan < 0) {
        right *= GainFromHundredthsDb(pan);
    } else if (pan > 0) {
        left *= GainFromHundredthsDb(-pan);
    }
}

namespace {

// Both depths come out on the 16-bit scale, so one set of gains fits them: 8-bit 0 becomes -32768
// and 255 becomes 32512. Depth and channels are template arguments to keep these choices out of
// the per-frame work.
template <int Bits, int Channels>
inline void ReadFrame(const std::uint8_t* base, DWORD frame, float& left, float& right)
{
    if constexpr (Bits == 16) {
        const std::uint8_t* p = base + static_cast<std::size_t>(frame) * 2 * Channels;
        std::int16_t a = 0;
        std::memcpy(&a, p, 2);
        left = static_cast<float>(a);
        if constexpr (Channels == 2) {
            std::int16_t b = 0;
            std::memcpy(&b, p + 2, 2);
            right = static_cast<float>(b);
        } else {
            right = left;
        }
    } else {
        // 8-bit PCM is unsigned with its zero at 128.
        const std::uint8_t* p = base + static_cast<std::size_t>(frame) * Channels;
        left = static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
        if constexpr (Channels == 2) {
            right = static_cast<float>((static_cast<int>(p[1]) - 128) * 256);
        } else {
            right = left;
        }
    }
}

// Mixes frames output frames of voice into acc (interleaved stereo) and
// moves its cursor. Returns true when a voice without looping ran off its
// end (the cursor is then 0); advanced receives the source frames passed.
template <int Bits, int Channels>
bool MixFrames(MixVoice& voice, DWORD length, std::uint64_t step, float gainLeft, float gainRight, float* acc,
               std::size_t frames, std::uint64_t& advanced)
{
    const std::uint8_t* base = voice.store->bytes.data();
    DWORD frame = voice.frame;
    std::uint32_t phase = voice.phase;
    // The step is 32.32 fixed point: whole source frames in the high half, the fraction in the low
    // half.
    const std::uint32_t stepFraction = static_cast<std::uint32_t>(step);
    const std::uint64_t stepWhole = step >> 32;
    constexpr float kPhaseScale = 1.0f / 4294967296.0f;
    for (std::size_t n = 0; n < frames; ++n) {
        float left = 0.0f;
        float right = 0.0f;
        ReadFrame<Bits, Channels>(base, frame, left, right);
        if (phase != 0) {
            DWORD next = frame + 1;
            if (next >= length) {
                // A loop blends its last frame into frame 0 for a smooth wrap; a one-shot repeats
                // its last frame, since the next would lie outside the samples.
                next = voice.looping ? 0 : frame;
            }
            float nextLeft = 0.0f;
            float nextRight = 0.0f;
            ReadFrame<Bits, Channels>(base, next, nextLeft, nextRight);
            float t = static_cast<float>(phase) * kPhaseScale;
            left += (nextLeft - left) * t;
            right += (nextRight - right) * t;
        }
        acc[2 * n] += left * gainLeft;
        acc[2 * n + 1] += right * gainRight;

        // The 64-bit sum keeps the carry: phase 0.75 plus fraction 0.5 leaves 0.25 and moves one
        // extra whole frame.
        std::uint64_t sum = static_cast<std::uint64_t>(phase) + stepFraction;
        phase = static_cast<std::uint32_t>(sum);
        std::uint64_t whole = stepWhole + (sum >> 32);
        advanced += whole;
        std::uint64_t moved = static_cast<std::uint64_t>(frame) + whole;
        if (moved >= length) {
            if (!voice.looping) {
                voice.frame = 0;
                voice.phase = 0;
                return true;
            }
            moved %= length;
        }
        frame = static_cast<DWORD>(moved);
    }
    voice.frame = frame;
    voice.phase = phase;
    return false;
}

// Moves a voice whose gain is 0 without reading its samples.
bool SkipFrames(MixVoice& voice, DWORD length, std::uint64_t step, std::size_t frames, std::uint64_t& advanced)
{
    // Takes all the steps in one multiplication and lands on the same frame and phase as
    // MixFrames, so a voice that becomes audible again is where it would have been.
    std::uint64_t total = static_cast<std::uint64_t>(voice.phase) + static_cast<std::uint64_t>(frames) * step;
    std::uint64_t whole = total >> 32;
    std::uint64_t moved = static_cast<std::uint64_t>(voice.frame) + whole;
    advanced = whole;
    if (moved >= length && !voice.looping) {
        voice.frame = 0;
        voice.phase = 0;
        return true;
    }
    voice.frame = static_cast<DWORD>(moved % length);
    voice.phase = static_cast<std::uint32_t>(total);
    return false;
}

float Distance(const Vec3& a, const Vec3& b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Signal(HANDLE event, std::vector<HANDLE>* signalled)
{
    if (event != nullptr && SetEvent(event) && signalled != nullptr) {
        signalled->push_back(event);
    }
}

} // namespace

void PeakLimiter::Run(float* samples, std::size_t frames)
{
    // About a quarter second to come back up: quick enough that a lone peak
    // does not duck the seconds after it, slow enough not to pump.
    // The gain is kept in double: in float its last steps towards 1 would
    // round away and leave it stuck a fraction of a decibel low.
    constexpr double kRelease = 1.0 / (0.25 * static_cast<double>(kOutputRate));
    for (std::size_t n = 0; n < frames; ++n) {
        float& left = samples[2 * n];
        float& right = samples[2 * n + 1];
        const double peak = std::max(std::fabs(left), std::fabs(right));
        // Each frame closes 1/11025 of the gap to 1, about 63% in a quarter second. Such an
        // approach slows as it nears 1, so the last 1e-7 is jumped.
        gain_ = gain_ > 1.0 - 1e-7 ? 1.0 : gain_ + (1.0 - gain_) * kRelease;
        // Tested after the recovery step, with the gain this frame will really get. A peak of
        // 46394 against the ceiling of about 23197 sets it to 0.5; a zero peak fails the test and
        // is never divided by.
        if (peak * gain_ > kOutputCeiling) {
            gain_ = kOutputCeiling / peak;
        }
        if (gain_ < 1.0) {
            left = static_cast<float>(left * gain_);
            right = static_cast<float>(right * gain_);
        }
    }
}

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

void Mixer::AddLocked(MixVoice* voice) { voices_.push_back(voice); }

void Mixer::RemoveLocked(MixVoice* voice) { voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end()); }

void Mixer::SignalStopLocked(const MixVoice& voice, std::vector<HANDLE>* signalled)
{
    for (const DSBPOSITIONNOTIFY& n : voice.notifications) {
        if (n.dwOffset == DSBPN_OFFSETSTOP) {
            Signal(n.hEventNotify, signalled);
        }
    }
}

void Mixer::CommitLocked()
{
    // Overwrites the settings in effect as a whole, so an immediate change lasts past a commit
    // only if it was stored in the deferred copy too.
    listener = listenerDeferred;
    for (MixVoice* voice : voices_) {
        if ((voice->flags & DSBCAPS_CTRL3D) != 0) {
            voice->current = voice->deferred;
        }
    }
}

float Mixer::DistanceGainLocked(const MixVoice& voice) const
{
    // Inverse-distance rolloff between the minimum and maximum distance.
    float minimum = std::max(voice.current.minDistance, 1e-6f);
    // std::clamp needs its lower bound not above its upper one, hence a maximum below the minimum
    // is raised to it.
    float maximum = std::max(voice.current.maxDistance, minimum);
    float distance = Distance(voice.current.position, listener.position);
    if (distance >= maximum && (voice.flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0) {
        return 0.0f;
    }
    distance = std::clamp(distance, minimum, maximum);
    // Minimum 2 at distance 8 gives 0.25. Past the maximum the gain stays at minimum / maximum
    // unless the mute flag applied.
    return minimum / distance;
}

void Mixer::MixVoiceLocked(MixVoice& voice, std::size_t frames, std::vector<HANDLE>* signalled)
{
    const SampleStore& store = *voice.store;
    const DWORD length = store.frames;
    // An empty store has no frame to read and would make the wrap-around divide by zero.
    if (length == 0) {
        voice.playing = false;
        SignalStopLocked(voice, signalled);
        return;
    }
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    PanGains(voice.volume, voice.pan, gainLeft, gainRight);
    if ((voice.flags & DSBCAPS_CTRL3D) != 0) {
        float g = DistanceGainLocked(voice);
        gainLeft *= g;
        gainRight *= g;
    }
    DWORD rate = voice.frequency != 0 ? voice.frequency : store.format.nSamplesPerSec;
    // A 22050 Hz voice gets 2^31, half a source frame per output frame.
    std::uint64_t step = (static_cast<std::uint64_t>(rate) << 32) / kOutputRate;
    const DWORD start = voice.frame;
    std::uint64_t advanced = 0;
    bool ended = false;
    float* acc = accumulator_.data();
    // An inaudible voice still moves its cursor, so its notifications and its end arrive on time.
    if (gainLeft == 0.0f && gainRight == 0.0f) {
        ended = SkipFrames(voice, length, step, frames, advanced);
    } else if (store.format.wBitsPerSample == 16 && store.format.nChannels == 2) {
        ended = MixFrames<16, 2>(voice, length, step, gainLeft, gainRight, acc, frames, advanced);
    } else if (store.format.wBitsPerSample == 16) {
        ended = MixFrames<16, 1>(voice, length, step, gainLeft, gainRight, acc, frames, advanced);
    } else if (store.format.nChannels == 2) {
        ended = MixFrames<8, 2>(voice, length, step, gainLeft, gainRight, acc, frames, advanced);
    } else {
        ended = MixFrames<8, 1>(voice, length, step, gainLeft, gainRight, acc, frames, advanced);
    }
    if (ended) {
        // The last step may overshoot the end; only the frames from the start to the end count as
        // passed.
        advanced = length - start;
    }
    // The cursor reached every offset in [start, start + advanced), taken
    // round the buffer; the first step after Play includes its start.
    const DWORD blockAlign = std::max<DWORD>(store.format.nBlockAlign, 1);
    for (const DSBPOSITIONNOTIFY& n : voice.notifications) {
        if (n.dwOffset == DSBPN_OFFSETSTOP) {
            continue;
        }
        DWORD offsetFrame = n.dwOffset / blockAlign;
        if (offsetFrame >= length) {
            continue;
        }
        // With length 100, start 90 and 20 frames advanced, offset frame 5 is 5 + 10 = 15 ahead
        // and signals, while frame 50 is 60 ahead and does not.
        DWORD ahead = offsetFrame >= start ? offsetFrame - start : offsetFrame + (length - start);
        if (advanced >= length || ahead < advanced) {
            Signal(n.hEventNotify, signalled);
        }
    }
    if (ended) {
        voice.playing = false;
        voice.looping = false;
        SignalStopLocked(voice, signalled);
    }
}

void Mixer::Render(std::int16_t* samples, std::size_t frames, std::vector<HANDLE>* signalled)
{
    std::lock_guard<std::mutex> lock(mutex);
    accumulator_.assign(frames * 2, 0.0f);
    for (MixVoice* voice : voices_) {
        if (voice->playing) {
            MixVoiceLocked(*voice, frames, signalled);
        }
    }
    // Runs even when nothing plays, so the gain keeps recovering through silence.
    limiter_.Run(accumulator_.data(), frames);
    for (std::size_t i = 0; i < frames * 2; ++i) {
        float v = std::clamp(accumulator_[i], -kOutputCeiling, kOutputCeiling);
        samples[i] = static_cast<std::int16_t>(std::lrint(v));
    }
}

} // namespace audio
