// Reading panel configurations and placing them on a panel.
//
// [SECTION] Text helpers
// [SECTION] Values
// [SECTION] Sections and keys
// [SECTION] Reading
// [SECTION] Comparing
// [SECTION] Placing
#include "host/panel_files/panel_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "host/core/nearest_names.h"
#include "host/core/text_numbers.h"
#include "host/library/bmp_reader.h"

namespace drennomar::host {

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Text helpers
//-----------------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Only the characters IsBlank accepts are stripped; newlines never reach here, because the reader
// splits lines first. The result is a view into the caller's text, so that text must outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Each byte goes through tolower as unsigned char, because passing a negative char other than EOF
// to tolower is undefined. Multi-byte UTF-8 text is lowered byte by byte.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/// `s` without blanks, in lower case: how gauge names are matched.
std::string Folded(std::string_view s) {
    // Drops blanks anywhere in the name, not only at the ends. For example, "Heading Compass" and
    // "HEADINGCOMPASS" both fold to "headingcompass", so either matches the module's
    // HeadingCompass.
    std::string out;
    for (char c : s) {
        if (!IsBlank(c)) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Always yields at least one part: "" gives one empty part, "1,,2" gives "1", "" and "2", and a
// trailing comma gives an empty last part. Every part is trimmed.
std::vector<std::string_view> SplitCommas(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(Trim(s.substr(start)));
            return parts;
        }
        parts.push_back(Trim(s.substr(start, comma - start)));
        start = comma + 1;
    }
}

/// If `word` is `prefix` (any case) followed by one or more digits, the
/// number they make; otherwise -1.
int NumberedName(std::string_view word, std::string_view prefix) {
    // The digits are capped at six, so n is at most 999999 and cannot overflow int. A word that is
    // exactly the prefix gives -1. The prefix is compared with the lowered word, so callers pass
    // it in lower case. Example: ("Window02", "window") gives 2, and ("gauge00", "gauge") gives 0.
    if (word.size() <= prefix.size() || word.size() > prefix.size() + 6) return -1;
    if (Lower(word.substr(0, prefix.size())) != prefix) return -1;
    int n = 0;
    for (char c : word.substr(prefix.size())) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Wraps the text in single quotes as it stands, without escaping, for use in messages.
std::string Quoted(std::string_view s) {
    std::string out = "'";
    out.append(s);
    out += '\'';
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Values
//-----------------------------------------------------------------------------

// Bounds of what a panel can mean: design units and pixels fit easily in
// these, and anything beyond is a typing error rather than a panel.
constexpr long long kMaxCoordinate = 32767;
// With both bounds at 32767, a coordinate plus a size stays at or below 65534. CheckInside's sums
// therefore cannot overflow SINT32.
constexpr long long kMaxSize       = 32767;

/// Reports against one line of one file.
class LineReporter {
  public:
    // Keeps its own copy of the file name but only a pointer to the report, which must outlive it.
    // Messages carry whatever line SetLine last gave; 0 stands for the file as a whole.
    LineReporter(std::string_view file, ConfigReport* report) : file_(file), report_(report) {}
    void SetLine(int line) { line_ = line; }
    int Line() const { return line_; }
    void Warn(const std::string& text) const { report_->Warn(file_, line_, text); }
    void Error(const std::string& text) const { report_->Error(file_, line_, text); }

  private:
    std::string file_;
    ConfigReport* report_;
    int line_ = 0;
};

// Empty text gets its own "is missing" message rather than "not a whole number". The range is
// inclusive, and *value is written only on success. Example: position=9 with 0..8 reports
// "position 9 is out of range (0 to 8)".
bool ReadInt(const LineReporter& at, std::string_view what, std::string_view text, long long min,
             long long max, long long* value) {
    long long v = 0;
    if (text.empty()) {
        at.Error(std::string(what) + " is missing");
        return false;
    }
    if (!ParseInteger(text, &v)) {
        at.Error(Format("%.*s %s is not a whole number", static_cast<int>(what.size()), what.data(),
                        Quoted(text).c_str()));
        return false;
    }
    if (v < min || v > max) {
        at.Error(Format("%.*s %.*s is out of range (%lld to %lld)", static_cast<int>(what.size()),
                        what.data(), static_cast<int>(text.size()), text.data(), min, max));
        return false;
    }
    *value = v;
    return true;
}

// NaN is refused by name because every comparison with NaN is false, so it would slip through the
// 0-to-1 range test below. *value is written only on success.
bool ReadFraction(const LineReporter& at, std::string_view what, std::string_view text,
                  double* value) {
    double v = 0.0;
    if (!ParseReal(text, &v) || std::isnan(v)) {
        at.Error(Format("%.*s %s is not a number", static_cast<int>(what.size()), what.data(),
                        Quoted(text).c_str()));
        return false;
    }
    if (v < 0.0 || v > 1.0) {
        at.Error(Format("%.*s %.*s is out of range (0 to 1)", static_cast<int>(what.size()),
                        what.data(), static_cast<int>(text.size()), text.data()));
        return false;
    }
    *value = v;
    return true;
}

/// `W,H` or `W` (H then 0): a size in design units or pixels. `0,0` (or
/// `0`) is the size of a section that only runs its gauges; `zero` says so.
bool ReadSize(const LineReporter& at, std::string_view key, std::string_view value, SINT32* x,
              SINT32* y, bool* zero) {
    // Examples: "640,600" gives 640 x 600 and zero false; "0,0" or "0" gives zero true; "500"
    // gives width 500 with height 0, left to placing; "500,0" is an error naming "size_mm height".
    // The side names are appended to the key so each message says which side is wrong.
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
    // A lone "0" counts as all zero, since there is no height to check.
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
    // parts[0] always exists, because SplitCommas returns at least one part. On failure pair is
    // left as it was, and the caller's has_window_size or has_window_pos flag becomes false.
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

// Exactly three values, each checked to 0..255 before the narrowing casts, so the casts cannot
// wrap.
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

/// `Module!Name, x, y[, w[, h]][, parameters]`. A number left empty
/// (`221,,FO`) or absent is not given; the parameters are everything after
/// the fifth comma, commas and all, for the gauge that reads them.
bool ReadGauge(const LineReporter& at, int number, std::string_view value, ConfigGauge* gauge) {
    // Splitting stops once the fifth part is pushed at the fifth comma. For example, "M!G, 10, 20,
    // 30, 40, a, b" gives the parts M!G, 10, 20, 30 and 40, and the parameters "a, b". A line with
    // fewer commas has fewer parts and no parameters.
    std::vector<std::string_view> parts;
    std::string_view parameters;
    size_t start = 0;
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
    // The empty check comes before the '!' check, so a line like "gauge00=,1,2" gets the "without
    // a gauge" message rather than "lacks its module".
    std::string_view ref = parts[0];
    size_t bang          = ref.find('!');
    if (ref.empty()) {
        at.Error("gauge line without a gauge: expected Module!Name, x, y");
        return false;
    }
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
    // x and y may be negative, down to -32767; width and height run from 0 to 32767. Empty parts
    // are skipped and stay 0 with given false; a width or height of 0 is later read as "not
    // given".
    long long v[4]                       = {0, 0, 0, 0};
    bool given[4]                        = {false, false, false, false};
    static constexpr const char* kWhat[] = {"x", "y", "width", "height"};
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        long long min = i <= 2 ? -kMaxCoordinate : 0;
        long long max = i <= 2 ? kMaxCoordinate : kMaxSize;
        if (!ReadInt(at, kWhat[i - 1], parts[i], min, max, &v[i - 1])) return false;
        given[i - 1] = true;
    }
    gauge->number     = number;
    gauge->x          = static_cast<SINT32>(v[0]);
    gauge->y          = static_cast<SINT32>(v[1]);
    // A place needs both x and y; a line giving only x has no place, and placing rejects it for a
    // module gauge.
    gauge->has_place  = given[0] && given[1];
    gauge->width      = static_cast<SINT32>(v[2]);
    gauge->height     = static_cast<SINT32>(v[3]);
    gauge->parameters = std::string(parameters);
    // The gauge's own line is kept so that a later replacing line, and every placing message, can
    // point back to it.
    gauge->line       = at.Line();
    return true;
}

/// Text in the Windows Western code page (cp1252), as older panel files
/// are written, in UTF-8; text that already is UTF-8 is kept as it is.
std::string Utf8FromCp1252(std::string_view s) {
    // Text that already passes IsUtf8 is returned unchanged, so text that is already UTF-8 is not
    // encoded a second time. Otherwise bytes below 0x80 and from 0xA0 up become the code point of
    // the same value, and 0x80 to 0x9F go through the table below.
    if (IsUtf8(s)) return std::string(s);
    // 0x80 to 0x9F; 0 where the code page leaves the byte undefined.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (char ch : s) {
        auto c        = static_cast<unsigned char>(ch);
        char32_t code = c;
        // Table slots holding 0 become U+FFFD, the Unicode replacement character. No code point
        // here reaches 0x10000, so at most three output bytes are needed per input byte.
        if (c >= 0x80 && c < 0xA0) code = kHigh[c - 0x80] != 0 ? kHigh[c - 0x80] : 0xFFFD;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Sections and keys
//-----------------------------------------------------------------------------

// Sections and keys of the simulator's panel files, of either format, that
// place or draw nothing here: passed over without a word. A section is
// written in brackets; a name ending in `#` stands for it followed by a
// number, one ending in `*` for anything that begins so. Collected from
// real aircraft's files; a name that is in neither this table nor the
// reader's own keys is still a warning.
constexpr std::string_view kQuietNames[] = {
    // Sections: the views, the cockpit colours, the aircraft, an unnumbered
    // virtual cockpit, and the newer format's painted textures.
    "[views]", "[default view]", "[color]", "[colors]", "[fltsim]", "[vcockpit]", "[vpainting#]",
    // Keys of a window or texture that change nothing in how its gauges
    // are placed or drawn here.
    "nomenu", "zorder", "sizeable", "type", "alpha", "alpha_blend", "child_3d",
    "file_*",  // other resolutions and the night pictures: file_1280, file_1024_night...
    "no_luminous", "render_3d_window", "render_3d_window_default", "window_size_ratio",
    "windowsize_ratio",  // spelt so in many real files
    "textures_below_panel", "textures_use_additive_blend", "disable_alpha_write", "hidden_tooltips",
    "nofocus", "draggable",
    "pixel_size",  // of a 2D window: drawn at its design size here
    "visible",     // of a virtual cockpit: its texture shows where the model puts it
    "ident",       // of a virtual cockpit
    "htmlgauge#",  // the newer format's web gauges
    "painting#",   // and painted textures
    "location",    // where a painted texture goes
    "view_*",      // view settings, found in titles and windows as well as in [Views]
};

// A name in brackets is compared only with bracketed table entries, and a bare key only with bare
// ones, with the brackets stripped on both sides. '#' entries need a trailing number, e.g.
// "[vpainting01]". '*' entries match by prefix and case-sensitively, e.g. "file_1280" for
// "file_*", so callers pass lowered names.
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

// kNone is before any header. kOther is a known section skipped without a word. kUnknown is a
// section whose lines are skipped after its header was reported.
enum class SectionKind { kNone, kTitles, kWindow, kOther, kUnknown };

// Every gaugeNN key is handled before the duplicate-key map, because gauges are matched by number
// rather than by spelling. "gauge1" and "gauge01" both give 1, so the later line replaces the
// earlier gauge in place and keeps its position in the list.
void ReadWindowKey(const LineReporter& at, ConfigWindow& w, std::string_view key_text,
                   std::string_view value, std::map<std::string, int>& seen) {
    std::string key = Lower(key_text);
    if (int n = NumberedName(key, "gauge"); n >= 0) {
        ConfigGauge gauge;
        if (!ReadGauge(at, n, value, &gauge)) return;
        auto same = std::find_if(w.gauges.begin(), w.gauges.end(),
                                 [n](const ConfigGauge& g) { return g.number == n; });
        if (same != w.gauges.end()) {
            at.Warn(Format("%.*s is given again (first at line %d); this line replaces it",
                           static_cast<int>(key_text.size()), key_text.data(), same->line));
            *same = gauge;
        } else {
            w.gauges.push_back(gauge);
        }
        return;
    }
    // seen maps each lowered key to a line, so a repeat can name an earlier one. Every branch
    // below assigns its field afresh, so the later value takes effect.
    if (auto it = seen.find(key); it != seen.end()) {
        at.Warn(Format("%.*s is given again (first at line %d); this line replaces it",
                       static_cast<int>(key_text.size()), key_text.data(), it->second));
    }
    seen[key]     = at.Line();
    // Keys meant for the other kind of window fall through to the quiet table or the unknown-key
    // warning. For example, pixel_size in a 2D window is passed over silently, while texture in a
    // 2D window is warned about.
    const bool vc = w.kind == WindowKind::kVirtualCockpit;
    long long n   = 0;
    bool zero     = false;
    if (key == "size_mm") {
        // Only a size that reads as all zero marks the window logic-only, meaning it runs its
        // gauges and draws nothing.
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
        // The line is recorded so that a picture that cannot be found or read is warned about at
        // its own line when placing.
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
        // The flag takes ReadPair's result, so a bad value leaves the window without a
        // window_size.
        w.has_window_size = ReadPair(at, "window_size", value, w.window_size);
    } else if (key == "window_pos" && !vc) {
        w.has_window_pos = ReadPair(at, "window_pos", value, w.window_pos);
    } else if (!IsQuiet(key)) {
        at.Warn(Format("unknown key '%.*s' in [%s], ignored", static_cast<int>(key_text.size()),
                       key_text.data(), w.section.c_str()));
    }
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Reading
//-----------------------------------------------------------------------------

PanelConfig ParsePanelConfig(std::string_view text, std::string_view file, ConfigReport* report) {
    // Reads the whole text in one pass and reports every problem into `report` instead of
    // stopping. A configuration comes back even when errors were reported; callers decide from
    // report->Ok().
    PanelConfig config;
    config.file = std::string(file);
    LineReporter at(file, report);

    // Windows are kept in a list that only grows at its end, so that the
    // section being read is found by index, not by a pointer into it.
    struct Title {
        std::string text;
        int line;
    };
    std::map<int, Title> titles;  // Window Titles by number
    std::map<std::string, int> section_lines;
    SectionKind kind = SectionKind::kNone;
    // -1 whenever the current section is not a window. Each header resets it, so keys cannot land
    // in an earlier window.
    int window_index = -1;
    std::map<std::string, int> seen_keys;
    bool warned_outside = false;

    // Longer lines are reported and skipped whole rather than parsed.
    constexpr size_t kMaxLine = 4096;
    int line_no               = 0;
    size_t start              = 0;
    // A last line without '\n' is still read. Text ending in '\n' stops here with no extra empty
    // line, because start then equals text.size().
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start                 = end + 1;
        at.SetLine(++line_no);

        // A UTF-8 byte order mark is removed only at the very start of the file.
        if (line_no == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (line.find('\0') != std::string_view::npos) {
            at.Error("not a text line (it holds a NUL byte)");
            continue;
        }
        if (line.size() > kMaxLine) {
            at.Error(Format("line longer than %zu characters", kMaxLine));
            continue;
        }
        // "//" starts a comment anywhere on a line, values included. ';' counts only as the first
        // character after trimming.
        if (size_t c = line.find("//"); c != std::string_view::npos) line = line.substr(0, c);
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;

        // A header without its ']' makes the section kUnknown, so the keys under it are ignored
        // instead of going into the previous window.
        if (line[0] == '[') {
            if (line.back() != ']') {
                at.Error(Format("section header %s lacks its ']'", Quoted(line).c_str()));
                kind = SectionKind::kUnknown;
                continue;
            }
            std::string_view name = Trim(line.substr(1, line.size() - 2));
            std::string lower     = Lower(name);
            // This reset happens for every header, broken or repeated ones included, so seen_keys
            // and window_index never carry over from an earlier section.
            seen_keys.clear();
            window_index = -1;
            // Sections are compared in lower case, so [Window00] and [WINDOW00] collide. The
            // second copy is reported, and its lines are ignored as kUnknown.
            if (auto it = section_lines.find(lower); it != section_lines.end()) {
                at.Error(Format("section [%.*s] appears again (first at line %d)",
                                static_cast<int>(name.size()), name.data(), it->second));
                kind = SectionKind::kUnknown;
                continue;
            }
            section_lines[lower] = line_no;
            // "window titles" gives -1 here, because non-digits follow the prefix. "[Window02]"
            // makes 2D window 2 and "[VCockpit01]" makes virtual cockpit 1. A bare "[vcockpit]"
            // gives -1 and falls to the quiet table.
            int n_window         = NumberedName(lower, "window");
            int n_vc             = NumberedName(lower, "vcockpit");
            if (lower == "window titles") {
                kind = SectionKind::kTitles;
            } else if (n_window >= 0 || n_vc >= 0) {
                kind = SectionKind::kWindow;
                ConfigWindow w;
                w.section = std::string(name);
                w.kind    = n_vc >= 0 ? WindowKind::kVirtualCockpit : WindowKind::kPanel2D;
                w.number  = n_vc >= 0 ? n_vc : n_window;
                w.line    = line_no;
                config.windows.push_back(std::move(w));
                // The index is taken right after push_back and stays valid even when the vector
                // reallocates, since windows are only ever appended.
                window_index = static_cast<int>(config.windows.size()) - 1;
            } else if (IsQuiet("[" + lower + "]")) {
                kind = SectionKind::kOther;
            } else {
                kind = SectionKind::kUnknown;
                at.Warn(Format("unknown section [%.*s], its lines ignored",
                               static_cast<int>(name.size()), name.data()));
            }
            continue;
        }

        // Lines in skipped sections are never checked for '=', so text of any form there is passed
        // over.
        size_t eq = line.find('=');
        if (kind == SectionKind::kOther || kind == SectionKind::kUnknown) continue;
        if (kind == SectionKind::kNone) {
            // Warned once per file; later stray lines before the first section are skipped without
            // a word.
            if (!warned_outside) at.Warn("lines before the first section, ignored");
            warned_outside = true;
            continue;
        }
        if (eq == std::string_view::npos) {
            at.Error(Format("expected key=value, not %s", Quoted(line).c_str()));
            continue;
        }
        std::string_view key   = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key.empty()) {
            at.Error("a value without a key");
            continue;
        }
        if (kind == SectionKind::kTitles) {
            // Only WindowNN keys give titles; for example "Window00=Main Panel" sets titles[0].
            // Other keys are passed over if they are quiet names, or warned about otherwise.
            int n = NumberedName(key, "window");
            if (n < 0 && IsQuiet(Lower(key))) continue;
            if (n < 0) {
                at.Warn(Format("unknown key '%.*s' in [Window Titles], ignored",
                               static_cast<int>(key.size()), key.data()));
                continue;
            }
            if (auto it = titles.find(n); it != titles.end()) {
                at.Warn(Format("%.*s is given again (first at line %d); this line replaces it",
                               static_cast<int>(key.size()), key.data(), it->second.line));
            }
            // Converted now because titles are shown text; window keys are kept as written.
            titles[n] = {Utf8FromCp1252(value), line_no};
            continue;
        }
        // kind is kWindow here, and only a window header sets that kind, together with a
        // window_index of 0 or more.
        ReadWindowKey(at, config.windows[static_cast<size_t>(window_index)], key, value, seen_keys);
    }

    // The stable sort puts gauges in number order whatever order the file wrote them in. Repeated
    // numbers were replaced in place, so each number appears once.
    for (ConfigWindow& w : config.windows) {
        std::stable_sort(
            w.gauges.begin(), w.gauges.end(),
            [](const ConfigGauge& a, const ConfigGauge& b) { return a.number < b.number; });
        if (w.kind == WindowKind::kPanel2D) {
            if (auto it = titles.find(w.number); it != titles.end()) w.title = it->second.text;
        }
        // Warns when a window has neither size_mm nor a virtual cockpit's pixel_size, unless it is
        // logic-only.
        if (w.size_x == 0 && w.pixel_x == 0 && !w.logic_only) {
            at.SetLine(w.line);
            const bool picture = !w.file.empty() || !w.file_1024.empty();
            at.Warn(Format("[%s] has no size_mm; it takes the size of its %s", w.section.c_str(),
                           picture ? "background picture" : "gauges"));
        }
    }
    // A title whose number no 2D window has is warned about at the title's own line.
    for (const auto& [n, title] : titles) {
        bool found = std::any_of(config.windows.begin(), config.windows.end(),
                                 [n = n](const ConfigWindow& w) {
                                     return w.kind == WindowKind::kPanel2D && w.number == n;
                                 });
        if (!found) {
            at.SetLine(title.line);
            at.Warn(Format("title of Window%02d, which no section defines", n));
        }
    }
    return config;
}

PanelConfig ReadPanelConfig(const std::string& path, ConfigReport* report) {
    namespace fs = std::filesystem;
    std::error_code ec;
    PanelConfig none;
    none.file       = path;
    std::string cfg = path;
    if (fs::is_directory(path, ec)) {
        // An aircraft's panel folder: its panel.cfg, however it is spelt.
        cfg = FindFileNoCase(path, "panel.cfg");
        if (cfg.empty()) {
            report->Error(path, 0, "no panel.cfg in this folder");
            return none;
        }
    }
    std::ifstream in;
    // A path that is a folder is never opened, which leads to the "cannot read" error below.
    if (!fs::is_directory(cfg, ec)) in.open(cfg, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        report->Error(cfg, 0, "cannot read the panel configuration");
        none.file = cfg;
        return none;
    }
    PanelConfig config = ParsePanelConfig(text.str(), cfg, report);
    // Background pictures are looked up relative to this folder. A bare "panel.cfg" gives "",
    // which FindFileNoCase treats as the current folder.
    config.folder      = fs::path(cfg).parent_path().string();
    return config;
}

// Walks `relative` one part at a time, splitting on both '/' and '\\', trimming each part and
// taking the first folder entry whose lowered name matches. For example, "Panel\\Back.BMP" under
// "ac" finds any spelling of "panel", then of "back.bmp" inside it. Only a regular file is
// returned; otherwise "".
std::string FindFileNoCase(const std::string& folder, std::string_view relative) {
    namespace fs = std::filesystem;
    fs::path at  = folder.empty() ? fs::path(".") : fs::path(folder);
    size_t start = 0;
    // Using `<=` lets an empty `relative` or a trailing separator give one empty part, which is
    // skipped.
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
        // A failed or non-folder iteration simply ends the search with nothing found, and the
        // function returns "".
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

// Compares only the last path part of the written module, folded, with the loaded module's name.
// For example, "gauges\\Drennomar" matches "Drennomar". An empty written name never matches.
bool SameModule(std::string_view written, std::string_view loaded) {
    size_t slash = written.find_last_of("\\/");
    if (slash != std::string_view::npos) written.remove_prefix(slash + 1);
    return !Folded(written).empty() && Folded(written) == Folded(loaded);
}

// Under strict a warning becomes an error prefixed "strict: ", so it counts against Ok() and stops
// placing. entries_ keeps both kinds with their lines for InFileOrder.
void ConfigReport::Warn(std::string_view file, int line, const std::string& text) {
    if (strict) {
        Error(file, line, "strict: " + text);
        return;
    }
    // Produces messages such as "panel.cfg:12: warning: ...".
    std::string message = Format("%.*s:%d: warning: %s", static_cast<int>(file.size()), file.data(),
                                 line, text.c_str());
    warnings.push_back(message);
    entries_.push_back({line, std::move(message)});
}

void ConfigReport::Error(std::string_view file, int line, const std::string& text) {
    std::string message =
        Format("%.*s:%d: %s", static_cast<int>(file.size()), file.data(), line, text.c_str());
    errors.push_back(message);
    entries_.push_back({line, std::move(message)});
}

std::vector<std::string> ConfigReport::InFileOrder() const {
    std::vector<Entry> sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.line < b.line; });
    std::vector<std::string> out;
    for (Entry& e : sorted) out.push_back(std::move(e.text));
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Comparing
//-----------------------------------------------------------------------------

std::string PanelDifference(const PanelConfig& a, const PanelConfig& b) {
    // Returns the first difference found, as text, or "" when the two agree. Windows are compared
    // by position and sections case-insensitively. Gauge modules and names are compared folded,
    // but parameters are compared exactly and fractions by exact equality.
    if (a.windows.size() != b.windows.size()) {
        return Format("%zu windows against %zu", a.windows.size(), b.windows.size());
    }
    for (size_t i = 0; i < a.windows.size(); ++i) {
        const ConfigWindow& x = a.windows[i];
        const ConfigWindow& y = b.windows[i];
        std::string where     = "[" + x.section + "]";
        auto differs          = [&](const char* what) { return where + ": " + what + " differs"; };
        if (Lower(x.section) != Lower(y.section)) return where + " against [" + y.section + "]";
        if (x.kind != y.kind || x.number != y.number) return differs("kind or number");
        if (x.title != y.title) return differs("title");
        if (x.size_x != y.size_x || x.size_y != y.size_y) return differs("size_mm");
        if (x.pixel_x != y.pixel_x || x.pixel_y != y.pixel_y) return differs("pixel_size");
        if (x.has_background_colour != y.has_background_colour || !(x.background == y.background)) {
            return differs("Background_color");
        }
        if (x.file != y.file || x.file_1024 != y.file_1024) return differs("file");
        if (x.logic_only != y.logic_only) return differs("logic-only size");
        if (x.texture != y.texture) return differs("texture");
        if (x.position != y.position) return differs("position");
        if (x.visible != y.visible) return differs("visible");
        if (x.ident != y.ident) return differs("ident");
        if (x.has_window_size != y.has_window_size || x.window_size[0] != y.window_size[0] ||
            x.window_size[1] != y.window_size[1]) {
            return differs("window_size");
        }
        if (x.has_window_pos != y.has_window_pos || x.window_pos[0] != y.window_pos[0] ||
            x.window_pos[1] != y.window_pos[1]) {
            return differs("window_pos");
        }
        if (x.gauges.size() != y.gauges.size()) {
            return where + Format(": %zu gauges against %zu", x.gauges.size(), y.gauges.size());
        }
        for (size_t g = 0; g < x.gauges.size(); ++g) {
            const ConfigGauge& p = x.gauges[g];
            const ConfigGauge& q = y.gauges[g];
            if (p.number != q.number || Folded(p.module) != Folded(q.module) ||
                Folded(p.name) != Folded(q.name) || p.x != q.x || p.y != q.y ||
                p.width != q.width || p.height != q.height || p.has_place != q.has_place ||
                p.parameters != q.parameters) {
                return where +
                       Format(": gauge%02d %s!%s %d,%d %d,%d against gauge%02d %s!%s %d,%d %d,%d",
                              p.number, p.module.c_str(), p.name.c_str(), p.x, p.y, p.width,
                              p.height, q.number, q.module.c_str(), q.name.c_str(), q.x, q.y,
                              q.width, q.height);
            }
        }
    }
    return "";
}

//-----------------------------------------------------------------------------
// [SECTION] Placing
//-----------------------------------------------------------------------------

namespace {

// An exact name wins. Otherwise the first gauge in the panel's own order whose folded name matches
// is returned. The pointer refers into the panel's gauge list.
const GaugeDef* FindGaugeTolerant(const PanelHost& panel, std::string_view name) {
    if (const GaugeDef* exact = panel.FindGauge(name)) return exact;
    std::string folded = Folded(name);
    for (const GaugeDef& g : panel.Gauges()) {
        if (Folded(g.name) == folded) return &g;
    }
    return nullptr;
}

/// `v` design units in pixels, `pixels` of them making `units`.
SINT32 Scaled(SINT32 v, SINT32 pixels, SINT32 units) {
    // Returns v unchanged when either side is 0 or the two are equal. Otherwise, for example,
    // v=100 with 640 pixels making 320 units gives lround(200.0) = 200.
    if (pixels == 0 || units == 0 || pixels == units) return v;
    return static_cast<SINT32>(
        std::lround(static_cast<double>(v) * static_cast<double>(pixels) / units));
}

/// The picture window `cw` names (file_1024= before file=), read from the
/// configuration's folder, pure black made see-through as the simulator
/// draws it. Null, with a warning at its line, where it cannot be read.
std::shared_ptr<const WindowPicture> ReadBackground(const PanelConfig& config,
                                                    const ConfigWindow& cw, LineReporter& at) {
    // file_1024 is preferred over file, and the warning line follows whichever was chosen.
    const bool use_1024     = !cw.file_1024.empty();
    const std::string& name = use_1024 ? cw.file_1024 : cw.file;
    if (name.empty()) return nullptr;
    at.SetLine(use_1024 ? cw.file_1024_line : cw.file_line);
    // An empty path, from a name not found case-insensitively under config.folder, leaves the
    // stream closed and takes the warning below.
    const std::string path = FindFileNoCase(config.folder, name);
    std::ifstream in;
    if (!path.empty()) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        at.Warn(
            Format("background picture %s is not beside the panel file; the window shows its "
                   "background colour",
                   Quoted(name).c_str()));
        return nullptr;
    }
    // The largest picture the reader takes, 4096 x 4096 at 32 bits, and its
    // headers: a bigger file is no panel picture and is not read whole.
    constexpr std::uintmax_t kMostBytes = 4096ull * 4096ull * 4ull + 4096ull;
    std::error_code ec;
    // The size is checked before any byte is read. A size that cannot be read (ec set) is treated
    // the same as a file that is too large.
    if (std::filesystem::file_size(path, ec) > kMostBytes || ec) {
        at.Warn(
            Format("background picture %s is too large for a panel picture; the window shows "
                   "its background colour",
                   Quoted(name).c_str()));
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ColourBitmap bmp;
    try {
        bmp = ReadColourBmpFile(bytes, name);
    } catch (const ResourceError& e) {
        at.Warn(Format("background picture %s; the window shows its background colour", e.what()));
        return nullptr;
    }
    auto picture    = std::make_shared<WindowPicture>();
    picture->width  = bmp.width;
    picture->height = bmp.height;
    picture->argb.resize(bmp.rgb.size());
    for (size_t i = 0; i < bmp.rgb.size(); ++i) {
        // A pixel value of 0 becomes fully transparent. Every other value gets 0xFF in its top
        // byte, making it opaque.
        picture->argb[i] = bmp.rgb[i] == 0 ? 0u : 0xFF000000u | bmp.rgb[i];
    }
    return picture;
}

/// Warns when a box at x, y of w x h units runs past its window of
/// `units_x` x `units_y` (a side of 0 is not known and not checked).
void CheckInside(const LineReporter& at, const std::string& what, const ConfigGauge& g, SINT32 w,
                 SINT32 h, SINT32 units_x, SINT32 units_y, WindowKind kind) {
    // A negative x or y is always warned about. Running past the right or bottom edge is checked
    // only when both the window's side and the box's side are known, i.e. greater than 0. Example:
    // a 500x600 window with a gauge at 272,364 of width 300 ends at 572 > 500 and warns.
    const bool left_or_above = g.x < 0 || g.y < 0;
    const bool right         = units_x > 0 && w > 0 && g.x + w > units_x;
    const bool below         = units_y > 0 && h > 0 && g.y + h > units_y;
    if (!left_or_above && !right && !below) return;
    std::string size = w > 0 && h > 0 ? Format(" size %dx%d", w, h)
                       : w > 0        ? Format(" width %d", w)
                       : h > 0        ? Format(" height %d", h)
                                      : "";
    at.Warn(Format("%s at %d,%d%s runs past its %s (%dx%d)", what.c_str(), g.x, g.y, size.c_str(),
                   kind == WindowKind::kVirtualCockpit ? "texture" : "window", units_x, units_y));
}

}  // namespace

// Works in two passes: the first builds each PanelWindow, resolves gauges and reports; the second
// adds windows and places gauges. Ok() covers the whole report, so errors already reported by
// reading also stop placing, and nothing is placed at all.
bool PlacePanelConfig(PanelHost& panel, const PanelConfig& config, ConfigReport* report) {
    LineReporter at(config.file, report);
    if (!panel.HasModule()) {
        report->Error(config.file, 0, "no module is loaded");
        return false;
    }

    // Every line of every window is checked, and every picture read, before
    // anything is placed: the whole file's errors are known at once.
    std::vector<PanelWindow> windows(config.windows.size());
    std::vector<std::vector<const GaugeDef*>> defs(config.windows.size());
    std::vector<SINT32> units_x(config.windows.size());
    std::vector<SINT32> units_y(config.windows.size());
    for (size_t i = 0; i < config.windows.size(); ++i) {
        const ConfigWindow& cw = config.windows[i];
        const bool vc          = cw.kind == WindowKind::kVirtualCockpit;
        PanelWindow& w         = windows[i];
        w.section              = cw.section;
        w.kind                 = cw.kind;
        // A window without a title is shown under its section name.
        w.title                = !cw.title.empty() ? cw.title : cw.section;
        w.ident                = cw.ident;
        w.background           = cw.background;
        w.background_file      = !cw.file_1024.empty() ? cw.file_1024 : cw.file;
        w.visible              = cw.visible != 0;
        w.logic_only           = cw.logic_only;
        // Logic-only windows draw nothing, so their picture is not read and cannot warn.
        if (!cw.logic_only) w.background_picture = ReadBackground(config, cw, at);
        const WindowPicture* picture = w.background_picture.get();

        // A 2D window is drawn at its design size, one pixel per unit; one
        // value gives its width, and its height follows from its picture's
        // proportions, or else from its gauges. With no size at all it is
        // its picture's size. A virtual cockpit is drawn at its texture's
        // pixel size, and a texture given one value is square.
        SINT32 ux = cw.size_x;
        // Worked cases. The default virtual cockpit, 640,600 with pixels 640,600, scales 1:1. A 2D
        // window with size_mm=500 and a 1000x1200 picture gets uy = py = lround(500*1200/1000) =
        // 600 and px = 500. A texture with pixel_size=1024 and size_mm=512,512 is drawn at
        // 1024x1024, twice its units.
        SINT32 uy = cw.size_y != 0 ? cw.size_y : cw.size_x;
        SINT32 px = ux;
        SINT32 py = cw.size_y;
        if (vc) {
            px = cw.pixel_x != 0 ? cw.pixel_x : ux;
            py = cw.pixel_x != 0 ? (cw.pixel_y != 0 ? cw.pixel_y : cw.pixel_x) : uy;
        } else if (picture != nullptr && cw.size_x == 0) {
            px = ux = picture->width;
            py = uy = picture->height;
        } else if (picture != nullptr && cw.size_y == 0) {
            py = uy = static_cast<SINT32>(
                std::lround(static_cast<double>(cw.size_x) * picture->height / picture->width));
        } else if (!vc && cw.size_y == 0) {
            // With uy 0, CheckInside skips the bottom check. py is also 0 here, so Scaled leaves y
            // values as written.
            uy = 0;  // not known until the gauges are placed
        }
        // Zeroing every side makes Scaled return values unchanged for logic-only windows.
        // CheckInside is never called for them.
        if (cw.logic_only) px = py = ux = uy = 0;
        w.width    = px;
        w.height   = py;
        units_x[i] = ux;
        units_y[i] = uy;

        for (const ConfigGauge& g : cw.gauges) {
            at.SetLine(g.line);
            const GaugeDef* def         = nullptr;
            const std::string reference = g.module + "!" + g.name;
            // A gauge of another module is kept as a placeholder, not an error. Without x and y it
            // sits at 0,0, since ReadGauge left them 0. Its def stays null.
            if (!SameModule(g.module, panel.ModuleName())) {
                at.Warn(Format("%s is another module's gauge; shown as a placeholder%s",
                               reference.c_str(), g.has_place ? "" : " at 0,0 (no x, y given)"));
                if (!cw.logic_only)
                    CheckInside(at, reference, g, g.width, g.height, ux, uy, cw.kind);
                Placeholder p;
                p.reference  = reference;
                p.position   = {Scaled(g.x, px, ux), Scaled(g.y, py, uy)};
                p.width      = Scaled(g.width, px, ux);
                p.height     = Scaled(g.height, py, uy);
                p.parameters = g.parameters;
                p.where      = Format("%s:%d", config.file.c_str(), g.line);
                w.placeholders.push_back(std::move(p));
            } else if ((def = FindGaugeTolerant(panel, g.name)) == nullptr) {
                at.Error(Format("unknown gauge '%s'", reference.c_str()) +
                         DidYouMean(g.name, GaugeNames(panel)));
            } else if (!g.has_place) {
                at.Error(Format("gauge line for '%s' needs x and y", reference.c_str()));
            } else {
                if (!g.parameters.empty()) {
                    at.Warn(Format("%s takes no parameters; '%s' is passed nowhere",
                                   reference.c_str(), g.parameters.c_str()));
                }
                // A missing width comes from the gauge header's size_x_mm. A missing height
                // follows the header's proportions, truncated: a 100x50 header with width 200
                // gives height 100. Both are used only for the bounds check here.
                SINT32 width = g.width != 0 ? g.width : static_cast<SINT32>(def->header->size_x_mm);
                SINT32 height = g.height;
                if (height == 0 && def->header->size_y_mm != 0 && def->header->size_x_mm != 0) {
                    height = static_cast<SINT32>(static_cast<long long>(width) *
                                                 def->header->size_y_mm / def->header->size_x_mm);
                }
                if (!cw.logic_only) CheckInside(at, reference, g, width, height, ux, uy, cw.kind);
            }
            // One entry is pushed for every gauge, null for placeholders and rejected lines, so
            // defs[i][g] stays aligned with cw.gauges[g] in the second pass.
            defs[i].push_back(def);
        }
    }
    // Any error in the report, from this pass or from reading, returns before the panel is
    // touched.
    if (!report->Ok()) return false;

    for (size_t i = 0; i < config.windows.size(); ++i) {
        const ConfigWindow& cw = config.windows[i];
        const SINT32 px        = windows[i].width;
        const SINT32 py        = windows[i].height;
        // px and py are read before windows[i] is moved into the panel. The returned index is
        // where each gauge below is placed.
        int index              = panel.AddWindow(std::move(windows[i]));
        for (size_t g = 0; g < cw.gauges.size(); ++g) {
            const GaugeDef* def = defs[i][g];
            // Only placeholders are null here, because rejected lines already made Ok() fail
            // above.
            if (def == nullptr) continue;  // a placeholder
            const ConfigGauge& cg = cw.gauges[g];
            SINT32 width = cg.width != 0 ? cg.width : static_cast<SINT32>(def->header->size_x_mm);
            PIXPOINT at_px{Scaled(cg.x, px, units_x[i]), Scaled(cg.y, py, units_y[i])};
            // The height is passed as 0 when the line gave none, not as the header-derived height
            // computed for the check; the width is always given in pixels.
            panel.Place(*def, at_px, Scaled(width, px, units_x[i]),
                        cg.height != 0 ? Scaled(cg.height, py, units_y[i]) : 0, index);
        }
    }
    return true;
}

}  // namespace drennomar::host
