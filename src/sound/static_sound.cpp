/*
 * Plays a fully decoded sound through a set of voices, each a DirectSound buffer with an event
 * that its stop signals. The first voice holds the decoded samples, and overlapping plays get
 * duplicates of it, made on demand and released when they end. Each slot index is in either
 * allocated_ or free_, and allocated_ never becomes empty, because a duplicate needs a living
 * buffer to copy. Ended voices are found in two ways: OnEvent reacts to the stop signal, and
 * CollectWaits sweeps up those whose signal was missed.
 */
#include "sound/sound_objects.h"

#include <algorithm>

// Takes over the buffer, which the destructor releases. If notifications cannot be set up the
// voice still plays, and CollectWaits finds its end by asking whether it plays.
SoundVoice::SoundVoice(IDirectSoundBuffer* voiceBuffer) : buffer(voiceBuffer)
{
    event = CreateEvent(false, false);
    // The stop position is signalled by Stop calls too, not just at the end of the samples, which
    // is why pausing needs its own flag.
    position = {DSBPN_OFFSETSTOP, event};
    if (buffer != nullptr &&
        SUCCEEDED(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)))) {
        if (FAILED(notify->SetNotificationPositions(1, &position))) {
            SafeRelease(notify);
        }
    } else {
        notify = nullptr;
    }
}

SoundVoice::~SoundVoice()
{
    SafeRelease(notify);
    if (buffer != nullptr) {
        buffer->Stop();
    }
    SafeRelease(buffer);
    // Closed last, since stopping the buffer may still signal it.
    if (event != nullptr) {
        CloseHandle(event);
    }
}

bool SoundVoice::IsPlaying() const
{
    DWORD status = 0;
    return buffer != nullptr && SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
}

void SoundVoice::PlayVoice(bool playLoop)
{
    // A voice that is already playing is left as it is, not restarted.
    if (buffer == nullptr || IsPlaying()) {
        return;
    }
    loop = playLoop;
    paused = false;
    // A stop signal left from an earlier play must not end this one.
    ResetEvent(event);
    // The buffer may stand where an earlier play was stopped, so rewind it.
    buffer->SetCurrentPosition(0);
    buffer->Play(0, 0, playLoop ? DSBPLAY_LOOPING : 0);
}

void SoundVoice::SetVolume(float volume) const
{
    if (buffer != nullptr) {
        buffer->SetVolume(VoiceVolumeToDirectSound(volume));
    }
}

void SoundVoice::SetPan(float pan) const
{
    if (buffer != nullptr) {
        buffer->SetPan(PanToDirectSound(pan));
    }
}

StaticSound::StaticSound(IDirectSound* device, const void* bytes, DWORD size, int voiceCount) : device_(device)
{
    // At least the one voice the file is decoded into; at most what the
    // thread's wait could watch, so a wild count cannot exhaust memory.
    int count = std::clamp(voiceCount, 1, kMaxVoices);
    // For a voiceCount of 4 this gives four slots, with allocated_ holding 0 and free_ holding 1,
    // 2 and 3.
    slots_.assign(static_cast<std::size_t>(count), nullptr);
    slots_[0] = new SoundVoice(DecodeWholeFile(device, bytes, size, kVoiceBufferFlags));
    allocated_.push_back(0);
    for (int i = 1; i < count; ++i) {
        free_.push_back(i);
    }
}

StaticSound::~StaticSound()
{
    for (SoundVoice*& voice : slots_) {
        delete voice;
        voice = nullptr;
    }
}

