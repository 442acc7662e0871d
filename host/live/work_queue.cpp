// The panel thread's work, per page (see work_queue.h).
#include "host/live/work_queue.h"

#include "host/core/text_numbers.h"

namespace drennomar::host::live {

bool WorkQueue::Push(Work work, std::string* why) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only messages and sessions count against the per-page and total limits. Work of other kinds
    // is always queued, yet still adds to waiting_.
    bool counted           = work.kind == Work::kMessage || work.kind == Work::kSession;
    std::deque<Work>& page = pages_[work.client];
    if (counted && page.size() >= kMaxPerPage) {
        *why = Format("busy: %zu messages of this page wait for the panel", page.size());
        // pages_[...] created an empty queue above. Erasing it keeps every queue in pages_
        // non-empty, which Take relies on when it calls front().
        if (page.empty()) pages_.erase(work.client);
        return false;
    }
    if (counted && waiting_ >= kMaxWaiting) {
        *why = Format("busy: %zu messages wait for the panel", waiting_);
        if (page.empty()) pages_.erase(work.client);
        return false;
    }
    page.push_back(std::move(work));
    ++waiting_;
    return true;
}

// Serves pages in turn, starting with the first client key after the last one served. A step waits
// while steps are not allowed, and the pages behind it are tried.
std::optional<Work> WorkQueue::Take(bool steps_allowed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pages_.empty()) return std::nullopt;
    // The first page after the one served last, wrapping round.
    auto start = pages_.upper_bound(last_);
    if (start == pages_.end()) start = pages_.begin();
    auto it = start;
    do {
        std::deque<Work>& page = it->second;
        Work& next             = page.front();
        bool step = next.kind == Work::kMessage && next.message.kind == MessageKind::kStep;
        if (!step || steps_allowed) {
            last_ = it->first;
            // A step above kStepSlice hands out kStepSlice now and leaves the rest first in its
            // page. waiting_ stays the same, and since last_ now names this page, the other pages
            // are served before its next slice.
            if (step && next.message.count > kStepSlice) {
                Work slice          = next;
                slice.message.count = kStepSlice;
                next.message.count -= kStepSlice;
                return slice;
            }
            Work taken = std::move(next);
            page.pop_front();
            --waiting_;
            if (page.empty()) pages_.erase(it);
            return taken;
        }
        if (++it == pages_.end()) it = pages_.begin();
    } while (it != start);
    // Every page has a step first and steps are not allowed, so nothing is taken even though work
    // waits.
    return std::nullopt;
}

void WorkQueue::Drop(int client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pages_.find(client);
    if (it == pages_.end()) return;
    // A page's whole queue leaves waiting_ at once, so the count stays equal to the work still
    // held.
    waiting_ -= it->second.size();
    pages_.erase(it);
}

// The work comes out in client order, and each page's own order is kept.
std::deque<Work> WorkQueue::TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<Work> all;
    for (auto& [client, page] : pages_) {
        for (Work& w : page) all.push_back(std::move(w));
    }
    pages_.clear();
    waiting_ = 0;
    return all;
}

bool WorkQueue::Empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_.empty();
}

}  // namespace drennomar::host::live
