// The primary buffer: the output format the device mixes to and, with
// DSBCAPS_CTRL3D, the 3D listener.
#include "audio/device_core.h"

#include <atomic>
#include <new>

namespace audio {
namespace {

// The primary buffer: the device's output format and, with DSBCAPS_CTRL3D,
// the listener. It holds no samples of its own.
class PrimaryBuffer final : public RefCounted<IDirectSoundBuffer, IDirectSound3DListener> {
public:
    // The buffer shares ownership of the core, so the DeviceCore lives at least as long as this
    // object does.
    PrimaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags) : core_(std::move(core)), flags_(flags)
    {
        // Until SetFormat replaces it, the reported format is 16-bit stereo at 22050 Hz: 2
        // channels of 2 bytes make a 4-byte frame, and 22050 * 4 gives 88200 bytes a second.
        format_ = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // IUnknown is reachable through both interface bases, and COM compares objects by that
        // pointer, so a query for it must give the same base each time.
        if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer) {
            *object = static_cast<IDirectSoundBuffer*>(this);
        } else if (riid == IID_IDirectSound3DListener && (flags_ & DSBCAPS_CTRL3D) != 0) {
            *object = static_cast<IDirectSound3DListener*>(this);
        } else {
            return E_NOINTERFACE;
        }
        // The caller gets a reference of its own to release. A refused query has already left with
        // a null pointer and no reference.
        AddRef();
        return S_OK;
    }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        // The caller states the size of its structure in dwSize; a smaller one is refused, since
        // the writes below would run past its end.
        if (caps == nullptr || caps->dwSize < sizeof(DSBCAPS)) {
            return DSERR_INVALIDPARAM;
        }
        caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
        // A nominal size of a tenth of a second in the reported format: 88200 / 10 = 8820 bytes at
        // the start. It changes with SetFormat.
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
        // A primary buffer can only be played looping, as in DirectSound. Playing just sets the
        // flag that GetStatus reports; the mixer is not touched.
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
            // DSSCL_NORMAL is 1 and DSSCL_PRIORITY is 2, so a device at the normal level, or with
            // the level still 0, can't change the format.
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
        // Only the fixed part of the structure is kept, so GetFormat must not announce extra bytes
        // that the caller's format may have had behind it.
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
        // Reads the listener in force, not listenerDeferred: a position just set with
        // DS3D_DEFERRED does not show here yet.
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
        // Both vectors change under one hold of the mutex, so nobody who takes it finds a new
        // front beside an old top.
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

    // Writes the deferred copy in both modes and the listener in force only for DS3D_IMMEDIATE. If
    // an immediate change skipped the deferred copy, that copy would keep an older value for a
    // later commit to bring back. The change may run twice, so it must only assign.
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

    std::shared_ptr<DeviceCore> core_;
    DWORD flags_ = 0;
    WAVEFORMATEX format_{};
    bool playing_ = false;
};


} // namespace

// Returns null when there is no memory for the object.
IDirectSoundBuffer* NewPrimaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags)
{
    return new (std::nothrow) PrimaryBuffer(std::move(core), flags);
}

} // namespace audio
