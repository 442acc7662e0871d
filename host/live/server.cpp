// The live panel's web server (see server.h).
#include "host/live/server.h"

#include <civetweb.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/core/text_numbers.h"
#include "host/live/page_files.h"

namespace drennomar::host::live {
namespace {

LiveServer* ServerOf(const mg_connection* conn) {
    return static_cast<LiveServer*>(mg_get_user_data(mg_get_context(conn)));
}

int BeginRequest(mg_connection* conn) { return ServerOf(conn)->OnBeginRequest(conn); }
int WsConnect(const mg_connection* conn, void*) { return ServerOf(conn)->OnWebSocketConnect(conn); }
void WsReady(mg_connection* conn, void*) { ServerOf(conn)->OnWebSocketReady(conn); }
int WsData(mg_connection* conn, int bits, char* data, size_t size, void*) {
    return ServerOf(conn)->OnWebSocketData(conn, bits, data, size);
}
void WsClose(const mg_connection* conn, void*) { ServerOf(conn)->OnWebSocketClose(conn); }
int LogMessage(const mg_connection*, const char*) { return 1; }  // quiet

/// The page a POST's message comes from: none, so its answers go nowhere
/// (pages are numbered from 1; -1 is every page).
constexpr int kNoPage = 0;

/// What the routes answer.
enum class Route { kPageFile, kWebSocket, kSession, kMessage, kNoContent };

struct RouteEntry {
    const char* method;
    const char* path;
    Route route;
};

/// The whole route table besides the page's files (GET only).
constexpr RouteEntry kRoutes[] = {
    {"GET", "/ws", Route::kWebSocket},
    {"GET", "/session.panel", Route::kSession},
    {"POST", "/message", Route::kMessage},
    {"GET", "/favicon.ico", Route::kNoContent},
};

const char* Header(const mg_request_info* ri, const char* name) {
    for (int i = 0; i < ri->num_headers; ++i) {
        if (ri->http_headers[i].name != nullptr &&
            mg_strcasecmp(ri->http_headers[i].name, name) == 0)
            return ri->http_headers[i].value;
    }
    return nullptr;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

void Respond(mg_connection* conn, int status, const char* type, const void* data, std::size_t size,
             const char* extra = "") {
    mg_printf(conn,
              "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n"
              "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
              "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n"
              "Content-Security-Policy: default-src 'self'; img-src 'self' blob: data:; "
              "connect-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'\r\n"
              "%s\r\n",
              status, mg_get_response_code_text(conn, status), type, size, extra);
    if (size > 0) mg_write(conn, data, size);
}

void CloseWith(mg_connection* conn, std::uint16_t code, std::string_view why) {
    std::string payload;
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xFF));
    payload.append(why.substr(0, 120));
    mg_websocket_write(conn, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, payload.data(), payload.size());
}

}  // namespace

LiveServer::LiveServer(LivePanel& live, ServerOptions options)
    : live_(live), options_(std::move(options)) {}

LiveServer::~LiveServer() { Stop(); }

std::string LiveServer::Url() const {
    std::string host = options_.listen == "0.0.0.0" ? "127.0.0.1" : options_.listen;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return Format("http://%s:%d/", host.c_str(), port_);
}

