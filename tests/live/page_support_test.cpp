// What the live page is told beyond pictures and values: the panel file's
// problems by FILE:LINE, the plot message, and the watch on the panel's
// files that makes the page follow edits on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/live/messages.h"
#include "host/live/panel_notes.h"
#include "host/live/panel_watch.h"

namespace drennomar::host::live {
namespace {

TEST(PanelProblems, ReadsLocationAndLevel) {
    struct Case {
        const char* line;
        const char* file;
        int number;
        const char* level;
        const char* text;
    } cases[] = {
        {"Panel/panel.cfg:22: warning: Radios!Com1 is another module's gauge", "Panel/panel.cfg",
         22, "warning", "Radios!Com1 is another module's gauge"},
        {"panel.cfg:19: unknown gauge 'Drennomar!Nope'", "panel.cfg", 19, "error",
         "unknown gauge 'Drennomar!Nope'"},
        {"panel.cfg:3: strict: unknown key", "panel.cfg", 3, "error", "unknown key"},
        {"C:\\Aircraft\\Panel\\panel.cfg:0: note: lines with # passed over",
         "C:\\Aircraft\\Panel\\panel.cfg", 0, "note", "lines with # passed over"},
        {"Panel: 2 errors in the panel configuration", "", 0, "error",
         "Panel: 2 errors in the panel configuration"},
        {"odd:name:7: warning: x", "odd:name", 7, "warning", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PanelProblem p = ReadProblem(c.line);
        EXPECT_EQ(p.file, c.file);
        EXPECT_EQ(p.line, c.number);
        EXPECT_EQ(p.level, c.level);
        EXPECT_EQ(p.text, c.text);
    }
}

// The cases expect keys of three kinds (token:, named:, el:) or "none" alone. They also expect
// refusals for no keys, for a bare word, for none mixed with keys, for a name holding '<', and for
// 17 keys.
TEST(PlotMessage, TakesKeysOfThreeKindsAndNone) {
    struct Case {
        const char* text;
        bool ok;
        std::size_t keys;
    } cases[] = {
        {"plot token:0x53 named:BattCov el:SliderGauges#2:4", true, 3},
        {"plot none", true, 0},
        {"plot", false, 0},
        {"plot heading", false, 0},
        {"plot token:0x53 none", false, 0},
        {"plot named:a<b", false, 0},
        {"plot token:1 token:2 token:3 token:4 token:5 token:6 token:7 token:8 token:9 token:10 "
         "token:11 token:12 token:13 token:14 token:15 token:16 token:17",
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Message m;
        std::string error;
        ASSERT_EQ(ParseMessage(c.text, &m, &error), c.ok) << error;
        // A refused case has no message to check, so only the parse result is compared.
        if (!c.ok) continue;
        EXPECT_EQ(m.kind, MessageKind::kPlot);
        EXPECT_EQ(m.keys.size(), c.keys);
        Message again;
        // MessageText must write a text that parses back to the same keys, so the written form
        // drops nothing the parser reads.
        ASSERT_TRUE(ParseMessage(MessageText(m), &again, &error)) << error;
        EXPECT_EQ(again.keys, m.keys);
    }
}

// Polls every 5 ms until the time runs out and returns on the first change, so a change that
// arrives a little after the write is still seen. At 500 ms that is about 100 polls.
bool ChangedWithin(PanelWatch& watch, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (watch.Changed()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(PanelWatch, SeesWritesRenamesAndPicturesNotOtherFiles) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("panel-watch-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
    write("panel.cfg", "[Window00]\nfile=Panel.bmp\n");

    ConfigReport report;
    // The watch is given the files the config names, so Panel.bmp is watched before it exists.
    PanelConfig config = ReadPanelConfig((dir / "panel.cfg").string(), &report);
    PanelWatch watch;
    ASSERT_TRUE(watch.Watch(PanelFilesOf(config)));
    // Nothing has been written since Watch, so no change may show yet.
    EXPECT_FALSE(watch.Changed());

    write("notes.txt", "not the panel's");
    // A write to an unrelated file must never count, so a short 50 ms wait is enough to check it.
    EXPECT_FALSE(ChangedWithin(watch, 50)) << "a file the panel does not read";
    write("panel.cfg", "[Window00]\nfile=Panel.bmp\nsize_mm=500\n");
    EXPECT_TRUE(ChangedWithin(watch, 500)) << "panel.cfg written in place";
    write("panel.new", "[Window00]\n");
    // The rename replaces the watched file itself, and the watch must still report it.
    fs::rename(dir / "panel.new", dir / "panel.cfg");
    EXPECT_TRUE(ChangedWithin(watch, 500)) << "a new panel.cfg renamed over the old";
    // The config says Panel.bmp, and the test expects the name to match across case.
    write("PANEL.BMP", "BM");
    EXPECT_TRUE(ChangedWithin(watch, 500)) << "the picture appears, in another case";
    // Reading a change is expected to clear it.
    EXPECT_FALSE(watch.Changed());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace drennomar::host::live
