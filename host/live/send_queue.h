// What waits to be written to one page, so that a page that reads slowly
// (or not at all) costs the server a bounded amount of memory and never
// holds up the panel or the other pages.
//
// Only one message is written at a time (the front, once taken); the rest
// wait. While they wait:
//  - a newer values message replaces an unsent one: the page wants the
//    panel as it is, not every value it had on the way;
//  - a window whose unsent patches pile up (kMaxUnsentFrames) has them all
//    dropped and is marked stale: its later patches are dropped too, until
//    the page has caught up and a whole picture of the window (asked for
//    through TakeStale) puts it right again. A patch only makes sense on
//    top of the one before it, so the newest frame cannot simply replace an
//    unsent one;
//  - everything else (answers, trace lines) waits in order.
// Bytes waiting beyond the page's limit mean the page has fallen behind for
// good: Push says so, and the server closes it.
//
// Not thread-safe: the server's I/O thread alone uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace drennomar::host::live {

/// One message for a page; the data is shared by every page it goes to.
struct PageMessage {
    enum class Kind : std::uint8_t {
        kOther,       // an answer, a trace, the welcome: sent as it is
        kValues,      // the values: a newer one replaces it while unsent
        kPatches,     // a window's changed tiles since the frame before
        kWholeFrame,  // a window's whole picture
    };
    std::shared_ptr<const std::string> data;
    bool binary = false;
    Kind kind   = Kind::kOther;
    int window  = -1;  // the window of a frame
};

class SendQueue {
  public:
    /// Unsent patches of one window that mean its page has fallen behind.
    static constexpr int kMaxUnsentFrames = 4;
    /// Windows tracked for staleness: one bit each.
    static constexpr int kMaxWindows = 32;

    explicit SendQueue(std::size_t limit_bytes) : limit_(limit_bytes) {}

    /// Queues `m` by the rules above. False when the bytes waiting are
    /// over the limit (the page is to be closed; the queue keeps them).
    bool Push(PageMessage m);
    /// Whether a message waits that is not yet being written.
    bool Ready() const { return !in_flight_ && !queue_.empty(); }
    /// The front message, now being written: no rule touches it any more.
    const PageMessage& TakeFront();
    /// The front message is written.
    void Written();
    /// Windows marked stale and not yet asked for, once the page has caught
    /// up (nothing waiting and nothing being written); 0 otherwise. Those
    /// windows count as asked for until their whole picture comes.
    std::uint32_t TakeStale();

    std::size_t Bytes() const { return bytes_; }
    std::size_t Size() const { return queue_.size(); }
    std::size_t Limit() const { return limit_; }

  private:
    void Erase(std::deque<PageMessage>::iterator it);

    std::size_t limit_;
    std::deque<PageMessage> queue_;
    std::size_t bytes_   = 0;
    bool in_flight_      = false;
    std::uint32_t stale_ = 0;  // windows whose patches are dropped
    std::uint32_t asked_ = 0;  // of those, the ones a whole picture is asked for
};

}  // namespace drennomar::host::live