bool LiveServer::Start(std::string* error) {
    mg_init_library(0);
    std::string address = options_.listen;
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    std::string ports   = address + ":" + std::to_string(options_.port);
    std::string threads = std::to_string(options_.limits.clients + 8);
    std::string request_max =
        std::to_string(options_.limits.request_line + options_.limits.header_bytes + 1024);
    std::string timeout         = std::to_string(options_.limits.request_timeout_ms);
    std::string ws_timeout      = std::to_string(options_.limits.idle_ms);
    const char* civet_options[] = {"listening_ports", ports.c_str(), "num_threads", threads.c_str(),
                                   "max_request_size", request_max.c_str(), "request_timeout_ms",
                                   timeout.c_str(), "websocket_timeout_ms", ws_timeout.c_str(),
                                   "enable_keep_alive", "yes", "enable_directory_listing", "no",
                                   // Frames go out as they are made: no
                                   // waiting to fill a packet.
                                   "tcp_nodelay", "1", nullptr};
    mg_callbacks callbacks{};
    callbacks.begin_request = &BeginRequest;
    callbacks.log_message   = &LogMessage;
    ctx_                    = mg_start(&callbacks, this, civet_options);
    if (ctx_ == nullptr) {
        mg_exit_library();
        *error = "cannot listen on " + ports;
        return false;
    }
    mg_server_port sp[4]{};
    int n = mg_get_server_ports(ctx_, 4, sp);
    if (n < 1) {
        *error = "no port to listen on";
        mg_stop(ctx_);
        mg_exit_library();
        ctx_ = nullptr;
        return false;
    }
    port_ = sp[0].port;
    for (const char* h : {"127.0.0.1", "localhost", "[::1]"})
        hosts_.push_back(Format("%s:%d", h, port_));
    if (options_.listen != "127.0.0.1" && options_.listen != "0.0.0.0" && options_.listen != "::") {
        std::string a = options_.listen.find(':') != std::string::npos ? "[" + options_.listen + "]"
                                                                       : options_.listen;
        hosts_.push_back(Format("%s:%d", a.c_str(), port_));
    }
    mg_set_websocket_handler(ctx_, "/ws", &WsConnect, &WsReady, &WsData, &WsClose, nullptr);
    stopping_ = false;
    // Over loopback bytes cost nothing and encoding is what a frame waits
    // for; a page across a network gets compressed patches.
    const bool loopback = options_.listen == "127.0.0.1" || options_.listen == "::1" ||
                          options_.listen == "localhost";
    live_.SetPatchCompression(loopback ? 0 : 1);
    panel_thread_ = std::thread([this] { PanelThread(); });
    return true;
}

void LiveServer::Stop() {
    if (ctx_ == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(clients_mutex_);
        for (auto& [conn, client] : clients_) {
            if (client.conn != nullptr) CloseWith(client.conn, 1001, "the panel is going away");
        }
    }
    stopping_ = true;
    work_cv_.notify_all();
    if (panel_thread_.joinable()) panel_thread_.join();
    // Anyone still waiting for a session script is answered before civetweb
    // waits for its threads.
    {
        std::lock_guard<std::mutex> lock(work_mutex_);
        for (Work& w : work_) {
            if (w.session) w.session->set_value("");
        }
        work_.clear();
    }
    mg_stop(ctx_);
    mg_exit_library();
    ctx_ = nullptr;
}

int LiveServer::Clients() {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    return static_cast<int>(clients_.size());
}

bool LiveServer::HostAllowed(const char* host) const {
    if (host == nullptr) return false;
    return std::any_of(hosts_.begin(), hosts_.end(),
                       [&](const std::string& h) { return SameText(h, host); });
}

bool LiveServer::OriginAllowed(const char* origin) const {
    if (origin == nullptr) return false;
    std::string_view o = origin;
    if (o.substr(0, 7) != "http://") return false;
    o.remove_prefix(7);
    return std::any_of(hosts_.begin(), hosts_.end(),
                       [&](const std::string& h) { return SameText(h, o); });
}

int LiveServer::Refuse(mg_connection* conn, int status, const char* why) {
    ++refused_messages_;
    std::string text = std::string(why) + "\n";
    Respond(conn, status, "text/plain; charset=utf-8", text.data(), text.size(),
            "Connection: close\r\n");
    return status;
}

