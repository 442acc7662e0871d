// What a panel configuration holds: the report of what reading and placing
// found, and the comparison of two configurations as panels.
#include "host/panel_files/panel_description.h"

#include <algorithm>

#include "host/core/text_numbers.h"
#include "host/panel_files/panel_text.h"

namespace drennomar::host {

using panel_text::Folded;
using panel_text::Lower;

// The message goes both to `notes` and to `entries_`, which InFileOrder sorts, so notes appear
// there alongside warnings and errors.
void ConfigReport::Note(std::string_view file, int line, const std::string& text) {
    std::string message =
        Format("%.*s:%d: note: %s", static_cast<int>(file.size()), file.data(), line, text.c_str());
    notes.push_back(message);
    entries_.push_back({line, std::move(message)});
}

void ConfigReport::Warn(std::string_view file, int line, const std::string& text) {
    // When strict, nothing reaches `warnings`: Warn("panel.cfg", 12, "x") records "panel.cfg:12:
    // strict: x" as an error, so Ok() turns false.
    if (strict) {
        Error(file, line, "strict: " + text);
        return;
    }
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

void ConfigReport::FileError(std::string_view file, const std::string& text) {
    std::string message =
        Format("%.*s: %s", static_cast<int>(file.size()), file.data(), text.c_str());
    errors.push_back(message);
    entries_.push_back({0, std::move(message)});
}

std::vector<std::string> ConfigReport::InFileOrder() const {
    // The sort works on a copy, so the method stays const; stable_sort keeps messages of one line
    // in the order they were recorded. Messages of different files are ordered by line number
    // alone.
    std::vector<Entry> sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.line < b.line; });
    std::vector<std::string> out;
    for (Entry& e : sorted) out.push_back(std::move(e.text));
    return out;
}

std::string PanelDifference(const PanelConfig& a, const PanelConfig& b) {
    // Windows are matched by index, so the same windows in another order count as a difference.
    if (a.windows.size() != b.windows.size()) {
        return Format("%zu windows against %zu", a.windows.size(), b.windows.size());
    }
    for (size_t i = 0; i < a.windows.size(); ++i) {
        const ConfigWindow& x = a.windows[i];
        const ConfigWindow& y = b.windows[i];
        // The description names a's section.
        std::string where     = "[" + x.section + "]";
        auto differs          = [&](const char* what) { return where + ": " + what + " differs"; };
        // Section names are compared without case: "Window00" and "WINDOW00" match.
        if (Lower(x.section) != Lower(y.section)) return where + " against [" + y.section + "]";
        if (x.kind != y.kind || x.number != y.number) return differs("kind or number");
        if (x.title != y.title) return differs("title");
        if (x.size_x != y.size_x || x.size_y != y.size_y) return differs("size_mm");
        if (x.pixel_x != y.pixel_x || x.pixel_y != y.pixel_y) return differs("pixel_size");
        // The colours are compared even where neither window has one, so RgbColour needs only
        // operator==.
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
        // Gauges are matched by position in the sorted vectors.
        if (x.gauges.size() != y.gauges.size()) {
            return where + Format(": %zu gauges against %zu", x.gauges.size(), y.gauges.size());
        }
        for (size_t g = 0; g < x.gauges.size(); ++g) {
            const ConfigGauge& p = x.gauges[g];
            const ConfigGauge& q = y.gauges[g];
            // Module and name are compared folded; the key as written, the line, the number spans
            // and value_end are not compared.
            if (p.number != q.number || Folded(p.module) != Folded(q.module) ||
                Folded(p.name) != Folded(q.name) || p.x != q.x || p.y != q.y ||
                p.width != q.width || p.height != q.height || p.has_place != q.has_place ||
                p.parameters != q.parameters || p.html != q.html) {
                // Both gauges are described in full, although the difference may lie in
                // `parameters` or `html`, which the message does not show.
                return where +
                       Format(": gauge%02d %s!%s %d,%d %d,%d against gauge%02d %s!%s %d,%d %d,%d",
                              p.number, p.module.c_str(), p.name.c_str(), p.x, p.y, p.width,
                              p.height, q.number, q.module.c_str(), q.name.c_str(), q.x, q.y,
                              q.width, q.height);
            }
        }
    }
    // The first difference found ends the comparison; "" means none was found.
    return "";
}

}  // namespace drennomar::host
