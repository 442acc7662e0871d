// The live panel without the server: its messages, the patches of its
// frames, and the session it records, replayed by the script interpreter.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/drawing/module_bitmaps.h"
#include "host/live/live_panel.h"
#include "host/live/messages.h"
#include "host/live/tiles.h"

namespace drennomar::host::live {
namespace {

TEST(LiveMessagesTest, WellFormedMessagesReadWhole) {
    Message m;
    std::string error;
    ASSERT_TRUE(ParseMessage("token 0x53 300.5", &m, &error)) << error;
    EXPECT_EQ(m.kind, MessageKind::kToken);
    EXPECT_EQ(m.id, 0x53u);
    EXPECT_EQ(m.value, 300.5);
    ASSERT_TRUE(ParseMessage("  named   ResetSw  1 ", &m, &error)) << error;
    EXPECT_EQ(m.name, "ResetSw");
    ASSERT_TRUE(ParseMessage("fail 4294967295 off", &m, &error)) << error;
    EXPECT_EQ(m.id, 4294967295u);
    EXPECT_FALSE(m.on);
    ASSERT_TRUE(ParseMessage("click 1 65535 0", &m, &error)) << error;
    EXPECT_EQ(m.window, 1);
    EXPECT_EQ(m.x, 65535);
    ASSERT_TRUE(ParseMessage("step", &m, &error));
    EXPECT_EQ(m.count, 1);
    ASSERT_TRUE(ParseMessage("warp 1024", &m, &error));
    EXPECT_EQ(m.count, 1024);
}

Message Read(const char* text) {
    Message m;
    std::string error;
    EXPECT_TRUE(ParseMessage(text, &m, &error)) << error;
    return m;
}

// A real aircraft's panel: others' gauges, a window picture and a logic-only
// section whose gauges run but show nothing. A page is welcomed with every
// window, the logic-only one marked, and the frames go on.
TEST(LivePanelTest, APanelWithALogicOnlySectionWelcomesAPage) {
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.LoadModule(DRENNOMAR_MODULE_FILE, &error)) << error;
    {
        LivePanel live(panel, OpenModuleBitmaps(DRENNOMAR_MODULE_FILE));
        ASSERT_TRUE(live.Start(DRENNOMAR_EXAMPLE_PANEL, {}, &error)) << error;
        std::vector<Outgoing> out;
        live.Welcome(1, &out);
        live.Handle(1, Read("step 18"), &out);
        std::string hello;
        for (const Outgoing& o : out) {
            if (!o.binary && o.data.find("\"windows\"") != std::string::npos) hello = o.data;
        }
        EXPECT_NE(hello.find("\"logicOnly\":true"), std::string::npos) << hello;
        EXPECT_NE(hello.find("Autopilot!AP_Panel"), std::string::npos);
    }
    panel.UnloadModule();
}

TEST(LivePanelTest, ARecordedSessionReplaysHeadlessToTheSameReadOuts) {
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.LoadModule(DRENNOMAR_MODULE_FILE, &error)) << error;
    std::string script;
    {
        LivePanel live(panel, OpenModuleBitmaps(DRENNOMAR_MODULE_FILE));
        ASSERT_TRUE(live.Start("default", {}, &error)) << error;
        std::vector<Outgoing> out;
        for (const char* m :
             {"pause", "token 0x227 18", "step 360", "click 0 440 190", "step 2", "warp 64",
              "fail 20 on", "token 0x53 200", "step 18", "fail 20 off", "named BattCov 1",
              "click 0 5000 5000", "hover 0 440 190", "step 40"}) {
            live.Handle(1, Read(m), &out);
        }
        script = live.SessionScript();
    }
    panel.UnloadModule();
    for (const char* line :
         {"\nrun 360\nclick SwitchesReset 14 29\nrun 2\n# time warp x64\n",
          "\nfail 20 on\ntoken 0x53 200\nrun 18\nfail 20 off\nnamed BattCov 1\nrun 40\n"}) {
        EXPECT_NE(script.find(line), std::string::npos) << line << "\nin\n" << script;
    }
    EXPECT_EQ(script.find("hover"), std::string::npos);

