// Reading panel configurations: text to a panel description. Nothing is
// placed here; see host/panel_files/panel_placing.h.
//
// [SECTION] Values
// [SECTION] Sections and keys
// [SECTION] Reading
// [SECTION] Encodings
// [SECTION] Files
#include "host/panel_files/panel_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/core/text_numbers.h"
#include "host/panel_files/panel_text.h"

namespace drennomar::host {

using namespace panel_text;

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Values
//-----------------------------------------------------------------------------

/// `W,H` or `W` (H then 0): a size in design units or pixels. `0,0` (or
/// `0`) is the size of a section that only runs its gauges; `zero` says so.
bool ReadSize(const LineReporter& at, std::string_view key, std::string_view value, SINT32* x,
              SINT32* y, bool* zero) {
    auto parts = SplitCommas(value);
    if (parts.size() > 2) {
        at.Error(Format("%.*s takes a width and a height, not %zu values",
                        static_cast<int>(key.size()), key.data(), parts.size()));
        return false;
    }
    long long v[2]                       = {0, 0};
    static constexpr const char* kSide[] = {" width", " height"};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ReadInt(at, std::string(key) + kSide[i], parts[i], 0, kMaxSize, &v[i])) return false;
    }
    const bool all_zero = v[0] == 0 && (parts.size() == 1 || v[1] == 0);
    for (size_t i = 0; i < parts.size() && !all_zero; ++i) {
        if (v[i] == 0) {
            at.Error(
                Format("%.*s%s 0 is out of range (1 to %lld; 0,0 for a section that only "
                       "runs its gauges)",
                       static_cast<int>(key.size()), key.data(), kSide[i], kMaxSize));
            return false;
        }
    }
    *x    = static_cast<SINT32>(v[0]);
    *y    = static_cast<SINT32>(v[1]);
    *zero = all_zero;
    return true;
}

bool ReadPair(const LineReporter& at, std::string_view key, std::string_view value,
              double pair[2]) {
    auto parts = SplitCommas(value);
    if (parts.size() > 2) {
        at.Error(Format("%.*s takes one or two values, not %zu", static_cast<int>(key.size()),
                        key.data(), parts.size()));
        return false;
    }
    // One value: the width alone (the simulator keeps the picture's
    // proportions); the height is then 0, not given.
    double a = 0.0;
    double b = 0.0;
    if (!ReadFraction(at, key, parts[0], &a)) return false;
    if (parts.size() == 2 && !ReadFraction(at, key, parts[1], &b)) return false;
    pair[0] = a;
    pair[1] = b;
    return true;
}

bool ReadColour(const LineReporter& at, std::string_view value, RgbColour* colour) {
    auto parts = SplitCommas(value);
    if (parts.size() != 3) {
        at.Error(
            Format("Background_color takes red, green and blue, not %zu values", parts.size()));
        return false;
    }
    long long c[3]                        = {0, 0, 0};
    static constexpr const char* kNames[] = {"red", "green", "blue"};
    for (size_t i = 0; i < 3; ++i) {
        if (!ReadInt(at, kNames[i], parts[i], 0, 255, &c[i])) return false;
    }
    *colour = {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
               static_cast<std::uint8_t>(c[2])};
    return true;
}

/// The gauge a line names: `Module!Name` for a gauge line, the page's path
/// for an htmlgauge line. False, with an error, where there is none.
bool ReadReference(const LineReporter& at, std::string_view ref, ConfigGauge* gauge) {
    if (ref.empty()) {
        at.Error(gauge->html ? "htmlgauge line without a gauge: expected Path.html, x, y"
                             : "gauge line without a gauge: expected Module!Name, x, y");
        return false;
    }
    if (gauge->html) {
        gauge->name = std::string(ref);
        return true;
    }
    size_t bang = ref.find('!');
    if (bang == std::string_view::npos) {
        at.Error(Format("gauge %s lacks its module: expected Module!Name", Quoted(ref).c_str()));
        return false;
    }
    gauge->module = std::string(Trim(ref.substr(0, bang)));
    gauge->name   = std::string(Trim(ref.substr(bang + 1)));
    if (gauge->module.empty() || gauge->name.empty()) {
        at.Error(Format("gauge %s: expected Module!Name", Quoted(ref).c_str()));
        return false;
    }
    return true;
}

