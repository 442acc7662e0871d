// A gauge's mouse table read as areas: the one walk of the table that the
// panel's clicks and tooltips and the live page's mouse areas share.
//
// The table is flat: a parent entry opens an area with its box, a user
// entry gives the open area its tooltip text, a child entry is a click area
// inside it, an end-of-parent entry closes the most recently opened area,
// and the end-of-list entry ends the table. Boxes are in gauge pixels; a
// box holds the points x <= px < x + w, y <= py < y + h, so an empty box
// holds none.
#pragma once

#include <vector>

#include "host/core/panel_host.h"

namespace drennomar::host {

/// One area of a gauge's mouse table.
struct MouseArea {
    const MouseRect* entry = nullptr;  // the module's entry
    PIXBOX box{0, 0, 0, 0};            // gauge pixels
    bool parent = false;               // a parent entry's area; else a child entry's
    /// A child entry with a handler that listens for a left single click.
    bool click = false;
    /// A parent area: the areas open around it, itself included (1 for the
    /// outermost); a child area: those around it.
    int depth = 0;
    /// A parent area's tooltip: the first a user entry gives it; null none.
    const char* tooltip = nullptr;
};

/// The parent and child areas of `gauge`'s mouse table in table order
/// (a parent where it opens); none without a table.
std::vector<MouseArea> MouseAreas(const GaugeDef& gauge);

/// Whether `box` holds `point` (in 64 bits: no box near the 32-bit limits
/// overflows).
bool MouseBoxHolds(const PIXBOX& box, PIXPOINT point);

}  // namespace drennomar::host
