// Panel files as the simulator takes them and as designers edit them: the
// comment rules, the newer era's keys and web gauges, aliases, byte-order
// marks, a panel without Control; then a gauge moved and the file written
// back with every other byte as it was, safely, and failing safely.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/frame/frame_model.h"
#include "host/panel_files/panel_config.h"
#include "host/panel_files/panel_editing.h"
#include "panel/module_imports.h"

#if defined(DRENNOMAR_MODULE_FILE) && defined(DRENNOMAR_HAS_WINDOW_SCENES)
#include "host/drawing/module_bitmaps.h"
#include "host/drawing/renderer.h"
#include "host/drawing/surface_cache.h"
#include "host/pictures/window_scenes.h"
#endif

namespace drennomar::host {
namespace {

namespace fs = std::filesystem;

// Resolved from this source file's own folder rather than the working directory, so the fixtures
// are found wherever the test binary is run from.
const fs::path kPanels = fs::path(__FILE__).parent_path() / ".." / "fixtures" / "panels";

// Each line gets its own trailing newline, so an empty list gives an empty string. Used both for
// failure messages and to compare a whole report against one expected string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// Read in binary mode so CR LF pairs, byte-order marks and UTF-16 zero bytes arrive exactly as
// stored, which the byte-for-byte comparisons below depend on.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parent folders are made first so nested paths such as SimObjects/A/panel can be written in one
// call. The stream is a temporary, closed at the end of the statement, so the file is complete
// before anything reads it.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// A folder of its own for one test, removed after it.
class TempFolder {
  public:
    // The process id plus the test name keeps concurrent runs and different tests out of each
    // other's folders. Anything left there by an earlier run with the same name is cleared before
    // use.
    TempFolder()
        : path_(fs::temp_directory_path() /
                ("drennomar-panel-edit-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // Owner permissions are added back first because the failed-save test leaves the folder
    // read-only, which would stop remove_all from deleting what is inside. The error_code
    // overloads keep the destructor from throwing.
    ~TempFolder() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// A failed attach is only an EXPECT, so the test goes on and the placing step reports what went
// wrong. The same panel is returned so the call can be nested, as in
// PlacePanelConfig(Attached(panel), ...).
PanelHost& Attached(PanelHost& panel) {
    std::string error;
    EXPECT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    return panel;
}

/// A panel file read, placed and opened for edits.
struct Opened {
    PanelHost panel;
    ConfigReport report;
    // Held by pointer because the editor can only be built after the file has been read and
    // placed, inside the constructor body.
    std::unique_ptr<PanelFileEditor> editor;

    // The module is attached before placing so Drennomar gauges resolve. ReadPanelConfig also
    // fills the raw file text the editor rewrites. The placed lines tie config lines to placed
    // instances, and all three are moved into the editor.
    explicit Opened(const fs::path& path) {
        Attached(panel);
        PanelFileText file;
        PanelConfig config = ReadPanelConfig(path.string(), &report, &file);
        std::vector<PlacedLine> placed;
        EXPECT_TRUE(PlacePanelConfig(panel, config, &report, &placed)) << Joined(report.errors);
        editor = std::make_unique<PanelFileEditor>(std::move(file), std::move(config),
                                                   std::move(placed));
    }
};

//-----------------------------------------------------------------------------
// Reading what real files carry
//-----------------------------------------------------------------------------

TEST(PanelFileReading, EndsValuesAtCommentsAndPassesOverHashLinesWithOneNote) {
    // One gauge line parsed on its own; the expected x, y, w, h are what the parser should keep
    // once the comment is cut off.
    struct Case {
        const char* label;
        const char* line;  // the third line of a [Window00] after size_mm
        SINT32 x, y, w, h;
    };
    // A value ends at ';' or '//' with or without a blank before it. Sizes left out read as 0:
    // "10,20 // x, y only" gives 10, 20, 0, 0. Tabs and trailing blanks around numbers are
    // ignored.
    const Case cases[] = {
        {"semicolon after the sizes", "gauge00=X!Y, 10,20,100,50 ; note", 10, 20, 100, 50},
        {"semicolon touching", "gauge00=X!Y, 10,20,100,50;", 10, 20, 100, 50},
        {"slashes", "gauge00=X!Y,10,20 // x, y only", 10, 20, 0, 0},
        {"tabs and trailing blanks", "gauge00=X!Y,\t10 ,\t20\t \t", 10, 20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ConfigReport report;
        // The size_mm line carries its own comment; size_y coming out as 860 shows the comment
        // after the second number is dropped too.
        PanelConfig config = ParsePanelConfig(
            std::string("[Window00]\nsize_mm=847,860 ; Adding padding\n") + c.line + "\n", "c.cfg",
            &report);
        ASSERT_TRUE(report.Ok()) << Joined(report.errors);
        const ConfigGauge& g = config.windows.at(0).gauges.at(0);
        EXPECT_EQ(config.windows[0].size_y, 860);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
    }

    // Lines disabled with # are one note for the file, not a warning each;
    // a key nobody knows is one warning for the file, at its first line.
    ConfigReport report;
    ParsePanelConfig(
        "[Window00]\nsize_mm=1170, 1500;\n# ;hud\n  #gauge01=Old!One\nglow=1\n"
        "[Window01]\nsize_mm=10,10\nGLOW=2\n[VARIATION]\noverride_base_container=1\n"
        "[VCockpit01]\nsize_mm=10\nemissive=0\nhud=1\nrender_on_screen=0\n",
        "h.cfg", &report);
    EXPECT_TRUE(report.Ok()) << Joined(report.errors);
    EXPECT_EQ(Joined(report.InFileOrder()),
              "h.cfg:3: note: 2 lines beginning with # passed over, as the simulator does\n"
              "h.cfg:5: warning: unknown key 'glow' in [Window00], ignored (2 lines)\n");
}

TEST(PanelFileReading, ReadsUtf16AndUtf8FilesByTheirMarks) {
    // One fixture is little-endian and one big-endian; both must decode to the same window, title
    // and gauge count.
    for (const char* name : {"panel.cfg", "panel_be.cfg"}) {
        SCOPED_TRACE(name);
        ConfigReport report;
        PanelFileText file;
        PanelConfig config = ReadPanelConfig((kPanels / "utf16" / name).string(), &report, &file);
        ASSERT_TRUE(report.Ok()) << Joined(report.errors);
        EXPECT_NE(file.encoding, PanelEncoding::kBytes);
        // reversible means the decoded text can be encoded back to the same bytes, which is what
        // lets the editor write the file.
        EXPECT_TRUE(file.reversible);
        ASSERT_EQ(config.windows.size(), 1u);
        // An en dash, accents and a character outside the basic plane.
        EXPECT_EQ(config.windows[0].title, "Rover \xE2\x80\x93 \xC3\xA9t\xC3\xA9 \xF0\x9F\x9A\x80");
        EXPECT_EQ(config.windows[0].gauges.size(), 3u);
    }
    // A lone half of a pair reads as U+FFFD and the file is not written back.
    PanelFileText lone = DecodePanelText(std::string("\xFF\xFE[\0\x00\xD8]\0", 8));
    EXPECT_EQ(lone.text, "[\xEF\xBF\xBD]");
    EXPECT_FALSE(lone.reversible);
}

TEST(PanelFileReading, FollowsAliasesAndReportsMissingTargetsAndCircles) {
    ConfigReport report;
    // The Rover_Copy fixture's panel aliases Rover_Base, and config.file names the file actually
    // read at the end of the chain.
    PanelConfig config =
        ReadPanelConfig((kPanels / "alias" / "Rover_Copy" / "panel").string(), &report);
    ASSERT_TRUE(report.Ok()) << Joined(report.errors);
    ASSERT_EQ(config.windows.size(), 1u);
    EXPECT_NE(config.file.find("Rover_Base"), std::string::npos) << config.file;

    TempFolder folder;
    const fs::path aircraft = folder.Path() / "SimObjects";
    // A and B alias each other, with B writing "Panel" in a different case from the folder's name,
    // and the circle is still found. C points at a folder that does not exist. Backslashes are
    // used as the simulator's files use them.
    WriteBytes(aircraft / "A" / "panel" / "panel.cfg", "[fltsim]\nalias=B\\panel\n");
    WriteBytes(aircraft / "B" / "panel" / "panel.cfg", "[fltsim]\nalias=A\\Panel\n");
    WriteBytes(aircraft / "C" / "panel" / "panel.cfg", "[fltsim]\nalias=Nowhere\\panel\n");
    ConfigReport circle;
    ReadPanelConfig((aircraft / "A" / "panel").string(), &circle);
    ASSERT_EQ(circle.errors.size(), 1u) << Joined(circle.InFileOrder());
    EXPECT_NE(circle.errors[0].find("B/panel/panel.cfg:2: alias 'A\\Panel' leads back to"),
              std::string::npos)
        << circle.errors[0];
    ConfigReport missing;
    ReadPanelConfig((aircraft / "C" / "panel").string(), &missing);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_NE(
        missing.errors[0].find("C/panel/panel.cfg:2: alias 'Nowhere\\panel' names no panel folder"),
        std::string::npos)
        << missing.errors[0];
}

TEST(PanelFilePlacing, WebGaugesArePlaceholdersAndAMissingControlIsSaid) {
    ConfigReport report;
    // Scale is pixel_size over size_mm, here 1024 / 512 = 2. A background picture alone needs no
    // Control, so the missing-Control warning is given at the Speed line (8).
    PanelConfig config = ParsePanelConfig(
        "[VCockpit01]\nsize_mm=512\npixel_size=1024\n"
        "htmlgauge00=NavSystems/AS1000/PFD.html?Index=1, 0,0,256,128\n"
        "htmlgauge01=A380X/ND/nd.html\n"
        "htmlgauge02=Radnav/dme.html?index=1,1,0,0,350,350\n"  // a comma in its query
        "gauge00=Drennomar!Background, 0, 0\n"                 // 7: pictures alone need no Control
        "gauge01=Drennomar!Speed, 10, 10\n",                   // 8
        "w.cfg", &report);
    PanelHost panel;
    ASSERT_TRUE(PlacePanelConfig(Attached(panel), config, &report)) << Joined(report.errors);
    EXPECT_EQ(Joined(report.InFileOrder()),
              "w.cfg:4: note: 3 htmlgauge lines shown as placeholders: web gauges do not run here\n"
              "w.cfg:8: warning: no Drennomar!Control on this panel: the power and thermal "
              "model, the temperature warning and the navigation reset will not run\n");
    const auto& placeholders = panel.Windows().at(0).placeholders;
    ASSERT_EQ(placeholders.size(), 3u);
    EXPECT_TRUE(placeholders[0].web);
    EXPECT_EQ(placeholders[0].reference, "NavSystems/AS1000/PFD.html?Index=1");
    EXPECT_EQ(placeholders[0].width, 512);  // scaled like the texture's gauges
    EXPECT_EQ(placeholders[1].reference, "A380X/ND/nd.html");
    // More than four numbers end the line: the place is the last four.
    EXPECT_EQ(placeholders[2].reference, "Radnav/dme.html?index=1,1");
    EXPECT_EQ(placeholders[2].width, 700);
    EXPECT_EQ(placeholders[2].height, 700);
}

// The size lambda reports 0 × 0 for every resource, so only the sizes given in the scene count.
// The expected order draws the zero-size marks first and then the outlines from the largest (300 ×
// 300) to the smallest (120 × 60), so no later outline hides a label drawn earlier.
TEST(PanelFilePlacing, NoMarkOrLargerOutlineCoversALabelDrawnBeforeIt) {
    Scene scene;
    scene.width            = 300;
    scene.height           = 300;
    scene.placeholders     = {{"H60M!ATT", {0, 0}, 120, 60, "", "p.cfg:3"},
                              {"Logic!Init", {0, 0}, 0, 0, "", "p.cfg:4"},
                              {"Big!Frame", {0, 0}, 300, 300, "", "p.cfg:5"},
                              {"Far!Lamp", {250, 250}, 0, 0, "", "p.cfg:6"}};
    const FrameModel frame = BuildFrame(scene, [](RESOURCE_ID) { return std::pair{0, 0}; });
    std::vector<std::string> order;
    for (const FramePlaceholder& p : frame.placeholders) order.push_back(p.reference);
    EXPECT_EQ(order, (std::vector<std::string>{"Logic!Init", "Far!Lamp", "Big!Frame", "H60M!ATT"}));
}

#if defined(DRENNOMAR_MODULE_FILE) && defined(DRENNOMAR_HAS_WINDOW_SCENES)
// Needs the real module file, since Speed's size (64 × 50) comes from its own bitmaps.
TEST(PanelFilePlacing, AOneValueWidthWithoutAPictureIsAsHighAsWhatStandsOnIt) {
    TempFolder folder;
    // A single size_mm value gives only the width, and the picture is missing. The height is then
    // the lowest bottom edge of the gauges: Speed reaches 20 + 50 = 70, and Box reaches 300 + 40 =
    // 340, so the height is 340.
    WriteBytes(folder.Path() / "panel.cfg",
               "[Window00]\nsize_mm=500\nfile=missing.bmp\n"
               "gauge00=Drennomar!Speed, 10, 20\n"    // 64 x 50: to 70
               "gauge01=Other!Box, 0, 300, 50, 40\n"  // to 340
               "gauge02=Drennomar!Control, 0, 0\n");
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.LoadModule(DRENNOMAR_MODULE_FILE, &error)) << error;
    ConfigReport report;
    PanelConfig config = ReadPanelConfig(folder.Path().string(), &report);
    ASSERT_TRUE(PlacePanelConfig(panel, config, &report)) << Joined(report.errors);
    EXPECT_EQ(panel.Windows()[0].height, 340);
    // And the picture drawn is as large as the window says.
    auto bitmaps = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE);
    SurfaceCache surfaces(*bitmaps);
    PanelRenderer renderer(surfaces);
    Scene scene;
    // An empty name lets ChooseWindow pick the window. The scene it builds must take both its
    // width and its height from the placed window.
    ASSERT_TRUE(ChooseWindow(panel, renderer, "", &scene, &error)) << error;
    EXPECT_EQ(scene.width, 500);
    EXPECT_EQ(scene.height, 340);
}
#endif

//-----------------------------------------------------------------------------
// Writing a gauge's place back
//-----------------------------------------------------------------------------

TEST(PanelFileEdit, LoadingAndSavingWithNoChangeGivesEveryByteBack) {
    // With no move, Bytes() must return the file exactly and report no changes. This covers a
    // UTF-8 mark, trailing blanks and tabs, blank lines at the end, CR LF, and a last line with no
    // newline.
    TempFolder folder;
    // Shapes the committed fixtures do not cover: LF with trailing blanks
    // and tabs, a UTF-8 mark, a file without a final newline.
    WriteBytes(folder.Path() / "lf" / "panel.cfg",
               "\xEF\xBB\xBF[Window00]  \nsize_mm=500,600\t\n"
               "gauge00=Drennomar!Control,0,0   \n\n\n");
    WriteBytes(folder.Path() / "bare" / "panel.cfg",
               "[Window00]\r\nsize_mm=500,600\r\ngauge00=Drennomar!Control,0,0");
    const fs::path files[] = {
        kPanels / "airliner" / "Panel" / "PANEL.CFG",
        kPanels / "comments" / "panel.cfg",
        kPanels / "era2020" / "panel.cfg",
        kPanels / "utf16" / "panel.cfg",
        kPanels / "utf16" / "panel_be.cfg",
        folder.Path() / "lf" / "panel.cfg",
        folder.Path() / "bare" / "panel.cfg",
    };
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        Opened opened(path);
        EXPECT_EQ(opened.editor->Bytes(), FileBytes(path));
        EXPECT_TRUE(opened.editor->Changes().empty());
    }
}

TEST(PanelFileEdit, AMoveRewritesOnlyThatLinesNumbers) {
    // window is the window's index in the file. size, when given, sets or adds width and height.
    // before and after are the whole line without its line end.
    struct Case {
        const char* label;
        fs::path file;
        int window;
        const char* key;
        SINT32 x, y;
        std::optional<std::pair<SINT32, SINT32>> size;
        const char* before;  // the line, line end left out
        const char* after;
    };
    // Together the cases show that existing separators (blanks, tabs) are kept around the
    // rewritten numbers, and that new sizes are appended after a plain comma. The key is matched
    // without case ("GAUGE00" finds gauge00), trailing comments are kept, and when x and y are
    // missing the numbers are inserted before the comment.
    const Case cases[] = {
        {"ours, cp1252 CR LF", kPanels / "comments" / "panel.cfg", 0, "gauge01", 240, 61,
         std::nullopt, "gauge01=Drennomar!Speed, 235, 58, 64, 50 ; note",
         "gauge01=Drennomar!Speed, 240, 61, 64, 50 ; note"},
        {"sizes added in the line's spacing", kPanels / "comments" / "panel.cfg", 1, "GAUGE00", -3,
         0, std::pair{340, 340}, "gauge00=Drennomar!HeadingCompass,\t30,\t60",
         "gauge00=Drennomar!HeadingCompass,\t-3,\t0,340,340"},
        {"a placeholder, comment kept", kPanels / "comments" / "panel.cfg", 0, "gauge02", 1, 2,
         std::pair{3, 4}, "gauge02=Radio!Stack, 10,20,100,50 ; note",
         "gauge02=Radio!Stack, 1,2,3,4 ; note"},
        {"a web gauge, UTF-16", kPanels / "era2020" / "panel.cfg", 0, "htmlgauge00", 5, 6,
         std::nullopt,
         "htmlgauge00=NavSystems/AS1000/PFD/AS1000_PFD.html?Index=1,\t0,  0, 1024, 768",
         "htmlgauge00=NavSystems/AS1000/PFD/AS1000_PFD.html?Index=1,\t5,  6, 1024, 768"},
        {"UTF-16 big-endian", kPanels / "utf16" / "panel_be.cfg", 0, "gauge01", 7, 8, std::nullopt,
         "gauge01=Drennomar!Speed, 235, 58", "gauge01=Drennomar!Speed, 7, 8"},
        {"no x, y at all", kPanels / "airliner" / "Panel" / "PANEL.CFG", 2, "gauge02", 9, 10,
         std::nullopt, "gauge02=FlightControl!Main, // no place at all",
         "gauge02=FlightControl!Main,9,10 // no place at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Opened opened(c.file);
        const std::string original = FileBytes(c.file);
        std::string error;
        ASSERT_TRUE(opened.editor->Move(opened.panel, c.window, c.key, c.x, c.y, c.size, &error))
            << error;
        const auto changes = opened.editor->Changes();
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].before, c.before);
        EXPECT_EQ(changes[0].after, c.after);
        // Every other line as it was, in its encoding.
        const PanelFileText was = DecodePanelText(original);
        const PanelFileText now = DecodePanelText(opened.editor->Bytes());
        EXPECT_EQ(now.encoding, was.encoding);
        std::string rebuilt = now.text;
        const size_t at     = rebuilt.find(changes[0].after);
        ASSERT_NE(at, std::string::npos);
        rebuilt.replace(at, changes[0].after.size(), changes[0].before);
        EXPECT_EQ(rebuilt, was.text);

        // Read back, the gauge stands at its new place.
        ConfigReport again;
        // The rewritten text is parsed again, and the moved gauge is found by the line number the
        // change reports. Width is checked only when a size was given.
        PanelConfig config       = ParsePanelConfig(now.text, "again", &again);
        const ConfigGauge* moved = nullptr;
        for (const ConfigWindow& w : config.windows) {
            for (const ConfigGauge& g : w.gauges) {
                if (g.line == changes[0].line) moved = &g;
            }
        }
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->x, c.x);
        EXPECT_EQ(moved->y, c.y);
        if (c.size) {
            EXPECT_EQ(moved->width, c.size->first);
        }
    }
}

TEST(PanelFileEdit, AMoveMovesThePlacedGaugeAndRefusesWhatTheFileDoesNotPlace) {
    Opened opened(kPanels / "airliner" / "Panel" / "PANEL.CFG");
    std::string error;
    // Vcockpit01: 512 design units on 1024 pixels.
    ASSERT_TRUE(opened.editor->Move(opened.panel, 3, "gauge00", 100, 50, std::pair{20, 10}, &error))
        << error;
    const GaugeInstance* slider = nullptr;
    // Keeps the last instance found in window 3.
    for (const auto& i : opened.panel.Instances()) {
        if (i->window == 3) slider = i.get();
    }
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->position.x, 200);
    EXPECT_EQ(slider->position.y, 100);
    EXPECT_EQ(slider->width, 40);

