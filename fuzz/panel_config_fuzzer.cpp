// The panel-configuration reader under any text: whatever the file holds
// (single bytes or UTF-16 by its mark), reading it must not crash, every
// message must carry `fuzz.cfg:LINE:`, and what it accepts must keep to the
// bounds a panel can mean. An accepted configuration is then placed on a
// panel with the module taken on, and opened for edits: unchanged it gives
// every byte back, and moving its first placed line changes that line only
// and reads back at the new place.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/module_at_load.h"
#include "host/panel_files/panel_config.h"
#include "host/panel_files/panel_editing.h"
#include "panel/module_imports.h"

namespace {

using drennomar::host::ConfigReport;
using drennomar::host::PanelConfig;
using drennomar::host::PanelHost;

constexpr char kFile[] = "fuzz.cfg";

[[noreturn]] void Broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "panel configuration promise broken: %s (%.*s)\n", what,
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// "fuzz.cfg:N: ..." with N from 0 (the file as a whole) to the last line.
void CheckMessage(const std::string& message, long long line_count) {
    const std::string prefix = std::string(kFile) + ":";
    if (message.compare(0, prefix.size(), prefix) != 0)
        Broken("a message without its FILE", message);
    size_t at   = prefix.size();
    long long n = 0;
    bool digits = false;
    while (at < message.size() && message[at] >= '0' && message[at] <= '9' && n <= line_count) {
        n      = n * 10 + (message[at] - '0');
        digits = true;
        ++at;
    }
    if (!digits || n > line_count || message.compare(at, 2, ": ") != 0) {
        Broken("a message without its LINE", message);
    }
}

void CheckInRange(const char* what, long long v, long long low, long long high) {
    if (v < low || v > high) Broken(what, std::to_string(v));
}

void CheckAccepted(const PanelConfig& config) {
    for (const auto& w : config.windows) {
        CheckInRange("window size", w.size_x, 0, 32767);
        CheckInRange("window size", w.size_y, 0, 32767);
        CheckInRange("pixel size", w.pixel_x, 0, 32767);
        CheckInRange("pixel size", w.pixel_y, 0, 32767);
        CheckInRange("position", w.position, -1, 8);
        CheckInRange("visible", w.visible, 0, 1);
        for (double f : {w.window_size[0], w.window_size[1], w.window_pos[0], w.window_pos[1]}) {
            if (!(f >= 0.0 && f <= 1.0)) Broken("a window fraction", std::to_string(f));
        }
        int last = -1;
        for (const auto& g : w.gauges) {
            if (g.number < last) Broken("gauges out of number order", g.name);
            last = g.number;
            CheckInRange("gauge x", g.x, -32767, 32767);
            CheckInRange("gauge y", g.y, -32767, 32767);
            CheckInRange("gauge width", g.width, 0, 32767);
            CheckInRange("gauge height", g.height, 0, 32767);
        }
    }
}

/// Unchanged, the file comes back byte for byte; a move of the first
/// placed line changes that line alone and reads back at the new place.
void CheckEdits(PanelHost& panel, drennomar::host::PanelFileText file, PanelConfig config,
                std::vector<drennomar::host::PlacedLine> placed) {
    const std::string bytes = file.bytes;
    const bool reversible   = file.reversible;
    if (placed.empty()) return;
    const auto first      = placed.front();
    const std::string key = config.windows[first.config_window].gauges[first.config_gauge].key;
    drennomar::host::PanelFileEditor editor(std::move(file), std::move(config), std::move(placed));
    if (editor.Bytes() != bytes) Broken("an unchanged file does not come back whole", key);
    std::string error;
    if (!editor.Move(panel, first.window, key, -7, 12345, std::pair{3, 4}, &error)) {
        if (reversible) Broken("a move refused", error);
        return;
    }
    const auto changes = editor.Changes();
    if (changes.size() != 1) Broken("a move changed other lines", key);
    const drennomar::host::PanelFileText now = drennomar::host::DecodePanelText(editor.Bytes());
    ConfigReport again;
    const PanelConfig reread = drennomar::host::ParsePanelConfig(now.text, kFile, &again);
    for (const auto& w : reread.windows) {
        for (const auto& g : w.gauges) {
            if (g.line != changes[0].line || g.key != key) continue;
            if (g.x != -7 || g.y != 12345 || g.width != 3 || g.height != 4) {
                Broken("a moved line reads back elsewhere", changes[0].after);
            }
            return;
        }
    }
    Broken("a moved line is gone", changes[0].after);
}

struct Harness {
    PanelHost panel;
    Harness() {
        std::string error;
        if (!panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) {
            Broken("the host refuses the module", error);
        }
        drennomar::fuzz::NoteLoadFlags(panel);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static Harness& h = *new Harness;  // never destroyed: the module stays taken on
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    long long line_count = 1;
    for (char c : text) line_count += c == '\n' ? 1 : 0;

    drennomar::host::PanelFileText file = drennomar::host::DecodePanelText(std::string(text));
    ConfigReport report;
    PanelConfig config = drennomar::host::ParsePanelConfig(file.text, kFile, &report);
    for (const auto& m : report.errors) CheckMessage(m, line_count);
    for (const auto& m : report.warnings) CheckMessage(m, line_count);
    for (const auto& m : report.notes) CheckMessage(m, line_count);
    if (!report.Ok()) return 0;
    CheckAccepted(config);

    h.panel.ClearPanel();
    drennomar::fuzz::BackToLoad();
    ConfigReport placing;
    std::vector<drennomar::host::PlacedLine> placed;
    const bool ok = drennomar::host::PlacePanelConfig(h.panel, config, &placing, &placed);
    for (const auto& m : placing.errors) CheckMessage(m, line_count);
    h.panel.UpdateAll();
    if (ok) CheckEdits(h.panel, std::move(file), std::move(config), std::move(placed));
    h.panel.ClearPanel();
    return 0;
}
