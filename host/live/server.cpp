// The live panel's web server (see server.h).
//
// [SECTION] Routes and answers
// [SECTION] Connections: the places they take, per peer and in all
// [SECTION] HTTP: one request at a time, each within its deadline
// [SECTION] Pages: a WebSocket each, its send queue and timers
// [SECTION] The server: start, stop, the panel thread
#include "host/live/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <list>
#include <map>
#include <optional>

#include "host/core/text_numbers.h"
#include "host/live/page_files.h"
#include "host/live/send_queue.h"

namespace drennomar::host::live {

namespace asio      = boost::asio;
namespace beast     = boost::beast;
namespace http      = beast::http;
namespace websocket = beast::websocket;
using tcp           = asio::ip::tcp;
using Request       = http::request<http::string_body>;
using Response      = http::response<http::string_body>;

namespace {

// -- [SECTION] Routes and answers ---------------------------------------

/// The page a POST's message comes from: none, so its answers go nowhere
/// (pages are numbered from 1; -1 is every page).
constexpr int kNoPage = 0;

enum class Route { kWebSocket, kSession, kMessage, kNoContent };

struct RouteEntry {
    http::verb method;
    const char* path;
    Route route;
};

/// The whole route table besides the page's files (GET and HEAD only).
constexpr RouteEntry kRoutes[] = {
    {http::verb::get, "/ws", Route::kWebSocket},
    {http::verb::get, "/session.panel", Route::kSession},
    {http::verb::post, "/message", Route::kMessage},
    {http::verb::get, "/favicon.ico", Route::kNoContent},
};

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

/// An answer with the headers every answer carries.
Response Answer(int status, std::string_view type, std::string body, bool keep_alive) {
    Response res{static_cast<http::status>(status), 11};
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("X-Frame-Options", "DENY");
    res.set("Referrer-Policy", "no-referrer");
    res.set("Content-Security-Policy",
            "default-src 'self'; img-src 'self' blob: data:; connect-src 'self'; "
            "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
    res.body() = std::move(body);
    res.prepare_payload();
    res.keep_alive(keep_alive);
    return res;
}

std::string AddressText(const asio::ip::address& a, int port) {
    return a.is_v6() ? Format("[%s]:%d", a.to_string().c_str(), port)
                     : Format("%s:%d", a.to_string().c_str(), port);
}

}  // namespace

// -- [SECTION] Connections: the places they take, per peer and in all ----

/// Everything of the server's on the I/O thread. Only that thread touches
/// it once the server has started (the panel thread posts to `io`).
struct LiveServer::Net {
    explicit Net(LiveServer& s) : server(s) {}
    LiveServer& server;
    // Declared before `io`: what the sessions' places count outlives the
    // handlers `io` destroys last.
    std::map<std::string, int> per_peer;
    int connections = 0;
    int page_places = 0;  // WebSockets, open or opening
    bool stopping   = false;
    std::list<std::weak_ptr<HttpSession>> requests;  // oldest first
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_pause{io};  // after a failed accept (out of descriptors)
    std::map<int, std::shared_ptr<PageSession>> pages;
    int next_page = 1;
    std::thread thread;

    /// Takes connections until the acceptor closes.
    void Accept();
    /// Whether a connection from `peer` may have a place, after the oldest
    /// connections still waiting for their request have given theirs up
    /// where the places are all taken (of the same peer when that peer's
    /// places are what is full): a trickle of half requests cannot keep
    /// the page from loading.
    bool MakeRoom(const std::string& peer);
};

/// The place a connection takes, given back when it goes (or is evicted).
class LiveServer::Slot {
  public:
    Slot(Net& net, std::string peer) : net_(&net), peer_(std::move(peer)) {
        ++net_->per_peer[peer_];
        ++net_->connections;
    }
    Slot(Slot&& other) noexcept : net_(other.net_), peer_(std::move(other.peer_)) {
        other.net_ = nullptr;
    }
    Slot(const Slot&)            = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&)      = delete;
    ~Slot() { Release(); }
    void Release() {
        if (net_ == nullptr) return;
        auto it = net_->per_peer.find(peer_);
        if (it != net_->per_peer.end() && --it->second <= 0) net_->per_peer.erase(it);
        --net_->connections;
        net_ = nullptr;
    }
    const std::string& Peer() const { return peer_; }

