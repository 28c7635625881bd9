/*
 * Plays one decoded sound through several voices, each a duplicate buffer on the same samples.
 * Sound3DSource owns its voices: a pointer from AddVoice is valid until RemoveVoice or the
 * source's destruction.
 */
#include "sound/sound_objects.h"

#include <algorithm>

Sound3DVoice::~Sound3DVoice()
{
    SafeRelease(buffer3D);
    if (buffer != nullptr) {
        buffer->Stop();
    }
    SafeRelease(buffer);
}

void Sound3DVoice::PlayVoice(bool loop) const
{
    if (buffer != nullptr) {
        // Rewinding first makes a voice that is already playing start over.
        buffer->SetCurrentPosition(0);
        buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    }
}

Sound3DSource::Sound3DSource(IDirectSound* device, const void* bytes, DWORD size)
    : device_(device), buffer_(DecodeWholeFile(device, bytes, size, DSBCAPS_CTRL3D))
{
}

Sound3DSource::~Sound3DSource()
{
    for (Sound3DVoice* voice : voices_) {
        delete voice;
    }
    voices_.clear();
    SafeRelease(buffer_);
}

Sound3DVoice* Sound3DSource::AddVoice()
{
    if (buffer_ == nullptr || device_ == nullptr) {
        return nullptr;
    }
    IDirectSoundBuffer* copy = nullptr;
    if (FAILED(device_->DuplicateSoundBuffer(buffer_, &copy))) {
        return nullptr;
    }
    auto* voice = new Sound3DVoice;
    voice->buffer = copy;
    voice->source = this;
    if (SUCCEEDED(copy->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&voice->buffer3D)))) {
        // DirectSound holds deferred settings back until the listener commits them.
        voice->buffer3D->SetMinDistance(10.0f, DS3D_DEFERRED);
        voice->buffer3D->SetMaxDistance(1000.0f, DS3D_DEFERRED);
    } else {
        // Without the 3D interface the voice is still kept and can play.
        voice->buffer3D = nullptr;
    }
    voices_.push_back(voice);
    return voice;
}

bool Sound3DSource::Owns(const Sound3DVoice* voice) const
{
    return std::find(voices_.begin(), voices_.end(), voice) != voices_.end();
}

// Compares pointers before touching the voice, so one that is not in the list is refused without
// being read.
bool Sound3DSource::RemoveVoice(Sound3DVoice* voice)
{
    auto found = std::find(voices_.begin(), voices_.end(), voice);
    if (found == voices_.end()) {
        return false;
    }
    voices_.erase(found);
    delete voice;
    return true;
}
