/*
 * Converts volume and pan to DirectSound units and decodes Ogg Vorbis bytes in memory to 16-bit
 * PCM. IsPlayableSound and DecodeWholeFile both put an OggMemorySource on the stack, open a
 * decoder through its callbacks and ask VorbisDecoderIsSafe before they read the stream's format
 * or length. The decoder keeps a pointer to that source, so ov_clear must run before the function
 * returns.
 */
#include "sound/sound_objects.h"

#include "sound/sound_system.h"
#include "sound/vorbis_guard.h"

#include <cmath>
#include <cstring>
#include <limits>

LONG VoiceVolumeToDirectSound(float volume)
{
    // Written as a negation so that NaN is silenced along with zero and negative volumes. Audible
    // values stay at or above -5000: 0.25 has the root 0.5 and gives -2500.
    if (!(volume > 0.0f)) {
        return DSBVOLUME_MIN;
    }
    // Values above 1 would ask for gain; DirectSound's scale ends at 0.
    double v = std::sqrt(static_cast<double>(std::fmin(volume, 1.0f))) * 5000.0 - 5000.0;
    return static_cast<LONG>(v);
}

LONG StreamVolumeToDirectSound(float volume)
{
    if (!(volume > 0.0f)) {
        return DSBVOLUME_MIN;
    }
    // Twice as steep as the voice scale: 0.25 gives -5000 here, and volumes near zero approach
    // -10000.
    double v = std::sqrt(static_cast<double>(std::fmin(volume, 1.0f))) * 10000.0 - 10000.0;
    return static_cast<LONG>(v);
}

LONG PanToDirectSound(float pan)
{
    // NaN has to be caught here, because fmin would drop it in favour of 1 and the sound would go
    // hard right.
    if (pan == 0.0f || std::isnan(pan)) {
        return DSBPAN_CENTER;
    }
    // Clamped before scaling, so the result stays within -10000 to 10000; a pan of -0.5 gives
    // -5000.
    double p = std::fmax(-1.0, std::fmin(1.0, static_cast<double>(pan)));
    return static_cast<LONG>(p * 10000.0);
}

// The bytes are not copied and must outlive the source. A null pointer forces the size to 0.
OggMemorySource::OggMemorySource(const void* bytes, DWORD length)
    : base(static_cast<const BYTE*>(bytes)), position(static_cast<const BYTE*>(bytes)), size(bytes ? length : 0)
{
}

std::size_t OggMemorySource::Read(void* destination, std::size_t itemSize, std::size_t itemCount, void* source)
{
    auto* self = static_cast<OggMemorySource*>(source);
    if (self == nullptr || destination == nullptr || itemSize == 0 || self->base == nullptr) {
        return 0;
    }
    std::size_t left = static_cast<std::size_t>(self->base + self->size - self->position);
    // Dividing what is left, instead of multiplying the request, avoids overflow. With 10 bytes
    // left and items of 4 bytes, at most 2 items (8 bytes) are copied.
    std::size_t wanted = itemCount > left / itemSize ? left / itemSize : itemCount;
    std::size_t n = wanted * itemSize;
    std::memcpy(destination, self->position, n);
    self->position += n;
    // Whole items, as fread counts them (libvorbisfile reads single bytes).
    return wanted;
}

int OggMemorySource::Seek(void* source, ogg_int64_t offset, int origin)
{
    auto* self = static_cast<OggMemorySource*>(source);
    if (self == nullptr) {
        return -1;
    }
    // The target is worked out as a signed 64-bit offset and checked before the pointer moves, so
    // a refused seek leaves the position alone.
    const ogg_int64_t size = self->size;
    const ogg_int64_t current = self->position - self->base;
    ogg_int64_t target = 0;
    switch (origin) {
    case SEEK_SET:
        if (offset < 0 || offset >= size) {
            return -1;
        }
        target = offset;
        break;
    case SEEK_CUR:
        target = current + offset;
        if (target < 0 || target >= size) {
            return -1; // the position stays where it was
        }
        break;
    case SEEK_END:
        target = size - offset;
        if (target < 0 || target > size) {
            return -1;
        }
        break;
    default:
        return -1;
    }
    self->position = self->base + target;
    return 0;
}

// Frees nothing, since the source does not own the bytes; it only rewinds to the start.
int OggMemorySource::Close(void* source)
{
    auto* self = static_cast<OggMemorySource*>(source);
    if (self != nullptr) {
        self->position = self->base;
    }
    return 0;
}

long OggMemorySource::Tell(void* source)
{
    auto* self = static_cast<OggMemorySource*>(source);
    return self == nullptr ? -1 : static_cast<long>(self->position - self->base);
}

