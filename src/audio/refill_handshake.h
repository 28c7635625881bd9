// How a clock that mixes on demand (the capture output) keeps in step with
// the thread that refills buffers on their position notifications (the
// sound thread): after a mix step that set notification events, the clock
// asks and waits; the handler, which waits on RequestEvent() beside its
// notification events, takes the request and acknowledges it once nothing
// it waits for is signalled and no message is queued for it. An answered
// ask therefore means every refill those notifications called for is made.
//
// Clock:    handshake->Ask(2000);
// Handler:  woken by RequestEvent(): handshake->Take();
//           a later wait that finds nothing to do: handshake->Acknowledge();
//           leaving: handshake->Close();
#pragma once

#include "platform/sync.h"
#include "platform/win_types.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class RefillHandshake {
public:
    RefillHandshake();
    ~RefillHandshake();
    RefillHandshake(const RefillHandshake&) = delete;
    RefillHandshake& operator=(const RefillHandshake&) = delete;

    // Clock side: asks for an acknowledgement of everything signalled and
    // posted before the call and waits for it. false after timeoutMs, or at
    // once when the handler has closed the hand-shake.
    bool Ask(DWORD timeoutMs);

    // Handler side. An auto-reset event that each ask sets.
    HANDLE RequestEvent() const { return request_; }
    // Called when RequestEvent() ended a wait: every ask made so far is now
    // the handler's to acknowledge.
    void Take();
    // Whether a taken ask still waits for its acknowledgement: the handler
    // then looks for work without blocking, and acknowledges when it finds none.
    bool Pending() const;
    // Answers every taken ask.
    void Acknowledge();
    // The handler leaves: waiting and later asks return false.
    void Close();

private:
    HANDLE request_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::uint64_t asked_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t acknowledged_ = 0;
    bool closed_ = false;
};
