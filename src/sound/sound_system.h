// The sound system: a thread of its own owns the DirectSound device and
// every sound; the application hands it requests (sound/sound_protocol.h)
// through posted thread messages. Start and Stop run on the main thread.
//
// Use: sound.Start(window, false);
//      SoundHandle loop = sound.CreateSound(file.data, file.size, false, 1);
//      sound.Play(loop, 0.0f, 0.0f, true); sound.SetVolume(loop, 0.5f);
//      sound.Stop();
#pragma once

#include "audio/dsound.h"
#include "audio/refill_handshake.h"
#include "platform/sync.h"
#include "platform/win_types.h"

#include <atomic>
#include <memory>
#include <vector>

class SoundObject;
class Sound3DSource;

// An opaque sound, valid until the sound system stops; null is "none".
using SoundHandle = SoundObject*;

// How a sound is held: decoded whole (voices that may overlap), or decoded
// while it plays from the file's bytes, its volume on music's scale or on a
// voice's (an ambient loop, too long to hold decoded).
enum class SoundStorage { Decoded, StreamedMusic, StreamedEffect };

// Whether bytes are an Ogg Vorbis file that a sound can be made of: it
// opens, its decoder can be built, and it holds at least one sample. A
// sound made of any other bytes is silent, so a caller that would rather
// go without it asks first.
bool IsPlayableSound(const void* bytes, DWORD size);

class SoundSystem {
public:
    SoundSystem();
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Starts the thread and opens the device. E_FAIL when already running,
    // when a failed start has not been cleared by Stop, or when no device
    // opens; 0 when requests are accepted.
    HRESULT Start(HWND window, bool want3D);
    // Ends the thread, which releases every sound and the device. 0.
    HRESULT Stop();

    // Creates a sound from Ogg Vorbis bytes and waits until it is made (a
    // static sound is decoded whole). A streamed sound reads the bytes while
    // it plays: they must stay valid until Stop. None when not running.
    SoundHandle CreateSound(const void* bytes, DWORD size, SoundStorage storage, int voiceCount);
    // streamed: StreamedMusic, else Decoded.
    SoundHandle CreateSound(const void* bytes, DWORD size, bool streamed, int voiceCount);
    // Posts a play at volume (0..1) and pan (-1..1); returns at once.
    void Play(SoundHandle sound, float volume, float pan, bool loop);
    // Posts a volume change of every voice; returns at once.
    void SetVolume(SoundHandle sound, float volume);
    // Volume changes posted so far (each one a message the sound thread
    // must take), for tests and measurements.
    std::uint64_t VolumeRequestsPosted() const { return volumeRequests_; }

    bool IsRunning() const;
    // Waits until the thread has handled every request posted and every
    // notification set before the call: true then, false after timeoutMs or
    // when not running. For tests and measurements that drive the capture
    // clock themselves; the capture asks the same after each mix step that
    // set notification events. Call it from the thread that started it.
    bool Settle(DWORD timeoutMs);
    // How many notification events the thread waited for when it last
    // settled (its message queue aside): what a Settle leaves it waiting for.
    DWORD EventsWaitedOnWhenSettled() const { return settledWaits_.load(); }
    // Posts any protocol message with its request; false (the caller keeps
    // the request) when the thread is not running or the post fails.
    bool Post(UINT message, void* request);
    DWORD ThreadId() const { return threadId_; }
    IDirectSound* Device() const { return device_; }
    bool Has3DListener() const { return listener_ != nullptr; }

private:
    static unsigned ThreadMain(void* argument);
    bool OpenDevice();
    void RunLoop();
    void Shutdown();
    // Handles one message; returns false for SM_QUIT.
    bool Dispatch(const ThreadMessage& message);
    bool IsSound(const SoundObject* sound) const;
    Sound3DSource* SourceOfVoice(const struct Sound3DVoice* voice) const;

    IDirectSound* device_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSound3DListener* listener_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE stopped_ = nullptr;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
    std::uint64_t volumeRequests_ = 0;
    HANDLE thread_ = nullptr;
    // Made by each Start; the thread answers it and closes it as it ends.
    std::shared_ptr<RefillHandshake> handshake_;
    std::atomic<DWORD> settledWaits_{0};
    bool want3D_ = false;
    std::vector<SoundObject*> sounds_;
    std::vector<Sound3DSource*> sources3D_;
};
