// bench_sound: the processor time the sound system takes for one second of
// the scene's load, and whole-file decoding against bare ov_read.
//
// mix_cpu_share: process CPU seconds per second of audio while the capture
//   output mixes three looping static sounds, one looping stream and two
//   short calls (mixing plus the sound thread's refills).
// decode_whole_ratio: time to decode a 60-second file into a static sound's
//   buffer, divided by the time of an ov_read loop over the same file.
#include "audio/audio_output.h"
#include "platform/window.h"
#include "sound/sound_objects.h"
#include "sound/sound_system.h"

#include "ogg_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double DecodeWithOvRead(const std::vector<std::uint8_t>& file, std::size_t& bytesOut)
{
    double start = WallSeconds();
    OggMemorySource source(file.data(), static_cast<DWORD>(file.size()));
    OggVorbis_File vf{};
    bytesOut = 0;
    if (ov_open_callbacks(&source, &vf, nullptr, 0, OggMemorySource::Callbacks()) == 0) {
        std::vector<char> out(static_cast<std::size_t>(ov_pcm_total(&vf, -1)) * 4);
        int stream = 0;
        for (;;) {
            std::size_t ask = std::min<std::size_t>(4096, out.size() - bytesOut);
            if (ask == 0) {
                break;
            }
            long got = ov_read(&vf, out.data() + bytesOut, static_cast<int>(ask), 0, 2, 1, &stream);
            if (got == 0) {
                break;
            }
            if (got > 0) {
                bytesOut += static_cast<std::size_t>(got);
            }
        }
        ov_clear(&vf);
    }
    return WallSeconds() - start;
}

} // namespace

int main()
{
    // The scene's load: three ambient loops, music, two owl calls.
    std::vector<std::vector<std::uint8_t>> loops = {fixture::MakeOgg(7.0, 2, 44100, 0.3f),
                                                    fixture::MakeOgg(9.0, 2, 44100, 0.3f),
                                                    fixture::MakeOgg(11.0, 1, 22050, 0.3f)};
    auto music = fixture::MakeOgg(30.0, 2, 44100, 0.3f);
    auto owl1 = fixture::MakeOgg(1.5, 1, 22050, 0.5f);
    auto owl2 = fixture::MakeOgg(1.2, 1, 22050, 0.5f);

    CaptureOptions options;
    options.keepInMemory = false;
    auto capture = std::make_shared<CaptureOutput>(options);
    SetAudioOutput(capture);
    PlatformWindow window;
    SoundSystem sound;
    if (FAILED(sound.Start(&window, false))) {
        std::fprintf(stderr, "bench_sound: the sound system did not start\n");
        return 1;
    }
    std::vector<SoundHandle> handles;
    for (const auto& loop : loops) {
        handles.push_back(sound.CreateSound(loop.data(), static_cast<DWORD>(loop.size()), false, 1));
    }
    SoundHandle musicHandle = sound.CreateSound(music.data(), static_cast<DWORD>(music.size()), true, 1);
    SoundHandle owlHandles[2] = {sound.CreateSound(owl1.data(), static_cast<DWORD>(owl1.size()), false, 1),
                                 sound.CreateSound(owl2.data(), static_cast<DWORD>(owl2.size()), false, 1)};
    for (SoundHandle h : handles) {
        sound.Play(h, 0.8f, 0.0f, true);
    }
    sound.Play(musicHandle, 0.8f, 0.0f, true);
    sound.Settle(5000);

    const int seconds = 40;
    double cpuStart = ProcessCpuSeconds();
    for (int s = 0; s < seconds; ++s) {
        if (s % 7 == 2) {
            sound.Play(owlHandles[s % 2], 1.0f, 0.0f, false);
        }
        // The fade: one volume request per 60 Hz frame.
        for (int frame = 0; frame < 60; ++frame) {
            for (SoundHandle h : handles) {
                sound.SetVolume(h, 0.8f);
            }
            sound.SetVolume(musicHandle, 0.8f);
            capture->Advance(735);
        }
    }
    sound.Settle(5000);
    double cpu = ProcessCpuSeconds() - cpuStart;
    sound.Stop();
    SetAudioOutput(nullptr);

    // Decoding a 60-second file whole, against ov_read alone.
    auto minute = fixture::MakeOgg(60.0, 2, 44100, 0.4f);
    std::size_t bare = 0;
    double ovReadBest = 1e9;
    double wholeBest = 1e9;
    CaptureOptions quiet;
    quiet.keepInMemory = false;
    quiet.waitForHandlers = false;
    auto decodeOutput = std::make_shared<CaptureOutput>(quiet);
    SetAudioOutput(decodeOutput);
    IDirectSound* ds = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &ds, nullptr))) {
        return 1;
    }
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    for (int round = 0; round < 3; ++round) {
        ovReadBest = std::min(ovReadBest, DecodeWithOvRead(minute, bare));
        double start = WallSeconds();
        IDirectSoundBuffer* buffer =
            DecodeWholeFile(ds, minute.data(), static_cast<DWORD>(minute.size()), kVoiceBufferFlags);
        wholeBest = std::min(wholeBest, WallSeconds() - start);
        if (buffer == nullptr) {
            return 1;
        }
        buffer->Release();
    }
    ds->Release();
    SetAudioOutput(nullptr);

    std::printf("mix_seconds: %d\n", seconds);
    std::printf("mix_cpu_seconds: %.4f\n", cpu);
    std::printf("mix_cpu_share: %.5f\n", cpu / seconds);
    std::printf("decode_whole_seconds: %.4f\n", wholeBest);
    std::printf("decode_ov_read_seconds: %.4f\n", ovReadBest);
    std::printf("decode_whole_ratio: %.3f\n", wholeBest / ovReadBest);
    std::printf("decode_whole_bytes: %zu\n", bare);
    return 0;
}