  private:
    Net* net_;
    std::string peer_;
};

// -- [SECTION] Pages: a WebSocket each, its send queue and timers --------

class LiveServer::PageSession : public std::enable_shared_from_this<PageSession> {
  public:
    PageSession(LiveServer& server, beast::tcp_stream&& stream, Slot&& slot)
        : server_(server),
          net_(*server.net_),
          limits_(server.options_.limits),
          ws_(std::move(stream)),
          slot_(std::move(slot)),
          out_(limits_.send_bytes),
          idle_(net_.io),
          message_(net_.io),
          write_(net_.io) {}
    ~PageSession() { --net_.page_places; }

    void Accept(Request request) {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::milliseconds(limits_.close_timeout_ms);
        t.idle_timeout      = websocket::stream_base::none();  // our own: a whole message
        t.keep_alive_pings  = false;
        ws_.set_option(t);
        ws_.read_message_max(limits_.body_bytes);
        ws_.auto_fragment(false);
        request_ = std::move(request);
        ws_.async_accept(request_,
                         [self = shared_from_this()](beast::error_code ec) { self->Accepted(ec); });
    }

    /// A message of the panel's for this page (or for every page).
    void Queue(const PageMessage& m, bool addressed) {
        if (closing_) return;
        // Until its welcome, a page has no canvas for the others' patches.
        if (addressed) welcomed_ = true;
        if (welcomed_) Enqueue(m);
    }

