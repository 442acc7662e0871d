// Placing a panel description on a panel: its windows added, our gauges
// placed, others' kept as placeholders, pictures read.
#pragma once

#include <cstddef>
#include <vector>

#include "host/core/panel_host.h"
#include "host/panel_files/panel_description.h"

namespace drennomar::host {

/// Where one gauge line of a configuration was placed.
struct PlacedLine {
    std::size_t config_window = 0;        // index in PanelConfig::windows
    std::size_t config_gauge  = 0;        // index in that window's gauges
    int window                = 0;        // index in PanelHost::Windows()
    GaugeInstance* instance   = nullptr;  // one of ours; null for a placeholder
    int placeholder           = -1;       // index in the window's placeholders
    /// The window's scale: `pixels_x` pixels make `units_x` design units (0
    /// or equal: one pixel per unit).
    SINT32 pixels_x = 0, units_x = 0, pixels_y = 0, units_y = 0;
};

/// Adds the configuration's windows to `panel` and places its gauges, in
/// gauge-number order per window. Everything is checked first, every line
/// of every window: our gauges by name (without regard to case or blanks),
/// other modules' gauges kept as placeholders (a warning each), background
/// pictures read (a missing one is a warning). If `report` then holds any
/// error (reading's included) nothing is placed. A virtual cockpit's
/// gauges are scaled from its design size to its pixel size. Returns
/// whether the panel was placed.
///
/// Also checked: a panel that places our gauges but no `Control` warns once
/// (the model, the warning and the navigation reset would not run); a 2D
/// window whose size_mm gives only a width and that has no picture takes
/// the height of everything placed on it. htmlgauge lines become
/// placeholders of their own kind, with one note for the file.
///
/// Where each gauge line went goes to `placed` when given, in the order of
/// the configuration's windows and gauges, for edits that move a gauge and
/// write its line back.
bool PlacePanelConfig(PanelHost& panel, const PanelConfig& config, ConfigReport* report,
                      std::vector<PlacedLine>* placed = nullptr);

}  // namespace drennomar::host