    std::string path = ::testing::TempDir() + "live_session.panel";
    std::ofstream(path) << script;
    std::FILE* replay = popen((std::string(DRENNOMAR_PANEL_PROGRAM) + " " + path).c_str(), "r");
    ASSERT_NE(replay, nullptr);
    std::string printed;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, replay)) > 0;) printed.append(buf, n);
    EXPECT_EQ(pclose(replay), 0);
    std::vector<std::string> expected, got;
    std::istringstream s(script), p(printed);
    for (std::string line; std::getline(s, line);) {
        if (line.rfind("#= ", 0) == 0) expected.push_back(line.substr(3));
    }
    for (std::string line; std::getline(p, line);) got.push_back(line);
    ASSERT_GE(got.size(), expected.size());
    got.erase(got.begin(), got.end() - static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(got, expected);
    // The reset was thrown: DISTANCE counts from 00.0 again.
    EXPECT_NE(script.find("text HeadingCompass 4\n#= 00."), std::string::npos) << script;
}

// What the pages can make the panel keep has a bound: new names, the
// recorded session, values sent when nothing changed.
TEST(LivePanelTest, WhatThePagesMayMakeIsBoundedAndRefusalsAreAnswered) {
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.LoadModule(DRENNOMAR_MODULE_FILE, &error)) << error;
    {
        LivePanel live(panel, OpenModuleBitmaps(DRENNOMAR_MODULE_FILE));
        ASSERT_TRUE(live.Start("default", {}, &error)) << error;
        std::vector<Outgoing> out;
        auto answers = [&] {
            std::vector<std::string> texts;
            for (const Outgoing& o : out) {
                if (!o.binary) texts.push_back(o.data);
            }
            out.clear();
            return texts;
        };
        live.Tick(LivePanel::Clock::now() + std::chrono::seconds(1), &out);  // the gauges' names
        out.clear();
        for (std::size_t i = 1; i < kMaxPageNamedVariables; ++i)
            live.Handle(1, Read(("named Made" + std::to_string(i) + " 1").c_str()), &out);
        live.Handle(1, Read(("named Made0" + std::string(64 - 5, 'N') + " 1").c_str()), &out);
        for (const std::string& a : answers()) ADD_FAILURE() << a;
        live.Handle(2, Read("named OneTooMany 1"), &out, "named   OneTooMany 1");
        std::vector<std::string> refused = answers();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0],
                  "{\"type\":\"error\",\"text\":\"named: no variable 'OneTooMany', and the pages "
                  "have made the 64 new ones they may\",\"request\":\"named   OneTooMany 1\"}");
        EXPECT_EQ(out.size(), 0u);
        live.Handle(1, Read("named BattCov 1"), &out);  // the gauges' own
        live.Handle(1, Read("named Made3 2"), &out);    // made already
        for (const std::string& a : answers()) ADD_FAILURE() << a;

        // Values go out when they change, not while the panel stands still.
        live.Handle(1, Read("pause"), &out);
        auto now    = LivePanel::Clock::now() + std::chrono::seconds(2);
        auto values = [&](LivePanel::Clock::time_point at) {
            live.Tick(at, &out);
            int n = 0;
            for (const Outgoing& o : out) n += o.values;
            out.clear();
            return n;
        };
        EXPECT_EQ(values(now + std::chrono::milliseconds(200)), 1);
        live.Handle(1, Read("warp 4"), &out);
        EXPECT_EQ(values(now + std::chrono::milliseconds(400)), 1);
        live.Handle(1, Read("warp 4"), &out);  // the same warp again: nothing changed
        EXPECT_EQ(values(now + std::chrono::milliseconds(600)), 0);

        // The recording stops at its limit, says so, and the panel runs on.
        std::string name = "Made0" + std::string(64 - 5, 'N');  // made already
        bool full        = false;
        for (int i = 0; i < 100000 && !full; ++i) {
            live.Handle(1, Read(("named " + name + " " + std::to_string(i % 2)).c_str()), &out);
            if (i % 1000 == 0)
                full =
                    live.SessionScript().find("# the recording stopped here") != std::string::npos;
        }
        ASSERT_TRUE(full);
        std::string script = live.SessionScript();
        EXPECT_LT(script.size(), kMaxRecordBytes + 4096);
        EXPECT_NE(script.find("\n# -- no read-outs"), std::string::npos);
        out.clear();
        live.Tick(now + std::chrono::milliseconds(800), &out);
        std::string notices;
        for (const Outgoing& o : out) notices += o.data;
        EXPECT_NE(notices.find("the recording stopped at its limit of 4 MiB"), std::string::npos);
        live.Handle(1, Read("token 0x53 90"), &out);
        EXPECT_EQ(panel.Token(0x53), 90.0);
    }
    panel.UnloadModule();
}

