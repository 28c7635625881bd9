/*
 * An ask takes the next number from asked_, sets the event and sleeps until acknowledged_ reaches
 * that number. Take copies asked_ into taken_, and Acknowledge raises acknowledged_ to taken_, so
 * an ask made between the two waits for the next round. One mutex guards the counters and closed_.
 */
#include "audio/refill_handshake.h"

#include <algorithm>
#include <chrono>

RefillHandshake::RefillHandshake() : request_(CreateEvent(false, false)) {}

RefillHandshake::~RefillHandshake()
{
    if (request_ != nullptr) {
        CloseHandle(request_);
    }
}

bool RefillHandshake::Ask(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_ || request_ == nullptr) {
        return false;
    }
    // Counted before the event is set, so that the handler's Take, which
    // follows the event, always sees this ask.
    const std::uint64_t ticket = ++asked_;
    lock.unlock();
    SetEvent(request_);
    lock.lock();
    const auto answered = [&] { return acknowledged_ >= ticket || closed_; };
    if (timeoutMs == INFINITE) {
        answered_.wait(lock, answered);
    } else {
        answered_.wait_for(lock, std::chrono::milliseconds(timeoutMs), answered);
    }
    // The ticket decides, not the reason the wait ended: an ask acknowledged before Close still
    // returns true.
    return acknowledged_ >= ticket;
}

void RefillHandshake::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ = asked_;
}

bool RefillHandshake::Pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_ > acknowledged_;
}

void RefillHandshake::Acknowledge()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        acknowledged_ = std::max(acknowledged_, taken_);
    }
    answered_.notify_all();
}

void RefillHandshake::Close()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    answered_.notify_all();
}
