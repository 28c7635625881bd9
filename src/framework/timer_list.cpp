#include "framework/timer_list.h"

void CTimerList::Set(std::int32_t id, double delayMs, std::int32_t param, bool skipNext)
{
    const Entry entry{skipNext, id, delayMs, delayMs, param};
    for (Entry& existing : timers_) {
        if (existing.id == id) {
            existing = entry;
            return;
        }
    }
    timers_.push_back(entry);
}

void CTimerList::Advance(double elapsedMs)
{
    // Indexed walk with the size read afresh: OnTimer may append or
    // overwrite entries, which would invalidate iterators.
    std::size_t index = 0;
    while (index < timers_.size()) {
        Entry& entry = timers_[index];
        if (entry.skipNext) {
            entry.skipNext = false;
            ++index;
            continue;
        }
        if (entry.remainingMs < elapsedMs) {
            const Entry due = entry;
            timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(index));
            OnTimer(due.id, due.param);
            continue; // the same index now holds the next entry
        }
        entry.remainingMs -= elapsedMs;
        ++index;
    }
}
