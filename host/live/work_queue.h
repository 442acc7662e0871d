// The panel thread's work: what the pages ask, queued per page and taken
// in turn, so that a page that floods the panel delays itself, not the
// others.
//
// - Each page may have kMaxPerPage messages waiting and all pages together
//   kMaxWaiting; beyond that Push refuses (the page is told), rather than
//   let the queue grow without bound.
// - Pages are served round robin, one item each turn.
// - A step of many frames is taken kStepSlice frames at a time, so that
//   another page's message waits for one slice, never a whole step; while
//   the steps' share of panel time is spent (the caller says so), pages
//   whose next item is a step are passed over.
//
// Thread-safe: the I/O thread pushes, the panel thread takes. Nothing is
// called back under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "host/live/messages.h"

namespace drennomar::host::live {

struct Work {
    enum Kind {
        kWelcome,  // a page has come
        kMessage,  // a page's message
        kSession,  // the recorded session, for `session`
        kWhole,    // whole pictures of `windows` for a page that fell behind
    };
    Kind kind  = kMessage;
    int client = 0;  // the page (0: no page, as a POST's)
    Message message;
    std::string request;  // the message as received, for its error reply
    std::uint32_t windows = 0;
    std::function<void(std::string)> session;  // gets the session's script
};

class WorkQueue {
  public:
    static constexpr std::size_t kMaxPerPage = 64;
    static constexpr std::size_t kMaxWaiting = 1024;
    static constexpr std::int64_t kStepSlice = 512;  // frames

    /// Queues `work`. A page's welcome and whole pictures are always taken;
    /// a message or session beyond the limits is refused with why in `why`.
    bool Push(Work work, std::string* why);
    /// The next item, round robin over the pages; steps only when
    /// `steps_allowed`. Nothing when nothing may be taken.
    std::optional<Work> Take(bool steps_allowed);
    /// Forgets a page that has gone.
    void Drop(int client);
    /// Takes everything left (to answer waiting sessions at stop).
    std::deque<Work> TakeAll();
    bool Empty();

  private:
    std::mutex mutex_;
    std::map<int, std::deque<Work>> pages_;
    std::size_t waiting_ = 0;
    int last_            = -1;  // the page served last
};

}  // namespace drennomar::host::live