int LiveServer::OnBeginRequest(mg_connection* conn) {
    const mg_request_info* ri = mg_get_request_info(conn);
    const char* method        = ri->request_method != nullptr ? ri->request_method : "";
    const char* uri           = ri->local_uri != nullptr ? ri->local_uri : "";
    // The limits first, so that nothing else reads an oversized request.
    std::size_t line = std::strlen(method) + 1 +
                       std::strlen(ri->request_uri ? ri->request_uri : "") +
                       (ri->query_string != nullptr ? 1 + std::strlen(ri->query_string) : 0) + 1 +
                       5 + std::strlen(ri->http_version ? ri->http_version : "");
    if (line > options_.limits.request_line) return Refuse(conn, 414, "request line too long");
    if (ri->num_headers > options_.limits.header_fields)
        return Refuse(conn, 431, "too many header fields");
    std::size_t header_bytes = 0;
    for (int i = 0; i < ri->num_headers; ++i) {
        header_bytes +=
            std::strlen(ri->http_headers[i].name) + std::strlen(ri->http_headers[i].value) + 4;
    }
    if (header_bytes > options_.limits.header_bytes)
        return Refuse(conn, 431, "header fields too large");
    if (ri->http_version == nullptr || std::strcmp(ri->http_version, "1.1") != 0) {
        return Refuse(conn, 400, "HTTP/1.1 only");
    }
    if (!HostAllowed(Header(ri, "Host"))) return Refuse(conn, 403, "Host not allowed");
    if (ri->query_string != nullptr) return Refuse(conn, 400, "no route takes a query");

    for (const RouteEntry& r : kRoutes) {
        if (std::strcmp(uri, r.path) != 0) continue;
        if (std::strcmp(method, r.method) != 0) return Refuse(conn, 405, "method not allowed");
        switch (r.route) {
            case Route::kWebSocket: {
                const char* upgrade = Header(ri, "Upgrade");
                if (upgrade == nullptr || mg_strcasecmp(upgrade, "websocket") != 0) {
                    return Refuse(conn, 400, "a WebSocket upgrade is expected here");
                }
                if (!OriginAllowed(Header(ri, "Origin")))
                    return Refuse(conn, 403, "Origin not allowed");
                return 0;  // civetweb goes on with the handshake
            }
            case Route::kSession: {
                auto promise = std::make_shared<std::promise<std::string>>();
                auto future  = promise->get_future();
                Work w{Work::kSession, -1, {}, promise};
                Post(std::move(w));
                std::string script = future.get();
                Respond(conn, 200, "text/plain; charset=utf-8", script.data(), script.size(),
                        "Content-Disposition: attachment; filename=\"session.panel\"\r\n");
                return 200;
            }
            case Route::kMessage: {
                if (!OriginAllowed(Header(ri, "Origin")))
                    return Refuse(conn, 403, "Origin not allowed");
                if (ri->content_length < 0)
                    return Refuse(conn, 411, "a body with its length is expected");
                if (static_cast<std::size_t>(ri->content_length) > options_.limits.body_bytes) {
                    return Refuse(conn, 413, "body too large");
                }
                std::string body(static_cast<std::size_t>(ri->content_length), '\0');
                std::size_t got = 0;
                while (got < body.size()) {
                    int n = mg_read(conn, body.data() + got, body.size() - got);
                    if (n <= 0) return Refuse(conn, 400, "body cut short");
                    got += static_cast<std::size_t>(n);
                }
                Message m;
                std::string why;
                if (!ParseMessage(body, &m, &why)) return Refuse(conn, 400, why.c_str());
                Post({Work::kMessage, kNoPage, std::move(m), nullptr});
                Respond(conn, 204, "text/plain", nullptr, 0);
                return 204;
            }
            case Route::kNoContent:
                Respond(conn, 204, "text/plain", nullptr, 0);
                return 204;
            case Route::kPageFile:
                break;
        }
    }
    for (const PageFile* f = kPageFiles; f->route != nullptr; ++f) {
        bool index = std::strcmp(uri, "/") == 0 && std::strcmp(f->route, "/index.html") == 0;
        if (!index && std::strcmp(uri, f->route) != 0) continue;
        if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
            return Refuse(conn, 405, "method not allowed");
        }
        Respond(conn, 200, f->type, f->data, std::strcmp(method, "HEAD") == 0 ? 0 : f->size);
        return 200;
    }
    return Refuse(conn, 404, "no such page");
}

int LiveServer::OnWebSocketConnect(const mg_connection* conn) {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    if (stopping_ || static_cast<int>(clients_.size()) >= options_.limits.clients) {
        ++refused_messages_;
        return 1;  // civetweb closes the connection
    }
    clients_[conn] = Client{next_client_++, nullptr, std::chrono::steady_clock::now()};
    return 0;
}