    /// Closes with `code` and `why`: the close is sent once the message
    /// being written is out, and the connection is dropped at the latest
    /// after the closing time (a page that reads nothing never takes it).
    void Close(websocket::close_code code, const std::string& why) {
        if (closing_) return;
        closing_ = true;
        message_.cancel();
        close_reason_ = websocket::close_reason(code, why.substr(0, 120));
        idle_.expires_after(std::chrono::milliseconds(limits_.close_timeout_ms));
        idle_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Shut();
        });
        if (!open_) return Shut();
        if (!writing_) SendClose();
    }

    /// Drops the connection at once.
    void Shut() {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).socket().close(ec);
        idle_.cancel();
        message_.cancel();
        write_.cancel();
        Gone();
    }

  private:
    void SendClose() {
        writing_ = true;
        ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code) {
            self->writing_ = false;
            self->Shut();
        });
    }

    void Enqueue(const PageMessage& m) {
        if (closing_) return;
        if (!out_.Push(m)) {
            Close(websocket::close_code::policy_error,
                  Format("the page fell behind: over %zu MiB waiting for it", out_.Limit() >> 20));
            return;
        }
        Pump();
    }

    void Accepted(beast::error_code ec) {
        if (ec || net_.stopping) {
            Shut();
            return;
        }
        open_            = true;
        id_              = net_.next_page++;
        net_.pages[id_]  = shared_from_this();
        server_.clients_ = static_cast<int>(net_.pages.size());
        std::string why;
        server_.Post({Work::kWelcome, id_, {}, {}, 0, {}}, &why);
        Heard();
        Read();
    }

    void Gone() {
        if (id_ == 0) return;
        server_.work_.Drop(id_);
        net_.pages.erase(id_);
        server_.clients_ = static_cast<int>(net_.pages.size());
        id_              = 0;
        slot_.Release();
    }

    /// A whole message came: the idle clock starts again.
    void Heard() {
        idle_.expires_after(std::chrono::milliseconds(limits_.idle_ms));
        idle_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Close(websocket::close_code::going_away, "idle too long");
        });
    }

    void Read() {
        ws_.async_read_some(
            in_, limits_.body_bytes,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            // A protocol violation (unmasked frame, reserved bits, a frame
            // too large from its header, bad UTF-8, fragments out of order):
            // Beast has sent the close with its code already.
            if (ec != websocket::error::closed && ec != asio::error::eof &&
                ec != asio::error::operation_aborted)
                ++server_.refused_messages_;
            closing_ = true;
            idle_.cancel();
            message_.cancel();
            Shut();
            return;
        }
        if (!ws_.is_message_done()) {
            // Part of a message: the rest must follow soon, a page's
            // messages come whole.
            if (!message_started_) {
                message_started_ = true;
                message_.expires_after(std::chrono::milliseconds(limits_.message_timeout_ms));
                message_.async_wait([self = shared_from_this()](beast::error_code e) {
                    if (!e) {
                        ++self->server_.refused_messages_;
                        self->Close(websocket::close_code::policy_error,
                                    "a message must come whole within its time");
                    }
                });
            }
            Read();
            return;
        }
        message_started_ = false;
        message_.cancel();
        if (!ws_.got_text()) {
            ++server_.refused_messages_;
            Close(websocket::close_code::unknown_data, "one text message per action");
            return;
        }
        std::string text = beast::buffers_to_string(in_.data());
        in_.consume(in_.size());
        Heard();
        Message m;
        std::string why;
        if (!ParseMessage(text, &m, &why)) {
            ++server_.refused_messages_;
            Reply(ErrorReply(why, text));
        } else if (m.kind != MessageKind::kPing &&
                   !server_.Post({Work::kMessage, id_, std::move(m), text, 0, {}}, &why)) {
            ++server_.refused_messages_;
            Reply(ErrorReply(why, text));
        }
        if (!closing_) Read();
    }

    /// An answer of the server's own, to this page alone.
    void Reply(std::string json) {
        Enqueue({std::make_shared<const std::string>(std::move(json)), false,
                 PageMessage::Kind::kOther, -1});
    }

    void Pump() {
        if (writing_ || closing_ || !open_) return;
        if (!out_.Ready()) {
            if (std::uint32_t stale = out_.TakeStale(); stale != 0) {
                std::string why;
                server_.Post({Work::kWhole, id_, {}, {}, stale, {}}, &why);
            }
            return;
        }
        const PageMessage& m = out_.TakeFront();
        writing_             = true;
        // A page that takes nothing for this long has stopped reading: it
        // is dropped rather than left holding its queue and its socket.
        write_.expires_after(std::chrono::milliseconds(limits_.write_timeout_ms));
        write_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Shut();
        });
        ws_.binary(m.binary);
        ws_.async_write(asio::buffer(*m.data), [self = shared_from_this(), data = m.data](
                                                   beast::error_code ec, std::size_t) {
            self->writing_ = false;
            self->write_.cancel();
            self->out_.Written();
            if (ec) {
                self->closing_ = true;
                self->Shut();
            } else if (self->closing_) {
                self->SendClose();  // its turn has come
            } else {
                self->Pump();
            }
        });
    }

    LiveServer& server_;
    Net& net_;
    const ServerLimits& limits_;
    websocket::stream<beast::tcp_stream> ws_;
    Request request_;  // the upgrade, while it is answered
    websocket::close_reason close_reason_;
    Slot slot_;
    SendQueue out_;
    beast::flat_buffer in_;
    asio::steady_timer idle_;
    asio::steady_timer message_;
    asio::steady_timer write_;  // the message being written
    int id_               = 0;  // 0 until accepted and after it has gone
    bool open_            = false;
    bool welcomed_        = false;
    bool writing_         = false;
    bool closing_         = false;
    bool message_started_ = false;
};

// -- [SECTION] HTTP: one request at a time, each within its deadline -----

