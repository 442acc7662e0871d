// The live panel reads its panel file again when it or one of its pictures
// changes on disk (see live_panel.h): the designer's loop of editing
// panel.cfg and looking, without restarting anything.
//
// The clock, the drive (simulation variables, named variables, failures,
// the rover's motion) and the pages' own state (inspector, plots) carry
// over; the placements start afresh, as a panel freshly placed. A file
// with errors changes nothing on screen: the pages get its problems and
// the last panel that read well stays.
#include <algorithm>
#include <utility>

#include "host/core/text_numbers.h"
#include "host/live/live_panel.h"
#include "host/live/panel_notes.h"
#include "host/live/panel_watch.h"

namespace drennomar::host::live {
namespace {

/// How long a changed file must stay quiet before it is read: editors and
/// copies write in several steps, and a half-written file reads badly.
constexpr auto kSettle = std::chrono::milliseconds(150);

/// What the drive has set, to set again on the panel placed anew.
struct DriveValues {
    std::vector<std::pair<SIM_TOKEN, double>> tokens;
    std::vector<std::pair<std::string, double>> named;
    std::vector<FAILURE_KEY> failures;
};

DriveValues TakeDriveValues(PanelHost& panel, const std::vector<SIM_TOKEN>& tokens) {
    DriveValues v;
    for (SIM_TOKEN t : tokens) v.tokens.emplace_back(t, panel.Token(t));
    for (const std::string& name : panel.NamedNames())
        v.named.emplace_back(name, panel.Named(name));
    for (const GaugeDef& def : panel.Gauges()) {
        for (const ElementNode& node : def.elements) {
            const FailureRecord* f = node.element->failure_systems;
            for (std::size_t k = 0; f != nullptr && k < kMaxFailureRecords && f[k].key != 0; ++k) {
                if (panel.FailureActive(f[k].key)) v.failures.push_back(f[k].key);
            }
        }
    }
    return v;
}

void PutDriveValues(PanelHost& panel, const DriveValues& v) {
    for (const auto& [token, value] : v.tokens) panel.SetToken(token, value);
    for (const auto& [name, value] : v.named) panel.SetNamed(name, value);
    for (FAILURE_KEY key : v.failures) panel.SetFailure(key, true);
}

}  // namespace

void LivePanel::WatchPanelFiles() {
    reloading_.reset();
    if (panel_file_.empty()) return;
    ConfigReport ignored;
    auto r       = std::make_unique<PanelReloading>();
    r->last_good = ReadPanelConfig(panel_file_, &ignored);
    r->watch.Watch(PanelFilesOf(r->last_good));
    reloading_ = std::move(r);
}

void LivePanel::CheckPanelFiles(Clock::time_point now, std::vector<Outgoing>* out) {
    if (reloading_ == nullptr) return;
    if (reloading_->watch.Changed()) {
        reloading_->pending    = true;
        reloading_->changed_at = now;
    }
    if (reloading_->pending && now - reloading_->changed_at >= kSettle) {
        reloading_->pending = false;
        ReloadPanel(out);
    }
}

void LivePanel::ReloadPanel(std::vector<Outgoing>* out) {
    PanelReloading& r = *reloading_;
    ConfigReport report;
    PanelConfig config = ReadPanelConfig(panel_file_, &report);
    // A file renamed over keeps its name but not its watch: watch again,
    // with the pictures it names now.
    r.watch.Watch(PanelFilesOf(report.Ok() ? config : r.last_good));
    DriveValues drive = TakeDriveValues(panel_, ShownTokens());

    bool cleared = false, placed = false;
    if (report.Ok()) {
        panel_.ClearPanel();
        cleared = true;
        // Through the `panel` verb, as at the start: the panel-saving verbs
        // then edit the file as it is now, not as it was.
        problems_.clear();
        std::vector<std::string> printed;
        capture_          = &printed;
        collect_problems_ = true;
        placed            = interpreter_->RunLine("panel " + panel_file_, "<live>", 0);
        collect_problems_ = false;
        capture_          = nullptr;
        // The verb's own summary of a failure repeats what the lines say.
        problems_.erase(
            std::remove_if(problems_.begin(), problems_.end(),
                           [](const std::string& l) { return l.rfind("<live>", 0) == 0; }),
            problems_.end());
        if (placed) {
            ConfigReport again;
            config = ReadPanelConfig(panel_file_, &again);
        }
    } else {
        problems_ = report.InFileOrder();
    }
    if (!placed) {
        // The last good panel again; the pages keep what they show.
        if (cleared) {
            panel_.ClearPanel();
            ConfigReport again;
            PlacePanelConfig(panel_, r.last_good, &again);
            PutDriveValues(panel_, drive);
            BuildWindows();
        }
        out->push_back({-1, false, ProblemsMessage(problems_, true)});
        Note("# the panel file changed on disk and has errors: the last good panel stays");
        return;
    }
    PutDriveValues(panel_, drive);
    r.last_good = std::move(config);
    BuildWindows();
    Note("# the panel file changed on disk and was read again");
    state_dirty_ = true;
    paint_dirty_ = false;
    std::vector<Outgoing> ignored;
    Paint(&ignored);  // the new windows' first pictures, sent whole below
    Welcome(-1, out);
}

}  // namespace drennomar::host::live
