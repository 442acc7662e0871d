// The live panel's web server: the page and its WebSocket, on Boost.Beast
// and Asio, one I/O thread beside the panel thread.
//
// Safe by default: it listens on 127.0.0.1 only (another address only when
// asked); a request whose Host is not the address it listens on (or
// localhost) with its port gets 403, which stops DNS rebinding; a WebSocket
// upgrade or a state-changing request whose Origin is not the page's own
// gets 403; the routes are a fixed table and nothing is read from the file
// system by URL; the request line, the headers, bodies, messages,
// connections, pages and the time a request or a message may take have
// limits; a malformed request gets 400, a protocol violation closes its
// WebSocket, and a message that is well formed but wrong is answered with
// an error to its page alone. None of them reaches the panel.
//
// No page can hold up another or the panel: the I/O thread never blocks
// (every read and write is asynchronous, with a deadline), each page has a
// send queue of its own with a byte limit (see send_queue.h), the panel
// thread never writes to a socket nor holds a lock while it works, and the
// pages' messages wait in per-page queues served in turn (work_queue.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/live/live_panel.h"
#include "host/live/work_queue.h"

namespace drennomar::host::live {

/// Every limit, with why, is listed in docs/live.md's security model.
struct ServerLimits {
    std::size_t request_line = 1024;      // bytes: method, target, version
    std::size_t header_bytes = 8 * 1024;  // all header fields together
    int header_fields        = 32;
    std::size_t body_bytes   = 64 * 1024;  // a request body; a WebSocket message, from its header
    int clients              = 16;         // WebSockets open at once
    int connections          = 128;        // connections of any kind at once
    int connections_per_peer = 32;         // of them, from one address
    int idle_ms              = 120000;     // a WebSocket with no whole message this long is closed
    int request_timeout_ms   = 5000;       // a request's header and body; a keep-alive wait
    int message_timeout_ms   = 2000;       // a WebSocket message, from its first bytes to its last
    int close_timeout_ms     = 500;        // a closing handshake
    int write_timeout_ms     = 10000;  // one message to a page: a page that takes none is closed
    std::size_t send_bytes   = 32u << 20;  // waiting to be written to one page
};

struct ServerOptions {
    std::string listen = "127.0.0.1";  // the address to listen on
    int port           = 0;            // 0: a free port
    ServerLimits limits;
    int tick_ms = 16;  // the panel thread's clock
    /// The share of the panel thread's time that steps (`step N`) may take,
    /// so that a flood of steps leaves time for the clock and other pages.
    double step_share = 0.5;
};

class LiveServer {
  public:
    LiveServer(LivePanel& live, ServerOptions options);
    ~LiveServer();  // stops
    LiveServer(const LiveServer&)            = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    /// Listens and starts the I/O and panel threads. False, with why in
    /// `error` ("cannot listen on ADDR:PORT: WHY; --serve 0 picks a free
    /// port" when the port is taken).
    bool Start(std::string* error);
    /// Tells every page the panel is going away, closes every connection
    /// and stops both threads, within about a second whatever the pages do;
    /// the panel is left as it is. Idempotent.
    void Stop();

    int Port() const { return port_; }
    /// The page's address, http://127.0.0.1:PORT/.
    std::string Url() const;
    /// WebSockets open now.
    int Clients() const { return clients_; }
    /// Messages, frames and requests refused since the start.
    std::uint64_t RefusedMessages() const { return refused_messages_; }

  private:
    struct Net;  // the sockets, on the I/O thread
    class HttpSession;
    class PageSession;
    class Slot;

    void PanelThread();
    /// Queues work for the panel thread; false, with why, when refused.
    bool Post(Work work, std::string* why);
    /// Hands what the panel says to the I/O thread, which queues it per page.
    void Deliver(std::vector<Outgoing>* out);
    bool HostAllowed(std::string_view host) const;
    bool OriginAllowed(std::string_view origin) const;

    LivePanel& live_;
    ServerOptions options_;
    std::unique_ptr<Net> net_;
    int port_ = 0;
    std::vector<std::string> hosts_;  // Host values taken: "127.0.0.1:PORT", ...

    WorkQueue work_;
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    bool work_waiting_ = false;  // under wake_mutex_
    std::atomic<bool> stopping_{false};
    std::thread panel_thread_;
    std::atomic<int> clients_{0};
    std::atomic<std::uint64_t> refused_messages_{0};
};

}  // namespace drennomar::host::live
