/*
 * Plays an Ogg Vorbis stream held in memory through one looping DirectSound buffer split into two
 * halves. The constructor opens the decoder and sizes the buffer; when it gives up early, buffer_
 * stays null and the playback calls do nothing. StartPlay fills the first half, and from then on
 * the events handed out by CollectWaits must come back through OnEvent, which decodes into the
 * half that is not being played. Two end flags record which half holds the end of the stream, so
 * OnEvent can stop the buffer once that half has been heard.
 */
#include "sound/sound_objects.h"

#include "sound/vorbis_guard.h"

#include <cstring>

namespace {
constexpr int kMaxReadErrors = 32;
} // namespace

StreamedSound::StreamedSound(IDirectSound* device, const void* bytes, DWORD size, Volume scale)
    : scale_(scale), source_(bytes, size)
{
    if (device == nullptr || bytes == nullptr || size == 0) {
        return;
    }
    // decoder_ keeps the address of source_, so the object must stay in place while the decoder is
    // open.
    decoderOpen_ = ov_open_callbacks(&source_, &decoder_, nullptr, 0, OggMemorySource::Callbacks()) == 0;
    if (!decoderOpen_) {
        return;
    }
    if (!VorbisDecoderIsSafe(&decoder_)) {
        ov_clear(&decoder_);
        decoderOpen_ = false;
        return;
    }
    const vorbis_info* info = ov_info(&decoder_, -1);
    if (info == nullptr || info->channels <= 0 || info->rate <= 0) {
        return;
    }
    WAVEFORMATEX format = PcmFormatOf(*info);
    blockAlign_ = format.nBlockAlign;
    // One second (1000 ms) of PCM, split into two halves that each start on
    // a whole frame, so a mono stream at an odd rate keeps its samples aligned.
    DWORD oneSecond = format.nAvgBytesPerSec * 1000 / 1000;
    // With 22050 bytes a second and 2-byte frames, half is 11025, rounded down to 11024, and the
    // buffer takes 22048 bytes.
    halfBytes_ = oneSecond / 2 / blockAlign_ * blockAlign_;
    bufferBytes_ = halfBytes_ * 2;
    if (halfBytes_ == 0) {
        return;
    }
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = kVoiceBufferFlags;
    desc.dwBufferBytes = bufferBytes_;
    desc.lpwfxFormat = &format;
    if (FAILED(device->CreateSoundBuffer(&desc, &buffer_, nullptr))) {
        buffer_ = nullptr;
        return;
    }
    for (HANDLE& event : events_) {
        event = CreateEvent(false, false);
    }
    // The order here (start, middle, stop) is the numbering that CollectWaits and OnEvent use.
    positions_[0] = {0, events_[0]};
    positions_[1] = {halfBytes_, events_[1]};
    positions_[2] = {DSBPN_OFFSETSTOP, events_[2]};
    if (SUCCEEDED(buffer_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify_)))) {
        notify_->SetNotificationPositions(3, positions_);
    } else {
        notify_ = nullptr;
    }
}

StreamedSound::~StreamedSound()
{
    // source_ is a member, so it still exists while ov_clear runs in the destructor body.
    if (decoderOpen_) {
        ov_clear(&decoder_);
        decoderOpen_ = false;
    }
    SafeRelease(notify_);
    // The buffer goes before its events: a playing buffer may still set them.
    if (buffer_ != nullptr) {
        buffer_->Stop();
    }
    SafeRelease(buffer_);
    for (HANDLE& event : events_) {
        if (event != nullptr) {
            CloseHandle(event);
            event = nullptr;
        }
    }
}