TEST(LiveTextTest, WhatIsNotUtf8IsReadAsLatin1) {
    EXPECT_EQ(ValidUtf8("Main panel"), "Main panel");
    EXPECT_EQ(ValidUtf8("\xC3\x9C"
                        "berblick \xE2\x82\xAC"),
              "\xC3\x9C"
              "berblick \xE2\x82\xAC");
    EXPECT_EQ(ValidUtf8("\xDC"
                        "berblick"),
              "\xC3\x9C"
              "berblick");                                             // Latin-1 U-umlaut
    EXPECT_EQ(ValidUtf8("a\xC3"), "a\xC3\x83");                        // cut short
    EXPECT_EQ(ValidUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");              // overlong
    EXPECT_EQ(ValidUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");  // a surrogate
}

cairo_surface_t* Canvas(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr        = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.3, 0.4);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

void Fill(cairo_surface_t* s, int x, int y, int w, int h) {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
}

TEST(LiveTilesTest, OnlyChangedTilesGoOutAndRunsAlongARowJoin) {
    cairo_surface_t* s = Canvas(100, 70);
    TileDiff diff;
    auto first = diff.Next(s);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].w, 100);
    EXPECT_EQ(first[0].h, 70);
    EXPECT_EQ(first[0].png.compare(1, 3, "PNG"), 0);
    EXPECT_TRUE(diff.Next(s).empty());
    Fill(s, 33, 1, 40, 2);  // tiles 1 and 2 of the first row
    Fill(s, 99, 69, 1, 1);  // the last, partial tile
    auto next = diff.Next(s);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].x, 32);
    EXPECT_EQ(next[0].y, 0);
    EXPECT_EQ(next[0].w, 64);
    EXPECT_EQ(next[0].h, 32);
    EXPECT_EQ(next[1].x, 96);
    EXPECT_EQ(next[1].y, 64);
    EXPECT_EQ(next[1].w, 4);
    EXPECT_EQ(next[1].h, 6);
    EXPECT_TRUE(diff.Next(s).empty());
    std::string frame = FrameMessage(3, 77, 100, 70, next);
    EXPECT_EQ(frame[0], 'F');
    EXPECT_EQ(frame[1], 3);
    EXPECT_EQ(frame[2], 2);
    EXPECT_EQ(frame.size(), 12 + 2 * 12 + next[0].png.size() + next[1].png.size());
    cairo_surface_destroy(s);
}

// Stored (over loopback) and compressed (across a network) patches are two
// spellings of the same pixels.
TEST(LiveTilesTest, StoredAndCompressedPatchesDecodeToTheSamePixels) {
    cairo_surface_t* s = Canvas(100, 70);
    Fill(s, 10, 10, 30, 20);
    auto decode = [](const std::string& png) {
        std::size_t at = 0;
        std::pair<const std::string*, std::size_t*> reading(&png, &at);
        cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                auto* c = static_cast<std::pair<const std::string*, std::size_t*>*>(closure);
                if (*c->second + length > c->first->size()) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(data, c->first->data() + *c->second, length);
                *c->second += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reading);
        cairo_surface_flush(image);
        std::vector<std::uint32_t> pixels;
        const auto* p = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image));
        int stride    = cairo_image_surface_get_stride(image) / 4;
        for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
            for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
                pixels.push_back(p[y * stride + x] & 0xFFFFFFu);
            }
        }
        cairo_surface_destroy(image);
        return pixels;
    };
    TileDiff stored, compressed;
    compressed.SetCompression(1);
    Patch a = stored.Next(s).at(0), b = compressed.Next(s).at(0);
    EXPECT_GT(a.png.size(), b.png.size());
    std::vector<std::uint32_t> pa = decode(a.png), pb = decode(b.png);
    ASSERT_EQ(pa.size(), 100u * 70u);
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(pa[15 * 100 + 15], 0xFF0000u);
    cairo_surface_destroy(s);
}

}  // namespace
}  // namespace drennomar::host::live