    struct Refused {
        int window;
        const char* key;
        SINT32 x;
        const char* error;
    };
    // Each refusal must fail with a message naming its cause: a key the window lacks, a window
    // index past the file's windows, and x 40000 outside -32767..32767.
    for (const Refused& r :
         {Refused{0, "gauge77", 0, "has no line gauge77"}, Refused{9, "gauge00", 0, "window 9"},
          Refused{0, "gauge00", 40000, "a place from -32767 to 32767"}}) {
        SCOPED_TRACE(r.key);
        EXPECT_FALSE(
            opened.editor->Move(opened.panel, r.window, r.key, r.x, 0, std::nullopt, &error));
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

TEST(PanelFileEdit, SavesThroughARenameAndKeepsThePreviousFileAsBak) {
    TempFolder folder;
    const fs::path cfg    = folder.Path() / "panel.cfg";
    const std::string was = FileBytes(kPanels / "comments" / "panel.cfg");
    WriteBytes(cfg, was);
    // ReadPanelConfig is given the folder and finds panel.cfg inside it.
    Opened opened(folder.Path());
    std::string error;
    ASSERT_TRUE(opened.editor->Move(opened.panel, 0, "gauge01", 1, 2, std::nullopt, &error));
    // An empty path saves over the file that was read. Its earlier bytes are kept as
    // panel.cfg.bak, and Changes() is then measured against the new file on disk.
    ASSERT_TRUE(opened.editor->Save("", &error)) << error;
    const std::string saved = FileBytes(cfg);
    EXPECT_EQ(saved, opened.editor->Bytes());
    EXPECT_EQ(FileBytes(folder.Path() / "panel.cfg.bak"), was);
    EXPECT_TRUE(opened.editor->Changes().empty());  // told against what is on disk now

    // A second save keeps the first save as the backup; saving elsewhere
    // leaves the file alone. Nothing else is left in the folder.
    ASSERT_TRUE(opened.editor->Move(opened.panel, 0, "gauge01", 3, 4, std::nullopt, &error));
    ASSERT_TRUE(opened.editor->Save("", &error)) << error;
    EXPECT_EQ(FileBytes(folder.Path() / "panel.cfg.bak"), saved);
    // Saving to another path writes a copy and leaves panel.cfg and the backup untouched. The
    // folder listing afterwards shows no temporary file remains from the renames.
    ASSERT_TRUE(opened.editor->Save((folder.Path() / "copy.cfg").string(), &error)) << error;
    EXPECT_EQ(FileBytes(folder.Path() / "copy.cfg"), FileBytes(cfg));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"copy.cfg", "panel.cfg", "panel.cfg.bak"}));
}