/// `Module!Name, x, y[, w[, h]][, parameters]` (or an htmlgauge's path in
/// place of `Module!Name`). A number left empty (`221,,FO`) or absent is
/// not given; the parameters are everything after the fifth comma, commas
/// and all, for the gauge that reads them. `value` lies in the file's text
/// starting at `base`: where each number stands is kept for writing back.
/// Where the gauge reference of a line ends: at its first comma, but a web
/// gauge's path may carry commas in its query (`dme.html?index=1,1,0,0,350,
/// 350`, where the last four numbers fit the texture): when more than four
/// whole numbers end an htmlgauge line, its place is the last four.
size_t ReferenceEnd(std::string_view value, bool html) {
    const size_t first = value.find(',');
    if (!html || first == std::string_view::npos) return first;
    std::vector<size_t> commas;
    for (size_t i = first; i < value.size(); ++i) {
        if (value[i] == ',') commas.push_back(i);
    }
    size_t numbers = 0;
    for (size_t end = value.size(); numbers < commas.size(); ++numbers) {
        const size_t comma = commas[commas.size() - 1 - numbers];
        long long n        = 0;
        if (!ParseInteger(Trim(value.substr(comma + 1, end - comma - 1)), &n)) break;
        end = comma;
    }
    return numbers > 4 ? commas[commas.size() - 4] : first;
}

bool ReadGauge(const LineReporter& at, const char* base, std::string_view value,
               ConfigGauge* gauge) {
    std::vector<std::string_view> parts;
    std::string_view parameters;
    size_t start = 0;
    if (size_t end = ReferenceEnd(value, gauge->html); end != std::string_view::npos) {
        parts.push_back(Trim(value.substr(0, end)));
        start = end + 1;
    }
    while (true) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(Trim(value.substr(start)));
            break;
        }
        parts.push_back(Trim(value.substr(start, comma - start)));
        start = comma + 1;
        if (parts.size() == 5) {
            parameters = Trim(value.substr(start));
            break;
        }
    }
    if (!ReadReference(at, parts[0], gauge)) return false;
    long long v[4]                       = {0, 0, 0, 0};
    bool given[4]                        = {false, false, false, false};
    static constexpr const char* kWhat[] = {"x", "y", "width", "height"};
    for (size_t i = 1; i < parts.size(); ++i) {
        gauge->numbers[i - 1] = {static_cast<size_t>(parts[i].data() - base), parts[i].size(),
                                 true};
        if (parts[i].empty()) continue;
        long long min = i <= 2 ? -kMaxCoordinate : 0;
        long long max = i <= 2 ? kMaxCoordinate : kMaxSize;
        if (!ReadInt(at, kWhat[i - 1], parts[i], min, max, &v[i - 1])) return false;
        given[i - 1] = true;
    }
    gauge->x          = static_cast<SINT32>(v[0]);
    gauge->y          = static_cast<SINT32>(v[1]);
    gauge->has_place  = given[0] && given[1];
    gauge->width      = static_cast<SINT32>(v[2]);
    gauge->height     = static_cast<SINT32>(v[3]);
    gauge->parameters = std::string(parameters);
    gauge->line       = at.Line();
    gauge->value_end  = static_cast<size_t>(value.data() + value.size() - base);
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Sections and keys
//-----------------------------------------------------------------------------

