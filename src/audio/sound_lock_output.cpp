#include "audio/audio_output.h"

#include "platform/instance_lock.h"

#include <chrono>

namespace {

CaptureOptions SilentOptions()
{
    CaptureOptions options;
    options.keepInMemory = false;
    options.realTime = true;
    // Nobody hears it, so nobody waits for the refills it causes.
    options.waitForHandlers = false;
    return options;
}

constexpr auto kLockRetry = std::chrono::milliseconds(250);

} // namespace

SoundLockOutput::SoundLockOutput(std::shared_ptr<AudioOutput> inner, std::string lockName)
    : inner_(std::move(inner)), lockName_(std::move(lockName)), silent_(SilentOptions())
{
}

SoundLockOutput::~SoundLockOutput() { Close(); }

SoundLockOutput::Claim SoundLockOutput::TakeOver()
{
    if (!lock_) {
        lock_ = std::make_unique<InstanceLock>();
    }
    if (lock_->Acquire(lockName_.c_str()) == InstanceLock::Result::HeldElsewhere) {
        return Claim::HeldElsewhere;
    }
    // The silent mix stops before the device starts pulling from the same
    // renderer: one output serves it at a time.
    silent_.Close();
    const HRESULT hr = inner_->Open(renderer_);
    if (FAILED(hr)) {
        // No device: the sound is left to a copy that may have one.
        lock_.reset();
        return Claim::NoDevice;
    }
    sounding_ = true;
    inner_->SetRefillHandshake(handshake_);
    return Claim::Sounding;
}

HRESULT SoundLockOutput::Open(AudioRenderer* renderer)
{
    std::unique_lock<std::mutex> guard(mutex_);
    if (renderer_ != nullptr || renderer == nullptr) {
        return E_FAIL;
    }
    renderer_ = renderer;
    stopping_ = false;
    switch (TakeOver()) {
    case Claim::Sounding:
        return S_OK;
    case Claim::NoDevice:
        // As without the lock: the sound system then runs without sound.
        renderer_ = nullptr;
        return E_FAIL;
    case Claim::HeldElsewhere:
        break;
    }
    const HRESULT hr = silent_.Open(renderer);
    if (FAILED(hr)) {
        renderer_ = nullptr;
        return hr;
    }
    watcher_ = std::thread(&SoundLockOutput::WatchLock, this);
    return S_OK;
}

void SoundLockOutput::WatchLock()
{
    std::unique_lock<std::mutex> guard(mutex_);
    while (!stopping_) {
        wake_.wait_for(guard, kLockRetry);
        if (stopping_) {
            break;
        }
        const Claim claim = TakeOver();
        if (claim == Claim::Sounding) {
            break;
        }
        if (claim == Claim::NoDevice) {
            // Trying a missing device four times a second helps nobody.
            silent_.Open(renderer_);
            break;
        }
    }
}

void SoundLockOutput::Close()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (sounding_) {
        inner_->Close();
        sounding_ = false;
    }
    silent_.Close();
    lock_.reset();
    renderer_ = nullptr;
    handshake_.reset();
}

void SoundLockOutput::SetRefillHandshake(std::shared_ptr<RefillHandshake> handshake)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (renderer_ == nullptr) {
        return;
    }
    handshake_ = std::move(handshake);
    if (sounding_) {
        inner_->SetRefillHandshake(handshake_);
    }
}

bool SoundLockOutput::Sounding() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return sounding_;
}
