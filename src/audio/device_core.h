// What the DirectSound objects of this layer share: the device's state,
// which every buffer keeps alive, the checks of formats and 3D values, and
// how the device makes its buffers (dsound.cpp: the device;
// secondary_buffer.cpp: buffers of samples, their notifications and 3D
// settings; primary_buffer.cpp: the output format and the listener).
// Not for use outside audio/.
#pragma once

#include "audio/dsound.h"
#include "audio/mixer.h"

#include <memory>
#include <mutex>

namespace audio {

constexpr DWORD kFrequencyMin = 100;
constexpr DWORD kFrequencyMax = 200000;

// State shared by a device and every buffer made from it; buffers keep it
// alive, so a buffer released after its device is still safe.
struct DeviceCore {
    std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>();
    std::shared_ptr<AudioOutput> output;
    bool outputOpen = false;
};

// 8- or 16-bit PCM, mono or stereo, at a rate the mixer takes.
bool IsUsablePcm(const WAVEFORMATEX& f);
bool IsFinite(float a, float b, float c);
// A position of the 3D interfaces, read under the mixer's lock.
HRESULT ReadPosition(std::mutex& mutex, const Vec3& position, float* x, float* y, float* z);

// A secondary buffer over `store`, playing through the device's mixer; null
// when out of memory.
IDirectSoundBuffer* NewSecondaryBuffer(std::shared_ptr<DeviceCore> core, std::shared_ptr<SampleStore> store,
                                       DWORD flags);
// A buffer sharing the samples of `original`, which must be a secondary
// buffer of the device whose state is `core`, with its volume, pan and
// frequency.
HRESULT DuplicateSecondaryBuffer(const DeviceCore* core, IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate);
// The primary buffer; null when out of memory.
IDirectSoundBuffer* NewPrimaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags);

} // namespace audio
