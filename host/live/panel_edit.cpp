// Edit mode of the live page: a designer drags a gauge to a new place or
// size, sees the panel file's lines that change, saves, and undoes.
//
// The gauge moves on screen at once; the panel file changes only through
// the panel-saving verbs (`panel move`, `panel save`), so that a save from
// the page keeps every other byte of the file, a backup, and the original
// untouched on any failure, as a save from a script does. The preview is
// the lines those verbs have changed so far.
#include <algorithm>

#include "host/core/json_writer.h"
#include "host/core/text_numbers.h"
#include "host/live/live_panel.h"
#include "host/live/panel_watch.h"

namespace drennomar::host::live {
namespace {

/// Pixels of a window per design unit, across and down.
std::pair<double, double> PixelsPerUnit(const ConfigWindow& cw, const PanelWindow& w) {
    double sx = cw.size_x > 0 && w.width > 0 ? static_cast<double>(w.width) / cw.size_x : 1.0;
    double sy = cw.size_y > 0 && w.height > 0 ? static_cast<double>(w.height) / cw.size_y : sx;
    return {sx, sy};
}

std::string EditAnswer(const char* what, const std::string& text) {
    JsonWriter j;
    j.BeginObject().Key("type").String("edit").Key("what").String(what);
    j.Key("text").String(ValidUtf8(text)).EndObject();
    return j.Text();
}

}  // namespace

std::vector<LivePanel::EditableGauge> LivePanel::EditableGauges() {
    std::vector<EditableGauge> found;
    if (reloading_ == nullptr) return found;
    const PanelConfig& config = reloading_->last_good;
    const auto& windows       = panel_.Windows();
    for (std::size_t wi = 0; wi < config.windows.size() && wi < windows.size(); ++wi) {
        const ConfigWindow& cw = config.windows[wi];
        // Our gauges are placed in gauge-number order, window by window:
        // the n-th of our lines is the n-th placement on the window.
        std::vector<GaugeInstance*> placed;
        for (const auto& instance : panel_.Instances()) {
            if (instance->window == static_cast<int>(wi)) placed.push_back(instance.get());
        }
        std::size_t next = 0;
        for (const ConfigGauge& g : cw.gauges) {
            if (!SameModule(g.module, panel_.ModuleName()) || panel_.FindGauge(g.name) == nullptr)
                continue;
            if (next >= placed.size()) break;
            found.push_back({static_cast<int>(wi), g, placed[next++]});
        }
    }
    return found;
}

void LivePanel::WriteEditables(JsonWriter& j) {
    // Only a panel read from a file can be saved.
    j.Key("editable").Bool(reloading_ != nullptr);
    j.Key("edit").BeginArray();
    for (const EditableGauge& e : EditableGauges()) {
        const ConfigWindow& cw = reloading_->last_good.windows[static_cast<std::size_t>(e.window)];
        const PanelWindow& w   = panel_.Windows()[static_cast<std::size_t>(e.window)];
        auto [sx, sy]          = PixelsPerUnit(cw, w);
        PixelRect r            = PlacementBox(*e.instance);
        j.BeginObject().Key("window").Int(e.window);
        j.Key("key").String(Format("gauge%02d", e.line.number));
        j.Key("line").Int(e.line.line).Key("placement").String(PlacementName(*e.instance));
        j.Key("x").Int(e.line.x).Key("y").Int(e.line.y);
        j.Key("w").Int(e.line.width).Key("h").Int(e.line.height);
        j.Key("pixelsPerUnit").BeginArray().Real(sx).Real(sy).EndArray();
        j.Key("box").BeginArray().Int(r.x0).Int(r.y0).Int(r.x1 - r.x0).Int(r.y1 - r.y0).EndArray();
        j.EndObject();
    }
    j.EndArray();
}

void LivePanel::MoveGauge(int client, const Message& m, std::vector<Outgoing>* out) {
    auto answer = [&](const char* what, const std::string& text) {
        out->push_back({client, false, EditAnswer(what, text)});
    };
    std::string key = m.name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EditableGauge* at                 = nullptr;
    std::vector<EditableGauge> gauges = EditableGauges();
    for (EditableGauge& e : gauges) {
        if (e.window == m.window && Format("gauge%02d", e.line.number) == key) at = &e;
    }
    if (at == nullptr) {
        answer("error", Format("window %d has no gauge line %s of ours", m.window, m.name.c_str()));
        return;
    }
    std::string line = Format("panel move %d %s %d %d", m.window, key.c_str(), m.x, m.y);
    if (m.width > 0) line += Format(" %d %d", m.width, m.height);
    std::vector<std::string> printed;
    std::string error;
    if (!RunRecorded(line, &printed, &error)) {
        answer("error", error);
        return;
    }
    // The verb moved the placement; the page's boxes follow the line.
    for (ConfigGauge& cg :
         reloading_->last_good.windows[static_cast<std::size_t>(m.window)].gauges) {
        if (cg.number != at->line.number) continue;
        cg.x = m.x;
        cg.y = m.y;
        if (m.width > 0) {
            cg.width  = m.width;
            cg.height = m.height;
        }
    }
    BuildWindows();
    std::vector<Outgoing> ignored;
    Paint(&ignored);
    paint_dirty_ = false;
    Welcome(-1, out);
    answer("moved", line);
}

void LivePanel::SaveEdits(int client, bool write, std::vector<Outgoing>* out) {
    auto answer = [&](const char* what, const std::string& text) {
        out->push_back({client, false, EditAnswer(what, text)});
    };
    if (reloading_ == nullptr) {
        answer("error", "the built-in panel has no file to save");
        return;
    }
    std::string file = reloading_->last_good.file;
    std::vector<std::string> printed;
    if (write) {
        // Not a line of the recorded session: replaying a session must not
        // write the user's file. The moves before it replay as they were.
        capture_ = &printed;
        capture_error_.clear();
        bool ok  = interpreter_->RunLine("panel save", "<live>", 0);
        capture_ = nullptr;
        if (!ok) {
            answer("error", capture_error_);
            return;
        }
        Note("# the panel file was saved here: " + file);
        answer("saved", file);
        return;
    }
    // A preview: the lines the moves changed, "LINE - before", "LINE + after".
    capture_ = &printed;
    capture_error_.clear();
    bool ok  = interpreter_->RunLine("panel changes", "<live>", 0);
    capture_ = nullptr;
    if (!ok) {
        answer("error", capture_error_);
        return;
    }
    JsonWriter j;
    j.BeginObject().Key("type").String("edit").Key("what").String("preview");
    j.Key("file").String(ValidUtf8(file)).Key("changes").BeginArray();
    for (std::size_t i = 0; i + 1 < printed.size(); i += 2) {
        long long number      = 0;
        std::size_t at_before = printed[i].find(" - "), at_after = printed[i + 1].find(" + ");
        if (at_before == std::string::npos || at_after == std::string::npos ||
            !ParseInteger(std::string_view(printed[i]).substr(0, at_before), &number))
            continue;
        j.BeginObject().Key("line").Int(number);
        j.Key("before").String(ValidUtf8(printed[i].substr(at_before + 3)));
        j.Key("after").String(ValidUtf8(printed[i + 1].substr(at_after + 3))).EndObject();
    }
    j.EndArray().EndObject();
    out->push_back({client, false, j.Text()});
}

}  // namespace drennomar::host::live
