// The live panel without the server: its messages, the patches of its
// frames, and the session it records, replayed by the script interpreter.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/core/text_numbers.h"
#include "host/drawing/module_bitmaps.h"
#include "host/live/live_panel.h"
#include "host/live/messages.h"
#include "host/live/tiles.h"

namespace drennomar::host::live {
namespace {

// One Message is filled by every parse here, so each check looks only at a field the latest
// message sets: the hex id, the name with surrounding and repeated spaces, a fail id of 4294967295
// (2^32 - 1, the top of 32 bits) with "off", and a click's x of 65535 (the top of 16 bits).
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
    // A bare step reads as a count of one, while warp takes its number as the count.
    ASSERT_TRUE(ParseMessage("step", &m, &error));
    EXPECT_EQ(m.count, 1);
    ASSERT_TRUE(ParseMessage("warp 1024", &m, &error));
    EXPECT_EQ(m.count, 1024);
}

// EXPECT rather than ASSERT, since gtest's ASSERT macros return from the function and so can only
// be used in functions returning void; a failed parse is still reported with the parser's error.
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
        // The inner block ends the LivePanel before UnloadModule runs below, so nothing of the
        // panel outlives the loaded module.
        LivePanel live(panel, OpenModuleBitmaps(DRENNOMAR_MODULE_FILE));
        ASSERT_TRUE(live.Start(DRENNOMAR_EXAMPLE_PANEL, {}, &error)) << error;
        std::vector<Outgoing> out;
        // The welcome and the 18 steps both append to the one list, so the hello is found by its
        // "windows" key among the text messages rather than by its place in the list.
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

// A gauge placed twice as wide and three times as tall as its own size: the
// page's boxes, mouse areas and clicks follow the frame's two scales, so
// that a click lands on the gauge point drawn under it.
TEST(LivePanelTest, AGaugeOutOfProportionIsBoxedAndClickedWhereItIsDrawn) {
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.LoadModule(DRENNOMAR_MODULE_FILE, &error)) << error;
    // The gauge's first element holds its root picture; its bitmap gives the height and the
    // header's size_x_mm the width that the placement is scaled against.
    const GaugeDef& reset  = *panel.FindGauge("SwitchesReset");
    const RESOURCE_ID root = reset.elements[0].element->resource_id;
    auto bitmap            = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE)->Load(root, &error);
    ASSERT_TRUE(bitmap) << error;
    // Twice the header's width and three times the bitmap's height, so that the frame's scales
    // come out as 2 and 3 rather than one shared scale.
    const int width = 2 * reset.header->size_x_mm, height = 3 * bitmap->height;
    // A one-window panel with this single gauge at window pixel (100, 50), written to a temporary
    // file for Start to read.
    const std::string cfg = ::testing::TempDir() + "out_of_proportion.cfg";
    std::ofstream(cfg) << "[Window Titles]\nWindow00=Main Panel\n\n[Window00]\n"
                          "size_mm=400,400\nvisible=1\nident=MAIN_PANEL\n"
                       << "gauge00=Drennomar!SwitchesReset, 100, 50, " << width << ", " << height
                       << "\n";
    {
        LivePanel live(panel, OpenModuleBitmaps(DRENNOMAR_MODULE_FILE));
        ASSERT_TRUE(live.Start(cfg, {}, &error)) << error;
        std::vector<Outgoing> out;
        live.Welcome(1, &out);
        // The hello is expected to be the first message the welcome produces.
        const std::string& hello = out.at(0).data;
        // The placement, its scales, its one click area (42 x 72 gauge
        // pixels at 0, 0) and its root picture, in window pixels.
        const std::string expected[] = {
            Format("\"x\":100,\"y\":50,\"w\":%d,\"h\":%d,", width, height),
            "\"scaleX\":2,\"scaleY\":3,",
            "{\"x\":100,\"y\":50,\"w\":84,\"h\":216,\"click\":true}",
            Format("\"resource\":%d,\"x\":100,\"y\":50,\"w\":%d,\"h\":%d}", root, 2 * bitmap->width,
                   height),
        };
        for (const std::string& part : expected) {
            EXPECT_NE(hello.find(part), std::string::npos) << part << "\nin\n" << hello;
        }
        // Gauge point (30, 60) is drawn at window pixel (160..161, 230..232);
        // below the lever's height at the width's scale, and still on it.
        out.clear();
        // Traced: (161 - 100) / 2 = 30.5 and (232 - 50) / 3 = 60.67, both cut down to 30 and 60,
        // so the handler sees gauge point 30, 60.
        live.Handle(1, Read("click 0 161 232"), &out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NE(out[0].data.find("\"line\":\"click SwitchesReset 30 60\""), std::string::npos)
            << out[0].data;
        out.clear();
        // (100 - 100) / 2 = 0 and (265 - 50) / 3 = 71.67, cut to 71: the last row of the
        // 72-pixel-tall area, still within the gauge.
        live.Handle(1, Read("hover 0 100 265"), &out);
        EXPECT_NE(out.at(0).data.find("\"gx\":0,\"gy\":71"), std::string::npos) << out[0].data;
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
        // Pausing first means time moves only by the explicit steps, so the recorded run lines
        // match the steps one for one.
        ASSERT_TRUE(live.Start("default", {}, &error)) << error;
        std::vector<Outgoing> out;
        for (const char* m :
             {"pause", "token 0x227 18", "step 360", "click 0 440 190", "step 2", "warp 64",
              "fail 20 on", "token 0x53 200", "step 18", "fail 20 off", "named BattCov 1",
              "click 0 5000 5000", "hover 0 440 190", "step 40"}) {
            // The click at 5000, 5000 falls outside every gauge; together with the hover it is
            // expected to leave no line in the script.
            live.Handle(1, Read(m), &out);
        }
        // Taken while the LivePanel still exists; the script then outlives it and the unloaded
        // module.
        script = live.SessionScript();
    }
    panel.UnloadModule();
    // Steps come out as run lines, the warp as a comment line, and nothing appears between "named
    // BattCov 1" and "run 40" for the missed click and the hover.
    for (const char* line :
         {"\nrun 360\nclick SwitchesReset 14 29\nrun 2\n# time warp x64\n",
          "\nfail 20 on\ntoken 0x53 200\nrun 18\nfail 20 off\nnamed BattCov 1\nrun 40\n"}) {
        EXPECT_NE(script.find(line), std::string::npos) << line << "\nin\n" << script;
    }
    EXPECT_EQ(script.find("hover"), std::string::npos);

    std::string path = ::testing::TempDir() + "live_session.panel";
    std::ofstream(path) << script;
    // The panel program replays the script with no server and prints its read-outs to standard
    // output, collected through the pipe until it closes.
    std::FILE* replay = popen((std::string(DRENNOMAR_PANEL_PROGRAM) + " " + path).c_str(), "r");
    ASSERT_NE(replay, nullptr);
    std::string printed;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, replay)) > 0;) printed.append(buf, n);
    EXPECT_EQ(pclose(replay), 0);
    std::vector<std::string> expected, got;
    std::istringstream s(script), p(printed);
    // Lines starting "#= " hold the read-outs the live panel recorded; the replay must print the
    // same values in the same order.
    for (std::string line; std::getline(s, line);) {
        if (line.rfind("#= ", 0) == 0) expected.push_back(line.substr(3));
    }
    for (std::string line; std::getline(p, line);) got.push_back(line);
    ASSERT_GE(got.size(), expected.size());
    // Only the last expected.size() printed lines are compared, so whatever the program prints
    // before its read-outs is dropped.
    got.erase(got.begin(), got.end() - static_cast<std::ptrdiff_t>(expected.size()));
    // More than ten read-outs, so that an almost empty script cannot make the comparison pass
    // trivially.
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(got, expected);
    // The reset was thrown: DISTANCE counts from 00.0 again.
    EXPECT_NE(script.find("text HeadingCompass 4\n#= 00."), std::string::npos) << script;
}