// Sections and keys of the simulator's panel files, of every era, that
// place or draw nothing here: passed over without a word. A section is
// written in brackets; a name ending in `#` stands for it followed by a
// number, one ending in `*` for anything that begins so. Collected from
// public aircraft projects' files (older 2D panels, virtual cockpits of the
// next generation, and the newer format's web-gauge textures); a name that
// is in neither this table nor the reader's own keys is still a warning,
// once per name and file.
constexpr std::string_view kQuietNames[] = {
    // Sections: the views, the cockpit colours, an unnumbered virtual
    // cockpit, the newer format's painted textures, its variation of a base
    // aircraft's panel and the version of the file's format.
    "[views]",
    "[default view]",
    "[color]",
    "[colors]",
    "[vcockpit]",
    "[vpainting#]",
    "[variation]",
    "[version]",
    // Keys of a window or texture that change nothing in how its gauges
    // are placed or drawn here.
    "nomenu",
    "zorder",
    "sizeable",
    "type",
    "alpha",
    "alpha_blend",
    "child_3d",
    "file_*",  // other resolutions and the night pictures: file_1280, file_1024_night...
    "no_luminous",
    "render_3d_window",
    "render_3d_window_default",
    "window_size_ratio",
    "windowsize_ratio",  // spelt so in many real files
    "textures_below_panel",
    "textures_use_additive_blend",
    "disable_alpha_write",
    "hidden_tooltips",
    "nofocus",
    "draggable",
    "pixel_size",  // of a 2D window: drawn at its design size here
    "visible",     // of a virtual cockpit: its texture shows where the model puts it
    "ident",       // of a virtual cockpit
    "painting#",   // the newer format's painted textures
    "location",    // where a painted texture goes
    "view_*",      // view settings, found in titles and windows as well as in [Views]
    // The newer format's textures: lit at night, a head-up display's glass,
    // drawn on the screen too; and [VARIATION]'s choice of base panel.
    "emissive",
    "hud",
    "render_on_screen",
    "override_base_container",
};

bool IsQuiet(std::string_view name) {
    const bool section = !name.empty() && name.front() == '[';
    if (section && name.size() >= 2) name = name.substr(1, name.size() - 2);
    for (std::string_view q : kQuietNames) {
        if ((q.front() == '[') != section) continue;
        if (section) q = q.substr(1, q.size() - 2);
        if (q.back() == '#') {
            if (NumberedName(name, q.substr(0, q.size() - 1)) >= 0) return true;
        } else if (q.back() == '*') {
            if (name.substr(0, q.size() - 1) == q.substr(0, q.size() - 1)) return true;
        } else if (name == q) {
            return true;
        }
    }
    return false;
}

enum class SectionKind { kNone, kTitles, kWindow, kFltsim, kOther, kUnknown };

/// A gauge or htmlgauge line of window `w`, replacing one of the same key.
void ReadGaugeKey(const LineReporter& at, const char* base, ConfigWindow& w, int number, bool html,
                  std::string_view key_text, std::string_view value) {
    ConfigGauge gauge;
    gauge.number = number;
    gauge.html   = html;
    gauge.key    = std::string(key_text);
    if (!ReadGauge(at, base, value, &gauge)) return;
    auto same = std::find_if(w.gauges.begin(), w.gauges.end(), [&](const ConfigGauge& g) {
        return g.number == number && g.html == html;
    });
    if (same != w.gauges.end()) {
        at.Warn(Format("%.*s is given again (first at line %d); this line replaces it",
                       static_cast<int>(key_text.size()), key_text.data(), same->line));
        *same = gauge;
    } else {
        w.gauges.push_back(gauge);
    }
}