ov_callbacks OggMemorySource::Callbacks()
{
    ov_callbacks callbacks{};
    callbacks.read_func = &OggMemorySource::Read;
    callbacks.seek_func = &OggMemorySource::Seek;
    callbacks.close_func = &OggMemorySource::Close;
    callbacks.tell_func = &OggMemorySource::Tell;
    return callbacks;
}

WAVEFORMATEX PcmFormatOf(const vorbis_info& info)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(info.channels);
    format.nSamplesPerSec = static_cast<DWORD>(info.rate);
    format.wBitsPerSample = 16;
    // Two bytes per 16-bit sample: stereo at 44100 Hz gives frames of 4 bytes and 176400 bytes a
    // second.
    format.nBlockAlign = static_cast<WORD>(info.channels * 2);
    format.nAvgBytesPerSec = static_cast<DWORD>(info.channels) * static_cast<DWORD>(info.rate) * 2;
    format.cbSize = 0;
    return format;
}

namespace {
// ov_read errors in a row after which a stream counts as ended: a hole is
// reported once, a broken link or a bad state for ever.
constexpr int kMaxReadErrors = 32;
} // namespace

bool IsPlayableSound(const void* bytes, DWORD size)
{
    if (bytes == nullptr || size == 0) {
        return false;
    }
    OggMemorySource source(bytes, size);
    OggVorbis_File decoder{};
    if (ov_open_callbacks(&source, &decoder, nullptr, 0, OggMemorySource::Callbacks()) != 0) {
        return false;
    }
    const vorbis_info* info = VorbisDecoderIsSafe(&decoder) ? ov_info(&decoder, -1) : nullptr;
    // ov_pcm_total reports failure as a negative number, so the last test refuses errors as well
    // as empty streams.
    const bool playable = info != nullptr && info->channels > 0 && info->rate > 0 && ov_pcm_total(&decoder, -1) > 0;
    ov_clear(&decoder);
    return playable;
}

// The caller owns the returned buffer and must release it. The buffer is sized from the stream's
// total length first and then filled in one pass.
IDirectSoundBuffer* DecodeWholeFile(IDirectSound* device, const void* bytes, DWORD size, DWORD flags)
{
    if (device == nullptr || bytes == nullptr || size == 0) {
        return nullptr;
    }
    OggMemorySource source(bytes, size);
    OggVorbis_File decoder{};
    if (ov_open_callbacks(&source, &decoder, nullptr, 0, OggMemorySource::Callbacks()) != 0) {
        return nullptr;
    }
    if (!VorbisDecoderIsSafe(&decoder)) {
        ov_clear(&decoder);
        return nullptr;
    }
    IDirectSoundBuffer* buffer = nullptr;
    const vorbis_info* info = ov_info(&decoder, -1);
    ogg_int64_t total = ov_pcm_total(&decoder, -1);
    if (info != nullptr && info->channels > 0 && info->rate > 0 && total > 0) {
        WAVEFORMATEX format = PcmFormatOf(*info);
        const std::uint64_t frameBytes = static_cast<std::uint64_t>(info->channels) * 2;
        // A length the mixer cannot hold is refused rather than cut to its
        // low 32 bits.
        if (static_cast<std::uint64_t>(total) <= DSBSIZE_MAX / frameBytes) {
            std::uint64_t bufferBytes = static_cast<std::uint64_t>(total) * frameBytes;
            DSBUFFERDESC desc{};
            desc.dwSize = sizeof(desc);
            desc.dwFlags = flags;
            desc.dwBufferBytes = static_cast<DWORD>(bufferBytes);
            desc.lpwfxFormat = &format;
            if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr))) {
                buffer = nullptr;
            }
        }
    }
    if (buffer != nullptr) {
        LPVOID part1 = nullptr;
        DWORD bytes1 = 0;
        if (SUCCEEDED(buffer->Lock(0, 0, &part1, &bytes1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
            auto* out = static_cast<char*>(part1);
            DWORD filled = 0;
            int errors = 0;
            // Ends when the buffer is full, when the stream ends (0), or after kMaxReadErrors
            // failures in a row.
            while (filled < bytes1 && errors < kMaxReadErrors) {
                int stream = 0;
                // The request shrinks near the end so that ov_read cannot write past the locked
                // part: with 1000 bytes left it asks for 1000, not 4096.
                DWORD ask = bytes1 - filled < 4096 ? bytes1 - filled : 4096;
                // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, which
                // matches PcmFormatOf.
                long got = ov_read(&decoder, out + filled, static_cast<int>(ask), 0, 2, 1, &stream);
                if (got == 0) {
                    break;
                }
                if (got < 0) {
                    ++errors;
                    continue;
                }
                // A good read resets the count, so scattered holes do not add up to an early end.
                errors = 0;
                filled += static_cast<DWORD>(got);
            }
            buffer->Unlock(part1, bytes1, nullptr, 0);
        }
    }
    ov_clear(&decoder);
    return buffer;
}