// Valid UTF-8 passes unchanged; each byte that is not part of a valid sequence is taken as a
// Latin-1 character and re-encoded as two bytes, e.g. 0xDC becomes C3 9C and the overlong C0 AF
// becomes C3 80 C2 AF, byte by byte.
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

/// A window's canvas as the panel's pixels hand it out: filled with one
/// colour, then painted in rectangles that count as changed until the
/// next Drawn.
struct Canvas {
    // Each pixel is one 32-bit word, so a row's stride is w * 4 bytes.
    Canvas(int w, int h) : pixels(std::size_t(w) * std::size_t(h), 0xFF334C66u) {
        drawn.canvas = PixelCanvas{pixels.data(), w, h, w * 4};
    }
    // A copy is handed out in held so that the returned reference stays valid while drawn's change
    // list is cleared for the next paint.
    const WindowPixels& Drawn() {
        held = drawn;
        drawn.changed.clear();
        return held;
    }
    std::vector<std::uint32_t> pixels;
    WindowPixels drawn, held;
};

// Paints opaque red and records the rectangle by its corners, the far one exclusive: (x, y) to (x
// + w, y + h).
void Fill(Canvas& s, int x, int y, int w, int h) {
    for (int yy = y; yy < y + h; ++yy) {
        for (int xx = x; xx < x + w; ++xx) s.drawn.canvas.Row(yy)[xx] = 0xFFFF0000u;
    }
    s.drawn.changed.push_back({x, y, x + w, y + h});
}

