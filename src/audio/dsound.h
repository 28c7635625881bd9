// Our DirectSound: the device, secondary and primary buffers, position
// notifications and the two 3D interfaces, with DirectSound's values, run by
// a software mixer (44100 Hz, 16-bit stereo) on an audio output of
// audio/audio_output.h.
//
// Use (on one thread; buffers may be used from any thread):
//   IDirectSound* ds = nullptr;
//   if (SUCCEEDED(DirectSoundCreate(nullptr, &ds, nullptr))) { ... ds->Release(); }
#pragma once

#include "platform/com.h"
#include "platform/sync.h"
#include "platform/win_types.h"

#include <memory>

class RefillHandshake;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// The DirectX 6 layout (20 bytes on 32-bit Windows; dwSize is checked
// against the first 20 bytes only, so both that value and sizeof pass).
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};
constexpr DWORD DSBUFFERDESC_MIN_SIZE = 20;

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};

// Buffer capabilities (DSBUFFERDESC::dwFlags, DSBCAPS::dwFlags).
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;

// Status values: DirectSound's facility 0x878, and the COM codes it reuses.
constexpr HRESULT MakeDsHresult(DWORD code) { return MakeHresult(0x88780000u | code); }
constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_ALLOCATED = MakeDsHresult(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeDsHresult(30);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = MakeDsHresult(50);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeDsHresult(70);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = MakeDsHresult(100);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = MakeDsHresult(120);
constexpr HRESULT DSERR_ALREADYINITIALIZED = MakeDsHresult(130);
constexpr HRESULT DSERR_NOAGGREGATION = MakeHresult(0x80040110u);
constexpr HRESULT DSERR_BUFFERLOST = MakeDsHresult(150);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = MakeDsHresult(160);
constexpr HRESULT DSERR_UNINITIALIZED = MakeDsHresult(170);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;

// Interface identifiers, as DirectSound publishes them.
inline constexpr IID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectSoundNotify = {0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
    // Play and write cursors in bytes; either pointer may be null.
    virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // Write access to `bytes` bytes from `offset`, wrapping at the end of the
    // buffer into a second part (null and 0 when there is none).
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, DWORD* bytes1, LPVOID* part2, DWORD* bytes2,
                         DWORD flags) = 0;
    // Plays from the current position; DSBPLAY_LOOPING wraps at the end.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD newPosition) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    // Hundredths of a decibel, DSBVOLUME_MIN (silent) to DSBVOLUME_MAX.
    virtual HRESULT SetVolume(LONG volume) = 0;
    // DSBPAN_LEFT to DSBPAN_RIGHT: the far channel is attenuated by |pan|.
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) = 0;
    virtual HRESULT Restore() = 0;
};

struct IDirectSoundNotify : IUnknown {
    // Replaces the buffer's notifications; only while it is stopped. An
    // event is set each time the play cursor reaches dwOffset, and for
    // DSBPN_OFFSETSTOP when the buffer stops.
    virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;
};

struct IDirectSound3DListener : IUnknown {
    virtual HRESULT GetPosition(float* x, float* y, float* z) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                   DWORD apply) = 0;
    // Applies every deferred listener and 3D-buffer setting of the device.
    virtual HRESULT CommitDeferredSettings() = 0;
};

struct IDirectSound3DBuffer : IUnknown {
    virtual HRESULT GetPosition(float* x, float* y, float* z) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT GetMinDistance(float* distance) = 0;
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT GetMaxDistance(float* distance) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
};

struct IDirectSound : IUnknown {
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) = 0;
    // A new buffer on the same samples, stopped at position 0, with the
    // original's volume, pan and frequency and no notifications.
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};

// Opens the default output (device must be null: there is one). Fails with
// DSERR_NODRIVER when no audio output can be opened.
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, IUnknown* outer);
// Not DirectSound's: gives the device's output the hand-shake through which
// the thread that handles this device's notifications answers for its
// refills (audio/refill_handshake.h), for an output that mixes on a clock of
// its own making; null takes it back. DSERR_INVALIDPARAM for a device not
// made by DirectSoundCreate.
HRESULT AttachRefillHandshake(IDirectSound* device, std::shared_ptr<RefillHandshake> handshake);
