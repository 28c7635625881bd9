// Secondary buffers: samples locked and written by the caller, played once
// or looping by the mixer, with position notifications and 3D settings.
#include "audio/device_core.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace audio {
namespace {

// One playing instance of a SampleStore. The state the mixer needs sits in voice_, which is
// registered with the mixer by address for the object's whole life. Cursor, controls and 3D
// settings are therefore read and written under the mixer's mutex, while voice_.flags and the
// store pointer are set once in the constructor and read without it.
class SoundBuffer final : public RefCounted<IDirectSoundBuffer, IDirectSoundNotify, IDirectSound3DBuffer> {
public:
    // The store must not be null: its format gives the starting frequency.
    SoundBuffer(std::shared_ptr<DeviceCore> core, std::shared_ptr<SampleStore> store, DWORD flags)
        : core_(std::move(core))
    {
        voice_.store = std::move(store);
        voice_.flags = flags;
        // Read through voice_.store because the parameter has just been moved from.
        voice_.frequency = voice_.store->format.nSamplesPerSec;
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        // Registration comes last, so the voice already has its store, flags and frequency when
        // the mixer first gets to see it.
        core_->mixer->AddLocked(&voice_);
    }

    // A duplicate: the same samples and controls, its own cursor.
    SoundBuffer* Duplicate()
    {
        // The constructor takes the mixer's mutex itself, so Duplicate may lock it only
        // afterwards; holding it here would lock a std::mutex twice on one thread. Notifications
        // and 3D settings are not carried over.
        auto* copy = new (std::nothrow) SoundBuffer(core_, voice_.store, voice_.flags);
        if (copy != nullptr) {
            std::lock_guard<std::mutex> lock(core_->mixer->mutex);
            copy->voice_.volume = voice_.volume;
            copy->voice_.pan = voice_.pan;
            copy->voice_.frequency = voice_.frequency;
        }
        return copy;
    }

    // Lets DuplicateSecondaryBuffer check that a buffer belongs to the device it is asked on; the
    // pointer carries no ownership.
    DeviceCore* Core() const { return core_.get(); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // The class has three interface bases, each with its own IUnknown; answering with the
        // IDirectSoundBuffer one each time keeps the object's COM identity stable. The other two
        // interfaces exist only for buffers made with the matching control flag.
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
        // The cursor is kept in frames and reported in bytes: frame 250 of 16-bit stereo, 4 bytes
        // a frame, is byte 1000. Play and write cursor are the same place here.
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
        // A null format asks only for the size, so that the caller can allocate before a second
        // call; then sizeWritten is required.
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
            // Looping is reported only together with playing, since voice_.looping keeps its value
            // after Stop.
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
            // GetCurrentPosition takes the mixer's mutex, so Lock must not hold it at this point.
            GetCurrentPosition(nullptr, &offset);
        }
        // Tested after the write cursor flag, so with both flags set the whole buffer from byte 0
        // wins.
        if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
            offset = 0;
            bytes = size;
        }
        // An empty request, one longer than the buffer or one starting past its end is refused
        // before any output is written. Since offset is below size here, the subtraction below
        // can't wrap.
        if (bytes == 0 || bytes > size || offset >= size) {
            return DSERR_INVALIDPARAM;
        }
        // Samples are written in place while the mixer plays other parts of
        // the buffer, as DirectSound's software buffers are.
        DWORD first = std::min(bytes, size - offset);
        *part1 = data.data() + offset;
        *bytes1 = first;
        // A caller that passes no part2 gets only the stretch up to the end of the buffer, and
        // bytes1 tells how long it is.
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
        // The cooperative level must have been set before anything may sound; 0 means it has not.
        if (core_->mixer->cooperativeLevel == 0) {
            return DSERR_PRIOLEVELNEEDED;
        }
        // The frame is left alone, so playing goes on from where Stop or SetCurrentPosition left
        // it. Calling this on a playing buffer just changes the looping flag.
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
        // Rounds down to a whole frame: with 4-byte frames, byte 1002 becomes frame 250, which
        // reads back as byte 1000. The max keeps a block size of 0 from dividing by zero.
        voice_.frame = position / std::max<WORD>(voice_.store->format.nBlockAlign, 1);
        voice_.phase = 0;
        // Bytes after the last whole frame pass the size test above but belong to no frame, so a
        // position there goes back to the start.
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
        // Zero asks for the samples' own rate, which then has to pass the same range test as any
        // other.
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
        // The stop is signalled only when a playing buffer is halted, so a second Stop sets
        // nothing off. SignalStopLocked runs while the mutex is held.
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
            // Compares the length with the room left instead of forming b + n, which could run
            // past the buffer. In 1000 bytes, a part at 800 may be 200 long but not 201.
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
        // The whole list is checked before the old one is replaced, so one bad offset leaves the
        // earlier notifications in place. DSBPN_OFFSETSTOP is no real offset and is let past the
        // size test.
        for (DWORD i = 0; i < count; ++i) {
            if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= size) {
                return DSERR_INVALIDPARAM;
            }
        }
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        // The positions can't be changed while the buffer plays; it has to be stopped first.
        if (voice_.playing) {
            return DSERR_INVALIDCALL;
        }
        // The array is copied, so the caller may free its own afterwards. A count of 0 removes the
        // notifications.
        voice_.notifications.assign(positions, positions + count);
        return DS_OK;
    }

    // IDirectSound3DBuffer
    HRESULT GetPosition(float* x, float* y, float* z) override
    {
        // Reads the settings in force; a position still waiting in voice_.deferred is not
        // reported.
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
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused along with zero and negative values.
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
        // The voice leaves the mixer under its mutex before voice_ is destroyed, so the mixer is
        // not left with a dangling address. The guard lets go at the end of this body, while core_
        // is still alive.
        std::lock_guard<std::mutex> lock(core_->mixer->mutex);
        core_->mixer->RemoveLocked(&voice_);
    }

    // Stores a 3D change. The deferred copy takes it in both modes, so that it never lags behind
    // an immediate change: after an immediate minimum distance of 5, both copies hold 5, while a
    // deferred 8 leaves current at 5. An unknown apply value changes neither.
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

    std::shared_ptr<DeviceCore> core_;
    MixVoice voice_;
};

} // namespace

// Returns null when there is no memory for the object. The store is shared, so several buffers may
// play the same samples.
IDirectSoundBuffer* NewSecondaryBuffer(std::shared_ptr<DeviceCore> core, std::shared_ptr<SampleStore> store,
                                       DWORD flags)
{
    return new (std::nothrow) SoundBuffer(std::move(core), std::move(store), flags);
}

// Makes a second buffer over the same samples. It writes to duplicate, which must not be null,
// only on success.
HRESULT DuplicateSecondaryBuffer(const DeviceCore* core, IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate)
{
    // The cast gives null for a null pointer and for other kinds of buffer, such as the primary
    // one. Null is a bad parameter; a foreign kind or a buffer of another device is an invalid
    // call.
    auto* source = dynamic_cast<SoundBuffer*>(original);
    if (source == nullptr || source->Core() != core) {
        return original == nullptr ? DSERR_INVALIDPARAM : DSERR_INVALIDCALL;
    }
    SoundBuffer* copy = source->Duplicate();
    if (copy == nullptr) {
        return DSERR_OUTOFMEMORY;
    }
    *duplicate = copy;
    return DS_OK;
}

} // namespace audio