TEST(LiveTilesTest, OnlyChangedTilesGoOutAndRunsAlongARowJoin) {
    Canvas s(100, 70);
    TileDiff diff;
    // The first frame has no earlier picture to compare with, so the whole 100 x 70 canvas goes
    // out as one PNG patch, its signature's bytes 1 to 3 reading "PNG".
    auto first = diff.Next(s.Drawn());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].w, 100);
    EXPECT_EQ(first[0].h, 70);
    EXPECT_EQ(first[0].png.compare(1, 3, "PNG"), 0);
    EXPECT_TRUE(diff.Next(s.Drawn()).empty());
    // Columns 33..72 lie in 32-pixel tiles 1 (32..63) and 2 (64..95), which join into one 64-wide
    // patch at x 32.
    Fill(s, 33, 1, 40, 2);  // tiles 1 and 2 of the first row
    // Pixel (99, 69) lies in column tile 3 (96..99, 4 wide) and row tile 2 (64..69, 6 tall), both
    // cut by the canvas edge.
    Fill(s, 99, 69, 1, 1);  // the last, partial tile
    auto next = diff.Next(s.Drawn());
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].x, 32);
    EXPECT_EQ(next[0].y, 0);
    EXPECT_EQ(next[0].w, 64);
    EXPECT_EQ(next[0].h, 32);
    EXPECT_EQ(next[1].x, 96);
    EXPECT_EQ(next[1].y, 64);
    EXPECT_EQ(next[1].w, 4);
    EXPECT_EQ(next[1].h, 6);
    EXPECT_TRUE(diff.Next(s.Drawn()).empty());
    // The message starts with 'F', the window (3) and the patch count (2); its size is a 12-byte
    // header plus 12 bytes per patch plus each PNG.
    std::string frame = FrameMessage(3, 77, 100, 70, next);
    EXPECT_EQ(frame[0], 'F');
    EXPECT_EQ(frame[1], 3);
    EXPECT_EQ(frame[2], 2);
    EXPECT_EQ(frame.size(), 12 + 2 * 12 + next[0].png.size() + next[1].png.size());
}

// Stored (over loopback) and compressed (across a network) patches are two
// spellings of the same pixels.
TEST(LiveTilesTest, StoredAndCompressedPatchesDecodeToTheSamePixels) {
    Canvas s(100, 70);
    Fill(s, 10, 10, 30, 20);
    // Decodes a PNG held in a string through cairo's stream reader; the closure pairs the string
    // with a read offset, and a read past its end fails instead of copying.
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
                // The top byte is masked off, so the comparison looks only at the colour channels.
                pixels.push_back(p[y * stride + x] & 0xFFFFFFu);
            }
        }
        cairo_surface_destroy(image);
        return pixels;
    };
    TileDiff stored, compressed;
    // Level 1 compresses; the TileDiff left alone stores, so its PNG is expected to be larger for
    // the same pixels.
    compressed.SetCompression(1);
    Patch a = stored.Next(s.Drawn()).at(0), b = compressed.Next(s.Drawn()).at(0);
    EXPECT_GT(a.png.size(), b.png.size());
    std::vector<std::uint32_t> pa = decode(a.png), pb = decode(b.png);
    ASSERT_EQ(pa.size(), 100u * 70u);
    EXPECT_EQ(pa, pb);
    // Pixel (15, 15) lies inside the rectangle filled from (10, 10) to (40, 30), so it decodes as
    // pure red.
    EXPECT_EQ(pa[15 * 100 + 15], 0xFF0000u);
}

}  // namespace
}  // namespace drennomar::host::live
