// The live panel's server under attack, over 127.0.0.1: a page that stops
// reading, connections that trickle, a frame that claims half a gigabyte,
// floods of names and steps, and the program stopped while a page hangs.
// Each attack takes a few seconds; each checks the figure that says the
// other pages (and the machine) did not pay for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "host/drawing/module_bitmaps.h"
#include "host/live/live_panel.h"
#include "host/live/server.h"
#include "live_client.h"

namespace drennomar::host::live {
namespace {

using Clock = std::chrono::steady_clock;
using test::Get;
using test::RawStatus;
using test::ServedProgram;
using test::Socket;
using test::WsClient;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

/// Resident memory of a process, in KiB (VmRSS).
/// A figure of /proc/PID/status in KiB: VmRSS (resident now) or VmHWM (the
/// most ever resident).
long StatusKb(const std::string& pid, const char* key) {
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}
long RssKb(const std::string& pid = "self") { return StatusKb(pid, "VmRSS:"); }
long PeakRssKb(const std::string& pid) { return StatusKb(pid, "VmHWM:"); }

/// What a well-behaved page sees over `ms`: frames a second, and the
/// round trips of hover questions asked one after another.
struct Seen {
    double frames_per_second = 0;
    double median_ms         = 0;
    double worst_ms          = 0;
    int answers              = 0;
};

Seen Watch(WsClient& page, int ms) {
    Seen seen;
    std::vector<double> trips;
    int frames = 0;
    auto start = Clock::now();
    while (MsSince(start) < ms) {
        auto asked = Clock::now();
        page.Send("hover 0 440 190");
        for (;;) {
            WsClient::Frame f = page.Next(2000);
            if (f.opcode == 2) ++frames;
            if (f.opcode == 1 && f.payload.find("\"type\":\"hover\"") != std::string::npos) {
                trips.push_back(MsSince(asked));
                break;
            }
            if (f.opcode == -1 || f.opcode == 8) {
                trips.push_back(1e9);  // no answer
                break;
            }
        }
        if (trips.back() >= 1e9) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    seen.frames_per_second = frames / (MsSince(start) / 1000.0);
    std::sort(trips.begin(), trips.end());
    seen.answers   = static_cast<int>(trips.size());
    seen.median_ms = trips.empty() ? 1e9 : trips[trips.size() / 2];
    seen.worst_ms  = trips.empty() ? 1e9 : trips.back();
    return seen;
}

/// Turns the heading 60 times a second from `page` while `running`, so
/// that every window's frames change; a page that keeps up reads what
/// comes between.
void TurnHeading(WsClient& page, const std::atomic<bool>& running, bool reads) {
    for (int i = 0; running; ++i) {
        page.Send("token 0x53 " + std::to_string(i * 7 % 360));
        if (reads) page.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

// -- The attacks, each against a server on `port` ------------------------

/// A page with a 4 KiB receive buffer that reads nothing while it turns
/// the heading for `ms`.
void NonReadingPage(int port, int ms) {
    WsClient stuck(port, "", 4096);
    ASSERT_TRUE(stuck.Open());
    std::atomic<bool> running{true};
    std::thread turn([&] { TurnHeading(stuck, running, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    running = false;
    turn.join();
}

/// `n` connections that send the start of a request and a byte now and then.
std::vector<std::unique_ptr<Socket>> Trickle(int port, int n) {
    std::vector<std::unique_ptr<Socket>> held;
    for (int i = 0; i < n; ++i) {
        held.push_back(std::make_unique<Socket>(port));
        held.back()->Write("GET / HTTP/1.1\r\nH");
    }
    return held;
}

/// A frame that claims 512 MiB, and its first 4 MiB (as far as the server
/// takes them). The close code.
int HugeFrame(int port) {
    WsClient ws(port);
    if (!ws.Open()) return -1;
    static const std::string kPayload(4 << 20, 'x');
    ws.SendRaw(WsClient::FrameHeader(1, std::uint64_t{512} << 20));
    ws.SendRaw(kPayload);
    int code = 0;
    return ws.ClosedWithin(3000, &code) ? code : -1;
}

/// 20,000 new names from one page, which reads what comes back.
void NameFlood(WsClient& page) {
    for (int i = 0; i < 20000; ++i) {
        page.Send("named Flood" + std::to_string(i) + " 1");
        if (i % 200 == 0) page.Drain();
    }
}

/// 300 steps of 18,432 frames from a paused page.
void StepFlood(WsClient& page) {
    page.Send("pause");
    for (int i = 0; i < 300; ++i) page.Send("step 18432");
}

class LiveAttackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(panel_.LoadModule(DRENNOMAR_MODULE_FILE, &error)) << error;
        live_ = std::make_unique<LivePanel>(panel_, OpenModuleBitmaps(DRENNOMAR_MODULE_FILE));
        ASSERT_TRUE(live_->Start("default", {}, &error)) << error;
        server_ = std::make_unique<LiveServer>(*live_, ServerOptions{});
        ASSERT_TRUE(server_->Start(&error)) << error;
        port_ = server_->Port();
    }
    void TearDown() override {
        if (server_) server_->Stop();
        server_.reset();
        live_.reset();
        panel_.UnloadModule();
    }
    /// A page that has had its welcome.
    std::unique_ptr<WsClient> Page() {
        auto page = std::make_unique<WsClient>(port_);
        EXPECT_TRUE(page->Open());
        EXPECT_NE(page->NextText("\"type\":\"hello\"", 3000), "");
        return page;
    }

    PanelHost panel_;
    std::unique_ptr<LivePanel> live_;
    std::unique_ptr<LiveServer> server_;
    int port_ = 0;
};

TEST_F(LiveAttackTest, APageThatStopsReadingHoldsUpNoOtherPage) {
    auto watcher = Page();
    // Normal: the heading turned by a page that keeps up.
    Seen normal;
    {
        auto driver = Page();
        std::atomic<bool> running{true};
        std::thread turn([&] { TurnHeading(*driver, running, true); });
        normal  = Watch(*watcher, 1500);
        running = false;
        turn.join();
    }
    // The same turning from a page that reads nothing.
    WsClient stuck(port_, "", 4096);
    ASSERT_TRUE(stuck.Open());
    std::atomic<bool> running{true};
    std::thread turn([&] { TurnHeading(stuck, running, false); });
    Seen attacked = Watch(*watcher, 2500);
    running       = false;
    turn.join();
    std::printf("normal: %.1f frames/s, round trip %.1f ms median, %.1f worst\n",
                normal.frames_per_second, normal.median_ms, normal.worst_ms);
    std::printf("one page not reading: %.1f frames/s, round trip %.1f ms median, %.1f worst\n",
                attacked.frames_per_second, attacked.median_ms, attacked.worst_ms);
    EXPECT_GE(attacked.frames_per_second, 0.8 * normal.frames_per_second);
    EXPECT_LT(attacked.median_ms, 50);
    EXPECT_LT(attacked.worst_ms, 250);  // a loaded build machine's hiccups aside
    // New pages still come.
    EXPECT_EQ(RawStatus(port_, Get(port_, "/")), 200);
    EXPECT_NE(Page()->NextText("\"type\":\"state\"", 3000), "");
}

TEST_F(LiveAttackTest, TricklingConnectionsLeaveThePageLoading) {
    auto held = Trickle(port_, 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& s : held) s->Write("o");
    auto start = Clock::now();
    EXPECT_EQ(RawStatus(port_, Get(port_, "/")), 200);
    double page_ms = MsSince(start);
    start          = Clock::now();
    auto page      = Page();
    double ws_ms   = MsSince(start);
    std::printf("64 trickling connections: the page in %.1f ms, its WebSocket in %.1f ms\n",
                page_ms, ws_ms);
    EXPECT_LT(page_ms, 1000);
    EXPECT_LT(ws_ms, 1000);
}

TEST_F(LiveAttackTest, FloodsOfNamesAndStepsAreBounded) {
    // 20,000 new names: the values stay small.
    {
        auto page = Page();
        NameFlood(*page);
        // Until the flood has drained the page's queue refuses even this.
        std::string state;
        auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until && state.find("[83,123]") == std::string::npos) {
            page->Send("token 0x53 123");
            state = page->NextText("\"type\":\"state\"", 500);
        }
        ASSERT_NE(state.find("[83,123]"), std::string::npos);
        std::printf("after 20,000 new names: a values message is %zu bytes\n", state.size());
        EXPECT_LT(state.size(), 64u * 1024);
        std::size_t made = 0;
        for (auto at = state.find("[\"Flood"); at != std::string::npos;
             at      = state.find("[\"Flood", at + 1))
            ++made;
        EXPECT_EQ(made, kMaxPageNamedVariables);
    }
    // 300 large steps from one page: another page is still answered.
    auto stepper = Page();
    auto watcher = Page();
    StepFlood(*stepper);
    Seen seen = Watch(*watcher, 2000);
    std::printf("300 steps of 18,432 frames waiting: round trip %.1f ms median, %.1f worst\n",
                seen.median_ms, seen.worst_ms);
    EXPECT_LT(seen.median_ms, 100);
    EXPECT_LT(seen.worst_ms, 250);
    EXPECT_GT(seen.answers, 10);
}

// The server's own memory: the program's, not this test's with its clients.
TEST(LiveAttackProgramTest, AFrameClaimingHalfAGigabyteIsRefusedFromItsHeader) {
    ServedProgram program(DRENNOMAR_PANEL_PROGRAM);
    int port = program.Port();
    ASSERT_GT(port, 0);
    // The first pages' allocations (welcome, connection buffers) settle
    // before the measure. What is resident now moves with the heap's reuse
    // as pages come and go; the most ever resident grows only where
    // something held a frame's bytes, 4 MiB a frame.
    // One page at a time: each is gone before the next comes.
    auto one_page = [port] {
        EXPECT_EQ(HugeFrame(port), 1009);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    for (int i = 0; i < 3; ++i) {
        WsClient page(port);  // a page that takes its welcome whole
        ASSERT_TRUE(page.Open());
        EXPECT_NE(page.NextText("\"type\":\"state\"", 5000), "");
        page.Drain();
        one_page();
    }
    long before = PeakRssKb(program.Pid());
    for (int i = 0; i < 4; ++i) one_page();
    long grown = PeakRssKb(program.Pid()) - before;
    std::printf("4 frames claiming 512 MiB, 4 MiB of each sent: closed 1009, peak RSS %+ld KiB\n",
                grown);
#if !defined(__SANITIZE_ADDRESS__)  // its quarantine holds what is freed
    EXPECT_LT(grown, 1024);
#endif
}

TEST(LiveAttackProgramTest, EveryAttackInTurnThenSigtermWithAPageThatReadsNothing) {
    ServedProgram program(DRENNOMAR_PANEL_PROGRAM);
    int port = program.Port();
    ASSERT_GT(port, 0);
    {
        WsClient page(port);
        ASSERT_TRUE(page.Open());
        EXPECT_NE(page.NextText("\"type\":\"state\"", 5000), "");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long start_kb = RssKb(program.Pid());
    {
        auto held = Trickle(port, 64);
        EXPECT_EQ(RawStatus(port, Get(port, "/")), 200);
    }
    EXPECT_EQ(HugeFrame(port), 1009);
    {
        WsClient names(port);
        ASSERT_TRUE(names.Open());
        NameFlood(names);
        WsClient steps(port);
        ASSERT_TRUE(steps.Open());
        StepFlood(steps);
        steps.Send("play");
        NonReadingPage(port, 1500);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    long end_kb = RssKb(program.Pid());
    std::printf("RSS %ld KiB at the start, %ld KiB after every attack (%+ld)\n", start_kb, end_kb,
                end_kb - start_kb);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(end_kb - start_kb, 10 * 1024);
#endif

    // A page that reads nothing while the program is told to stop.
    WsClient stuck(port, "", 4096);
    ASSERT_TRUE(stuck.Open());
    std::atomic<bool> running{true};
    std::thread turn([&] { TurnHeading(stuck, running, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    double took = 0;
    int status  = program.Terminate(2000, &took);
    running     = false;
    turn.join();
    std::printf("SIGTERM with a page reading nothing: status %d after %.0f ms\n", status, took);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace drennomar::host::live