/// One key of window `w`. Returns false for a key the panel does not know
/// (nor passes over quietly), for the caller to warn of once.
bool ReadWindowKey(const LineReporter& at, const char* base, ConfigWindow& w,
                   std::string_view key_text, std::string_view value,
                   std::map<std::string, int>& seen) {
    std::string key = Lower(key_text);
    if (int n = NumberedName(key, "gauge"); n >= 0) {
        ReadGaugeKey(at, base, w, n, false, key_text, value);
        return true;
    }
    if (int n = NumberedName(key, "htmlgauge"); n >= 0) {
        ReadGaugeKey(at, base, w, n, true, key_text, value);
        return true;
    }
    if (auto it = seen.find(key); it != seen.end()) {
        at.Warn(Format("%.*s is given again (first at line %d); this line replaces it",
                       static_cast<int>(key_text.size()), key_text.data(), it->second));
    }
    seen[key]     = at.Line();
    const bool vc = w.kind == WindowKind::kVirtualCockpit;
    long long n   = 0;
    bool zero     = false;
    if (key == "size_mm") {
        if (ReadSize(at, "size_mm", value, &w.size_x, &w.size_y, &zero) && zero) {
            w.logic_only = true;
        }
    } else if (key == "pixel_size" && vc) {
        if (ReadSize(at, "pixel_size", value, &w.pixel_x, &w.pixel_y, &zero) && zero) {
            w.logic_only = true;
        }
    } else if (key == "background_color") {
        if (ReadColour(at, value, &w.background)) w.has_background_colour = true;
    } else if (key == "file") {
        if (value.empty()) at.Error("file= names no picture");
        w.file      = std::string(value);
        w.file_line = at.Line();
    } else if (key == "file_1024" && !vc) {
        if (value.empty()) at.Error("file_1024= names no picture");
        w.file_1024      = std::string(value);
        w.file_1024_line = at.Line();
    } else if (key == "texture" && vc) {
        w.texture = std::string(value);
    } else if (key == "position" && !vc) {
        if (ReadInt(at, "position", value, 0, 8, &n)) w.position = static_cast<int>(n);
    } else if (key == "visible" && !vc) {
        if (ReadInt(at, "visible", value, 0, 1, &n)) w.visible = static_cast<int>(n);
    } else if (key == "ident" && !vc) {
        w.ident = std::string(value);
    } else if (key == "window_size" && !vc) {
        w.has_window_size = ReadPair(at, "window_size", value, w.window_size);
    } else if (key == "window_pos" && !vc) {
        w.has_window_pos = ReadPair(at, "window_pos", value, w.window_pos);
    } else {
        return IsQuiet(key);
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Reading
//-----------------------------------------------------------------------------

/// Reads a configuration line by line, keeping the section it is in.
class ConfigReader {
  public:
    ConfigReader(std::string_view file, ConfigReport* report) : at_(file, report) {
        config_.file = std::string(file);
    }

    void ReadText(std::string_view text) {
        base_        = text.data();
        int line_no  = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            start                 = end + 1;
            at_.SetLine(++line_no);
            if (line_no == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
            ReadLine(line);
        }
    }

    PanelConfig Finish() {
        for (ConfigWindow& w : config_.windows) FinishWindow(w);
        for (const auto& [lower, u] : unknown_) {
            at_.SetLine(u.line);
            at_.Warn(Format("unknown key '%s' in [%s], ignored%s", u.key.c_str(), u.section.c_str(),
                            u.count > 1 ? Format(" (%d lines)", u.count).c_str() : ""));
        }
        if (hash_lines_ > 0) {
            at_.SetLine(first_hash_line_);
            at_.Note(Format("%d line%s beginning with # passed over, as the simulator does",
                            hash_lines_, hash_lines_ == 1 ? "" : "s"));
        }
        for (const auto& [n, title] : titles_) {
            bool found = std::any_of(config_.windows.begin(), config_.windows.end(),
                                     [n = n](const ConfigWindow& w) {
                                         return w.kind == WindowKind::kPanel2D && w.number == n;
                                     });
            if (!found) {
                at_.SetLine(title.line);
                at_.Warn(Format("title of Window%02d, which no section defines", n));
            }
        }
        return std::move(config_);
    }

  private:
    static constexpr size_t kMaxLine = 4096;

    struct Title {
        std::string text;
        int line;
    };
    struct UnknownKey {
        std::string key;  // as first written
        std::string section;
        int line  = 0;  // its first
        int count = 0;
    };

    void ReadLine(std::string_view line) {
        if (line.find('\0') != std::string_view::npos) {
            at_.Error("not a text line (it holds a NUL byte)");
            return;
        }
        if (line.size() > kMaxLine) {
            at_.Error(Format("line longer than %zu characters", kMaxLine));
            return;
        }
        line = Trim(line.substr(0, CommentStart(line)));
        if (line.empty()) return;
        if (line[0] == '#') {
            // Lines that files disable so: the simulator passes them over.
            if (hash_lines_++ == 0) first_hash_line_ = at_.Line();
            return;
        }
        if (line[0] == '[') {
            ReadSectionHeader(line);
            return;
        }
        if (kind_ == SectionKind::kOther || kind_ == SectionKind::kUnknown) return;
        if (kind_ == SectionKind::kFltsim) {
            ReadFltsim(line);
            return;
        }
        if (kind_ == SectionKind::kNone) {
            if (!warned_outside_) at_.Warn("lines before the first section, ignored");
            warned_outside_ = true;
            return;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            at_.Error(Format("expected key=value, not %s", Quoted(line).c_str()));
            return;
        }
        std::string_view key   = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key.empty()) {
            at_.Error("a value without a key");
        } else if (kind_ == SectionKind::kTitles) {
            ReadTitle(key, value);
        } else {
            ConfigWindow& w = config_.windows[static_cast<size_t>(window_index_)];
            if (!ReadWindowKey(at_, base_, w, key, value, seen_keys_)) Unknown(key, w.section);
        }
    }

    /// `;` and `//` end a value wherever they stand, as the simulator reads
    /// it (`size_mm=847,860 ; Adding padding`).
    static size_t CommentStart(std::string_view line) {
        return std::min(line.find(';'), line.find("//"));
    }

    /// A key nobody knows: one warning per key and file, at its first line.
    void Unknown(std::string_view key, const std::string& section) {
        auto [it, first] = unknown_.try_emplace(Lower(key));
        if (first) it->second = {std::string(key), section, at_.Line(), 0};
        ++it->second.count;
    }

    /// `[fltsim]`: `alias=` borrows another aircraft's panel folder; the
    /// rest of the section is the aircraft's, not the panel's.
    void ReadFltsim(std::string_view line) {
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || Lower(Trim(line.substr(0, eq))) != "alias") return;
        config_.alias      = std::string(Trim(line.substr(eq + 1)));
        config_.alias_line = at_.Line();
    }

    void ReadSectionHeader(std::string_view line) {
        if (line.back() != ']') {
            at_.Error(Format("section header %s lacks its ']'", Quoted(line).c_str()));
            kind_ = SectionKind::kUnknown;
            return;
        }
        std::string_view name = Trim(line.substr(1, line.size() - 2));
        std::string lower     = Lower(name);
        seen_keys_.clear();
        window_index_ = -1;
        if (auto it = section_lines_.find(lower); it != section_lines_.end()) {
            at_.Error(Format("section [%.*s] appears again (first at line %d)",
                             static_cast<int>(name.size()), name.data(), it->second));
            kind_ = SectionKind::kUnknown;
            return;
        }
        section_lines_[lower] = at_.Line();
        int n_window          = NumberedName(lower, "window");
        int n_vc              = NumberedName(lower, "vcockpit");
        if (lower == "window titles") {
            kind_ = SectionKind::kTitles;
        } else if (lower == "fltsim") {
            kind_ = SectionKind::kFltsim;
        } else if (n_window >= 0 || n_vc >= 0) {
            kind_ = SectionKind::kWindow;
            ConfigWindow w;
            w.section = std::string(name);
            w.kind    = n_vc >= 0 ? WindowKind::kVirtualCockpit : WindowKind::kPanel2D;
            w.number  = n_vc >= 0 ? n_vc : n_window;
            w.line    = at_.Line();
            // Windows are kept in a list that only grows at its end, so that
            // the section being read is found by index, not by a pointer.
            config_.windows.push_back(std::move(w));
            window_index_ = static_cast<int>(config_.windows.size()) - 1;
        } else if (IsQuiet("[" + lower + "]")) {
            kind_ = SectionKind::kOther;
        } else {
            kind_ = SectionKind::kUnknown;
            at_.Warn(Format("unknown section [%.*s], its lines ignored",
                            static_cast<int>(name.size()), name.data()));
        }
    }

    void ReadTitle(std::string_view key, std::string_view value) {
        int n = NumberedName(key, "window");
        if (n < 0 && IsQuiet(Lower(key))) return;
        if (n < 0) {
            Unknown(key, "Window Titles");
            return;
        }
        if (auto it = titles_.find(n); it != titles_.end()) {
            at_.Warn(Format("%.*s is given again (first at line %d); this line replaces it",
                            static_cast<int>(key.size()), key.data(), it->second.line));
        }
        titles_[n] = {Utf8FromCp1252(value), at_.Line()};
    }

    void FinishWindow(ConfigWindow& w) {
        std::stable_sort(
            w.gauges.begin(), w.gauges.end(),
            [](const ConfigGauge& a, const ConfigGauge& b) { return a.number < b.number; });
        if (w.kind == WindowKind::kPanel2D) {
            if (auto it = titles_.find(w.number); it != titles_.end()) w.title = it->second.text;
        }
        if (w.size_x == 0 && w.pixel_x == 0 && !w.logic_only) {
            at_.SetLine(w.line);
            const bool picture = !w.file.empty() || !w.file_1024.empty();
            at_.Warn(Format("[%s] has no size_mm; it takes the size of its %s", w.section.c_str(),
                            picture ? "background picture" : "gauges"));
        }
    }

    LineReporter at_;
    PanelConfig config_;
    std::map<int, Title> titles_;  // [Window Titles] by number
    std::map<std::string, int> section_lines_;
    SectionKind kind_ = SectionKind::kNone;
    int window_index_ = -1;
    std::map<std::string, int> seen_keys_;
    bool warned_outside_ = false;
    const char* base_    = nullptr;              // the text's first byte: offsets are from here
    std::map<std::string, UnknownKey> unknown_;  // by key in lower case
    int hash_lines_      = 0;
    int first_hash_line_ = 0;
};

}  // namespace