TEST(PanelFileEdit, AFailedSaveLeavesTheFileAsItWasAndSaysWhy) {
    TempFolder folder;
    const fs::path cfg    = folder.Path() / "panel.cfg";
    const std::string was = FileBytes(kPanels / "comments" / "panel.cfg");
    WriteBytes(cfg, was);
    Opened opened(folder.Path());
    std::string error;
    ASSERT_TRUE(opened.editor->Move(opened.panel, 0, "gauge01", 1, 2, std::nullopt, &error));

    // Writes to /dev/full fail with ENOSPC. The message joins the path with the system's text for
    // the error.
    EXPECT_FALSE(opened.editor->Save("/dev/full", &error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");

    // A folder that takes no new file. Its owner could still write there
    // as root, so the save is tried by a process that is not.
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    // The folder is now read-only. The save runs in a forked child so the parent can drop no
    // privileges of its own, and the child's copy of the editor leaves the parent's editor
    // untouched.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setgid must come before setuid, since after giving up root the group can no longer be
        // changed. Exit code 3 marks a failed drop, so the parent's check fails rather than
        // passing a save that root was allowed to make.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string why;
        const bool saved = opened.editor->Save("", &why);
        ::_exit(!saved && why.find("cannot write in ") == 0 &&
                        why.find("Permission denied") != std::string::npos
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // After the refused save, the file must hold its old bytes, with no backup made and nothing
    // else left: the folder's only entry is panel.cfg.
    EXPECT_EQ(FileBytes(cfg), was);
    EXPECT_FALSE(fs::exists(folder.Path() / "panel.cfg.bak"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace drennomar::host
