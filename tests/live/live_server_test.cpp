// The live panel's server over real sockets on 127.0.0.1: its routes, its
// limits, the Host and Origin checks, malformed requests and messages, many
// pages coming and going, and the program's shutdown on SIGTERM.
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "host/drawing/module_bitmaps.h"
#include "host/live/live_panel.h"
#include "host/live/server.h"
#include "live_client.h"

namespace drennomar::host::live {
namespace {

using test::Body;
using test::Get;
using test::RawStatus;
using test::ServedProgram;
using test::WsClient;

class LiveServerTest : public ::testing::Test {
  protected:
    // The module is loaded before the LivePanel is built on it, and the LivePanel is started
    // before the server; the server picks the port, read back after Start.
    void StartServer(ServerLimits limits = {}, const std::string& listen = "127.0.0.1") {
        std::string error;
        ASSERT_TRUE(panel_.LoadModule(DRENNOMAR_MODULE_FILE, &error)) << error;
        live_ = std::make_unique<LivePanel>(panel_, OpenModuleBitmaps(DRENNOMAR_MODULE_FILE));
        ASSERT_TRUE(live_->Start("default", {}, &error)) << error;
        ServerOptions options;
        options.limits = limits;
        options.listen = listen;
        server_        = std::make_unique<LiveServer>(*live_, options);
        ASSERT_TRUE(server_->Start(&error)) << error;
        port_ = server_->Port();
    }
    // Undone in reverse order: the server stops before the LivePanel it serves is destroyed, and
    // the module is unloaded last.
    void TearDown() override {
        if (server_) server_->Stop();
        server_.reset();
        live_.reset();
        panel_.UnloadModule();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Origin() const { return "http://" + Host(); }
    // The origin is passed in so that a test can send a foreign one.
    std::string Post(const std::string& body, const std::string& origin) {
        return "POST /message HTTP/1.1\r\nHost: " + Host() + "\r\nOrigin: " + origin +
               "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
    /// The panel paused, so that its recorded session stays still.
    std::string PausedSession() {
        // Waits for the state showing the pause before reading the session, so two calls compare a
        // script that time is no longer adding to.
        WsClient ws(port_);
        EXPECT_TRUE(ws.Open());
        ws.Send("pause");
        EXPECT_NE(ws.NextText("\"paused\":true", 3000), "");
        return Body(port_, "/session.panel");
    }

    PanelHost panel_;
    std::unique_ptr<LivePanel> live_;
    std::unique_ptr<LiveServer> server_;
    int port_ = 0;
};

// Each request's status by route: the page's own files, 204 for the icon, 404 for paths outside
// the table, raw or percent-encoded ".." and a source path, 400 for /ws without an upgrade, and
// 405 for other methods.
TEST_F(LiveServerTest, RouteTableServesThePageFromMemoryAndNothingElse) {
    StartServer();
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        {Get(port_, "/"), 200},
        {Get(port_, "/index.html"), 200},
        {Get(port_, "/app.js"), 200},
        {Get(port_, "/style.css"), 200},
        {Get(port_, "/uplot.js"), 200},
        {Get(port_, "/uplot.css"), 200},
        {Get(port_, "/session.panel"), 200},
        {Get(port_, "/favicon.ico"), 204},
        {Get(port_, "/nothing"), 404},
        {Get(port_, "/../../etc/passwd"), 404},
        {Get(port_, "/%2e%2e/CMakeLists.txt"), 404},
        {Get(port_, "/host/live/page/app.js"), 404},
        {Get(port_, "/ws"), 400},  // no upgrade
        {Get(port_, "/message"), 405},
        {"DELETE / HTTP/1.1\r\nHost: " + Host() + "\r\nConnection: close\r\n\r\n", 405},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RawStatus(port_, c.request), c.status) << c.request;
    }
    std::string answer;
    // The page's answer also carries its Content-Security-Policy header and its title.
    RawStatus(port_, Get(port_, "/"), &answer);
    EXPECT_NE(answer.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
    EXPECT_NE(answer.find("<title>Drennomar live panel</title>"), std::string::npos);
    EXPECT_EQ(Body(port_, "/session.panel").rfind("# A session recorded on the live panel", 0), 0u);
}

TEST_F(LiveServerTest, HostAndOriginThatAreNotThePagesOwnGet403) {
    StartServer();
    // The port after the server's, wrapped from 65535 to 1 so that it is always a different valid
    // port.
    std::string other_port = "127.0.0.1:" + std::to_string(port_ == 65535 ? 1 : port_ + 1);
    auto with_host         = [&](const std::string& host) {
        return "GET / HTTP/1.1\r\n" + (host.empty() ? "" : "Host: " + host + "\r\n") +
               "Connection: close\r\n\r\n";
    };
    EXPECT_EQ(RawStatus(port_, with_host(Host())), 200);
    // Accepted Host values: the address with the port, and localhost in any case.
    EXPECT_EQ(RawStatus(port_, with_host("localhost:" + std::to_string(port_))), 200);
    EXPECT_EQ(RawStatus(port_, with_host("LOCALHOST:" + std::to_string(port_))), 200);
    // Refused: another name, no port, another port, no Host header at all (with_host leaves it out
    // when empty) and the right host with a suffix.
    for (std::string bad :
         {std::string("evil.example:") + std::to_string(port_), std::string("evil.example"),
          std::string("127.0.0.1"), other_port, std::string(""), Host() + ".evil.example"}) {
        EXPECT_EQ(RawStatus(port_, with_host(bad)), 403) << "Host: " << bad;
    }
    // A WebSocket only from the page's own origin.
    EXPECT_TRUE(WsClient(port_).Open());
    EXPECT_EQ(WsClient(port_, "http://localhost:" + std::to_string(port_)).Status(), 101);
    // Origins refused: another site, "null", the https scheme, another port and a suffix.
    for (std::string bad : {std::string("http://evil.example"), std::string("null"),
                            "https://" + Host(), "http://" + other_port, Origin() + ".evil"}) {
        EXPECT_EQ(WsClient(port_, bad).Status(), 403) << "Origin: " << bad;
    }
    // A complete upgrade request with no Origin header at all.
    std::string no_origin = "GET /ws HTTP/1.1\r\nHost: " + Host() +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                            "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    EXPECT_EQ(RawStatus(port_, no_origin), 403);
    // A state-changing request likewise.
    EXPECT_EQ(RawStatus(port_, Post("pause", "http://evil.example")), 403);
    EXPECT_EQ(RawStatus(port_, Post("pause", Origin())), 204);
}

TEST_F(LiveServerTest, AnotherListenAddressIsTheOnlyOneServedAndItsHostIsTaken) {
    StartServer({}, "127.0.0.2");
    EXPECT_EQ(server_->Url(), "http://127.0.0.2:" + std::to_string(port_) + "/");
    auto get = [&](const std::string& host) {
        return "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    };
    std::string port = std::to_string(port_);
    EXPECT_EQ(RawStatus(port_, get("127.0.0.2:" + port), nullptr, "127.0.0.2"), 200);
    EXPECT_EQ(RawStatus(port_, get("evil.example:" + port), nullptr, "127.0.0.2"), 403);
    EXPECT_EQ(RawStatus(port_, get("127.0.0.1:" + port), nullptr, "127.0.0.1"),
              -1);  // not listening
}

TEST_F(LiveServerTest, APortInUseIsRefusedWithWhyAndWhatToDo) {
    StartServer();
    std::string expected = "cannot listen on 127.0.0.1:" + std::to_string(port_) +
                           ": Address already in use; --serve 0 picks a free port";
    ServerOptions options;
    options.port = port_;
    // A second server on the first one's port must fail Start with the full error text.
    LiveServer second(*live_, options);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_EQ(error, expected);
    // The program says so on its own line and ends with status 2.
    std::string command =
        std::string(DRENNOMAR_PANEL_PROGRAM) + " --serve " + std::to_string(port_) + " 2>&1";
    std::FILE* program = popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    std::string said;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, program)) > 0;) said.append(buf, n);
    int status = pclose(program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(said.find(expected + "\n"), std::string::npos) << said;
    EXPECT_EQ(RawStatus(port_, Get(port_, "/")), 200);  // the first goes on
}

TEST_F(LiveServerTest, LimitsOnRequestsAndClients) {
    StartServer();
    // A 901-byte path is within the limit and just not found; a 1101-byte one is refused with 414.
    EXPECT_EQ(RawStatus(port_, Get(port_, "/" + std::string(900, 'a'))), 404);
    EXPECT_EQ(RawStatus(port_, Get(port_, "/" + std::string(1100, 'a'))), 414);
    std::string fields;
    // 30 fields here plus Host and Connection make 32, which is accepted; a 33rd is refused with
    // 431.
    for (int i = 0; i < 30; ++i) fields += "X-F" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(RawStatus(port_, Get(port_, "/", fields)),
              200);  // 32 fields with Host and Connection
    fields += "X-One-Too-Many: 1\r\n";
    EXPECT_EQ(RawStatus(port_, Get(port_, "/", fields)), 431);
    EXPECT_EQ(RawStatus(port_, Get(port_, "/", "X-Big: " + std::string(8000, 'b') + "\r\n")), 200);
    int big = RawStatus(port_, Get(port_, "/", "X-Big: " + std::string(8300, 'b') + "\r\n"));
    // A field just over 8000 bytes may be refused as too large either way, 431 or 413.
    EXPECT_TRUE(big == 431 || big == 413) << big;
    int huge = RawStatus(port_, Get(port_, "/", "X-Big: " + std::string(20000, 'b') + "\r\n"));
    // At 20000 bytes the server may also close without answering, which RawStatus reports as 0.
    EXPECT_TRUE(huge == 0 || huge >= 400) << huge;
    // A 70 KiB message body is refused with 413.
    EXPECT_EQ(RawStatus(port_, Post(std::string(70 * 1024, 'x'), Origin())), 413);

    // Sixteen pages at once; the seventeenth is turned away.
    std::vector<std::unique_ptr<WsClient>> pages;
    for (int i = 0; i < 16; ++i) {
        pages.push_back(std::make_unique<WsClient>(port_));
        ASSERT_TRUE(pages.back()->Open()) << i;
    }
    WsClient extra(port_);
    EXPECT_FALSE(extra.Open());
    EXPECT_EQ(extra.Status(), 503);
    EXPECT_EQ(RawStatus(port_, Get(port_, "/")), 200);  // the page is still served
    // Destroying the last client closes its socket; the loop waits up to 100 * 20 ms = 2 s for the
    // server to count 15.
    pages.pop_back();
    for (int i = 0; i < 100 && server_->Clients() > 15; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WsClient(port_).Open());  // a place came free
}

TEST_F(LiveServerTest, APageThatSaysNothingIsClosedAfterTheIdleTime) {
    ServerLimits limits;
    // A 400 ms idle time, well within the 1.5 s of sending below.
    limits.idle_ms = 400;
    StartServer(limits);
    WsClient quiet(port_);
    WsClient talking(port_);
    WsClient trickling(port_);  // control frames and half a message: no whole message
    ASSERT_TRUE(quiet.Open() && talking.Open() && trickling.Open());
    // A non-final text fragment: the message it starts never completes.
    trickling.SendFrame(1, "token 0x53", false);  // a first fragment; the rest never comes
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        talking.Send("ping");
        // Pings (opcode 9) are control frames, and only whole messages keep a page alive, so
        // trickling is closed as idle like quiet.
        trickling.SendFrame(9, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int code = 0;
    EXPECT_TRUE(quiet.ClosedWithin(3000, &code));
    // Both are closed with 1001 while talking, which sent a whole message every 100 ms, stays.
    EXPECT_EQ(code, 1001);
    EXPECT_TRUE(trickling.ClosedWithin(3000, &code));
    EXPECT_EQ(code, 1001);
    talking.Send("ping");
    EXPECT_FALSE(talking.ClosedWithin(250));  // the one that spoke is still served
    EXPECT_EQ(RawStatus(port_, Get(port_, "/")), 200);
}

TEST_F(LiveServerTest, APageOverItsSendLimitIsClosedAndTheOthersGoOn) {
    ServerLimits limits;
    // 4 MiB, above what the welcome's whole pictures take, so only the piled-up answers can pass
    // it.
    limits.send_bytes       = 4 << 20;  // above a welcome's whole pictures
    limits.write_timeout_ms = 1000;
    StartServer(limits);
    WsClient other(port_);
    // A 4096-byte receive buffer and no reads, so the kernel's buffers fill quickly and the rest
    // waits in the server's send queue.
    WsClient stuck(port_, "", 4096);  // reads nothing until the end
    ASSERT_TRUE(other.Open() && stuck.Open());
    // Answers and trace lines are never coalesced: they pile up until the
    // limit (past what the kernel's buffers take).
    stuck.Send("trace on");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Runs until the server drops a client or 20 s pass; other keeps draining so that only stuck
    // falls behind.
    while (server_->Clients() == 2 && std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 50; ++i) stuck.Send("hover 0 1 1");
        other.Send("token 0x53 " + std::to_string(std::rand() % 360));  // frames, trace
        other.Drain();
    }
    // On failure the refused-message count is printed to help see why.
    EXPECT_EQ(server_->Clients(), 1) << server_->RefusedMessages();
    other.Send("trace off");
    other.Send("hover 0 1 1");
    // The page that kept up still gets answers after the other was closed.
    EXPECT_NE(other.NextText("\"type\":\"hover\"", 3000), "");
}

TEST_F(LiveServerTest, MalformedRequestsAndMessagesAreRefusedAndThePanelIsUntouched) {
    StartServer();
    // The session before the malformed input, to compare with the one after it.
    std::string before = PausedSession();
    ASSERT_FALSE(before.empty());
    std::string host             = "Host: " + Host() + "\r\n";
    const std::string requests[] = {
        "garbage\r\n\r\n",
        "GET\r\n\r\n",
        "GET /\r\n\r\n",
        "GET / HTTP/1.0\r\n" + host + "\r\n",
        "GET / HTTP/9.9\r\n" + host + "\r\n",
        "GET / FTP/1.1\r\n" + host + "\r\n",
        "GET /?x=1 HTTP/1.1\r\n" + host + "\r\n",
        "GET / HTTP/1.1\r\n" + host + "Bad header line\r\n\r\n",
        "GET / HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n",
        "POST /message HTTP/1.1\r\n" + host + "Origin: http://" + Host() +
            "\r\nContent-Length: 5\r\n\r\nnope!",
        "POST /message HTTP/1.1\r\n" + host + "Origin: http://" + Host() +
            "\r\nContent-Length: 9\r\n\r\ntoken 1 x",
        "POST /message HTTP/1.1\r\n" + host + "Origin: http://" + Host() + "\r\n\r\n",
        std::string("GET /\0 HTTP/1.1\r\n", 17) + host + "\r\n",
    };
    for (const std::string& r : requests) {
        int status = RawStatus(port_, r);
        // Each request is either closed without an answer (0) or refused with a 4xx status.
        EXPECT_TRUE(status == 0 || (status >= 400 && status < 500)) << status << " for " << r;
    }
    // A message that is well formed as a frame but wrong as a message is
    // answered to its page, which stays connected.
    const std::string wrong[] = {
        "",
        "   ",
        "launch",
        "token",
        "token 0x53",
        "token 0x53 nan",
        "token 0x53 inf",
        "token 0x53 1e999",
        "token 0x100000000 1",
        "token 0x53 1 2",
        "named ResetSw",
        "named Reset/Sw 1",
        "named " + std::string(65, 'N') + " 1",
        "fail 0 on",
        "fail 20 maybe",
        "click 0 -1 5",
        "click 0 10",
        "hover 0 10 70000",
        "step 0",
        "step 99999",
        "warp 0",
        "warp 2048",
        "rover",
        "token 0x53\t90",
        "token 0x53 90\n",
        "pause now",
        std::string(300, 'x'),
        "named \xC3\xA9t\xC3\xA9 1",
    };
    {
        WsClient ws(port_);
        ASSERT_TRUE(ws.Open());
        for (const std::string& m : wrong) {
            SCOPED_TRACE(m.substr(0, 40));
            ws.Send(m);
            std::string reply = ws.NextText("\"type\":\"error\"", 3000);
            EXPECT_EQ(reply.rfind("{\"type\":\"error\",\"text\":\"", 0), 0u) << reply;
            // The request comes back as sent, cut to 256 bytes.
            std::string echo = m.substr(0, 256);
            // Tabs and newlines would come back escaped in the JSON, so the echo is only looked
            // for in messages without them.
            if (echo.find_first_of("\t\n") == std::string::npos) {
                EXPECT_NE(reply.find("\"request\":\"" + echo + "\"}"), std::string::npos) << reply;
            }
            // After each error the same page still answers a hover, so a wrong message does not
            // end the connection.
            ws.Send("hover 0 1 1");  // still served
            EXPECT_NE(ws.NextText("\"type\":\"hover\"", 3000), "");
        }
    }
    // A protocol violation closes the WebSocket with its code.
    struct Violation {
        const char* what;
        int opcode;
        std::string payload;
        bool fin;
        int rsv;
        bool masked;
        int code;  // 0: closed, any code
    };
    // rsv is shifted left by 4 into the first byte: 4 sets bit 0x40 (RSV1), 3 sets 0x30 (RSV2 and
    // RSV3).
    const Violation violations[] = {
        {"over the message limit", 1, "token 0x53 " + std::string(70 * 1024, '9'), true, 0, true,
         1009},
        {"binary", 2, "token 0x53 90", true, 0, true, 1003},
        {"first fragment, never finished", 1, "token 0x53 ", false, 0, true, 0},
        {"continuation without a start", 0, "90", true, 0, true, 1002},
        {"unmasked", 1, "ping", true, 0, false, 1002},
        {"RSV1 (no extension agreed)", 1, "ping", true, 4, true, 1002},
        {"RSV2 and RSV3", 1, "ping", true, 3, true, 1002},
        {"text that is not UTF-8", 1, "named x \xFF", true, 0, true, 1007},
        {"control frame over 125 bytes", 9, std::string(200, 'p'), true, 0, true, 1002},
        {"fragmented control frame", 9, "p", false, 0, true, 1002},
        {"unknown opcode", 3, "ping", true, 0, true, 1002},
    };
    for (const Violation& v : violations) {
        SCOPED_TRACE(v.what);
        WsClient ws(port_);
        ASSERT_TRUE(ws.Open());
        ws.SendFrame(v.opcode, v.payload, v.fin, v.rsv, v.masked);
        int code = 0;
        EXPECT_TRUE(ws.ClosedWithin(3000, &code));
        // A code of 0 means the close itself is checked, not which code it carries.
        if (v.code != 0) {
            EXPECT_EQ(code, v.code);
        }
    }
    EXPECT_EQ(RawStatus(port_, Get(port_, "/")), 200);
    // The session is unchanged, so nothing refused above reached the panel.
    EXPECT_EQ(PausedSession(), before);
    // Every wrong message and every violation counts as refused, hence at least their sum.
    EXPECT_GE(server_->RefusedMessages(), std::size(wrong) + std::size(violations));
}

TEST_F(LiveServerTest, AnActionFromOnePageShowsInEveryPageAndInTheSession) {
    StartServer();
    WsClient a(port_), b(port_);
    ASSERT_TRUE(a.Open() && b.Open());
    // Both pages wait for their hello before anything is sent, so the change below comes after
    // their welcome.
    ASSERT_NE(a.NextText("\"type\":\"hello\"", 3000), "");
    ASSERT_NE(b.NextText("\"type\":\"hello\"", 3000), "");
    a.Send("named BattCov 1");
    // A change made by page a reaches page b, and the session records it.
    EXPECT_NE(b.NextText("[\"BattCov\",1]", 3000), "");
    EXPECT_NE(Body(port_, "/session.panel").find("\nnamed BattCov 1\n"), std::string::npos);
    // A click on the reset switch (its place on the 2D panel) runs its handler.
    b.Send("click 0 440 190");
    std::string click = b.NextText("\"type\":\"click\"", 3000);
    EXPECT_NE(click.find("click SwitchesReset"), std::string::npos) << click;
}

TEST_F(LiveServerTest, FiftyPagesComeReceiveAndGoWithMemoryBackWhereItWas) {
    StartServer();
    // Opens the pages, waits until each has a state message, then closes each with close code 1000
    // (bytes 03 E8); the clients are destroyed and the server has up to 2 s to count none.
    auto round = [&](int pages) {
        std::vector<std::unique_ptr<WsClient>> open;
        for (int i = 0; i < pages; ++i) {
            open.push_back(std::make_unique<WsClient>(port_));
            ASSERT_TRUE(open.back()->Open());
        }
        for (auto& ws : open) {
            EXPECT_NE(ws->NextText("\"type\":\"state\"", 5000), "");
            ws->SendFrame(8, std::string("\x03\xe8", 2));
        }
        open.clear();
        for (int i = 0; i < 100 && server_->Clients() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(server_->Clients(), 0);
    };
    // The first round's memory is taken as the starting point, after the server's own first-use
    // allocations.
    round(10);  // the server's own first-use allocations
    // uordblks is the number of bytes malloc has handed out and not yet had back.
    std::size_t held = mallinfo2().uordblks;
    for (int i = 0; i < 5; ++i) {
        round(10);
        // Setting LIVE_MEMORY prints the figure after each round.
        if (getenv("LIVE_MEMORY")) std::fprintf(stderr, "%zu\n", mallinfo2().uordblks);
    }
    std::size_t after = mallinfo2().uordblks;
#if !defined(__SANITIZE_ADDRESS__)
    // Within 2 MiB of where it was: the frames and values in flight and the
    // allocator's slack move it by about 1 MiB either way. (The sanitizer
    // build's leak check at exit sees every byte a page could leave.)
    EXPECT_LT(after, held + 2 * 1024 * 1024) << held << " -> " << after;
#else
    (void)held;
    (void)after;
#endif
}

TEST(LiveProgramTest, SigtermUnloadsCleanlyWithStatusZero) {
    // Runs the real program with --serve 0 and takes the port from the first line it prints.
    ServedProgram program(DRENNOMAR_PANEL_PROGRAM);
    EXPECT_EQ(program.First().rfind("serving the panel at http://127.0.0.1:", 0), 0u)
        << program.First();
    int port = program.Port();
    EXPECT_EQ(RawStatus(port, Get(port, "/")), 200);
    WsClient page(port);
    EXPECT_TRUE(page.Open());
    double took_ms = 0;
    // 0 is the exit status after SIGTERM; -1 would mean it was still running after 5 s.
    EXPECT_EQ(program.Terminate(5000, &took_ms), 0) << "still running 5 s after SIGTERM";
    // The page open at that moment sees its connection closed within a second.
    EXPECT_TRUE(page.ClosedWithin(1000));
}

}  // namespace
}  // namespace drennomar::host::live
