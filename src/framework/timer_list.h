// Timed events of a screensaver run: each entry counts down by the frame
// time handed to Advance and calls OnTimer once when it runs out.
#pragma once

#include <cstdint>
#include <vector>

class CTimerList {
public:
    struct Entry {
        bool skipNext = false; // the next Advance leaves the entry alone once
        std::int32_t id = 0;   // at most one entry per id
        double remainingMs = 0.0;
        double delayMs = 0.0;
        std::int32_t param = 0;
    };

    CTimerList() = default;
    virtual ~CTimerList() = default;
    CTimerList(const CTimerList&) = delete;
    CTimerList& operator=(const CTimerList&) = delete;

    // Arms event `id` to fire after delayMs; an entry with the same id is
    // overwritten in place, so its position in the walk order is kept.
    void Set(std::int32_t id, double delayMs, std::int32_t param, bool skipNext);

    // Counts every entry down by elapsedMs and fires those whose remaining
    // time is strictly less than it. Entries that OnTimer adds or re-arms
    // during the walk are visited in the same walk.
    void Advance(double elapsedMs);

    virtual void OnTimer(std::int32_t id, std::int32_t param) = 0;

    const std::vector<Entry>& TimerEntries() const { return timers_; }

private:
    std::vector<Entry> timers_;
};
