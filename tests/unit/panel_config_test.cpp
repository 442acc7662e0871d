// Panel configurations: what users' files may look like and still read,
// what is a warning and what an error (each at its FILE:LINE), placing a
// configuration on a panel with the real module, and the built-in default
// panel against examples/panel.cfg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/library/bmp_reader.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"
#include "host/panel_files/panel_verbs.h"
#include "host/script/script.h"
#include "panel/module_imports.h"
#include "resources/console_layout.h"

namespace drennomar::host {
namespace {

namespace fs = std::filesystem;

// Puts a newline after each line, so failure messages show the whole report and multi-line
// expectations compare as one string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The fixture panel folders are found relative to this source file, so the tests do not depend on
// the working directory.
const fs::path kFixtures = fs::path(__FILE__).parent_path() / ".." / "fixtures" / "panels";

/// A .bmp file of `bits` per pixel (1, 4, 8 with a palette; 24, 32 in
/// colour), top-down when `top_down`, its pixels given as 0xRRGGBB (or
/// palette indices for the palettised depths) row by row, top first.
std::vector<std::uint8_t> MakeBmp(int width, int height, int bits, bool top_down,
                                  const std::vector<std::uint32_t>& pixels,
                                  const std::vector<std::uint32_t>& palette = {}) {
    // Each row is padded to a multiple of four bytes. Width 3 at 24 bits is 72 bits, (72 + 31) /
    // 32 = 3 words, 12 bytes; at 4 bits it is 12 bits, one word, 4 bytes.
    const int stride = ((width * bits + 31) / 32) * 4;
    // Rows start zeroed because the palettised depths OR their indices into place and the padding
    // bytes must stay zero.
    std::vector<std::uint8_t> rows(static_cast<size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y) {
        // A bottom-up file stores the top row last, so picture row y is written to file row height
        // - 1 - y unless top_down.
        std::uint8_t* row = rows.data() + (top_down ? y : height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixels[static_cast<size_t>(y * width + x)];
            // Colour depths store blue, green and red in that order; at 32 bits the fourth byte of
            // each pixel stays zero.
            if (bits >= 24) {
                row[x * bits / 8]     = static_cast<std::uint8_t>(p);
                row[x * bits / 8 + 1] = static_cast<std::uint8_t>(p >> 8);
                row[x * bits / 8 + 2] = static_cast<std::uint8_t>(p >> 16);
            } else {
                int bit = x * bits;
                // Indices are packed from the high bits down. At 4 bits, x = 0 shifts by 8 - 4 - 0
                // = 4 into the high nibble and x = 1 shifts by 0 into the low one; at 1 bit, x = 2
                // shifts by 5. Each index must fit in bits.
                row[bit / 8] |= static_cast<std::uint8_t>(p << (8 - bits - bit % 8));
            }
        }
    }
    std::vector<std::uint8_t> out;
    // Little-endian writers: u16 emits the low byte first and u32 the low half first, which is the
    // byte order of the BMP format.
    auto u16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&u16](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Pixel data starts after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry. An 8-bit picture with six colours starts at 14 + 40 + 24 = 78.
    const auto offset = static_cast<std::uint32_t>(14 + 40 + 4 * palette.size());
    out.push_back('B');
    out.push_back('M');
    // File size, then the two reserved 16-bit fields written as one zero, then the offset of the
    // pixel data.
    u32(offset + static_cast<std::uint32_t>(rows.size()));
    u32(0);
    u32(offset);
    // Info header: its own size 40, the width, then the height, negated for a top-down picture as
    // the BMP format marks it.
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(top_down ? -height : height));
    // One plane and the bit depth, then compression 0 for plain rows, and the size of the pixel
    // data.
    u16(1);
    u16(static_cast<std::uint32_t>(bits));
    u32(0);
    u32(static_cast<std::uint32_t>(rows.size()));
    // Both resolution fields, then the palette's colour count and zero important colours. Palette
    // entries go out as 32-bit values, so 0xRRGGBB lands as blue, green, red and a zero byte.
    u32(2835);
    u32(2835);
    u32(static_cast<std::uint32_t>(palette.size()));
    u32(0);
    for (std::uint32_t c : palette) u32(c);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

/// A folder of its own for one test, removed after it.
class TempFolder {
  public:
    // The folder name joins the process id and the running test's name, so different tests and
    // concurrent runs do not share a folder; anything left under that name is removed first.
    TempFolder()
        : path_(fs::temp_directory_path() /
                ("drennomar-panel-config-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // The destructor removes the whole tree, including every file written through Write.
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }
    // Creates any parent folders the relative path needs, then writes the bytes unchanged in
    // binary mode.
    void Write(const fs::path& relative, std::string_view bytes) const {
        fs::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const fs::path& relative, const std::vector<std::uint8_t>& bytes) const {
        Write(relative,
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

  private:
    fs::path path_;
};

// Attaches the real Drennomar module and returns the same panel, so a call can be passed straight
// to PlacePanelConfig. A failed attach is recorded with EXPECT, so the test goes on and its later
// checks fail.
PanelHost& AttachedPanel(PanelHost& panel) {
    std::string error;
    EXPECT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    return panel;
}

// None of these draws an error or a warning: a byte-order mark, // and ; comments, any case in
// keys and sections, spaces around '=' and ',' and inside "Module ! Name", and a one-value
// size_mm. An unknown section such as [Views] is passed over without a word.
TEST(PanelConfig, ReadsAUsersFileWithItsLiberties) {
    const char* text =
        "\xEF\xBB\xBF// a user's panel\n"
        "[window titles]\n"
        "  window00 =  Main Panel  \n"
        "; an ini comment\n"
        "[WINDOW00]\n"
        "SIZE_MM = 640   // one value: the height follows the gauges\n"
        "file=panel.bmp\n"
        "Position=7\n"
        "visible = 0\n"
        "ident = 10000\n"
        "window_size= 1.0 , 0.5\n"
        "window_pos=0,0.5\n"
        "nomenu=1\n"
        "gauge07 = Drennomar ! Speed , 235 , 58\n"
        "gauge02=drennomar!heading compass,30,60,340\n"
        "gauge10=Drennomar!SliderGauges, -5, 275, 273, 120\n"
        "\n"
        "[VCockpit01]\n"
        "size_mm=1024\n"
        "pixel_size=512\n"
        "texture=$vc\n"
        "background_color = 10, 20, 30\n"
        "gauge00=Drennomar!BackgroundVC,0,0\n"
        "[Views]\n"
        "anything=goes\n";
    ConfigReport report;
    PanelConfig config = ParsePanelConfig(text, "user.cfg", &report);
    EXPECT_TRUE(report.Ok()) << Joined(report.errors);
    EXPECT_TRUE(report.warnings.empty()) << Joined(report.warnings);
    ASSERT_EQ(config.windows.size(), 2u);

    const ConfigWindow& w = config.windows[0];
    EXPECT_EQ(w.kind, WindowKind::kPanel2D);
    EXPECT_EQ(w.title, "Main Panel");
    EXPECT_EQ(w.size_x, 640);
    EXPECT_EQ(w.size_y, 0);
    EXPECT_EQ(w.file, "panel.bmp");
    EXPECT_EQ(w.position, 7);
    EXPECT_EQ(w.visible, 0);
    EXPECT_EQ(w.ident, "10000");
    EXPECT_DOUBLE_EQ(w.window_size[1], 0.5);
    EXPECT_DOUBLE_EQ(w.window_pos[1], 0.5);
    // Sorted by number, gaps and all.
    ASSERT_EQ(w.gauges.size(), 3u);
    EXPECT_EQ(w.gauges[0].number, 2);
    EXPECT_EQ(w.gauges[0].name, "heading compass");
    EXPECT_EQ(w.gauges[0].width, 340);
    EXPECT_EQ(w.gauges[1].module, "Drennomar");
    EXPECT_EQ(w.gauges[1].name, "Speed");
    EXPECT_EQ(w.gauges[1].line, 14);
    EXPECT_EQ(w.gauges[2].x, -5);
    EXPECT_EQ(w.gauges[2].height, 120);

    const ConfigWindow& vc = config.windows[1];
    EXPECT_EQ(vc.kind, WindowKind::kVirtualCockpit);
    EXPECT_EQ(vc.pixel_x, 512);
    EXPECT_EQ(vc.texture, "$vc");
    // background_color sets both the colour and a flag that a colour was given, so a given 0,0,0
    // can be told apart from none.
    EXPECT_TRUE(vc.has_background_colour);
    EXPECT_EQ(vc.background, (RgbColour{10, 20, 30}));

    // Placed with the real module: names matched loosely, the virtual
    // cockpit scaled from 1024 units to 512 pixels.
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    ASSERT_TRUE(PlacePanelConfig(panel, config, &report)) << Joined(report.errors);
    ASSERT_EQ(panel.Windows().size(), 2u);
    EXPECT_EQ(panel.Windows()[0].width, 640);
    EXPECT_EQ(panel.Windows()[0].height, 0);
    EXPECT_FALSE(panel.Windows()[0].visible);
    EXPECT_EQ(panel.Windows()[1].width, 512);
    EXPECT_EQ(panel.Windows()[1].height, 512);
    // Four instances: the three gauges of [WINDOW00] in gauge-number order, then BackgroundVC on
    // the virtual cockpit. "heading compass" placing HeadingCompass shows that names match
    // regardless of case and spaces.
    ASSERT_EQ(panel.Instances().size(), 4u);
    EXPECT_EQ(panel.Instances()[0]->def->name, "HeadingCompass");
    EXPECT_EQ(panel.Instances()[0]->width, 340);
    EXPECT_EQ(panel.Instances()[2]->width, 273);
    const GaugeInstance& vc_background = *panel.Instances()[3];
    EXPECT_EQ(vc_background.window, 1);
    EXPECT_EQ(vc_background.width, 250);  // 500 units at half scale
}

// Each line the reader can pass over yields a warning at that line, and report.Ok stays true.
// Exactly nine warnings are expected, so no line is warned about twice.
TEST(PanelConfig, WarnsOfWhatItDoesNotUseAtItsLine) {
    const char* text =
        "stray=1\n"                      // 1
        "[Window Titles]\n"              // 2
        "Window00=Main\n"                // 3
        "Window05=Nowhere\n"             // 4
        "Colour=red\n"                   // 5
        "[Window00]\n"                   // 6
        "size_mm=500,600\n"              // 7
        "glow=1\n"                       // 8
        "size_mm=400,600\n"              // 9
        "gauge01=Drennomar!Speed,1,2\n"  // 10
        "gauge01=Drennomar!Speed,3,4\n"  // 11
        "[Mystery]\n"                    // 12
        "a=b\n"                          // 13
        "[Window01]\n"                   // 14
        "[Vcockpit02]\n";                // 15
    ConfigReport report;
    PanelConfig config = ParsePanelConfig(text, "w.cfg", &report);
    EXPECT_TRUE(report.Ok()) << Joined(report.errors);
    const std::string warnings = Joined(report.warnings);
    for (const char* expected : {
             "w.cfg:1: warning: lines before the first section",
             "w.cfg:4: warning: title of Window05, which no section defines",
             "w.cfg:5: warning: unknown key 'Colour' in [Window Titles]",
             "w.cfg:8: warning: unknown key 'glow' in [Window00]",
             "w.cfg:9: warning: size_mm is given again (first at line 7)",
             "w.cfg:11: warning: gauge01 is given again (first at line 10)",
             "w.cfg:12: warning: unknown section [Mystery]",
             "w.cfg:14: warning: [Window01] has no size_mm",
             "w.cfg:15: warning: [Vcockpit02] has no size_mm",
         }) {
        EXPECT_NE(warnings.find(expected), std::string::npos) << expected << "\n" << warnings;
    }
    EXPECT_EQ(report.warnings.size(), 9u) << warnings;
    // A repeated key keeps its later value, after a warning that points back to the first: the
    // second gauge01 wins with x 3, and the second size_mm gives width 400.
    ASSERT_EQ(config.windows[0].gauges.size(), 1u);
    EXPECT_EQ(config.windows[0].gauges[0].x, 3);
    EXPECT_EQ(config.windows[0].size_x, 400);
}

TEST(PanelConfig, ReportsEveryMalformedLineAsAnErrorAtItsLine) {
    // The gauge part is valid, but the trailing // comment of 4100 dashes pushes the line past the
    // 4096-character limit, so the length is judged on the raw line, comment included.
    const std::string long_line = "gauge00=Drennomar!Speed, 1, 2 //" + std::string(4100, '-');
    struct Case {
        const char* label;
        std::string_view line;  // the third line of a [Window00] after size_mm
        const char* error;
    };
    const Case cases[] = {
        {"no module", "gauge00=Speed, 1, 2", "lacks its module"},
        {"empty module", "gauge00= !Speed, 1, 2", "expected Module!Name"},
        {"empty gauge", "gauge00=Drennomar!, 1, 2", "expected Module!Name"},
        {"no gauge at all", "gauge00=", "gauge line without a gauge"},
        {"real x", "gauge00=Drennomar!Speed, 1.5, 2", "x '1.5' is not a whole number"},
        {"word y", "gauge00=Drennomar!Speed, 1, top", "y 'top' is not a whole number"},
        {"x beyond", "gauge00=Drennomar!Speed, 40000, 2", "x 40000 is out of range"},
        {"y wraps", "gauge00=Drennomar!Speed, 1, 4294967297", "y 4294967297 is out of range"},
        {"negative height", "gauge00=Drennomar!Speed, 1, 2, 64, -50", "height -50 is out of range"},
        {"size of three", "size_mm=1,2,3", "takes a width and a height"},
        {"size zero", "size_mm=0,600", "size_mm width 0 is out of range"},
        {"size huge", "size_mm=500,99999999999999999999", "not a whole number"},
        {"colour of two", "Background_color=1,2", "takes red, green and blue"},
        {"colour beyond", "Background_color=0,256,0", "green 256 is out of range"},
        {"position beyond", "position=9", "position 9 is out of range"},
        {"visible two", "visible=2", "visible 2 is out of range"},
        {"window_size of three", "window_size=0.5,0.5,0.5", "takes one or two values"},
        {"one side zero", "size_mm=500,0", "size_mm height 0 is out of range"},
        {"window_size beyond", "window_size=0.5,1.5", "window_size 1.5 is out of range"},
        {"window_pos nan", "window_pos=nan,0", "is not a number"},
        {"no equals", "gauge00 Drennomar!Speed 1 2", "expected key=value"},
        {"no key", "=5", "a value without a key"},
        {"empty file", "file=", "names no picture"},
        {"NUL byte", std::string_view("size\0=1", 7), "NUL byte"},
        {"line too long", long_line, "line longer than 4096 characters"},
    };
    // Each case puts its line third in a [Window00], after a valid size_mm, so exactly one error
    // is expected and it must begin "bad.cfg:3: ".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = "[Window00]\nsize_mm=500,600\n";
        text += std::string(c.line);
        text += "\n";
        ConfigReport report;
        ParsePanelConfig(text, "bad.cfg", &report);
        ASSERT_EQ(report.errors.size(), 1u) << Joined(report.errors);
        // rfind at position 0 checks that the error begins with the file and line prefix.
        EXPECT_EQ(report.errors[0].rfind("bad.cfg:3: ", 0), 0u) << report.errors[0];
        EXPECT_NE(report.errors[0].find(c.error), std::string::npos) << report.errors[0];
    }

    // An unclosed '[' is an error at its own line. A section repeated with only a different case
    // is an error that points back to the first. Reading goes on after an error, so both are
    // reported.
    ConfigReport report;
    ParsePanelConfig("[Window00\n[Window01]\n[window01]\n", "s.cfg", &report);
    ASSERT_EQ(report.errors.size(), 2u) << Joined(report.errors);
    EXPECT_NE(report.errors[0].find("s.cfg:1: section header '[Window00' lacks its ']'"),
              std::string::npos);
    EXPECT_NE(report.errors[1].find("s.cfg:3: section [window01] appears again (first at line 2)"),
              std::string::npos);
}

// Reading accepts every one of these lines; unknown gauge names and missing coordinates are found
// only by PlacePanelConfig against the attached module. Another module's gauge is only a warning,
// but any error leaves the panel with no windows and no instances, even for the valid Background
// line.
TEST(PanelConfig, RefusesUnknownGaugesOfOursAndUnreadableFiles) {
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    ConfigReport report;
    PanelConfig config = ParsePanelConfig(
        "[Window00]\nsize_mm=500,600\n"
        "gauge00=Drennomar!Background,0,0\n"
        "gauge01=Other!Speed,0,0\n"
        "gauge02=Drennomar!Speedometer,0,0\n"
        "gauge03=Drennomar!Speed, , 2\n"
        "gauge04=Drennomar!Speed, 1\n",
        "u.cfg", &report);
    ASSERT_TRUE(report.Ok());
    EXPECT_FALSE(PlacePanelConfig(panel, config, &report));
    ASSERT_EQ(report.errors.size(), 3u) << Joined(report.errors);
    EXPECT_EQ(report.errors[0], "u.cfg:5: unknown gauge 'Drennomar!Speedometer'");
    EXPECT_EQ(report.errors[1], "u.cfg:6: gauge line for 'Drennomar!Speed' needs x and y");
    EXPECT_EQ(report.errors[2], "u.cfg:7: gauge line for 'Drennomar!Speed' needs x and y");
    ASSERT_EQ(report.warnings.size(), 1u) << Joined(report.warnings);
    EXPECT_EQ(report.warnings[0],
              "u.cfg:4: warning: Other!Speed is another module's gauge; shown as a placeholder");
    EXPECT_TRUE(panel.Instances().empty());  // all or nothing
    EXPECT_TRUE(panel.Windows().empty());

    for (const std::string path : {"/nonexistent/panel.cfg", "/"}) {
        ConfigReport unreadable;
        ReadPanelConfig(path, &unreadable);
        ASSERT_EQ(unreadable.errors.size(), 1u) << path;
        EXPECT_EQ(unreadable.errors[0], path == "/"
                                            ? "/:0: no panel.cfg in this folder"
                                            : path + ":0: cannot read the panel configuration");
    }
}

// Gauge line forms accepted here: module names with folder paths, an empty width or height read as
// 0, and trailing commas. Text after the four numbers is kept as parameters, with its commas and
// inner spaces and with outer spaces trimmed. A line with no numbers at all gives has_place false.
TEST(PanelConfig, ReadsGaugeLinesAsRealFilesWriteThem) {
    struct Case {
        const char* line;
        const char* module;
        const char* name;
        bool has_place;
        SINT32 x, y, w, h;
        const char* parameters;
    };
    const Case cases[] = {
        {"LVLD\\B767eadi!EADI,  766,172,221,,FO", "LVLD\\B767eadi", "EADI", true, 766, 172, 221, 0,
         "FO"},
        {"B767eicas!EICAS,  776,29,203,212,CP", "B767eicas", "EICAS", true, 776, 29, 203, 212,
         "CP"},
        {"Sound/xml_sound!Sound,0,0,0,0,.\\Panel\\Sound.ini, loud ", "Sound/xml_sound", "Sound",
         true, 0, 0, 0, 0, ".\\Panel\\Sound.ini, loud"},
        {"Config!Keystrokes,  0,0,", "Config", "Keystrokes", true, 0, 0, 0, 0, ""},
        {"FCS!FCS_Main,", "FCS", "FCS_Main", false, 0, 0, 0, 0, ""},
        {"Mfd!Top_Bar.xml, -41, 0, 300", "Mfd", "Top_Bar.xml", true, -41, 0, 300, 0, ""},
        {"Tactical!SMS, 0, 0, 0, 0 ", "Tactical", "SMS", true, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConfigReport report;
        PanelConfig config = ParsePanelConfig(
            std::string("[Window00]\nsize_mm=500,600\ngauge00=") + c.line + "\n", "g.cfg", &report);
        ASSERT_TRUE(report.Ok()) << Joined(report.errors);
        ASSERT_EQ(config.windows[0].gauges.size(), 1u);
        const ConfigGauge& g = config.windows[0].gauges[0];
        EXPECT_EQ(g.module, c.module);
        EXPECT_EQ(g.name, c.name);
        EXPECT_EQ(g.has_place, c.has_place);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
        EXPECT_EQ(g.parameters, c.parameters);
    }
}

// Keys and sections that have no effect here are passed over without warnings, while an unknown
// key such as glow still warns. A cp1252 title is converted to UTF-8, and a title already in UTF-8
// is left as it is.
TEST(PanelConfig, PassesOverWhatRealFilesCarryAndStillWarnsOfTheUnknown) {
    // Keys and sections collected from real aircraft's files of both formats.
    const char* text =
        "[Window Titles]\n"
        "Window00=Tableau de bord \xE9t\xE9 \x96 principal\n"  // cp1252
        "Window01=Caf\xC3\xA9\n"                               // UTF-8 already
        "VIEW_FORWARD_DIR=-1.000, 0.000, 0.000\n"
        "[VIEWS]\n"
        "VIEW_FORWARD_WINDOWS=1,2,MAIN_PANEL\n"
        "[Window00]\n"
        "size_mm=1024,1024\n"
        "window_size_ratio=1.000\n"
        "windowsize_ratio=1.6\n"
        "window_size=0.32\n"
        "alpha_blend=0.95\n"
        "no_luminous=1\n"
        "TEXTURES_BELOW_PANEL=0\n"
        "TEXTURES_USE_ADDITIVE_BLEND=1\n"
        "disable_alpha_write=1\n"
        "child_3d=1\n"
        "Type=SPECIAL\n"
        "pixel_size=740, 57\n"
        "file_1024_night=night.bmp\n"
        "ident=10090                   //(DO NOT CHANGE IDENT)\n"
        "[Window01]\n"
        "size_mm=0,0\n"
        "gauge00=Drennomar!Control,0,0\n"
        "[VCockpit01]\n"
        "size_mm=0,0\n"
        "pixel_size=0,0\n"
        "texture=$NONE\n"
        "visible=0\n"
        "htmlgauge00= NavSystems/AP1.html, 0,0,0,0\n"
        "[VPainting01]\n"
        "size_mm    = 256, 64\n"
        "location = interior\n"
        "painting00=Registration.html?font_color=0xffffff, 25, 0, 200, 64\n"
        "[Window02]\n"
        "size_mm=10,10\n"
        "glow=1\n";
    ConfigReport report;
    PanelConfig config = ParsePanelConfig(text, "q.cfg", &report);
    EXPECT_TRUE(report.Ok()) << Joined(report.errors);
    EXPECT_EQ(Joined(report.warnings),
              "q.cfg:37: warning: unknown key 'glow' in [Window02], ignored\n");
    ASSERT_EQ(config.windows.size(), 4u);
    EXPECT_EQ(config.windows[0].title, "Tableau de bord \xC3\xA9t\xC3\xA9 \xE2\x80\x93 principal");
    EXPECT_EQ(config.windows[1].title, "Caf\xC3\xA9");
    EXPECT_TRUE(config.windows[0].has_window_size);
    // A single window_size value sets the first entry and has_window_size, leaving the second
    // entry at 0.
    EXPECT_DOUBLE_EQ(config.windows[0].window_size[0], 0.32);
    EXPECT_EQ(config.windows[0].window_size[1], 0.0);
    // A size_mm of 0,0 makes a section logic-only, whether it is a 2D window or a virtual cockpit;
    // Window00, with a real size, is not.
    EXPECT_FALSE(config.windows[0].logic_only);
    EXPECT_TRUE(config.windows[1].logic_only);
    EXPECT_TRUE(config.windows[2].logic_only);
}

// Another module's gauge becomes a placeholder on its window, keeping its reference, box,
// parameters and FILE:LINE, with one warning each. A module counts as ours when the last part of
// its path, split at '\' or '/', matches the attached module's name in any case.
TEST(PanelConfig, PlacesOthersGaugesAsPlaceholdersAndRunsLogicOnlySections) {
    const char* text =
        "[Window00]\n"                                    // 1
        "size_mm=500,600\n"                               // 2
        "gauge00=Rover\\DRENNOMAR!Speed, 235, 58\n"       // 3
        "gauge01=LVLD\\B767eadi!EADI,  20,400,120,,FO\n"  // 4
        "gauge02=drennomar/sub!HeadingCompass, 30, 60\n"  // 5: not ours: its last part is 'sub'
        "gauge03=WXR!wr_display\n"                        // 6
        "[Window01]\n"                                    // 7
        "size_mm=0,0\n"                                   // 8
        "gauge00=Drennomar!Control, 0, 0\n"               // 9
        "gauge01=Logic!Init, 0, 0\n"                      // 10
        "[Vcockpit01]\n"                                  // 11
        "size_mm=512\n"                                   // 12
        "pixel_size=1024\n"                               // 13
        "gauge00=Bonanza!Airspeed, 10, 20, 140, 70, big face\n";  // 14
    ConfigReport report;
    PanelConfig config = ParsePanelConfig(text, "p.cfg", &report);
    ASSERT_TRUE(report.Ok()) << Joined(report.errors);
    PanelHost panel;
    ASSERT_TRUE(PlacePanelConfig(AttachedPanel(panel), config, &report)) << Joined(report.errors);
    // A gauge line without x and y becomes a placeholder at 0,0 with a warning saying so, where a
    // gauge of our own module lacking them is an error (u.cfg:6 and 7 above).
    EXPECT_EQ(Joined(report.InFileOrder()),
              "p.cfg:4: warning: LVLD\\B767eadi!EADI is another module's gauge; shown as a "
              "placeholder\n"
              "p.cfg:5: warning: drennomar/sub!HeadingCompass is another module's gauge; shown as "
              "a placeholder\n"
              "p.cfg:6: warning: WXR!wr_display is another module's gauge; shown as a placeholder "
              "at 0,0 (no x, y given)\n"
              "p.cfg:10: warning: Logic!Init is another module's gauge; shown as a placeholder\n"
              "p.cfg:14: warning: Bonanza!Airspeed is another module's gauge; shown as a "
              "placeholder\n");

    ASSERT_EQ(panel.Windows().size(), 3u);
    const PanelWindow& main = panel.Windows()[0];
    ASSERT_EQ(main.placeholders.size(), 3u);
    const Placeholder& eadi = main.placeholders[0];
    EXPECT_EQ(eadi.reference, "LVLD\\B767eadi!EADI");
    EXPECT_EQ(eadi.position.x, 20);
    EXPECT_EQ(eadi.position.y, 400);
    EXPECT_EQ(eadi.width, 120);
    EXPECT_EQ(eadi.height, 0);
    EXPECT_EQ(eadi.parameters, "FO");
    EXPECT_EQ(eadi.where, "p.cfg:4");
    EXPECT_EQ(main.placeholders[2].width, 0);  // no size: a small marked box when drawn

    // The virtual cockpit's placeholder is scaled like its gauges: 512 units
    // on 1024 pixels.
    const Placeholder& airspeed = panel.Windows()[2].placeholders.at(0);
    // The scale is pixel_size over size_mm, 1024 / 512 = 2, so 10,20 at 140x70 becomes 20,40 at
    // 280x140.
    EXPECT_EQ(airspeed.position.x, 20);
    EXPECT_EQ(airspeed.position.y, 40);
    EXPECT_EQ(airspeed.width, 280);
    EXPECT_EQ(airspeed.height, 140);
    EXPECT_EQ(airspeed.parameters, "big face");

    // Ours: Speed (its module named with a folder), and Control on the
    // logic-only section, which has no size and is not drawn, but runs.
    ASSERT_EQ(panel.Instances().size(), 2u);
    EXPECT_EQ(panel.Instances()[0]->def->name, "Speed");
    EXPECT_EQ(panel.Instances()[0]->window, 0);
    EXPECT_EQ(panel.Instances()[1]->def->name, "Control");
    const PanelWindow& logic = panel.Windows()[1];
    EXPECT_TRUE(logic.logic_only);
    EXPECT_EQ(logic.width, 0);
    EXPECT_EQ(logic.height, 0);
    // These tokens and BattSw are inputs the test sets before updating the whole panel many times.
    // WarningFlag reaching 1 shows that Control ran even though its window has no size and is
    // never drawn.
    panel.SetToken(0x150, 1000);
    panel.SetToken(0x196, 1);
    panel.SetToken(0x188, 1);
    panel.SetToken(0x2F0, 1e18);
    panel.SetNamed("BattSw", 1);
    for (int i = 0; i < 300; ++i) panel.UpdateAll();
    EXPECT_EQ(panel.Named("WarningFlag"), 1.0);  // Control's model ran hot
}

// Boxes are checked against their window's size_mm. gauge03 ends exactly at 500,600 and is not
// reported, so a box may touch the edge. Speed, given no width, uses its default of 64: 480 + 64 =
// 544, past 500. A virtual cockpit box is compared in size_mm units, 10 + 1024 against 512, not in
// pixels.
TEST(PanelConfig, WarnsOfAGaugeBoxPastItsWindowOrTexture) {
    const char* text =
        "[Window00]\n"
        "size_mm=500,600\n"
        "gauge00=Drennomar!Speed, 480, 10\n"     // 3: its default width runs past 500
        "gauge01=Other!Box, -5, 10, 20, 20\n"    // 4: left of the window
        "gauge02=Other!Box, 10, 590, 20, 20\n"   // 5: below it
        "gauge03=Other!Box, 480, 580, 20, 20\n"  // 6: just inside
        "[Vcockpit01]\n"
        "size_mm=512\n"
        "pixel_size=1024\n"
        "gauge00=Other!Wide, 10, 100, 1024, 50\n";  // 10: past the texture's 512 units
    ConfigReport report;
    PanelConfig config = ParsePanelConfig(text, "b.cfg", &report);
    PanelHost panel;
    ASSERT_TRUE(PlacePanelConfig(AttachedPanel(panel), config, &report)) << Joined(report.errors);
    // The placeholder warnings are filtered out, so only the box messages are compared.
    std::string past;
    for (const std::string& w : report.InFileOrder()) {
        if (w.find("runs past") != std::string::npos) past += w + "\n";
    }
    EXPECT_EQ(
        past,
        "b.cfg:3: warning: Drennomar!Speed at 480,10 width 64 runs past its window (500x600)\n"
        "b.cfg:4: warning: Other!Box at -5,10 size 20x20 runs past its window (500x600)\n"
        "b.cfg:5: warning: Other!Box at 10,590 size 20x20 runs past its window (500x600)\n"
        "b.cfg:10: warning: Other!Wide at 10,100 size 1024x50 runs past its texture "
        "(512x512)\n");
}

// One pass reports the reading errors and the placing error together. Under strict, the two
// warnings become errors marked "strict: ", giving 5 errors instead of 3. Either way nothing is
// placed.
TEST(PanelConfig, ReportsEveryErrorOfTheFileInOnePassAndPlacesNothing) {
    const char* text =
        "[Window00]\n"                           // 1
        "size_mm=500,600\n"                      // 2
        "position=12\n"                          // 3: error
        "gauge00=Other!Radio, 0, 0\n"            // 4: warning
        "[Window01]\n"                           // 5
        "size_mm=100,100\n"                      // 6
        "glow=1\n"                               // 7: warning
        "gauge00=Drennomar!NoSuchGauge, 1, 1\n"  // 8: error, found in placing
        "gauge01=Drennomar!Speed, x, 1\n";       // 9: error
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        ConfigReport report;
        report.strict      = strict;
        PanelConfig config = ParsePanelConfig(text, "e.cfg", &report);
        PanelHost panel;
        EXPECT_FALSE(PlacePanelConfig(AttachedPanel(panel), config, &report));
        EXPECT_TRUE(panel.Windows().empty());
        EXPECT_TRUE(panel.Instances().empty());
        const std::string warn = strict ? "strict: " : "warning: ";
        EXPECT_EQ(Joined(report.InFileOrder()),
                  "e.cfg:3: position 12 is out of range (0 to 8)\n"
                  "e.cfg:4: " +
                      warn +
                      "Other!Radio is another module's gauge; shown as a placeholder\n"
                      "e.cfg:7: " +
                      warn +
                      "unknown key 'glow' in [Window01], ignored\n"
                      "e.cfg:8: unknown gauge 'Drennomar!NoSuchGauge'\n"
                      "e.cfg:9: x 'x' is not a whole number\n");
        EXPECT_EQ(report.errors.size(), strict ? 5u : 3u);
    }
}

TEST(PanelConfig, ReadsBackgroundsFromThePanelFolderInAnyCase) {
    // The committed airliner folder: PANEL.CFG names art\CONSOLE.bmp, which
    // is Art/Console.Bmp on disk; its size_mm has one value, 500, and the
    // 50 x 60 picture makes the window 500 x 600.
    ConfigReport report;
    PanelConfig config = ReadPanelConfig((kFixtures / "airliner" / "Panel").string(), &report);
    ASSERT_TRUE(report.Ok()) << Joined(report.errors);
    PanelHost panel;
    ASSERT_TRUE(PlacePanelConfig(AttachedPanel(panel), config, &report)) << Joined(report.errors);
    for (const std::string& w : report.warnings) {
        EXPECT_NE(w.find("another module's gauge"), std::string::npos) << w;
    }
    EXPECT_EQ(report.warnings.size(), 17u);
    const PanelWindow& main = panel.Windows()[0];
    EXPECT_EQ(main.title, "Tableau de bord du v\xC3\xA9hicule");
    EXPECT_EQ(main.width, 500);
    EXPECT_EQ(main.height, 600);
    ASSERT_NE(main.background_picture, nullptr);
    const WindowPicture& picture = *main.background_picture;
    ASSERT_EQ(picture.width, 50);
    ASSERT_EQ(picture.height, 60);
    // argb is stored row by row from the top, 50 values to a row, each as 0xAARRGGBB.
    auto at = [&picture](int x, int y) { return picture.argb[static_cast<size_t>(y * 50 + x)]; };
    EXPECT_EQ(at(0, 0), 0xFF808080u);    // frame
    EXPECT_EQ(at(10, 50), 0xFF203040u);  // lower face: rows top first
    EXPECT_EQ(at(30, 5), 0xFF383C42u);   // upper face
    EXPECT_EQ(at(20, 20), 0x00000000u);  // pure black lets the window show through

    // The logic-only sections have no picture and no size.
    EXPECT_TRUE(panel.Windows()[2].logic_only);
    EXPECT_EQ(panel.Windows()[2].background_picture, nullptr);
}

// Writes the same 3 x 2 picture at every depth, with palettes for 8, 4 and 1 bits. panel.cfg names
// the files with a different case and with '\' or '/', so lookup must accept both.
TEST(PanelConfig, ReadsPicturesOfEveryDepthAndWarnsOfThoseItCannot) {
    TempFolder folder;
    // 3 x 2 pixels: black, red, green / blue, white, a dark grey.
    const std::vector<std::uint32_t> colours = {0x000000, 0xFF0000, 0x00FF00,
                                                0x0000FF, 0xFFFFFF, 0x101010};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 3, 4, 5};
    const std::vector<std::uint32_t> mono    = {0, 1, 0, 1, 1, 0};
    folder.Write("Pics/d24.bmp", MakeBmp(3, 2, 24, false, colours));
    folder.Write("Pics/d32.bmp", MakeBmp(3, 2, 32, true, colours));
    folder.Write("Pics/d8.bmp", MakeBmp(3, 2, 8, false, indices, colours));
    folder.Write("Pics/d4.bmp", MakeBmp(3, 2, 4, true, indices, colours));
    folder.Write("Pics/d1.bmp", MakeBmp(3, 2, 1, false, mono, {0x000000, 0xFFFFFF}));
    // The file begins "BM" but is too short for its headers, so it is reported as unreadable, not
    // as missing.
    folder.Write("Pics/broken.bmp", std::string_view("BM not a picture"));
    folder.Write("Pics/Night.bmp", MakeBmp(3, 2, 24, false, colours));

    std::string text;
    const char* names[] = {"d24", "d32", "d8", "d4", "d1"};
    for (int i = 0; i < 5; ++i) {
        text += Format("[Window%02d]\nsize_mm=30,20\nfile=PICS\\%s.BMP\n", i, names[i]);
    }
    // [Window07] names a missing file but also gives file_1024, which is read instead with no
    // warning; [Vcockpit01] finds Night.bmp on disk from night.bmp.
    text +=
        "[Window05]\nsize_mm=30,20\nfile=pics/missing.bmp\n"  // 17
        "[Window06]\nsize_mm=30,20\nfile=pics/broken.bmp\n"   // 20
        "[Window07]\nsize_mm=30,20\nfile=pics/missing.bmp\nfile_1024=pics/d24.bmp\n"
        "[Vcockpit01]\nsize_mm=30,20\nfile=pics\\night.bmp\n"
        "[Window09]\nfile=pics/d24.bmp\n";  // 29: no size_mm, the picture's size
    folder.Write("panel.cfg", text);
    ConfigReport report;
    PanelConfig config = ReadPanelConfig(folder.Path().string(), &report);
    PanelHost panel;
    ASSERT_TRUE(PlacePanelConfig(AttachedPanel(panel), config, &report)) << Joined(report.errors);
    const std::string cfg = (folder.Path() / "panel.cfg").string();
    // A missing or broken picture is a warning at its file= line, 18 and 21, and the window falls
    // back to its background colour. [Window09] is warned about at its section header.
    EXPECT_EQ(Joined(report.InFileOrder()),
              cfg +
                  ":18: warning: background picture 'pics/missing.bmp' is not beside the panel "
                  "file; the window shows its background colour\n" +
                  cfg +
                  ":21: warning: background picture pics/broken.bmp: shorter than its "
                  "headers; the window shows its background colour\n" +
                  cfg +
                  ":29: warning: [Window09] has no size_mm; it takes the size of its "
                  "background picture\n");

    // Pure black becomes fully transparent, 0x00000000; every other colour is opaque, with alpha
    // 0xFF.
    const std::uint32_t expected[] = {0x00000000, 0xFFFF0000, 0xFF00FF00,
                                      0xFF0000FF, 0xFFFFFFFF, 0xFF101010};
    // Windows 0 to 3 read their own depth, 7 reads d24 through file_1024, and 8 is the virtual
    // cockpit's Night.bmp. Windows 4, 5, 6 and 9 are checked separately below.
    for (int i : {0, 1, 2, 3, 7, 8}) {
        SCOPED_TRACE(panel.Windows()[static_cast<size_t>(i)].section);
        const auto& picture = panel.Windows()[static_cast<size_t>(i)].background_picture;
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->width, 3);
        ASSERT_EQ(picture->height, 2);
        EXPECT_EQ(picture->argb,
                  std::vector<std::uint32_t>(std::begin(expected), std::end(expected)));
    }
    const auto& one_bit = panel.Windows()[4].background_picture;
    ASSERT_NE(one_bit, nullptr);
    // The 1-bit palette maps index 0 to black, which turns transparent, and index 1 to opaque
    // white.
    EXPECT_EQ(one_bit->argb,
              (std::vector<std::uint32_t>{0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0}));
    EXPECT_EQ(panel.Windows()[5].background_picture, nullptr);
    EXPECT_EQ(panel.Windows()[6].background_picture, nullptr);
    EXPECT_EQ(panel.Windows()[7].background_file, "pics/d24.bmp");  // file_1024 first
    // With no size_mm, the window takes the picture's 3 x 2.
    EXPECT_EQ(panel.Windows()[9].width, 3);
    EXPECT_EQ(panel.Windows()[9].height, 2);
}

// The panel verb loads a folder's configuration and finds Panel.CFG whatever its case. After
// "strict on", the same placeholder warning becomes an error and the verb fails, reporting the
// folder and the error count at the script's own line.
TEST(PanelConfig, StrictVerbMakesThePanelVerbRefuseWarnings) {
    TempFolder folder;
    folder.Write("Panel.CFG",
                 std::string_view("[Window00]\nsize_mm=10,10\ngauge00=Other!Box,0,0\n"));
    PanelHost panel;
    AttachedPanel(panel);
    std::string errors;
    ScriptInterpreter interpreter(
        panel, [](std::string_view) {},
        [&errors](std::string_view l) { errors += std::string(l) + "\n"; });
    AddPanelFileVerbs(interpreter);
    const std::string where = folder.Path().string();
    // RunLine takes one line, the script's name and the line's number; these form the "s:3: "
    // prefix of the failure summary below.
    EXPECT_TRUE(interpreter.RunLine("panel " + where, "s", 1)) << errors;
    EXPECT_EQ(panel.Windows().size(), 1u);
    EXPECT_NE(errors.find("Panel.CFG:3: warning: Other!Box"), std::string::npos) << errors;
    errors.clear();
    EXPECT_TRUE(interpreter.RunLine("strict on", "s", 2));
    EXPECT_FALSE(interpreter.RunLine("panel " + where, "s", 3));
    EXPECT_NE(errors.find("Panel.CFG:3: strict: Other!Box"), std::string::npos) << errors;
    EXPECT_NE(errors.find("s:3: " + where + ": 1 error in the panel configuration"),
              std::string::npos)
        << errors;
    EXPECT_EQ(panel.Windows().size(), 1u);  // the second one placed nothing
}

// The built-in default panel must equal what examples/panel.cfg reads to, with no warnings.
// PanelDifference gives an empty string for equal configurations, and the next step shows it
// notices a change of 1 in one gauge's x.
TEST(DefaultPanel, IsThePanelOfExamplesPanelCfg) {
    const auto example =
        std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples" / "panel.cfg";
    ConfigReport report;
    PanelConfig from_file = ReadPanelConfig(example.string(), &report);
    ASSERT_TRUE(report.Ok()) << Joined(report.errors);
    EXPECT_TRUE(report.warnings.empty()) << Joined(report.warnings);
    EXPECT_EQ(PanelDifference(DefaultPanelConfig(), from_file), "");

    // And the comparison does see a difference.
    from_file.windows[0].gauges[2].x += 1;
    EXPECT_NE(PanelDifference(DefaultPanelConfig(), from_file), "");

    // Every gauge of the module is on it, and Control is on the 2D window.
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    // report still holds the example file's results, which were checked clean above.
    ASSERT_TRUE(PlacePanelConfig(panel, DefaultPanelConfig(), &report)) << Joined(report.errors);
    for (const GaugeDef& g : panel.Gauges()) {
        // PlacementCount gives how many times a gauge is placed; every gauge of the module must be
        // on the default panel at least once.
        EXPECT_GE(panel.PlacementCount(g), 1) << g.name;
    }
    // Placement numbers start at 1, as scripts refusing Dial#0 also show, so 1 asks for Control's
    // first placement.
    EXPECT_EQ(panel.FindInstance(*panel.FindGauge("Control"), 1)->window, 0);

    // On the 2D window every instrument stands where the console is painted
    // for it; on the virtual cockpit the compass, the monitor and the roll
    // instrument stand at the same places of its console.
    struct Place {
        const char* gauge;
        int window;
        ConsolePlace at;
    };
    const Place places[] = {
        {"HeadingCompass", 0, kPlaceHeadingCompass},
        {"SliderGauges", 0, kPlaceSliderGauges},
        {"SwitchesMotorTemp", 0, kPlaceSwitchesMotorTemp},
        {"SwitchesBattery", 0, kPlaceSwitchesBattery},
        {"SwitchesReset", 0, kPlaceSwitchesReset},
        {"Speed", 0, kPlaceSpeed},
        {"RollPitchIndicator", 0, kPlaceAttitude},
        {"SwitchesWarning", 0, kPlaceSwitchesWarning},
        {"HeadingCompass", 1, kPlaceHeadingCompass},
        {"SliderGauges", 1, kPlaceSliderGauges},
        {"RollVCIndicator", 1, kPlaceAttitude},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.gauge);
        const GaugeInstance* found = nullptr;
        // Instances are matched by both name and window, because HeadingCompass and SliderGauges
        // stand on both windows.
        for (const auto& instance : panel.Instances()) {
            if (instance->def->name == p.gauge && instance->window == p.window)
                found = instance.get();
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->position.x, p.at.x);
        EXPECT_EQ(found->position.y, p.at.y);
    }
    EXPECT_EQ(panel.Windows()[0].kind, WindowKind::kPanel2D);
    EXPECT_EQ(panel.Windows()[1].kind, WindowKind::kVirtualCockpit);
}

}  // namespace
}  // namespace drennomar::host
