// The live panel's web server: the page and its WebSocket, on civetweb.
//
// Safe by default: it listens on 127.0.0.1 only (another address only when
// asked); a request whose Host is not the address it listens on (or
// localhost) with its port gets 403, which stops DNS rebinding; a WebSocket
// upgrade or a state-changing request whose Origin is not the page's own
// gets 403; the routes are a fixed table and nothing is read from the file
// system by URL; the request line, the headers, bodies, messages, clients
// and idle time have limits; a malformed request gets 400 and a malformed
// message closes its WebSocket, and neither reaches the panel.
//
// civetweb answers on threads of its own; the panel lives on one thread of
// the server's (the panel thread), which takes the pages' messages from a
// queue, runs the clock and sends what changed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/live/live_panel.h"

struct mg_context;
struct mg_connection;

namespace drennomar::host::live {

struct ServerLimits {
    std::size_t request_line = 1024;      // bytes: method, target, version
    std::size_t header_bytes = 8 * 1024;  // all header fields together
    int header_fields        = 32;
    std::size_t body_bytes   = 64 * 1024;  // a request body, a WebSocket message
    int clients              = 16;         // WebSockets open at once
    int idle_ms              = 120000;     // a WebSocket that says nothing this long is closed
    int request_timeout_ms   = 10000;      // an HTTP request or keep-alive wait
};

struct ServerOptions {
    std::string listen = "127.0.0.1";  // the address to listen on
    int port           = 0;            // 0: a free port
    ServerLimits limits;
    int tick_ms = 16;  // the panel thread's clock
};

class LiveServer {
  public:
    LiveServer(LivePanel& live, ServerOptions options);
    ~LiveServer();  // stops
    LiveServer(const LiveServer&)            = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    /// Listens and starts the panel thread. False, with why in `error`.
    bool Start(std::string* error);
    /// Closes every connection and stops the panel thread; the panel is
    /// left as it is. Idempotent.
    void Stop();

    int Port() const { return port_; }
    /// The page's address, http://127.0.0.1:PORT/.
    std::string Url() const;
    /// WebSockets open now.
    int Clients();
    /// Messages refused as malformed, requests refused, since the start.
    std::uint64_t RefusedMessages() const { return refused_messages_; }

    // civetweb's callbacks (public for its C callbacks; not for callers).
    int OnBeginRequest(mg_connection* conn);
    int OnWebSocketConnect(const mg_connection* conn);
    void OnWebSocketReady(mg_connection* conn);
    int OnWebSocketData(mg_connection* conn, int bits, char* data, std::size_t size);
    void OnWebSocketClose(const mg_connection* conn);

  private:
    struct Client {
        int id;
        mg_connection* conn;
        std::chrono::steady_clock::time_point heard;  // its last message
        bool closing = false;                         // told to go; sent nothing more
    };
    struct Work {
        enum Kind { kWelcome, kMessage, kSession } kind;
        int client = -1;
        Message message;
        std::shared_ptr<std::promise<std::string>> session;
    };

    void PanelThread();
    void Post(Work work);
    void Send(const std::vector<Outgoing>& out);
    void CloseIdle();
    bool HostAllowed(const char* host) const;
    bool OriginAllowed(const char* origin) const;
    int Refuse(mg_connection* conn, int status, const char* why);

    LivePanel& live_;
    ServerOptions options_;
    mg_context* ctx_ = nullptr;
    int port_        = 0;
    std::vector<std::string> hosts_;  // Host values taken: "127.0.0.1:PORT", ...

    std::mutex clients_mutex_;
    std::map<const mg_connection*, Client> clients_;
    int next_client_ = 1;

    std::mutex work_mutex_;
    std::condition_variable work_cv_;
    std::vector<Work> work_;
    std::atomic<bool> stopping_{false};
    std::thread panel_thread_;
    std::atomic<std::uint64_t> refused_messages_{0};
};

}  // namespace drennomar::host::live
