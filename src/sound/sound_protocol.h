// The messages the application posts to the sound thread, and their
// requests. A request is allocated by the poster with new and passed as the
// message's wParam (lParam 0). When a request carries an event, the thread
// sets it when done and the poster frees the request; without one the thread
// frees it (delete). Requests marked "event" must carry one.
#pragma once

#include "audio/dsound.h"
#include "platform/sync.h"
#include "platform/win_types.h"

class SoundObject;
class Sound3DSource;
struct Sound3DVoice;

// The first message the thread gets (WM_USER); ignored.
constexpr UINT SM_STARTUP = 0x400;
constexpr UINT SM_QUIT = 0x401;
constexpr UINT SM_QUERY_MEMORY = 0x402;
constexpr UINT SM_CREATE = 0x403;
constexpr UINT SM_PLAY_EX = 0x404;
constexpr UINT SM_PLAY = 0x405;
constexpr UINT SM_PAUSE = 0x406;
constexpr UINT SM_RESUME = 0x407;
constexpr UINT SM_STOP = 0x408;
constexpr UINT SM_DESTROY = 0x409;
constexpr UINT SM_SET_VOLUME = 0x40A;
constexpr UINT SM_SET_PAN = 0x40B;
constexpr UINT SM_CREATE_3D = 0x464;
constexpr UINT SM_DESTROY_3D = 0x465;
constexpr UINT SM_ADD_3D_VOICE = 0x466;
constexpr UINT SM_REMOVE_3D_VOICE = 0x467;
constexpr UINT SM_LISTENER_POSITION = 0x468;
constexpr UINT SM_LISTENER_VELOCITY = 0x469;
constexpr UINT SM_PLAY_3D_VOICE = 0x46D;
constexpr UINT SM_VOICE_POSITION = 0x46E;
constexpr UINT SM_VOICE_VELOCITY = 0x46F;
constexpr UINT SM_LISTENER_ORIENTATION = 0x470;
constexpr UINT SM_COMMIT_3D = 0x471;

// Kinds of SM_CREATE.
constexpr DWORD kSoundKindStatic = 0;
constexpr DWORD kSoundKindStreamed = 1;
// Streamed too, its volume on a static voice's scale: an effect too long to
// hold decoded (an ambient loop of half a minute is 5 MB of samples).
constexpr DWORD kSoundKindStreamedEffect = 2;

// SM_QUERY_MEMORY (event).
struct SmQueryMemoryRequest {
    DWORD hardwareBytes = 0;
    DWORD softwareBytes = 0;
    HANDLE event = nullptr;
};

// SM_CREATE (event). The bytes of a streamed sound must outlive the sound.
struct SmCreateRequest {
    IDirectSound* device = nullptr;
    SoundObject* result = nullptr;
    const void* bytes = nullptr;
    DWORD size = 0;
    DWORD kind = kSoundKindStatic;
    LONG voiceCount = 1;
    HANDLE event = nullptr;
};

// SM_PLAY_EX and SM_PLAY (event or free); SM_PLAY reads neither volume nor pan.
struct SmPlayRequest {
    SoundObject* sound = nullptr;
    float volume = 1.0f;
    float pan = 0.0f;
    DWORD loop = 0; // low byte
    HANDLE event = nullptr;
};

// SM_PAUSE, SM_RESUME, SM_STOP, SM_DESTROY (event or free).
struct SmSoundRequest {
    SoundObject* sound = nullptr;
    HANDLE event = nullptr;
};

// SM_SET_VOLUME, SM_SET_PAN (event or free).
struct SmSetValueRequest {
    SoundObject* sound = nullptr;
    float value = 0.0f;
    HANDLE event = nullptr;
};

// SM_CREATE_3D (event).
struct SmCreate3DRequest {
    IDirectSound* device = nullptr;
    Sound3DSource* result = nullptr;
    const void* bytes = nullptr;
    DWORD size = 0;
    HANDLE event = nullptr;
};

// SM_DESTROY_3D (event or free).
struct SmSourceRequest {
    Sound3DSource* source = nullptr;
    HANDLE event = nullptr;
};

// SM_ADD_3D_VOICE (event).
struct SmAddVoiceRequest {
    Sound3DSource* source = nullptr;
    Sound3DVoice* result = nullptr;
    HANDLE event = nullptr;
};

// SM_REMOVE_3D_VOICE (event or free).
struct SmVoiceRequest {
    Sound3DVoice* voice = nullptr;
    HANDLE event = nullptr;
};

// SM_PLAY_3D_VOICE (event or free).
struct SmPlayVoiceRequest {
    Sound3DVoice* voice = nullptr;
    DWORD loop = 0; // low byte
    HANDLE event = nullptr;
};

// SM_LISTENER_POSITION, SM_LISTENER_VELOCITY (event or free).
struct SmVectorRequest {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    HANDLE event = nullptr;
};

// SM_VOICE_POSITION, SM_VOICE_VELOCITY (event or free).
struct SmVoiceVectorRequest {
    Sound3DVoice* voice = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    HANDLE event = nullptr;
};

// SM_LISTENER_ORIENTATION (event or free).
struct SmOrientationRequest {
    float frontX = 0.0f;
    float frontY = 0.0f;
    float frontZ = 1.0f;
    float topX = 0.0f;
    float topY = 1.0f;
    float topZ = 0.0f;
    HANDLE event = nullptr;
};