class LiveServer::HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(LiveServer& server, tcp::socket&& socket, Slot&& slot)
        : server_(server),
          net_(*server.net_),
          limits_(server.options_.limits),
          stream_(std::move(socket)),
          slot_(std::move(slot)) {}

    void Start() { ReadRequest(); }

    /// Whether it waits for a request that has not come whole: the first
    /// to go when the connections are all taken.
    bool Waiting() const { return waiting_; }
    const std::string& Peer() const { return slot_.Peer(); }

    void Drop() {
        waiting_ = false;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
        slot_.Release();
    }

  private:
    void ReadRequest() {
        if (net_.stopping) return Drop();
        parser_.emplace();
        parser_->header_limit(
            static_cast<std::uint32_t>(limits_.request_line + limits_.header_bytes + 1024));
        parser_->body_limit(limits_.body_bytes);
        waiting_ = true;
        // The whole request, header and body, within one deadline: a page
        // sends it at once, a trickle is cut off.
        stream_.expires_after(std::chrono::milliseconds(limits_.request_timeout_ms));
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec == http::error::header_limit) return Refuse(431, "header fields too large");
        // The body's length is weighed from its header, before any of it is read.
        if (ec == http::error::body_limit) return Refuse(413, "body too large");
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted || ec == asio::error::eof ||
            ec == asio::error::connection_reset)
            return Drop();
        if (ec) return Refuse(400, "malformed request");
        const Request& req = parser_->get();
        std::size_t line   = req.method_string().size() + 1 + req.target().size() + 9;
        if (line > limits_.request_line) return Refuse(414, "request line too long");
        int fields               = 0;
        std::size_t header_bytes = 0;
        for (const auto& f : req) {
            ++fields;
            header_bytes += f.name_string().size() + f.value().size() + 4;
        }
        if (fields > limits_.header_fields) return Refuse(431, "too many header fields");
        if (header_bytes > limits_.header_bytes) return Refuse(431, "header fields too large");
        if (req.version() != 11) return Refuse(400, "HTTP/1.1 only");
        if (std::distance(req.equal_range(http::field::host).first,
                          req.equal_range(http::field::host).second) != 1 ||
            !server_.HostAllowed(req[http::field::host]))
            return Refuse(403, "Host not allowed");
        std::string_view target = req.target();
        if (target.empty() || target[0] != '/') return Refuse(400, "malformed request");
        if (target.find('?') != std::string_view::npos)
            return Refuse(400, "no route takes a query");
        if (req.method() == http::verb::post) {
            if (!server_.OriginAllowed(req[http::field::origin]))
                return Refuse(403, "Origin not allowed");
            if (!parser_->content_length())
                return Refuse(411, "a body with its length is expected");
            if (*parser_->content_length() > limits_.body_bytes)
                return Refuse(413, "body too large");
            http::async_read(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code e, std::size_t) {
                                 if (e) return self->Refuse(400, "body cut short");
                                 self->OnRequest();
                             });
            return;
        }
        if (parser_->content_length().value_or(0) > 0 || parser_->chunked())
            return Refuse(400, "no route takes a body here");
        OnRequest();
    }

    void OnRequest() {
        waiting_ = false;
        stream_.expires_never();
        Request req             = parser_->release();
        std::string_view target = req.target();
        for (const RouteEntry& r : kRoutes) {
            if (target != r.path) continue;
            if (req.method() != r.method) return Refuse(405, "method not allowed");
            switch (r.route) {
                case Route::kWebSocket:
                    return Upgrade(std::move(req));
                case Route::kSession: {
                    std::string why;
                    bool keep = req.keep_alive();
                    auto self = shared_from_this();
                    Work w{Work::kSession, kNoPage, {}, {}, 0, {}};
                    w.session = [self, keep, &io = net_.io](std::string script) {
                        asio::post(io, [self, keep, script = std::move(script)]() mutable {
                            Response res =
                                Answer(200, "text/plain; charset=utf-8", std::move(script), keep);
                            res.set(http::field::content_disposition,
                                    "attachment; filename=\"session.panel\"");
                            self->Write(std::move(res));
                        });
                    };
                    if (!server_.Post(std::move(w), &why)) return Refuse(503, why);
                    return;
                }
                case Route::kMessage: {
                    Message m;
                    std::string why;
                    const std::string& body = req.body();
                    if (!ParseMessage(body, &m, &why)) return Refuse(400, why);
                    if (!server_.Post({Work::kMessage, kNoPage, std::move(m), body, 0, {}}, &why))
                        return Refuse(503, why);
                    return Write(Answer(204, "text/plain", "", req.keep_alive()));
                }
                case Route::kNoContent:
                    return Write(Answer(204, "text/plain", "", req.keep_alive()));
            }
        }
        for (const PageFile* f = kPageFiles; f->route != nullptr; ++f) {
            bool index = target == "/" && std::string_view(f->route) == "/index.html";
            if (!index && target != f->route) continue;
            bool head = req.method() == http::verb::head;
            if (req.method() != http::verb::get && !head) return Refuse(405, "method not allowed");
            Response res = Answer(
                200, f->type,
                head ? std::string() : std::string(reinterpret_cast<const char*>(f->data), f->size),
                req.keep_alive());
            if (head) res.content_length(f->size);
            return Write(std::move(res));
        }
        Refuse(404, "no such page");
    }

    void Upgrade(Request req) {
        if (!websocket::is_upgrade(req)) return Refuse(400, "a WebSocket upgrade is expected here");
        if (!server_.OriginAllowed(req[http::field::origin]))
            return Refuse(403, "Origin not allowed");
        if (net_.page_places >= limits_.clients || net_.stopping)
            return Refuse(503, Format("all %d pages' places are taken", limits_.clients));
        ++net_.page_places;
        auto page = std::make_shared<PageSession>(server_, std::move(stream_), std::move(slot_));
        page->Accept(std::move(req));
    }

    void Refuse(int status, const std::string& why) {
        ++server_.refused_messages_;
        waiting_ = false;
        Write(Answer(status, "text/plain; charset=utf-8", why + "\n", false));
    }

    void Write(Response res) {
        waiting_  = false;
        auto held = std::make_shared<Response>(std::move(res));
        // A page that does not take its answer is cut off like a trickle.
        stream_.expires_after(std::chrono::milliseconds(limits_.request_timeout_ms * 2));
        http::async_write(stream_, *held,
                          [self = shared_from_this(), held](beast::error_code ec, std::size_t) {
                              if (ec || !held->keep_alive()) return self->Drop();
                              self->ReadRequest();
                          });
    }

    LiveServer& server_;
    Net& net_;
    const ServerLimits& limits_;
    beast::tcp_stream stream_;
    Slot slot_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool waiting_ = false;
};

