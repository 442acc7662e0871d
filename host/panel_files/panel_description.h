// What a panel configuration (panel.cfg) holds, as plain data: its windows,
// their settings and their gauge lines, in design units, with the lines
// they were read from; and what reading or placing it found.
//
// [SECTION] What a configuration holds
// [SECTION] Comparing
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/panel_host.h"

namespace drennomar::host {

//-----------------------------------------------------------------------------
// [SECTION] What a configuration holds
//-----------------------------------------------------------------------------

/// Where one number of a gauge line stands in the file's text (byte
/// offsets), so that a new place is written back over exactly its bytes.
struct NumberSpan {
    std::size_t offset = 0;      // where its text begins (where it goes, when empty)
    std::size_t length = 0;      // 0: left empty
    bool present       = false;  // the line has this field (its comma is there)
};

/// One gauge line, in design units, as real files write it:
/// `gaugeNN=Module!Name, x, y[, w[, h]][, parameters]`. An empty or absent
/// number is not given; the parameters are the text after the fifth comma.
/// The newer format's `htmlgaugeNN=Path/Gauge.html?params, x, y, w, h`
/// names a web gauge by its path instead: `html` is set, `name` holds the
/// path and `module` is empty.
struct ConfigGauge {
    int number = 0;      // the NN of gaugeNN; gauges are drawn in this order
    bool html  = false;  // an htmlgaugeNN line
    std::string key;     // the key as written: "gauge03", "htmlgauge00"
    std::string module;  // as written, blanks trimmed ("LVLD\B767main" keeps its folder)
    std::string name;
    SINT32 x       = 0;
    SINT32 y       = 0;
    bool has_place = true;   // x and y were both given
    SINT32 width   = 0;      // 0: not given (the gauge's default width)
    SINT32 height  = 0;      // 0: not given (follows from the width)
    std::string parameters;  // as written, blanks trimmed; "" for none
    int line = 0;            // where it was read; not part of the panel's meaning
    /// x, y, width and height in the file's text; with `value_end` (where
    /// the value ends, before blanks and any comment) not part of the
    /// panel's meaning either.
    std::array<NumberSpan, 4> numbers{};
    std::size_t value_end = 0;
};

/// One `[WindowNN]` or `[VcockpitNN]` section.
struct ConfigWindow {
    std::string section;  // as written in the file, e.g. "Window00"
    WindowKind kind = WindowKind::kPanel2D;
    int number      = 0;             // NN
    std::string title;               // from [Window Titles], in UTF-8; "" for none
    SINT32 size_x              = 0;  // size_mm: design units; 0: not given
    SINT32 size_y              = 0;  // 0: not given (a one-value size)
    SINT32 pixel_x             = 0;  // pixel_size (virtual cockpit); 0: as size_mm
    SINT32 pixel_y             = 0;
    bool logic_only            = false;  // a size of 0,0: its gauges run, nothing is drawn
    bool has_background_colour = false;
    RgbColour background;
    std::string file;       // file= background picture (a virtual cockpit's: the texture's)
    int file_line = 0;      // where file= was read
    std::string file_1024;  // file_1024=: preferred over file= where both are given
    int file_1024_line = 0;
    std::string texture;                 // texture= of a virtual cockpit
    int position = -1;                   // 0 to 8; -1: not given
    int visible  = 1;                    // 0 or 1
    std::string ident;                   // as written
    double window_size[2] = {0.0, 0.0};  // fractions of the screen; 0: not given
    double window_pos[2]  = {0.0, 0.0};
    bool has_window_size  = false;
    bool has_window_pos   = false;
    std::vector<ConfigGauge> gauges;  // sorted by number
    int line = 0;                     // the section's header line
};

struct PanelConfig {
    std::string file;                   // the name used in messages
    std::string folder;                 // where its pictures are looked for; "": the working folder
    std::vector<ConfigWindow> windows;  // in the order the file defines them
    std::string alias;                  // [fltsim] alias=: the panel folder it borrows; "" for none
    int alias_line = 0;
};

/// What reading (or placing) a configuration found.
struct ConfigReport {
    std::vector<std::string> warnings;  // "FILE:LINE: warning: ..."
    std::vector<std::string> errors;    // "FILE:LINE: ..."
    std::vector<std::string> notes;     // "FILE:LINE: note: ..."
    /// Every warning is an error ("FILE:LINE: strict: ..."), for checks
    /// that must not let a doubtful panel through.
    bool strict = false;

    bool Ok() const { return errors.empty(); }
    /// "FILE:LINE: note: ...": what was passed over as the simulator does,
    /// said once; never an error, not even when strict.
    void Note(std::string_view file, int line, const std::string& text);
    void Warn(std::string_view file, int line, const std::string& text);
    void Error(std::string_view file, int line, const std::string& text);
    /// "FILE: text": an error of the file as a whole, before any line.
    void FileError(std::string_view file, const std::string& text);
    /// Errors and warnings together, by line: each file's in file order.
    std::vector<std::string> InFileOrder() const;

  private:
    struct Entry {
        int line;
        std::string text;
    };
    std::vector<Entry> entries_;
};

//-----------------------------------------------------------------------------
// [SECTION] Comparing
//-----------------------------------------------------------------------------

/// Describes how `a` and `b` differ as panels (windows, their settings and
/// their gauges; file names and line numbers aside), or "" if they do not.
std::string PanelDifference(const PanelConfig& a, const PanelConfig& b);

}  // namespace drennomar::host