PanelConfig ParsePanelConfig(std::string_view text, std::string_view file, ConfigReport* report) {
    ConfigReader reader(file, report);
    reader.ReadText(text);
    return reader.Finish();
}

//-----------------------------------------------------------------------------
// [SECTION] Encodings
//-----------------------------------------------------------------------------

namespace {

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

PanelFileText DecodePanelText(std::string bytes) {
    PanelFileText file;
    const bool le = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool be = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if (!le && !be) {
        file.text  = bytes;
        file.bytes = std::move(bytes);
        return file;
    }
    file.encoding = le ? PanelEncoding::kUtf16LE : PanelEncoding::kUtf16BE;
    auto unit     = [&](size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(le ? (b << 8 | a) : (a << 8 | b));
    };
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;  // a lone half of a pair
        }
        AppendUtf8(file.text, code);
    }
    file.bytes      = std::move(bytes);
    file.reversible = EncodePanelText(file.text, file.encoding) == file.bytes;
    return file;
}

std::string EncodePanelText(std::string_view text, PanelEncoding encoding) {
    if (encoding == PanelEncoding::kBytes) return std::string(text);
    const bool le = encoding == PanelEncoding::kUtf16LE;
    std::string out;
    auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += le ? lo : hi;
        out += le ? hi : lo;
    };
    put(0xFEFF);
    for (size_t i = 0; i < text.size();) {
        size_t n      = Utf8SequenceLength(text, i);
        auto c        = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        if (n == 1) code = c;
        if (n == 2) code = (c & 0x1F) << 6 | (text[i + 1] & 0x3F);
        if (n == 3) code = (c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
        if (n == 4) {
            code = (c & 0x07) << 18 | (text[i + 1] & 0x3F) << 12 | (text[i + 2] & 0x3F) << 6 |
                   (text[i + 3] & 0x3F);
        }
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
        i += n == 0 ? 1 : n;
    }
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Files
//-----------------------------------------------------------------------------

namespace {

/// Reads `path`, or the panel.cfg of the folder it names, into `file`.
/// False, with the system's reason, where it cannot be read.
bool LoadPanelFile(const std::string& path, ConfigReport* report, PanelFileText* file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    file->path = path;
    if (fs::is_directory(path, ec)) {
        // An aircraft's panel folder: its panel.cfg, however it is spelt.
        file->path = FindFileNoCase(path, "panel.cfg");
        if (file->path.empty()) {
            report->Error(path, 0, "no panel.cfg in this folder");
            file->path = path;
            return false;
        }
    }
    errno = 0;
    std::FILE* in =
        fs::is_directory(file->path, ec) ? nullptr : std::fopen(file->path.c_str(), "rb");
    std::string bytes;
    bool ok = in != nullptr;
    if (ok) {
        char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
        ok = std::ferror(in) == 0;
        std::fclose(in);
    }
    if (!ok) {
        const int why = errno != 0 ? errno : EISDIR;
        report->FileError(
            file->path, std::string("cannot read the panel configuration: ") + std::strerror(why));
        return false;
    }
    PanelFileText decoded = DecodePanelText(std::move(bytes));
    decoded.path          = file->path;
    *file                 = std::move(decoded);
    return true;
}

/// The file `alias=` in `config` names: a panel folder (or file) relative to
/// the folder that holds the aircraft folders, as the simulator looks for it
/// (the panel file is ITS_AIRCRAFT/panel/panel.cfg); "" where there is none.
std::string AliasTarget(const PanelConfig& config) {
    namespace fs          = std::filesystem;
    fs::path cfg          = fs::absolute(fs::path(config.folder.empty() ? "." : config.folder));
    const fs::path parent = cfg.parent_path().parent_path();
    const std::string in_folder = FindFileNoCase(parent.string(), config.alias + "/panel.cfg");
    return !in_folder.empty() ? in_folder : FindFileNoCase(parent.string(), config.alias);
}

}  // namespace

PanelConfig ReadPanelConfig(const std::string& path, ConfigReport* report, PanelFileText* file) {
    namespace fs = std::filesystem;
    PanelFileText text;
    std::vector<fs::path> chain;  // the files read so far, for aliases that go round
    std::string at = path;
    while (true) {
        PanelConfig none;
        if (!LoadPanelFile(at, report, &text)) {
            none.file = text.path;
            return none;
        }
        PanelConfig config = ParsePanelConfig(text.text, text.path, report);
        config.folder      = fs::path(text.path).parent_path().string();
        if (config.alias.empty()) {
            if (file != nullptr) *file = std::move(text);
            return config;
        }
        std::error_code ec;
        chain.push_back(fs::weakly_canonical(text.path, ec));
        const std::string target = AliasTarget(config);
        const std::string quoted = Quoted(config.alias);
        none.file                = text.path;
        if (target.empty()) {
            report->Error(
                text.path, config.alias_line,
                Format("alias %s names no panel folder beside this aircraft's", quoted.c_str()));
            return none;
        }
        if (std::find(chain.begin(), chain.end(), fs::weakly_canonical(target, ec)) !=
            chain.end()) {
            report->Error(text.path, config.alias_line,
                          Format("alias %s leads back to %s: the aliases go round in a circle",
                                 quoted.c_str(), target.c_str()));
            return none;
        }
        report->Note(text.path, config.alias_line,
                     Format("the panel is borrowed from %s (alias=)", target.c_str()));
        at = target;
    }
}

std::string FindFileNoCase(const std::string& folder, std::string_view relative) {
    namespace fs = std::filesystem;
    fs::path at  = folder.empty() ? fs::path(".") : fs::path(folder);
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = relative.size();
        std::string part = Lower(Trim(relative.substr(start, end - start)));
        start            = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at /= "..";
            continue;
        }
        std::error_code ec;
        fs::directory_iterator it(at, ec);
        fs::path found;
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (Lower(it->path().filename().string()) == part) {
                found = it->path();
                break;
            }
        }
        if (found.empty()) return "";
        at = found;
    }
    std::error_code ec;
    // Written with `/` whatever the system, as the names it came from are.
    return fs::is_regular_file(at, ec) ? at.generic_string() : "";
}

bool SameModule(std::string_view written, std::string_view loaded) {
    size_t slash = written.find_last_of("\\/");
    if (slash != std::string_view::npos) written.remove_prefix(slash + 1);
    return !Folded(written).empty() && Folded(written) == Folded(loaded);
}

}  // namespace drennomar::host
