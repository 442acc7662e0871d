// Placing a panel description on a panel: its windows added, our gauges
// placed, others' kept as placeholders, pictures read.
#pragma once

#include "host/core/panel_host.h"
#include "host/panel_files/panel_description.h"

namespace drennomar::host {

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
