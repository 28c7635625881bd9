// The sound objects the sound thread makes from Ogg Vorbis files held in
// memory: StaticSound (decoded whole, several voices), StreamedSound (decoded
// into a one-second ring buffer while it plays) and Sound3DSource with its
// Sound3DVoice list. Everything here runs on the sound thread.
#pragma once

#include "audio/dsound.h"
#include "platform/sync.h"
#include "platform/win_types.h"

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class SoundObject;

// One event the sound thread waits for on behalf of a sound.
struct WaitRecord {
    SoundObject* sound = nullptr;
    HANDLE event = nullptr;
    int voice = 0;
    int kind = 0; // meaning defined by the sound
};

class SoundObject {
public:
    virtual ~SoundObject() = default;
    // Voice index used, or -1.
    virtual int Play(bool loop) = 0;
    virtual int PlayWith(float volume, float pan, bool loop) = 0;
    // voice -1 selects every voice.
    virtual void Pause(int voice) = 0;
    virtual void Stop(int voice) = 0;
    virtual void Resume(int voice) = 0;
    virtual void SetVolume(float volume, int voice) = 0;
    virtual void SetPan(float pan, int voice) = 0;
    virtual void CollectWaits(std::vector<WaitRecord>& records) = 0;
    virtual void OnEvent(const WaitRecord& record) = 0;
    virtual HRESULT QueryMemory(DWORD& softwareBytes, DWORD& hardwareBytes) = 0;
};

// Volume (0..1) and pan (-1..1) as DirectSound values.
LONG VoiceVolumeToDirectSound(float volume);  // sqrt(v) * 5000 - 5000
LONG StreamVolumeToDirectSound(float volume); // sqrt(v) * 10000 - 10000
LONG PanToDirectSound(float pan);

// Feeds libvorbisfile from bytes in memory.
struct OggMemorySource {
    const BYTE* base = nullptr;
    const BYTE* position = nullptr;
    DWORD size = 0;

    OggMemorySource() = default;
    OggMemorySource(const void* bytes, DWORD length);

    static std::size_t Read(void* destination, std::size_t itemSize, std::size_t itemCount, void* source);
    static int Seek(void* source, ogg_int64_t offset, int origin);
    static int Close(void* source);
    static long Tell(void* source);
    static ov_callbacks Callbacks();
};

// The buffer flags of every voice and stream.
constexpr DWORD kVoiceBufferFlags =
    DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY;

// The PCM format of a Vorbis stream's header: 16-bit at its rate and channels.
WAVEFORMATEX PcmFormatOf(const vorbis_info& info);

// Decodes a whole file into a new buffer of the device (flags as given).
// Null when the file cannot be opened or decoded, or the buffer cannot be made.
IDirectSoundBuffer* DecodeWholeFile(IDirectSound* device, const void* bytes, DWORD size, DWORD flags);

struct SoundVoice {
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSoundNotify* notify = nullptr;
    DSBPOSITIONNOTIFY position{DSBPN_OFFSETSTOP, nullptr};
    HANDLE event = nullptr;
    bool paused = false;
    bool loop = false;

    // Takes buffer; creates the event and the stop notification.
    explicit SoundVoice(IDirectSoundBuffer* buffer);
    ~SoundVoice();
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    bool IsPlaying() const;
    void PlayVoice(bool loop);
    void SetVolume(float volume) const;
    void SetPan(float pan) const;
};

// Most voices one static sound may have.
constexpr int kMaxVoices = 63;

class StaticSound final : public SoundObject {
public:
    StaticSound(IDirectSound* device, const void* bytes, DWORD size, int voiceCount);
    ~StaticSound() override;

    int Play(bool loop) override;
    int PlayWith(float volume, float pan, bool loop) override;
    void Pause(int voice) override;
    void Stop(int voice) override;
    void Resume(int voice) override;
    void SetVolume(float volume, int voice) override;
    void SetPan(float pan, int voice) override;
    void CollectWaits(std::vector<WaitRecord>& records) override;
    void OnEvent(const WaitRecord& record) override;
    HRESULT QueryMemory(DWORD& softwareBytes, DWORD& hardwareBytes) override;

    // For tests: the slot indexes in use, in allocation order.
    const std::vector<int>& Allocated() const { return allocated_; }
    const std::vector<int>& Free() const { return free_; }
    SoundVoice* Slot(int index) const;

private:
    int ChooseVoice();
    int AllocateVoice();
    void ReleaseVoice(int index);

    IDirectSound* device_ = nullptr;
    std::vector<SoundVoice*> slots_;
    std::vector<int> allocated_;
    std::vector<int> free_;
};

class StreamedSound final : public SoundObject {
public:
    // The scale its volumes are given on: music's, or a static voice's.
    enum class Volume { Stream, Voice };

    // bytes must stay valid and unchanged until the sound is destroyed.
    StreamedSound(IDirectSound* device, const void* bytes, DWORD size, Volume scale = Volume::Stream);
    ~StreamedSound() override;

    int Play(bool loop) override;
    int PlayWith(float volume, float pan, bool loop) override;
    void Pause(int voice) override;
    void Stop(int voice) override;
    void Resume(int voice) override;
    void SetVolume(float volume, int voice) override;
    void SetPan(float pan, int voice) override;
    void CollectWaits(std::vector<WaitRecord>& records) override;
    void OnEvent(const WaitRecord& record) override;
    HRESULT QueryMemory(DWORD& softwareBytes, DWORD& hardwareBytes) override;

    bool EndInFirst() const { return endInFirst_; }
    bool EndInSecond() const { return endInSecond_; }
    DWORD BufferBytes() const { return bufferBytes_; }
    IDirectSoundBuffer* Buffer() const { return buffer_; }

private:
    bool IsPlaying() const;
    void StartPlay(bool loop);
    void FillHalf(int half);
    void SilenceHalf(int half);

    IDirectSoundBuffer* buffer_ = nullptr;
    IDirectSoundNotify* notify_ = nullptr;
    Volume scale_ = Volume::Stream;
    DSBPOSITIONNOTIFY positions_[3]{};
    HANDLE events_[3]{};
    bool paused_ = false;
    bool endInFirst_ = false;
    bool endInSecond_ = false;
    bool loop_ = false;
    bool decoderOpen_ = false;
    OggVorbis_File decoder_{};
    OggMemorySource source_;
    DWORD bufferBytes_ = 0;
    DWORD halfBytes_ = 0;
    WORD blockAlign_ = 4;
};

class Sound3DSource;

struct Sound3DVoice {
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSound3DBuffer* buffer3D = nullptr;
    Sound3DSource* source = nullptr;

    ~Sound3DVoice();
    void PlayVoice(bool loop) const;
};

class Sound3DSource {
public:
    Sound3DSource(IDirectSound* device, const void* bytes, DWORD size);
    ~Sound3DSource();
    Sound3DSource(const Sound3DSource&) = delete;
    Sound3DSource& operator=(const Sound3DSource&) = delete;

    // A new voice on the source's samples, or null when there are none.
    Sound3DVoice* AddVoice();
    // Unlinks and frees a voice of this source; false when it is not one.
    bool RemoveVoice(Sound3DVoice* voice);
    bool Owns(const Sound3DVoice* voice) const;
    IDirectSoundBuffer* Buffer() const { return buffer_; }

private:
    IDirectSound* device_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;
    std::vector<Sound3DVoice*> voices_;
};