bool StreamedSound::IsPlaying() const
{
    DWORD status = 0;
    return buffer_ != nullptr && SUCCEEDED(buffer_->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
}

void StreamedSound::FillHalf(int half)
{
    if (buffer_ == nullptr) {
        return;
    }
    DWORD offset = half == 0 ? 0 : halfBytes_;
    LPVOID part = nullptr;
    DWORD partBytes = 0;
    if (FAILED(buffer_->Lock(offset, halfBytes_, &part, &partBytes, nullptr, nullptr, 0))) {
        return;
    }
    auto* out = static_cast<char*>(part);
    DWORD written = 0;
    int errors = 0;
    // Bytes decoded since the last rewind: a stream that yields nothing
    // after a rewind has no samples, and looping it would never end.
    DWORD sinceRewind = 1;
    bool ended = !decoderOpen_;
    while (!ended && written < partBytes) {
        int stream = 0;
        // The space left stays a whole number of frames, because halfBytes_ is one and ov_read
        // returns whole frames.
        DWORD ask = partBytes - written < 4096 ? partBytes - written : 4096;
        long got = ov_read(&decoder_, out + written, static_cast<int>(ask), 0, 2, 1, &stream);
        // Errors count only in a row: 31 are skipped, the 32nd falls through and ends the stream,
        // so a damaged file cannot hold the loop here.
        if (got < 0 && ++errors < kMaxReadErrors) {
            continue; // a hole: nothing written, go on with the next packet
        }
        if (got <= 0) {
            // sinceRewind starts at 1 so that a stream which ended exactly with the previous half
            // may still rewind, though this call has decoded nothing yet.
            if (loop_ && sinceRewind > 0 && got == 0 && ov_time_seek(&decoder_, 0.0) == 0) {
                sinceRewind = 0;
                continue;
            }
            ended = true;
            break;
        }
        errors = 0;
        written += static_cast<DWORD>(got);
        sinceRewind += static_cast<DWORD>(got);
    }
    if (ended) {
        // When the last samples exactly fill a half, no flag is set yet; the next fill gets 0
        // bytes, writes a half of pure silence and flags that one.
        std::memset(out + written, 0, partBytes - written);
        if (half == 0) {
            endInFirst_ = true;
        } else {
            endInSecond_ = true;
        }
    }
    buffer_->Unlock(part, partBytes, nullptr, 0);
}

// Needed after the end of the stream: the buffer keeps looping until OnEvent stops it, and would
// otherwise run on into old samples.
void StreamedSound::SilenceHalf(int half)
{
    if (buffer_ == nullptr) {
        return;
    }
    LPVOID part = nullptr;
    DWORD partBytes = 0;
    if (SUCCEEDED(buffer_->Lock(half == 0 ? 0 : halfBytes_, halfBytes_, &part, &partBytes, nullptr, nullptr, 0))) {
        std::memset(part, 0, partBytes);
        buffer_->Unlock(part, partBytes, nullptr, 0);
    }
}

void StreamedSound::StartPlay(bool loop)
{
    // A sound already playing carries on unchanged, with its old loop setting; a paused one starts
    // again from the beginning.
    if (buffer_ == nullptr || IsPlaying()) {
        return;
    }
    paused_ = false;
    loop_ = loop;
    endInFirst_ = false;
    endInSecond_ = false;
    if (decoderOpen_) {
        ov_time_seek(&decoder_, 0.0);
    }
    // Only the first half is ready at the start; the second is decoded when OnEvent gets the event
    // of position 0.
    FillHalf(0);
    // Signals left from the last play would refill a half that is playing.
    for (HANDLE event : events_) {
        ResetEvent(event);
    }
    buffer_->SetCurrentPosition(0);
    buffer_->Play(0, 0, DSBPLAY_LOOPING);
}

int StreamedSound::Play(bool loop)
{
    StartPlay(loop);
    return -1;
}

// Volume and pan take effect even when the sound is already playing and StartPlay leaves it alone.
int StreamedSound::PlayWith(float volume, float pan, bool loop)
{
    SetVolume(volume, -1);
    SetPan(pan, -1);
    StartPlay(loop);
    return -1;
}

void StreamedSound::Pause(int)
{
    if (IsPlaying()) {
        paused_ = true;
        buffer_->Stop();
    }
}

// Continues from the cursor where Pause stopped it; decoder position and end flags are untouched,
// so the halves still follow each other.
void StreamedSound::Resume(int)
{
    if (paused_ && buffer_ != nullptr) {
        paused_ = false;
        buffer_->Play(0, 0, DSBPLAY_LOOPING);
    }
}

void StreamedSound::Stop(int)
{
    paused_ = false;
    if (buffer_ != nullptr) {
        buffer_->Stop();
    }
}

void StreamedSound::SetVolume(float volume, int)
{
    if (buffer_ != nullptr) {
        buffer_->SetVolume(scale_ == Volume::Voice ? VoiceVolumeToDirectSound(volume)
                                                   : StreamVolumeToDirectSound(volume));
    }
}

void StreamedSound::SetPan(float pan, int)
{
    if (buffer_ != nullptr) {
        buffer_->SetPan(PanToDirectSound(pan));
    }
}

void StreamedSound::CollectWaits(std::vector<WaitRecord>& records)
{
    if (IsPlaying()) {
        records.push_back(WaitRecord{this, events_[0], 0, 0});
        records.push_back(WaitRecord{this, events_[1], 0, 1});
        records.push_back(WaitRecord{this, events_[2], 0, 2});
    }
}

void StreamedSound::OnEvent(const WaitRecord& record)
{
    switch (record.kind) {
    case 0: // the cursor is at the start: the second half is free
        // Example: the end is decoded into the second half on event 0. Event 1 silences the first
        // half instead of refilling it, and the next event 0 arrives here and stops the buffer.
        if (endInSecond_) {
            Stop(-1);
        } else if (!endInFirst_) {
            FillHalf(1);
        }
        if (endInFirst_) {
            SilenceHalf(1);
        }
        break;
    case 1: // the cursor is in the middle: the first half is free
        if (endInFirst_) {
            Stop(-1);
        } else if (!endInSecond_) {
            FillHalf(0);
        }
        if (endInSecond_) {
            SilenceHalf(0);
        }
        break;
    default: // stopped
        break;
    }
}

// Only the counter for the buffer's location is written; without a buffer or its caps both keep
// the caller's values, and the result is still S_OK.
HRESULT StreamedSound::QueryMemory(DWORD& softwareBytes, DWORD& hardwareBytes)
{
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    if (buffer_ == nullptr || FAILED(buffer_->GetCaps(&caps))) {
        return S_OK;
    }
    if ((caps.dwFlags & DSBCAPS_LOCHARDWARE) != 0) {
        hardwareBytes = caps.dwBufferBytes;
    } else if ((caps.dwFlags & DSBCAPS_LOCSOFTWARE) != 0) {
        softwareBytes = caps.dwBufferBytes;
    }
    return S_OK;
}
