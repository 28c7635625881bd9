// The DirectSound device: buffers made and duplicated, the cooperative
// level, and the output it opens and closes.
#include "audio/dsound.h"

#include "audio/audio_output.h"
#include "audio/device_core.h"

#include <cmath>
#include <memory>
#include <new>

namespace audio {

// The derived fields must agree with the basic ones, because buffer creation divides by
// nBlockAlign and the mixer picks its sample layout from channels and bits alone. For 22050 Hz
// mono at 16 bits, nBlockAlign has to be 1 * 16 / 8 = 2 and nAvgBytesPerSec 44100.
bool IsUsablePcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= kFrequencyMin &&
           f.nSamplesPerSec <= kFrequencyMax && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

bool IsFinite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// Takes the position by reference and reads it only once the lock is held, so the three
// coordinates cannot mix two updates made under the same mutex.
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

namespace {

// Shares its DeviceCore with the buffers it creates, so the mixer can outlive the device. The
// private destructor leaves the reference count as the way to end a device's life.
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
            // Level 0 means SetCooperativeLevel has not succeeded yet, and no buffer is made
            // before it has. The inner block drops the mutex again before the creation below, so
            // code called there can lock it.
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
            IDirectSoundBuffer* primary = NewPrimaryBuffer(core_, desc->dwFlags);
            if (primary == nullptr) {
                return DSERR_OUTOFMEMORY;
            }
            *buffer = primary;
            return DS_OK;
        }
        if (desc->lpwfxFormat == nullptr || !IsUsablePcm(*desc->lpwfxFormat)) {
            return DSERR_BADFORMAT;
        }
        // A usable format has blocks of at most 4 bytes (two 16-bit channels), so the minimum of 4
        // guarantees at least one whole frame.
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
        // The size may approach 256 MB, so a failed allocation of the samples becomes a status
        // value instead of an exception leaving the interface.
        try {
            // A new buffer holds silence.
            std::uint8_t zero = store->format.wBitsPerSample == 8 ? 0x80 : 0x00;
            store->bytes.assign(desc->dwBufferBytes, zero);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        // A trailing partial frame is dropped: 10 bytes of 16-bit stereo give 10 / 4 = 2 frames,
        // and the mixer stops or wraps after those.
        store->frames = desc->dwBufferBytes / store->format.nBlockAlign;
        DWORD flags = (desc->dwFlags & ~DSBCAPS_PRIMARYBUFFER) | DSBCAPS_LOCSOFTWARE;
        IDirectSoundBuffer* created = NewSecondaryBuffer(core_, std::move(store), flags);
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
        return DuplicateSecondaryBuffer(core_.get(), original, duplicate);
    }

    // Refusing 0 keeps that value free to mean that no level is set, which CreateSoundBuffer
    // tests.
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

    void AttachRefillHandshake(std::shared_ptr<RefillHandshake> handshake)
    {
        core_->output->SetRefillHandshake(std::move(handshake));
    }

private:
    ~DirectSoundDevice() override
    {
        // Closes the output before taking the mutex: Render locks the same one, so a Close that
        // waited for a running Render with it held would never return.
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

HRESULT AttachRefillHandshake(IDirectSound* device, std::shared_ptr<RefillHandshake> handshake)
{
    auto* ours = dynamic_cast<audio::DirectSoundDevice*>(device);
    if (ours == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    ours->AttachRefillHandshake(std::move(handshake));
    return DS_OK;
}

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
    // The output receives a plain pointer to the mixer that the core owns, so it has to be closed
    // while the core is alive.
    if (!core->output || FAILED(core->output->Open(core->mixer.get()))) {
        return DSERR_NODRIVER;
    }
    // Set only after Open has succeeded; the device's destructor closes the output on the strength
    // of this flag.
    core->outputOpen = true;
    auto* created = new (std::nothrow) DirectSoundDevice(core);
    if (created == nullptr) {
        // No device exists whose destructor could close the output, so it is closed here.
        core->output->Close();
        return DSERR_OUTOFMEMORY;
    }
    *directSound = created;
    return DS_OK;
}
