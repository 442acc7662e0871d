// What waits to be written to one page (see send_queue.h).
#include "host/live/send_queue.h"

#include <iterator>

namespace drennomar::host::live {
namespace {

// A window outside 0 to 31 gets no bit. Such a window is never marked stale, and its patches are
// never dropped as a pile.
std::uint32_t Bit(int window) {
    return window >= 0 && window < SendQueue::kMaxWindows ? 1u << window : 0u;
}

}  // namespace

void SendQueue::Erase(std::deque<PageMessage>::iterator it) {
    bytes_ -= it->data->size();
    queue_.erase(it);
}

bool SendQueue::Push(PageMessage m) {
    // The message being written (the front while in flight) is never touched.
    auto unsent = queue_.begin() + (in_flight_ && !queue_.empty() ? 1 : 0);
    switch (m.kind) {
        case PageMessage::Kind::kValues:
            for (auto it = unsent; it != queue_.end(); ++it) {
                if (it->kind == PageMessage::Kind::kValues) {
                    Erase(it);
                    break;  // at most one is ever unsent
                }
            }
            break;
        case PageMessage::Kind::kPatches: {
            std::uint32_t bit = Bit(m.window);
            // The patch is dropped while its window is stale. Only the limit is reported.
            if ((stale_ & bit) != 0) return bytes_ <= limit_;
            int waiting = 0;
            for (auto it = unsent; it != queue_.end(); ++it) {
                waiting += it->kind == PageMessage::Kind::kPatches && it->window == m.window;
            }
            // For example, with four unsent patches of window 2 already waiting, a fifth drops all
            // four along with itself, and window 2 turns stale.
            if (waiting >= kMaxUnsentFrames && bit != 0) {
                for (auto it = unsent; it != queue_.end();) {
                    bool drop = it->kind == PageMessage::Kind::kPatches && it->window == m.window;
                    if (drop) {
                        bytes_ -= it->data->size();
                        it = queue_.erase(it);
                    } else {
                        ++it;
                    }
                }
                stale_ |= bit;
                return bytes_ <= limit_;
            }
            break;
        }
        case PageMessage::Kind::kWholeFrame: {
            // It stands for every unsent picture of the window before it.
            for (auto it = unsent; it != queue_.end();) {
                bool drop = (it->kind == PageMessage::Kind::kPatches ||
                             it->kind == PageMessage::Kind::kWholeFrame) &&
                            it->window == m.window;
                if (drop) {
                    bytes_ -= it->data->size();
                    it = queue_.erase(it);
                } else {
                    ++it;
                }
            }
            // A whole picture clears both marks, so the window's patches queue again and any later
            // staleness is asked for anew.
            stale_ &= ~Bit(m.window);
            asked_ &= ~Bit(m.window);
            break;
        }
        case PageMessage::Kind::kOther:
            break;
    }
    bytes_ += m.data->size();
    queue_.push_back(std::move(m));
    return bytes_ <= limit_;
}

const PageMessage& SendQueue::TakeFront() {
    in_flight_ = true;
    return queue_.front();
}

void SendQueue::Written() {
    // Without a preceding TakeFront, nothing is removed.
    if (!in_flight_) return;
    in_flight_ = false;
    Erase(queue_.begin());
}

std::uint32_t SendQueue::TakeStale() {
    if (in_flight_ || !queue_.empty()) return 0;
    // Each stale window is reported once. It stays marked as asked for until its whole picture is
    // pushed.
    std::uint32_t ask = stale_ & ~asked_;
    asked_ |= ask;
    return ask;
}

}  // namespace drennomar::host::live