void LiveServer::OnWebSocketReady(mg_connection* conn) {
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(clients_mutex_);
        auto it = clients_.find(conn);
        if (it == clients_.end()) return;
        it->second.conn = conn;
        id              = it->second.id;
    }
    Post({Work::kWelcome, id, {}, nullptr});
}

int LiveServer::OnWebSocketData(mg_connection* conn, int bits, char* data, std::size_t size) {
    int opcode = bits & 0x0F;
    bool fin   = (bits & 0x80) != 0;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
    if (opcode == MG_WEBSOCKET_OPCODE_PING || opcode == MG_WEBSOCKET_OPCODE_PONG) return 1;
    if (size > options_.limits.body_bytes) {
        ++refused_messages_;
        CloseWith(conn, 1009, "message too large");
        return 0;
    }
    if (opcode != MG_WEBSOCKET_OPCODE_TEXT || !fin) {
        ++refused_messages_;
        CloseWith(conn, 1003, "one text frame a message");
        return 0;
    }
    Message m;
    std::string why;
    if (!ParseMessage(std::string_view(data, size), &m, &why)) {
        ++refused_messages_;
        CloseWith(conn, 1007, why);
        return 0;
    }
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(clients_mutex_);
        auto it = clients_.find(conn);
        if (it == clients_.end()) return 0;
        id               = it->second.id;
        it->second.heard = std::chrono::steady_clock::now();
    }
    Post({Work::kMessage, id, std::move(m), nullptr});
    return 1;
}

void LiveServer::OnWebSocketClose(const mg_connection* conn) {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    clients_.erase(conn);
}

void LiveServer::Post(Work work) {
    {
        std::lock_guard<std::mutex> lock(work_mutex_);
        if (stopping_) {
            if (work.session) work.session->set_value("");
            return;
        }
        work_.push_back(std::move(work));
    }
    work_cv_.notify_one();
}

void LiveServer::Send(const std::vector<Outgoing>& out) {
    if (out.empty()) return;
    std::lock_guard<std::mutex> lock(clients_mutex_);
    for (const Outgoing& o : out) {
        int opcode = o.binary ? MG_WEBSOCKET_OPCODE_BINARY : MG_WEBSOCKET_OPCODE_TEXT;
        std::string text;
        if (!o.binary) text = ValidUtf8(o.data);
        const std::string& data = o.binary ? o.data : text;
        for (auto& [key, client] : clients_) {
            if (client.conn == nullptr || client.closing ||
                (o.client != -1 && o.client != client.id)) {
                continue;
            }
            mg_websocket_write(client.conn, opcode, data.data(), data.size());
        }
    }
}

void LiveServer::CloseIdle() {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(clients_mutex_);
    for (auto& [key, client] : clients_) {
        if (client.conn == nullptr || client.closing) continue;
        if (now - client.heard > std::chrono::milliseconds(options_.limits.idle_ms)) {
            client.closing = true;
            CloseWith(client.conn, 1001, "idle too long");
        }
    }
}

void LiveServer::PanelThread() {
    auto tick = std::chrono::milliseconds(options_.tick_ms);
    std::vector<Work> batch;
    std::vector<Outgoing> out;
    while (!stopping_) {
        {
            std::unique_lock<std::mutex> lock(work_mutex_);
            work_cv_.wait_for(lock, tick, [&] { return stopping_ || !work_.empty(); });
            batch.swap(work_);
        }
        for (Work& w : batch) {
            switch (w.kind) {
                case Work::kWelcome:
                    live_.Welcome(w.client, &out);
                    break;
                case Work::kMessage:
                    live_.Handle(w.client, w.message, &out);
                    break;
                case Work::kSession:
                    w.session->set_value(live_.SessionScript());
                    break;
            }
        }
        batch.clear();
        live_.Tick(LivePanel::Clock::now(), &out);
        Send(out);
        out.clear();
        CloseIdle();
    }
}

}  // namespace drennomar::host::live
