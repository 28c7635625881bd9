// Where the mixer's output goes: an SDL2 audio device, or a capture that
// mixes into memory and/or a WAV file whenever the caller advances its clock.
// DirectSoundCreate opens the output chosen with SetAudioOutput (the SDL
// device when none was chosen).
//
// Use, for a whole run without a sound card (before the sound system starts):
//   CaptureOptions capture;
//   capture.wavPath = "run.wav";
//   capture.realTime = true;
//   SetAudioOutput(std::make_shared<CaptureOutput>(capture));
// and in a test, driving the clock itself:
//   auto capture = std::make_shared<CaptureOutput>();
//   SetAudioOutput(capture); ... capture->AdvanceMilliseconds(500);
#pragma once

#include "audio/refill_handshake.h"
#include "platform/sync.h"
#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The fixed output format of every output.
constexpr DWORD kOutputRate = 44100;
constexpr WORD kOutputChannels = 2;

// What an output pulls its samples from (the mixer of one device).
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // Fills frames × 2 interleaved 16-bit samples. Events set by position
    // notifications during this call are appended to signalled when given.
    virtual void Render(std::int16_t* samples, std::size_t frames, std::vector<HANDLE>* signalled) = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts pulling from renderer; an output serves one renderer at a time.
    virtual HRESULT Open(AudioRenderer* renderer) = 0;
    // Stops pulling; Render is not called after Close returns.
    virtual void Close() = 0;
    // Whether the device offers a 3D primary buffer.
    virtual bool Supports3D() const { return true; }
    // How an output that mixes on a clock of its own making waits, after a
    // step that set notification events, for the refills they call for
    // (null: it waits for nobody). Forgotten on Close; ignored while closed.
    // A sound card keeps its own time and ignores it.
    virtual void SetRefillHandshake(std::shared_ptr<RefillHandshake>) {}
};

// Chooses the output of later DirectSoundCreate calls; null returns to the
// SDL audio device.
void SetAudioOutput(std::shared_ptr<AudioOutput> output);
// The chosen output, or a new SDL output (made on the calling thread) when
// none is chosen.
std::shared_ptr<AudioOutput> CurrentAudioOutput();

// The system's audio device through SDL2 (44100 Hz, 16-bit stereo; SDL
// converts when the hardware differs). SDL's audio subsystem is initialised
// when the output is made and quit when it is freed: make and free it on the
// main thread (SDL's subsystem counts are not thread-safe). Open and Close,
// on any thread, only open and close the device; Open fails when the
// subsystem did not start or SDL finds no device.
std::shared_ptr<AudioOutput> CreateSdlAudioOutput();

struct CaptureOptions {
    bool keepInMemory = true;
    // When set, every captured frame is also written to this WAV file
    // (created or replaced on Open, completed on Close).
    std::string wavPath;
    // After a step that set notification events, ask the refill hand-shake
    // (when one is set) and wait for its answer, so that a driven clock sees
    // the same refills a real-time device would. Bounded by handlerTimeoutMs
    // per step.
    bool waitForHandlers = true;
    DWORD handlerTimeoutMs = 2000;
    // Frames mixed per step: the device period a real output would have.
    std::size_t stepFrames = 441;
    bool supports3D = true;
    // Drive the clock from the wall clock on a thread of the output's own,
    // as a sound card would (for whole runs of the program); otherwise only
    // Advance moves it.
    bool realTime = false;
};

class CaptureOutput : public AudioOutput {
public:
    explicit CaptureOutput(CaptureOptions options = {});
    ~CaptureOutput() override;
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    // Fails with E_FAIL when already open, or the WAV file's error.
    HRESULT Open(AudioRenderer* renderer) override;
    void Close() override;
    bool Supports3D() const override { return options_.supports3D; }
    void SetRefillHandshake(std::shared_ptr<RefillHandshake> handshake) override;

    bool IsOpen() const;
    // Mixes the next frames (at 44100 per second) in steps; returns the
    // frames mixed, 0 when no renderer is open.
    std::size_t Advance(std::size_t frames);
    std::size_t AdvanceMilliseconds(double milliseconds);
    // Interleaved stereo samples captured so far (in memory).
    std::vector<std::int16_t> Samples() const;
    std::size_t FramesCaptured() const;
    void ClearSamples();
    // Why the WAV file is not complete (it could not be made, a write did
    // not reach it, it could not be finished), or empty while all is well.
    // After the first failure nothing more is written; the header counts
    // what reached the file.
    std::string WriteFailure() const;

private:
    void RunClock();
    void StopClock();
    // Keeps the first failure with the system's reason (errno); called with
    // mutex_ held or before the clock runs.
    void NoteWriteFailure(const char* what);

    CaptureOptions options_;
    std::thread clock_;
    std::atomic<bool> clockRunning_{false};
    mutable std::mutex mutex_;      // the samples and the open state
    std::mutex advanceMutex_;       // one Advance at a time
    AudioRenderer* renderer_ = nullptr;
    std::shared_ptr<RefillHandshake> handshake_;
    std::vector<std::int16_t> samples_;
    std::FILE* wav_ = nullptr;
    std::uint64_t wavBytes_ = 0;
    std::string writeFailure_;
};

class InstanceLock;

// One sound however many copies of the program a user runs at once (a host
// runs one per screen): the copy that holds the per-user lock `lockName`
// (platform/instance_lock.h) sounds through `inner`; the others mix at the
// pace of the wall clock and drop what they mix, so that their sound system
// runs as it would with a device, and try the lock again four times a
// second. When the sounding copy ends, the system drops its lock and one
// silent copy takes over. A lock file that cannot be made guards nothing:
// the copy then sounds.
class SoundLockOutput : public AudioOutput {
public:
    SoundLockOutput(std::shared_ptr<AudioOutput> inner, std::string lockName);
    ~SoundLockOutput() override;
    SoundLockOutput(const SoundLockOutput&) = delete;
    SoundLockOutput& operator=(const SoundLockOutput&) = delete;

    HRESULT Open(AudioRenderer* renderer) override;
    void Close() override;
    bool Supports3D() const override { return inner_->Supports3D(); }
    // Passed on to the device while this copy sounds; the silent mix waits
    // for nobody.
    void SetRefillHandshake(std::shared_ptr<RefillHandshake> handshake) override;
    // Whether this copy is the one that sounds now.
    bool Sounding() const;

private:
    enum class Claim { Sounding, HeldElsewhere, NoDevice };
    Claim TakeOver();  // under mutex_
    void WatchLock();

    std::shared_ptr<AudioOutput> inner_;
    std::string lockName_;
    std::unique_ptr<InstanceLock> lock_;
    CaptureOutput silent_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    AudioRenderer* renderer_ = nullptr;
    std::shared_ptr<RefillHandshake> handshake_;
    bool sounding_ = false;
    bool stopping_ = false;
    std::thread watcher_;
};

