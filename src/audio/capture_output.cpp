#include "audio/audio_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstring>

namespace {

void PutLe(std::uint8_t* p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The 44-byte RIFF/WAVE header of 16-bit stereo PCM at the output rate,
// written at the start of the file; false when it did not reach the file.
bool WriteWavHeader(std::FILE* file, std::uint64_t dataBytes)
{
    std::uint32_t data = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    std::uint8_t h[44] = {};
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, 36 + data, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2);
    PutLe(h + 22, kOutputChannels, 2);
    PutLe(h + 24, kOutputRate, 4);
    PutLe(h + 28, kOutputRate * kOutputChannels * 2, 4);
    PutLe(h + 32, kOutputChannels * 2, 2);
    PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, data, 4);
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file) == sizeof h &&
           std::fseek(file, 0, SEEK_END) == 0;
}

} // namespace

CaptureOutput::CaptureOutput(CaptureOptions options) : options_(std::move(options))
{
    options_.stepFrames = std::max<std::size_t>(options_.stepFrames, 1);
}

CaptureOutput::~CaptureOutput() { Close(); }

HRESULT CaptureOutput::Open(AudioRenderer* renderer)
{
    if (renderer == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> advance(advanceMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (renderer_ != nullptr) {
        return E_FAIL;
    }
    if (!options_.wavPath.empty()) {
        wav_ = std::fopen(options_.wavPath.c_str(), "wb");
        if (wav_ == nullptr) {
            NoteWriteFailure("cannot be created");
            return HRESULT_FROM_WIN32(5); // ERROR_ACCESS_DENIED, the usual cause
        }
        // Unbuffered: a write that does not reach the file (a full disk)
        // says so at once, and the header never counts bytes still in a
        // buffer that a later flush would lose.
        std::setvbuf(wav_, nullptr, _IONBF, 0);
        wavBytes_ = 0;
        if (!WriteWavHeader(wav_, 0)) {
            NoteWriteFailure("cannot be written");
            std::fclose(wav_);
            wav_ = nullptr;
            return HRESULT_FROM_WIN32(29); // ERROR_WRITE_FAULT
        }
    }
    renderer_ = renderer;
    if (options_.realTime) {
        clockRunning_ = true;
        clock_ = std::thread(&CaptureOutput::RunClock, this);
    }
    return S_OK;
}

void CaptureOutput::RunClock()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::uint64_t done = 0;
    while (clockRunning_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        auto due = static_cast<std::uint64_t>(elapsed * kOutputRate);
        if (due > done) {
            done += Advance(static_cast<std::size_t>(due - done));
        }
    }
}

void CaptureOutput::StopClock()
{
    clockRunning_ = false;
    if (clock_.joinable()) {
        clock_.join();
    }
}

void CaptureOutput::Close()
{
    StopClock(); // before the locks: the clock thread takes them to advance
    std::lock_guard<std::mutex> advance(advanceMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    renderer_ = nullptr;
    handshake_.reset();
    if (wav_ != nullptr) {
        // The header counts the bytes that reached the file, even after a
        // failed write, so that what is there stays a readable WAV file.
        if (!WriteWavHeader(wav_, wavBytes_)) {
            NoteWriteFailure("cannot be completed");
        }
        if (std::fclose(wav_) != 0) {
            NoteWriteFailure("cannot be closed");
        }
        wav_ = nullptr;
    }
}

void CaptureOutput::NoteWriteFailure(const char* what)
{
    const int code = errno;
    if (writeFailure_.empty()) {
        writeFailure_ = options_.wavPath + " " + what + ": " + std::strerror(code);
    }
}

std::string CaptureOutput::WriteFailure() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writeFailure_;
}

void CaptureOutput::SetRefillHandshake(std::shared_ptr<RefillHandshake> handshake)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (renderer_ != nullptr) {
        handshake_ = std::move(handshake);
    }
}

bool CaptureOutput::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return renderer_ != nullptr;
}

std::size_t CaptureOutput::Advance(std::size_t frames)
{
    std::size_t done = 0;
    std::vector<std::int16_t> step;
    std::vector<HANDLE> signalled;
    while (done < frames) {
        std::size_t n = std::min(options_.stepFrames, frames - done);
        step.assign(n * kOutputChannels, 0);
        signalled.clear();
        std::shared_ptr<RefillHandshake> handshake;
        {
            std::lock_guard<std::mutex> advance(advanceMutex_);
            AudioRenderer* renderer = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                renderer = renderer_;
                handshake = handshake_;
            }
            if (renderer == nullptr) {
                break;
            }
            renderer->Render(step.data(), n, &signalled);
            std::lock_guard<std::mutex> lock(mutex_);
            if (options_.keepInMemory) {
                samples_.insert(samples_.end(), step.begin(), step.end());
            }
            if (wav_ != nullptr && writeFailure_.empty()) {
                // Little-endian on every platform this runs on.
                const std::size_t bytes = step.size() * sizeof(std::int16_t);
                const std::size_t written = std::fwrite(step.data(), 1, bytes, wav_);
                wavBytes_ += written;
                if (written != bytes) {
                    // The rest of the run mixes on, into memory only.
                    NoteWriteFailure("could not take the sound");
                }
            }
        }
        done += n;
        // Outside the locks: the handler's refills lock the buffers, and its
        // device's release closes this output.
        if (options_.waitForHandlers && handshake != nullptr && !signalled.empty()) {
            handshake->Ask(options_.handlerTimeoutMs);
        }
    }
    return done;
}

std::size_t CaptureOutput::AdvanceMilliseconds(double milliseconds)
{
    if (!(milliseconds > 0.0)) {
        return 0;
    }
    return Advance(static_cast<std::size_t>(std::llround(milliseconds * kOutputRate / 1000.0)));
}

std::vector<std::int16_t> CaptureOutput::Samples() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
}

std::size_t CaptureOutput::FramesCaptured() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size() / kOutputChannels;
}

void CaptureOutput::ClearSamples()
{
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.clear();
}
