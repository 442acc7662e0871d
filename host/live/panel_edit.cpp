// Edit mode of the live page: a designer drags a gauge to a new place or
// size, sees the panel file's lines that change, saves, and undoes.
//
// The gauge moves on screen at once; the panel file changes only through
// the panel-saving verbs (`panel move`, `panel save`), so that a save from
// the page keeps every other byte of the file, a backup, and the original
// untouched on any failure, as a save from a script does. A preview is a
// save into a scratch file, compared line by line with the panel file.
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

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

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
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
    // On screen at once: the placement where the line now puts it.
    for (ConfigGauge& cg :
         reloading_->last_good.windows[static_cast<std::size_t>(m.window)].gauges) {
        if (cg.number != at->line.number) continue;
        cg.x = m.x;
        cg.y = m.y;
        if (m.width > 0) {
            cg.width  = m.width;
            cg.height = m.height;
        }
        const ConfigWindow& cw = reloading_->last_good.windows[static_cast<std::size_t>(m.window)];
        auto [sx, sy] = PixelsPerUnit(cw, panel_.Windows()[static_cast<std::size_t>(m.window)]);
        at->instance->position = {static_cast<SINT32>(std::lround(m.x * sx)),
                                  static_cast<SINT32>(std::lround(m.y * sy))};
        if (m.width > 0) {
            at->instance->width  = static_cast<SINT32>(std::lround(m.width * sx));
            at->instance->height = static_cast<SINT32>(std::lround(m.height * sy));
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
    namespace fs = std::filesystem;
    auto answer  = [&](const char* what, const std::string& text) {
        out->push_back({client, false, EditAnswer(what, text)});
    };
    if (reloading_ == nullptr) {
        answer("error", "the built-in panel has no file to save");
        return;
    }
    std::string file = reloading_->last_good.file;
    std::vector<std::string> printed;
    std::string error;
    if (write) {
        if (!RunRecorded("panel save", &printed, &error)) {
            answer("error", error);
            return;
        }
        answer("saved", file);
        return;
    }
    // A preview: the save written to a scratch file, compared with the file.
    fs::path scratch = fs::temp_directory_path() / Format("drennomar-preview-%d.cfg", getpid());
    capture_         = &printed;
    capture_error_.clear();
    bool ok  = interpreter_->RunLine("panel save " + scratch.string(), "<live>", 0);
    capture_ = nullptr;
    if (!ok) {
        answer("error", capture_error_);
        return;
    }
    std::vector<std::string> before = FileLines(file), after = FileLines(scratch.string());
    std::error_code ec;
    fs::remove(scratch, ec);
    fs::remove(scratch.string() + ".bak", ec);
    JsonWriter j;
    j.BeginObject().Key("type").String("edit").Key("what").String("preview");
    j.Key("file").String(ValidUtf8(file)).Key("changes").BeginArray();
    for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
        const std::string* a = i < before.size() ? &before[i] : nullptr;
        const std::string* b = i < after.size() ? &after[i] : nullptr;
        if (a != nullptr && b != nullptr && *a == *b) continue;
        j.BeginObject().Key("line").Int(static_cast<std::int64_t>(i + 1));
        j.Key("before").String(a != nullptr ? ValidUtf8(*a) : "");
        j.Key("after").String(b != nullptr ? ValidUtf8(*b) : "").EndObject();
    }
    j.EndArray().EndObject();
    out->push_back({client, false, j.Text()});
}

}  // namespace drennomar::host::live
