#include "audio/dsound.h"

#include "audio/audio_output.h"
#include "audio/mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

namespace audio {
namespace {

constexpr DWORD kFrequencyMin = 100;
constexpr DWORD kFrequencyMax = 200000;

bool IsUsablePcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= kFrequencyMin &&
           f.nSamplesPerSec <= kFrequencyMax && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

bool IsFinite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// A position of the 3D interfaces, read under the mixer's lock.
HRESULT ReadPosition(std::mutex& mutex, const Vec3& position, float* x, float* y, float* z)
{
    if (x == nullptr || y == nullptr || z == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> lock(mutex);
    *x = position.x;
    *y = position.y;
    *z = position.z;
    return DS_OK;
}

// State shared by a device and every buffer made from it; buffers keep it
// alive, so a buffer released after its device is still safe.
struct DeviceCore {
    std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>();
    std::shared_ptr<AudioOutput> output;
    bool outputOpen = false;
};

class SoundBuffer final : public IDirectSoundBuffer, public IDirectSoundNotify, public IDirectSound3DBuffer {
public:
    SoundBuffer(std::shared_ptr<DeviceCore> core, std::shared_ptr<SampleStore> store, DWORD flags)
        : core_(std::move(core))
    {
        voice_.store = std::move(store);
        voice_.flags = flags;
        voice_.frequency = voice_.store->format.nSamplesPerSec;
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        core_->mixer->AddLocked(&voice_);
    }

    // A duplicate: the same samples and controls, its own cursor.
    SoundBuffer* Duplicate()
    {
        auto* copy = new (std::nothrow) SoundBuffer(core_, voice_.store, voice_.flags);
        if (copy != nullptr) {
            std::lock_guard<std::mutex> lock(core_->mixer->mutex);
            copy->voice_.volume = voice_.volume;
            copy->voice_.pan = voice_.pan;
            copy->voice_.frequency = voice_.frequency;
        }
        return copy;
    }

    DeviceCore* Core() const { return core_.get(); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer) {
            *object = static_cast<IDirectSoundBuffer*>(this);
        } else if (riid == IID_IDirectSoundNotify && (voice_.flags & DSBCAPS_CTRLPOSITIONNOTIFY) != 0) {
            *object = static_cast<IDirectSoundNotify*>(this);
        } else if (riid == IID_IDirectSound3DBuffer && (voice_.flags & DSBCAPS_CTRL3D) != 0) {
            *object = static_cast<IDirectSound3DBuffer*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (caps == nullptr || caps->dwSize < sizeof(DSBCAPS)) {
            return DSERR_INVALIDPARAM;
        }
        caps->dwFlags = voice_.flags;
        caps->dwBufferBytes = static_cast<DWORD>(voice_.store->bytes.size());
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        DWORD bytes = voice_.frame * voice_.store->format.nBlockAlign;
        if (play != nullptr) {
            *play = bytes;
        }
        if (write != nullptr) {
            *write = bytes;
        }
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override
    {
        if (format == nullptr) {
            if (sizeWritten == nullptr) {
                return DSERR_INVALIDPARAM;
            }
            *sizeWritten = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        if (sizeAllocated < sizeof(WAVEFORMATEX)) {
            return DSERR_INVALIDPARAM;
        }
        *format = voice_.store->format;
        if (sizeWritten != nullptr) {
            *sizeWritten = sizeof(WAVEFORMATEX);
        }
        return DS_OK;
    }
    // A control's value, read under the mixer's lock; the buffer must have
    // been made with that control.
    template <typename T, typename Field>
    HRESULT ReadControl(T* out, DWORD control, const Field& field)
    {
        if (out == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        if ((voice_.flags & control) == 0) {
            return DSERR_CONTROLUNAVAIL;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        *out = static_cast<T>(field);
        return DS_OK;
    }
    HRESULT GetVolume(LONG* volume) override { return ReadControl(volume, DSBCAPS_CTRLVOLUME, voice_.volume); }
    HRESULT GetPan(LONG* pan) override { return ReadControl(pan, DSBCAPS_CTRLPAN, voice_.pan); }
    HRESULT GetFrequency(DWORD* frequency) override
    {
        return ReadControl(frequency, DSBCAPS_CTRLFREQUENCY, voice_.frequency);
    }
    HRESULT GetStatus(DWORD* status) override
    {
        if (status == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        *status = 0;
        if (voice_.playing) {
            *status |= DSBSTATUS_PLAYING;
            if (voice_.looping) {
                *status |= DSBSTATUS_LOOPING;
            }
        }
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, DWORD* bytes1, LPVOID* part2, DWORD* bytes2,
                 DWORD flags) override
    {
        if (part1 == nullptr || bytes1 == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        std::vector<std::uint8_t>& data = voice_.store->bytes;
        const DWORD size = static_cast<DWORD>(data.size());
        if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
            GetCurrentPosition(nullptr, &offset);
        }
        if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
            offset = 0;
            bytes = size;
        }
        if (bytes == 0 || bytes > size || offset >= size) {
            return DSERR_INVALIDPARAM;
        }
        // Samples are written in place while the mixer plays other parts of
        // the buffer, as DirectSound's software buffers are.
        DWORD first = std::min(bytes, size - offset);
        *part1 = data.data() + offset;
        *bytes1 = first;
        if (part2 != nullptr && bytes2 != nullptr) {
            *part2 = bytes > first ? data.data() : nullptr;
            *bytes2 = bytes - first;
        } else if (bytes2 != nullptr) {
            *bytes2 = 0;
        }
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        if (core_->mixer->cooperativeLevel == 0) {
            return DSERR_PRIOLEVELNEEDED;
        }
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        voice_.playing = true;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override
    {
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        if (position >= voice_.store->bytes.size()) {
            return DSERR_INVALIDPARAM;
        }
        voice_.frame = position / std::max<WORD>(voice_.store->format.nBlockAlign, 1);
        voice_.phase = 0;
        if (voice_.frame >= voice_.store->frames) {
            voice_.frame = 0;
        }
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG volume) override
    {
        if ((voice_.flags & DSBCAPS_CTRLVOLUME) == 0) {
            return DSERR_CONTROLUNAVAIL;
        }
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        voice_.volume = volume;
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override
    {
        if ((voice_.flags & DSBCAPS_CTRLPAN) == 0) {
            return DSERR_CONTROLUNAVAIL;
        }
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        voice_.pan = pan;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD frequency) override
    {
        if ((voice_.flags & DSBCAPS_CTRLFREQUENCY) == 0) {
            return DSERR_CONTROLUNAVAIL;
        }
        if (frequency == 0) {
            frequency = voice_.store->format.nSamplesPerSec; // DSBFREQUENCY_ORIGINAL
        }
        if (frequency < kFrequencyMin || frequency > kFrequencyMax) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        voice_.frequency = frequency;
        return DS_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        if (voice_.playing) {
            voice_.playing = false;
            Mixer::SignalStopLocked(voice_, nullptr);
        }
        return DS_OK;
    }
    HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override
    {
        const std::uint8_t* begin = voice_.store->bytes.data();
        const std::uint8_t* end = begin + voice_.store->bytes.size();
        auto inside = [&](LPVOID p, DWORD n) {
            auto* b = static_cast<const std::uint8_t*>(p);
            return b >= begin && b <= end && n <= static_cast<std::size_t>(end - b);
        };
        if (part1 == nullptr || !inside(part1, bytes1) || (part2 != nullptr && !inside(part2, bytes2))) {
            return DSERR_INVALIDPARAM;
        }
        // Publishes the written samples to the mixing thread.
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        return DS_OK;
    }
    HRESULT Restore() override { return DS_OK; }

    // IDirectSoundNotify
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override
    {
        if (count > 0 && positions == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        const DWORD size = static_cast<DWORD>(voice_.store->bytes.size());
        for (DWORD i = 0; i < count; ++i) {
            if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= size) {
                return DSERR_INVALIDPARAM;
            }
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        if (voice_.playing) {
            return DSERR_INVALIDCALL;
        }
        voice_.notifications.assign(positions, positions + count);
        return DS_OK;
    }

    // IDirectSound3DBuffer
    HRESULT GetPosition(float* x, float* y, float* z) override
    {
        return ReadPosition(core_->mixer->mutex, voice_.current.position, x, y, z);
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override
    {
        if (!IsFinite(x, y, z)) {
            return DSERR_INVALIDPARAM;
        }
        return Set3D(apply, [&](Spatial& s) { s.position = {x, y, z}; });
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
    {
        if (!IsFinite(x, y, z)) {
            return DSERR_INVALIDPARAM;
        }
        return Set3D(apply, [&](Spatial& s) { s.velocity = {x, y, z}; });
    }
    HRESULT GetMinDistance(float* distance) override
    {
        if (distance == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        *distance = voice_.current.minDistance;
        return DS_OK;
    }
    HRESULT SetMinDistance(float distance, DWORD apply) override
    {
        if (!(distance > 0.0f) || !std::isfinite(distance)) {
            return DSERR_INVALIDPARAM;
        }
        return Set3D(apply, [&](Spatial& s) { s.minDistance = distance; });
    }
    HRESULT GetMaxDistance(float* distance) override
    {
        if (distance == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        *distance = voice_.current.maxDistance;
        return DS_OK;
    }
    HRESULT SetMaxDistance(float distance, DWORD apply) override
    {
        if (!(distance > 0.0f) || !std::isfinite(distance)) {
            return DSERR_INVALIDPARAM;
        }
        return Set3D(apply, [&](Spatial& s) { s.maxDistance = distance; });
    }

private:
    ~SoundBuffer() override
    {
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        core_->mixer->RemoveLocked(&voice_);
    }

    template <typename Change>
    HRESULT Set3D(DWORD apply, Change change)
    {
        if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        change(voice_.deferred);
        if (apply == DS3D_IMMEDIATE) {
            change(voice_.current);
        }
        return DS_OK;
    }

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<DeviceCore> core_;
    MixVoice voice_;
};

// The primary buffer: the device's output format and, with DSBCAPS_CTRL3D,
// the listener. It holds no samples of its own.
class PrimaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener {
public:
    PrimaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags) : core_(std::move(core)), flags_(flags)
    {
        format_ = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer) {
            *object = static_cast<IDirectSoundBuffer*>(this);
        } else if (riid == IID_IDirectSound3DListener && (flags_ & DSBCAPS_CTRL3D) != 0) {
            *object = static_cast<IDirectSound3DListener*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (caps == nullptr || caps->dwSize < sizeof(DSBCAPS)) {
            return DSERR_INVALIDPARAM;
        }
        caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = format_.nAvgBytesPerSec / 10;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        if (play != nullptr) {
            *play = 0;
        }
        if (write != nullptr) {
            *write = 0;
        }
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override
    {
        if (format == nullptr || sizeAllocated < sizeof(WAVEFORMATEX)) {
            return DSERR_INVALIDPARAM;
        }
        *format = format_;
        if (sizeWritten != nullptr) {
            *sizeWritten = sizeof(WAVEFORMATEX);
        }
        return DS_OK;
    }
    HRESULT GetVolume(LONG* volume) override
    {
        if (volume == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        *volume = 0;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override
    {
        if (pan == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        *pan = 0;
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetStatus(DWORD* status) override
    {
        if (status == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        *status = playing_ ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    // Writing the primary buffer needs DSSCL_WRITEPRIMARY, which the mixer
    // never grants: it owns the output.
    HRESULT Lock(DWORD, DWORD, LPVOID*, DWORD*, LPVOID*, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        if ((flags & DSBPLAY_LOOPING) == 0) {
            return DSERR_INVALIDPARAM;
        }
        playing_ = true;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX* format) override
    {
        if (format == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        {
            std::lock_guard<std::mutex> lock(core_->mixer->mutex);
            if (core_->mixer->cooperativeLevel < DSSCL_PRIORITY) {
                return DSERR_PRIOLEVELNEEDED;
            }
        }
        if (!IsUsablePcm(*format)) {
            return DSERR_BADFORMAT;
        }
        // The output always runs at 44100 Hz 16-bit stereo; the format asked
        // for is what GetFormat reports, and buffers are converted to the
        // output as they are mixed.
        format_ = *format;
        format_.cbSize = 0;
        return DS_OK;
    }
    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override
    {
        playing_ = false;
        return DS_OK;
    }
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Restore() override { return DS_OK; }

    // IDirectSound3DListener
    HRESULT GetPosition(float* x, float* y, float* z) override
    {
        return ReadPosition(core_->mixer->mutex, core_->mixer->listener.position, x, y, z);
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override
    {
        if (!IsFinite(x, y, z)) {
            return DSERR_INVALIDPARAM;
        }
        return SetListener(apply, [&](Spatial& s) { s.position = {x, y, z}; });
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
    {
        if (!IsFinite(x, y, z)) {
            return DSERR_INVALIDPARAM;
        }
        return SetListener(apply, [&](Spatial& s) { s.velocity = {x, y, z}; });
    }
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override
    {
        if (!IsFinite(fx, fy, fz) || !IsFinite(tx, ty, tz)) {
            return DSERR_INVALIDPARAM;
        }
        return SetListener(apply, [&](Spatial& s) {
            s.front = {fx, fy, fz};
            s.top = {tx, ty, tz};
        });
    }
    HRESULT CommitDeferredSettings() override
    {
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        core_->mixer->CommitLocked();
        return DS_OK;
    }

private:
    ~PrimaryBuffer() override = default;

    template <typename Change>
    HRESULT SetListener(DWORD apply, Change change)
    {
        if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        change(core_->mixer->listenerDeferred);
        if (apply == DS3D_IMMEDIATE) {
            change(core_->mixer->listener);
        }
        return DS_OK;
    }

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<DeviceCore> core_;
    DWORD flags_ = 0;
    WAVEFORMATEX format_{};
    bool playing_ = false;
};

class DirectSoundDevice final : public RefCounted<IDirectSound> {
public:
    explicit DirectSoundDevice(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectSound) {
            *object = static_cast<IDirectSound*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override
    {
        if (buffer == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        *buffer = nullptr;
        if (outer != nullptr) {
            return DSERR_NOAGGREGATION;
        }
        if (desc == nullptr || desc->dwSize < DSBUFFERDESC_MIN_SIZE) {
            return DSERR_INVALIDPARAM;
        }
        {
            std::lock_guard<std::mutex> lock(core_->mixer->mutex);
            if (core_->mixer->cooperativeLevel == 0) {
                return DSERR_UNINITIALIZED;
            }
        }
        if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) {
                return DSERR_INVALIDPARAM;
            }
            if ((desc->dwFlags & DSBCAPS_CTRL3D) != 0 && !core_->output->Supports3D()) {
                return DSERR_UNSUPPORTED;
            }
            auto* primary = new (std::nothrow) PrimaryBuffer(core_, desc->dwFlags);
            if (primary == nullptr) {
                return DSERR_OUTOFMEMORY;
            }
            *buffer = primary;
            return DS_OK;
        }
        if (desc->lpwfxFormat == nullptr || !IsUsablePcm(*desc->lpwfxFormat)) {
            return DSERR_BADFORMAT;
        }
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) {
            return DSERR_INVALIDPARAM;
        }
        // This mixer has no hardware voices.
        if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) != 0) {
            return DSERR_CONTROLUNAVAIL;
        }
        auto store = std::make_shared<SampleStore>();
        store->format = *desc->lpwfxFormat;
        store->format.cbSize = 0;
        try {
            // A new buffer holds silence.
            std::uint8_t zero = store->format.wBitsPerSample == 8 ? 0x80 : 0x00;
            store->bytes.assign(desc->dwBufferBytes, zero);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        store->frames = desc->dwBufferBytes / store->format.nBlockAlign;
        DWORD flags = (desc->dwFlags & ~DSBCAPS_PRIMARYBUFFER) | DSBCAPS_LOCSOFTWARE;
        auto* created = new (std::nothrow) SoundBuffer(core_, std::move(store), flags);
        if (created == nullptr) {
            return DSERR_OUTOFMEMORY;
        }
        *buffer = created;
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override
    {
        if (duplicate == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        *duplicate = nullptr;
        auto* source = dynamic_cast<SoundBuffer*>(original);
        if (source == nullptr || source->Core() != core_.get()) {
            return original == nullptr ? DSERR_INVALIDPARAM : DSERR_INVALIDCALL;
        }
        SoundBuffer* copy = source->Duplicate();
        if (copy == nullptr) {
            return DSERR_OUTOFMEMORY;
        }
        *duplicate = copy;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override
    {
        // The window is not needed: focus does not mute this mixer.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        core_->mixer->cooperativeLevel = level;
        return DS_OK;
    }

private:
    ~DirectSoundDevice() override
    {
        if (core_->outputOpen) {
            core_->output->Close();
        }
        // Buffers that outlive the device play on into nothing.
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        core_->mixer->cooperativeLevel = 0;
    }

    std::shared_ptr<DeviceCore> core_;
};

} // namespace
} // namespace audio

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, IUnknown* outer)
{
    using namespace audio;
    if (directSound == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *directSound = nullptr;
    if (outer != nullptr) {
        return DSERR_NOAGGREGATION;
    }
    if (device != nullptr) {
        return DSERR_NODRIVER;
    }
    auto core = std::make_shared<DeviceCore>();
    core->output = CurrentAudioOutput();
    if (!core->output || FAILED(core->output->Open(core->mixer.get()))) {
        return DSERR_NODRIVER;
    }
    core->outputOpen = true;
    auto* created = new (std::nothrow) DirectSoundDevice(core);
    if (created == nullptr) {
        core->output->Close();
        return DSERR_OUTOFMEMORY;
    }
    *directSound = created;
    return DS_OK;
}
