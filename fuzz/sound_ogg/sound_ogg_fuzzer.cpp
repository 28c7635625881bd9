// Feeds arbitrary bytes, with their Ogg page checksums made right (libogg
// drops pages whose checksum fails, so unfixed inputs would only ever test
// that rejection), to the sound objects on a capture device.
#include "audio/audio_output.h"
#include "sound/sound_objects.h"

#include "ogg_fixture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Device {
    std::shared_ptr<CaptureOutput> capture;
    IDirectSound* ds = nullptr;

    Device()
    {
        CaptureOptions options;
        options.keepInMemory = false;
        options.waitForHandlers = false;
        capture = std::make_shared<CaptureOutput>(options);
        SetAudioOutput(capture);
        if (SUCCEEDED(DirectSoundCreate(nullptr, &ds, nullptr))) {
            ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
        }
    }
};

Device& TheDevice()
{
    static Device* device = new Device; // lives for the whole run
    return *device;
}

} // namespace

// libvorbisfile 1.3.7 leaks its serial-number list when a seekable open
// fails, a known upstream bug; the leak check at exit would report it for
// any run that met such an input.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Device& device = TheDevice();
    if (device.ds == nullptr || size > 1u << 20) {
        return 0;
    }
    std::vector<std::uint8_t> bytes(data, data + size);
    fixture::FixOggChecksums(bytes.data(), bytes.size());
    const void* p = bytes.empty() ? nullptr : bytes.data();
    const DWORD n = static_cast<DWORD>(bytes.size());
    const bool loop = size > 0 && (data[size - 1] & 1) != 0;

    {
        StaticSound whole(device.ds, p, n, 2);
        whole.PlayWith(0.5f, -0.5f, loop);
        whole.Play(false);
        device.capture->Advance(2048);
        std::vector<WaitRecord> waits;
        whole.CollectWaits(waits);
        for (const WaitRecord& w : waits) {
            whole.OnEvent(w);
        }
        DWORD software = 0;
        DWORD hardware = 0;
        whole.QueryMemory(software, hardware);
        whole.Stop(-1);
    }
    {
        StreamedSound stream(device.ds, p, n);
        stream.PlayWith(1.0f, 0.25f, loop);
        // Half-buffer refills as the notifications would ask for them.
        for (int turn = 0; turn < 6; ++turn) {
            stream.OnEvent(WaitRecord{&stream, nullptr, 0, turn % 2});
            device.capture->Advance(1024);
        }
        stream.Pause(-1);
        stream.Resume(-1);
        stream.Stop(-1);
    }
    return 0;
}