// -- [SECTION] The server: start, stop, the panel thread -----------------

void LiveServer::Net::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || stopping || !acceptor.is_open()) return;
        if (!ec) {
            beast::error_code ignored;
            std::string peer = socket.remote_endpoint(ignored).address().to_string();
            socket.set_option(tcp::no_delay(true), ignored);  // frames go out as they are made
            if (MakeRoom(peer)) {
                auto s =
                    std::make_shared<HttpSession>(server, std::move(socket), Slot(*this, peer));
                requests.push_back(s);
                s->Start();
            } else {
                ++server.refused_messages_;
                socket.close(ignored);
            }
        } else {
            // Out of descriptors, most likely: trying again at once would
            // spin the I/O thread until one comes free.
            accept_pause.expires_after(std::chrono::milliseconds(50));
            accept_pause.async_wait([this](beast::error_code e) {
                if (!e && !stopping) Accept();
            });
            return;
        }
        Accept();
    });
}

bool LiveServer::Net::MakeRoom(const std::string& peer) {
    const ServerLimits& limits = server.options_.limits;
    auto from_peer             = [&] {
        auto it = per_peer.find(peer);
        return it == per_peer.end() ? 0 : it->second;
    };
    requests.remove_if([](const std::weak_ptr<HttpSession>& w) { return w.expired(); });
    for (auto it = requests.begin(); it != requests.end();) {
        bool peer_full = from_peer() >= limits.connections_per_peer;
        if (!peer_full && connections < limits.connections) break;
        auto s = it->lock();
        if (s && s->Waiting() && (!peer_full || s->Peer() == peer)) {
            s->Drop();
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
    return from_peer() < limits.connections_per_peer && connections < limits.connections;
}

LiveServer::LiveServer(LivePanel& live, ServerOptions options)
    : live_(live), options_(std::move(options)) {}

LiveServer::~LiveServer() { Stop(); }

std::string LiveServer::Url() const {
    std::string host = options_.listen == "0.0.0.0" ? "127.0.0.1" : options_.listen;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return Format("http://%s:%d/", host.c_str(), port_);
}

bool LiveServer::Start(std::string* error) {
    if (net_) return true;
    net_               = std::make_unique<Net>(*this);
    std::string listen = options_.listen == "localhost" ? "127.0.0.1" : options_.listen;
    beast::error_code ec;
    asio::ip::address address = asio::ip::make_address(listen, ec);
    std::string where = (listen.find(':') != std::string::npos ? "[" + listen + "]" : listen) +
                        ":" + std::to_string(options_.port);
    if (ec) {
        *error = "cannot listen on " + where + ": not an IP address";
        net_.reset();
        return false;
    }
    tcp::endpoint endpoint(address, static_cast<std::uint16_t>(options_.port));
    tcp::acceptor& a = net_->acceptor;
    if (!a.open(endpoint.protocol(), ec) && !a.set_option(tcp::acceptor::reuse_address(true), ec) &&
        !a.bind(endpoint, ec)) {
        a.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        *error = "cannot listen on " + AddressText(address, options_.port) + ": " + ec.message() +
                 "; --serve 0 picks a free port";
        net_.reset();
        return false;
    }
    port_ = a.local_endpoint().port();
    hosts_.clear();
    for (const char* h : {"127.0.0.1", "localhost", "[::1]"})
        hosts_.push_back(Format("%s:%d", h, port_));
    if (listen != "127.0.0.1" && listen != "0.0.0.0" && listen != "::")
        hosts_.push_back(AddressText(address, port_));
    // Over loopback bytes cost nothing and encoding is what a frame waits
    // for; a page across a network gets compressed patches.
    live_.SetPatchCompression(address.is_loopback() ? 0 : 1);

    stopping_ = false;
    Net& net  = *net_;
    net.Accept();
    net.thread    = std::thread([&net] { net.io.run(); });
    panel_thread_ = std::thread([this] { PanelThread(); });
    return true;
}

void LiveServer::Stop() {
    if (!net_) return;
    Net& net  = *net_;
    stopping_ = true;
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        work_waiting_ = true;
    }
    wake_.notify_all();
    if (panel_thread_.joinable()) panel_thread_.join();
    asio::post(net.io, [&net] {
        net.stopping = true;
        beast::error_code ignored;
        net.acceptor.close(ignored);
        net.accept_pause.cancel();
        for (auto& w : net.requests) {
            if (auto s = w.lock()) s->Drop();
        }
        auto pages = net.pages;  // closing may take a page out of the map
        for (auto& [id, page] : pages)
            page->Close(websocket::close_code::going_away, "the panel is going away");
    });
    // Anyone waiting for a session script gets an empty one.
    for (Work& w : work_.TakeAll()) {
        if (w.session) w.session("");
    }
    // The pages have their closing handshakes' time; then whatever is left
    // is dropped.
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(options_.limits.close_timeout_ms);
    while (!net.io.stopped() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    net.io.stop();
    if (net.thread.joinable()) net.thread.join();
    net.pages.clear();
    net.requests.clear();
    net_.reset();
    clients_ = 0;
}

bool LiveServer::HostAllowed(std::string_view host) const {
    return std::any_of(hosts_.begin(), hosts_.end(),
                       [&](const std::string& h) { return SameText(h, host); });
}

bool LiveServer::OriginAllowed(std::string_view origin) const {
    if (origin.substr(0, 7) != "http://") return false;
    origin.remove_prefix(7);
    return std::any_of(hosts_.begin(), hosts_.end(),
                       [&](const std::string& h) { return SameText(h, origin); });
}

bool LiveServer::Post(Work work, std::string* why) {
    if (stopping_) {
        *why = "the panel is going away";
        return false;
    }
    if (!work_.Push(std::move(work), why)) return false;
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        work_waiting_ = true;
    }
    wake_.notify_one();
    return true;
}

void LiveServer::Deliver(std::vector<Outgoing>* out) {
    if (out->empty() || !net_) return;
    struct Item {
        int client;
        PageMessage message;
    };
    auto items = std::make_shared<std::vector<Item>>();
    items->reserve(out->size());
    for (Outgoing& o : *out) {
        PageMessage m;
        m.binary = o.binary;
        m.window = o.window;
        m.kind   = o.values       ? PageMessage::Kind::kValues
                   : o.window < 0 ? PageMessage::Kind::kOther
                   : o.whole      ? PageMessage::Kind::kWholeFrame
                                  : PageMessage::Kind::kPatches;
        m.data   = std::make_shared<const std::string>(o.binary ? std::move(o.data)
                                                                : ValidUtf8(std::move(o.data)));
        items->push_back({o.client, std::move(m)});
    }
    out->clear();
    Net& net = *net_;
    asio::post(net.io, [&net, items] {
        for (const Item& item : *items) {
            if (item.client == -1) {
                auto pages = net.pages;  // a page may close while it is given the message
                for (auto& [id, page] : pages) page->Queue(item.message, false);
            } else if (auto it = net.pages.find(item.client); it != net.pages.end()) {
                auto page = it->second;
                page->Queue(item.message, true);
            }
        }
    });
}

void LiveServer::PanelThread() {
    using Clock     = std::chrono::steady_clock;
    const auto tick = std::chrono::milliseconds(options_.tick_ms);
    // Steps may spend `step_share` of each second, at most that much at
    // once, in slices of about kStepSliceSeconds (as many frames as the
    // last slices ran in that time: a debug or sanitizer build runs fewer).
    constexpr double kStepSliceSeconds = 0.004;
    const double step_cap              = options_.step_share;
    double step_credit                 = step_cap;
    double seconds_per_frame           = 1e-4;
    auto last                          = Clock::now();
    std::vector<Outgoing> out;
    while (!stopping_) {
        {
            std::unique_lock<std::mutex> lock(wake_mutex_);
            wake_.wait_for(lock, tick, [&] { return work_waiting_; });
            work_waiting_ = false;
        }
        if (stopping_) break;
        auto start  = Clock::now();
        step_credit = std::min(
            step_cap, step_credit + std::chrono::duration<double>(start - last).count() * step_cap);
        last = start;
        // The work waiting, in turn, for at most one tick; then the clock.
        while (Clock::now() - start < tick && !stopping_) {
            auto slice = static_cast<std::int64_t>(
                std::clamp(kStepSliceSeconds / seconds_per_frame, 16.0, 4096.0));
            std::optional<Work> w = work_.Take(step_credit > 0, slice);
            if (!w) break;
            auto began = Clock::now();
            switch (w->kind) {
                case Work::kWelcome:
                    live_.Welcome(w->client, &out);
                    break;
                case Work::kMessage:
                    live_.Handle(w->client, w->message, &out, w->request);
                    break;
                case Work::kSession:
                    w->session(live_.SessionScript());
                    break;
                case Work::kWhole:
                    for (int i = 0; i < SendQueue::kMaxWindows; ++i) {
                        if ((w->windows >> i & 1u) != 0) live_.WholeWindow(w->client, i, &out);
                    }
                    break;
            }
            if (w->kind == Work::kMessage && w->message.kind == MessageKind::kStep) {
                double took = std::chrono::duration<double>(Clock::now() - began).count();
                step_credit -= took;
                // A step runs frames only while paused; otherwise it took
                // no frame's time and says nothing.
                if (live_.Paused())
                    seconds_per_frame =
                        std::max(1e-7, took / static_cast<double>(w->message.count));
            }
            // Answers go out as they come, not after the tick.
            Deliver(&out);
        }
        if (!work_.Empty()) {
            std::lock_guard<std::mutex> lock(wake_mutex_);
            work_waiting_ = step_credit > 0;
        }
        live_.Tick(LivePanel::Clock::now(), &out);
        Deliver(&out);
    }
}

}  // namespace drennomar::host::live
