// Panel configurations in the simulator's own format (panel.cfg).
//
// A configuration names the panel's windows and puts gauges on them:
//
//   [Window Titles]
//   Window00=Main Panel
//
//   [Window00]
//   size_mm=500,600            // design size: the units of every gauge line
//   Background_color=0,0,0     // or file=console.bmp
//   position=7
//   visible=1
//   ident=MAIN_PANEL
//   window_size=0.5,1.0
//   window_pos=0.0,0.0
//   gauge00=Drennomar!Background, 0, 0
//   gauge01=Drennomar!HeadingCompass, 30, 60[, w[, h]]
//
//   [Vcockpit01]               // a texture the virtual cockpit wears
//   size_mm=640,600
//   pixel_size=640,600
//   texture=$Drennomar_VC
//   Background_color=0,0,0
//   gauge00=Drennomar!BackgroundVC, 0, 0
//
// Reading is tolerant in the ways users' files need: section names and keys
// in any case, blanks around values and around the parts of a gauge
// reference, a size given as one value, gaps in gauge numbers, `//` and `;`
// comments, and everything real aircraft's files of either format carry:
// other modules' gauges (kept as placeholders), module names with their
// folder, parameters after a gauge's size, empty fields, sections of size 0
// that only run their gauges, and the keys the panel has no use for. What
// the panel does not use is a warning; what it cannot make sense of is an
// error. Both are `FILE:LINE: text` (line 0: the file as a whole), reported
// together in file order. Numbers are read whole and range-checked, never
// wrapped.
//
// [SECTION] What a configuration holds
// [SECTION] Reading
// [SECTION] Placing a configuration on a panel
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/panel_host.h"

namespace drennomar::host {

//-----------------------------------------------------------------------------
// [SECTION] What a configuration holds
//-----------------------------------------------------------------------------

/// One gauge line, in design units, as real files write it:
/// `gaugeNN=Module!Name, x, y[, w[, h]][, parameters]`. An empty or absent
/// number is not given; the parameters are the text after the fifth comma.
struct ConfigGauge {
    int number = 0;      // the NN of gaugeNN; gauges are drawn in this order
    std::string module;  // as written, blanks trimmed ("LVLD\B767main" keeps its folder)
    std::string name;
    SINT32 x       = 0;
    SINT32 y       = 0;
    bool has_place = true;   // x and y were both given
    SINT32 width   = 0;      // 0: not given (the gauge's default width)
    SINT32 height  = 0;      // 0: not given (follows from the width)
    std::string parameters;  // as written, blanks trimmed; "" for none
    int line = 0;            // where it was read; not part of the panel's meaning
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
};

/// What reading (or placing) a configuration found.
struct ConfigReport {
    std::vector<std::string> warnings;  // "FILE:LINE: warning: ..."
    std::vector<std::string> errors;    // "FILE:LINE: ..."
    /// Every warning is an error ("FILE:LINE: strict: ..."), for checks
    /// that must not let a doubtful panel through.
    bool strict = false;

    bool Ok() const { return errors.empty(); }
    void Warn(std::string_view file, int line, const std::string& text);
    void Error(std::string_view file, int line, const std::string& text);
    /// Errors and warnings together, by line: each file's in file order.
    std::vector<std::string> InFileOrder() const;

  private:
    struct Entry {
        int line;
        std::string text;
    };
    std::vector<Entry> entries_;
};

/// Describes how `a` and `b` differ as panels (windows, their settings and
/// their gauges; file names and line numbers aside), or "" if they do not.
std::string PanelDifference(const PanelConfig& a, const PanelConfig& b);

//-----------------------------------------------------------------------------
// [SECTION] Reading
//-----------------------------------------------------------------------------

/// Reads configuration text; `file` names it in messages.
PanelConfig ParsePanelConfig(std::string_view text, std::string_view file, ConfigReport* report);

/// Reads the configuration file at `path`, or the panel.cfg (any case) of
/// the folder `path` names. An unreadable file is an error.
PanelConfig ReadPanelConfig(const std::string& path, ConfigReport* report);

/// The file `relative` names inside `folder` ("" for the working folder),
/// with `\` or `/` between its parts and each part matched without regard
/// to case, as on the simulator's file system; "" if there is none.
std::string FindFileNoCase(const std::string& folder, std::string_view relative);

/// Whether a panel file's module name `written` (`Module`, `Folder\Module`)
/// names the module `loaded`: its last part, without regard to case or blanks.
bool SameModule(std::string_view written, std::string_view loaded);

//-----------------------------------------------------------------------------
// [SECTION] Placing a configuration on a panel
//-----------------------------------------------------------------------------

/// Adds the configuration's windows to `panel` and places its gauges, in
/// gauge-number order per window. Everything is checked first, every line
/// of every window: our gauges by name (without regard to case or blanks),
/// other modules' gauges kept as placeholders (a warning each), background
/// pictures read (a missing one is a warning). If `report` then holds any
/// error (reading's included) nothing is placed. A virtual cockpit's
/// gauges are scaled from its design size to its pixel size. Returns
/// whether the panel was placed.
bool PlacePanelConfig(PanelHost& panel, const PanelConfig& config, ConfigReport* report);

}  // namespace drennomar::host
