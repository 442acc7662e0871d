// The mouse: tooltips and left single clicks, from a gauge's mouse table
// (see mouse_areas.h for how the table is read).
#include <cstdint>
#include <vector>

#include "host/core/mouse_areas.h"
#include "host/core/panel_host.h"

namespace drennomar::host {

bool MouseBoxHolds(const PIXBOX& box, PIXPOINT p) {
    auto x = static_cast<std::int64_t>(p.x), y = static_cast<std::int64_t>(p.y);
    return x >= box.x && y >= box.y && x < static_cast<std::int64_t>(box.x) + box.w &&
           y < static_cast<std::int64_t>(box.y) + box.h;
}

std::vector<MouseArea> MouseAreas(const GaugeDef& gauge) {
    std::vector<MouseArea> areas;
    const MouseRect* table = gauge.header->mouse_rect;
    if (table == nullptr) return areas;
    std::vector<std::size_t> open;  // the parent areas open now, by index in `areas`
    for (size_t i = 0; i < kMaxMouseEntries && table[i].rect_flags != MOUSE_RECT_EOL; ++i) {
        const MouseRect& r = table[i];
        switch (r.rect_flags) {
            case MOUSE_RECT_PARENT:
                open.push_back(areas.size());
                areas.push_back({&r, r.relative_box, true, false, static_cast<int>(open.size())});
                break;
            case MOUSE_RECT_END_PARENT:
                if (!open.empty()) open.pop_back();
                break;
            case MOUSE_RECT_USER:
                if (!open.empty() && areas[open.back()].tooltip == nullptr) {
                    areas[open.back()].tooltip = r.target.tooltip;
                }
                break;
            case MOUSE_RECT_CHILD: {
                bool click = (r.mouse_flags & MOUSE_LEFTSINGLE) != 0 && r.target.handler != nullptr;
                areas.push_back({&r, r.relative_box, false, click, static_cast<int>(open.size())});
                break;
            }
            default:
                break;
        }
    }
    return areas;
}

// The innermost area that holds the point and has a tooltip wins; among
// areas equally deep, the first in the table. An area is taken on its own
// box: the outer area of the usual layout has an empty box and yet its
// inner areas count.
const char* PanelHost::Tooltip(const GaugeDef& gauge, PIXPOINT point) const {
    const char* best = nullptr;
    int best_depth   = 0;
    for (const MouseArea& area : MouseAreas(gauge)) {
        if (area.parent && area.tooltip != nullptr && MouseBoxHolds(area.box, point) &&
            (best == nullptr || area.depth > best_depth)) {
            best       = area.tooltip;
            best_depth = area.depth;
        }
    }
    return best;
}

// Only click entries that listen for a left single click take it; the
// handler gets its own copy of the point.
std::optional<BOOL32> PanelHost::Click(const GaugeDef& gauge, PIXPOINT point) {
    for (const MouseArea& area : MouseAreas(gauge)) {
        if (area.click && MouseBoxHolds(area.box, point)) {
            PIXPOINT p = point;
            return area.entry->target.handler(&p, MOUSE_LEFTSINGLE);
        }
    }
    return std::nullopt;
}

}  // namespace drennomar::host