// Null for an index out of range and for a slot whose voice has been released.
SoundVoice* StaticSound::Slot(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < slots_.size() ? slots_[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

// Returns the new slot's index, or -1 when the slots are used up or the copy fails. Any allocated
// voice can serve as the source, since duplicates share the same samples.
int StaticSound::AllocateVoice()
{
    if (free_.empty() || allocated_.empty()) {
        return -1;
    }
    SoundVoice* first = slots_[static_cast<std::size_t>(allocated_.front())];
    if (first->buffer == nullptr) {
        return -1; // nothing to duplicate: the sound is silent
    }
    IDirectSoundBuffer* copy = nullptr;
    if (FAILED(device_->DuplicateSoundBuffer(first->buffer, &copy))) {
        return -1;
    }
    // The slot is taken after the copy has succeeded, so a failure leaves both lists unchanged.
    int index = free_.front();
    free_.erase(free_.begin());
    slots_[static_cast<std::size_t>(index)] = new SoundVoice(copy);
    allocated_.push_back(index);
    return index;
}

void StaticSound::ReleaseVoice(int index)
{
    // Releasing an index that is not allocated does nothing, so it cannot enter free_ twice.
    auto found = std::find(allocated_.begin(), allocated_.end(), index);
    if (found == allocated_.end()) {
        return;
    }
    allocated_.erase(found);
    delete slots_[static_cast<std::size_t>(index)];
    slots_[static_cast<std::size_t>(index)] = nullptr;
    free_.push_back(index);
}

// Reuses the voice when it is the sole one and idle; otherwise makes another. A paused voice does
// not count as idle, because playing it would rewind it and lose its place.
int StaticSound::ChooseVoice()
{
    if (allocated_.size() == 1) {
        SoundVoice* only = slots_[static_cast<std::size_t>(allocated_.front())];
        if (!only->IsPlaying() && !only->paused) {
            return allocated_.front();
        }
    }
    return AllocateVoice();
}

// With no voice to be had the play is dropped and -1 returned; a sounding voice is not cut off for
// it.
int StaticSound::Play(bool loop)
{
    int index = ChooseVoice();
    if (index >= 0) {
        slots_[static_cast<std::size_t>(index)]->PlayVoice(loop);
    }
    return index;
}

int StaticSound::PlayWith(float volume, float pan, bool loop)
{
    int index = ChooseVoice();
    if (index >= 0) {
        SoundVoice* voice = slots_[static_cast<std::size_t>(index)];
        // Set before playing, so the first samples are already right; a duplicate starts with the
        // settings of the buffer it was copied from.
        voice->SetPan(pan);
        voice->SetVolume(volume);
        voice->PlayVoice(loop);
    }
    return index;
}

void StaticSound::Pause(int voice)
{
    if (voice != -1) {
        return;
    }
    for (int index : allocated_) {
        SoundVoice* v = slots_[static_cast<std::size_t>(index)];
        if (v->IsPlaying()) {
            // Set before the stop, whose signal would otherwise look like the voice's end and get
            // it released.
            v->paused = true;
            v->buffer->Stop();
        }
    }
}

void StaticSound::Resume(int voice)
{
    if (voice != -1) {
        return;
    }
    for (int index : allocated_) {
        SoundVoice* v = slots_[static_cast<std::size_t>(index)];
        if (v->paused && v->buffer != nullptr) {
            v->paused = false;
            // Drops the signal left by the pause, on which OnEvent would release the voice just
            // resumed. There is no rewind here, so playback goes on where it stopped.
            ResetEvent(v->event);
            v->buffer->Play(0, 0, v->loop ? DSBPLAY_LOOPING : 0);
        }
    }
}

void StaticSound::Stop(int voice)
{
    if (voice != -1) {
        return;
    }
    for (int index : allocated_) {
        SoundVoice* v = slots_[static_cast<std::size_t>(index)];
        v->paused = false;
        if (v->buffer != nullptr) {
            v->buffer->Stop();
        }
    }
    // Releases from the front until one is left: 0, 2 and 3 become just 3, which then serves as
    // the source for later copies.
    while (allocated_.size() > 1) {
        ReleaseVoice(allocated_.front());
    }
}

void StaticSound::SetVolume(float volume, int voice)
{
    if (voice != -1) {
        return;
    }
    for (int index : allocated_) {
        slots_[static_cast<std::size_t>(index)]->SetVolume(volume);
    }
}

void StaticSound::SetPan(float pan, int voice)
{
    if (voice != -1) {
        return;
    }
    for (int index : allocated_) {
        slots_[static_cast<std::size_t>(index)]->SetPan(pan);
    }
}

void StaticSound::CollectWaits(std::vector<WaitRecord>& records)
{
    // A voice that ended while the thread was busy elsewhere has no wait to
    // catch its stop signal any more: release it here, as its event would.
    // Each voice is asked once whether it plays: the mixer may end it at
    // any moment, and a voice seen playing when released was not, and then
    // ended before its wait was made, would be neither released nor waited
    // for.
    for (std::size_t i = 0; i < allocated_.size();) {
        const int index = allocated_[i];
        SoundVoice* v = slots_[static_cast<std::size_t>(index)];
        const bool playing = v->IsPlaying();
        // The last voice stays even when it has ended, because new voices are copied from it.
        if (!playing && !v->paused && allocated_.size() > 1) {
            ReleaseVoice(index);
            // The release moved the next voice to position i, so i must not advance.
            continue;
        }
        // A looping voice does not end by itself, so it takes up no place in the thread's limited
        // wait.
        if (v->event != nullptr && !v->loop && playing) {
            records.push_back(WaitRecord{this, v->event, index, 0});
        }
        ++i;
    }
}

void StaticSound::OnEvent(const WaitRecord& record)
{
    SoundVoice* v = Slot(record.voice);
    // A paused voice has stopped but not ended, and the sole remaining voice is kept for reuse.
    if (v != nullptr && !v->paused && allocated_.size() >= 2) {
        ReleaseVoice(record.voice);
    }
}

// Adds to the totals passed in instead of setting them, so the caller must start them at zero.
// Voices without a buffer or readable caps are skipped.
HRESULT StaticSound::QueryMemory(DWORD& softwareBytes, DWORD& hardwareBytes)
{
    for (int index : allocated_) {
        SoundVoice* v = slots_[static_cast<std::size_t>(index)];
        DSBCAPS caps{};
        caps.dwSize = sizeof(caps);
        if (v->buffer == nullptr || FAILED(v->buffer->GetCaps(&caps))) {
            continue;
        }
        if ((caps.dwFlags & DSBCAPS_LOCHARDWARE) != 0) {
            hardwareBytes += caps.dwBufferBytes;
        } else if ((caps.dwFlags & DSBCAPS_LOCSOFTWARE) != 0) {
            softwareBytes += caps.dwBufferBytes;
        }
    }
    return S_OK;
}
