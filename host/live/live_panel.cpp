// The live panel (see live_panel.h).
#include "host/live/live_panel.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "host/all_verbs.h"
#include "host/core/json_writer.h"
#include "host/core/mouse_areas.h"
#include "host/core/text_numbers.h"
#include "host/drive/drive.h"
#include "host/pictures/window_scenes.h"
#include "panel/tokens.h"

namespace drennomar::host::live {
namespace {

/// Where the rover stands when no script says otherwise: at the Lunar
/// Module, batteries charged, standing still (the default drive's start).
constexpr const char* kStartLines[] = {
    "token 0x47 2903841", "token 0x48 2838206015166",
    "token 0x53 75",      "token 0x4D 0",
    "token 0x4F 0",       "token 0x227 0",
    "token 0x130 0.98",   "token 0x12F 0.97",
    "token 0x2F0 24",     "token 0x2EE 4",
    "token 0x196 0",      "token 0x188 0",
    "token 0x150 1",      "rover on",
};

// Pairs a simulation token with the label clients get for it in the hello and state messages.
struct TokenName {
    SIM_TOKEN id;
    const char* name;
};

/// The simulation variables the panel's gauges read, by readable name.
constexpr TokenName kTokenNames[] = {
    {TICK18, "tick (18 Hz)"},
    {kTokenHeadingDeg, "heading (degrees)"},
    {kTokenGroundSpeedFps, "ground speed (ft/s)"},
    {kTokenLatitude, "latitude (metres north)"},
    {kTokenLongitude, "longitude (2^48 a circle)"},
    {kTokenPitchDeg, "pitch (degrees, + nose down)"},
    {kTokenBankDeg, "bank (degrees)"},
    {kTokenBattery1Charge, "battery 1 charge"},
    {kTokenBattery2Charge, "battery 2 charge"},
    {kTokenBatteryVoltage, "battery voltage"},
    {kTokenBatteryCurrent, "battery current"},
    {kTokenDriveEnable, "drive enable"},
    {kTokenDriveLoad, "drive load"},
    {kTokenRateMultiplier, "rate multiplier"},
};

/// Frames one tick of the clock runs at most; a clock that falls further
/// behind (a slow machine at x1024) drops the rest rather than catch up.
constexpr double kMaxFramesPerTick = 4096.0;
/// How often the values go out while they change.
constexpr auto kStateEvery = std::chrono::milliseconds(100);
/// Trace lines kept between two sends; the rest are counted.
constexpr std::size_t kMaxTraceLines = 400;

// The kind names sent in JSON; any element type not listed here appears as "?".
const char* KindName(ElementKind kind) {
    switch (kind) {
        case ELEMENT_STATIC_IMAGE:
            return "static_image";
        case ELEMENT_NEEDLE:
            return "needle";
        case ELEMENT_STRING:
            return "string";
        case ELEMENT_SLIDER:
            return "slider";
        case ELEMENT_ICON:
            return "icon";
        default:
            return "?";
    }
}

// Lower-case "#rrggbb": {255, 128, 0} gives "#ff8000".
std::string Colour(const RgbColour& c) { return Format("#%02x%02x%02x", c.r, c.g, c.b); }

}  // namespace

// Returns valid text unchanged. Otherwise valid sequences are copied, and each stray byte is
// re-encoded as the two-byte UTF-8 form of the code point with that byte's value: 0xE9 becomes C3
// A9.
std::string ValidUtf8(std::string text) {
    if (IsUtf8(text)) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = Utf8SequenceLength(text, i);
        if (n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            auto c = static_cast<unsigned char>(text[i++]);
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Per-window state, stored in windows_ at the same index as panel_.Windows(). `diff` remembers
// what was last sent, so each paint can produce patches against it.
struct LivePanel::Window {
    bool drawn = false;  // the window has a scene on its canvas of the panel's pixels
    /// A window with nothing to draw, and a logic-only section: its
    /// background colour, sent once.
    std::vector<std::uint32_t> blank_pixels;
    // Its canvas points into blank_pixels, so that vector must not be resized once the canvas is
    // set.
    WindowPixels blank;
    TileDiff diff;
};

// Builds the PanelPixels from the bitmap source and delegates to the other constructor.
LivePanel::LivePanel(PanelHost& panel, std::shared_ptr<BitmapSource> bitmaps)
    : LivePanel(panel, std::make_shared<PanelPixels>(std::move(bitmaps))) {}

LivePanel::LivePanel(PanelHost& panel, std::shared_ptr<PanelPixels> pixels)
    : panel_(panel), pixels_(std::move(pixels)) {
    // The interpreter's printed lines are kept only while capture_ points somewhere; at other
    // times they are dropped.
    auto out = [this](std::string_view line) {
        if (capture_ != nullptr) capture_->emplace_back(line);
    };
    // Keeps only the latest error line, which the callers clear before each line they run.
    auto err     = [this](std::string_view line) { capture_error_ = std::string(line); };
    interpreter_ = std::make_unique<ScriptInterpreter>(panel_, out, err);
    AddAllVerbs(*interpreter_);
    InstallDrive(*interpreter_);  // the rover moves, ramps run
}

// The trace callback captures `this`, so it is removed before the object goes away.
LivePanel::~LivePanel() {
    if (tracing_) panel_.SetTrace(nullptr);
}

// Builds {"type":"status","text":...}; Handle uses it to tell one client that a line was refused.
std::string LivePanel::Status(const std::string& what) {
    JsonWriter j;
    j.BeginObject().Key("type").String("status").Key("text").String(what).EndObject();
    return j.Text();
}

// Runs the panel line first. The default start lines run only when there are no scripts; otherwise
// each script runs line by line. The first failure stops everything and sets *error. Lines that
// succeed go to start_lines_ so SessionScript can replay them. Printed output is held back and
// written to stderr after all lines have run. Then windows_ is built and painted once.
bool LivePanel::Start(const std::string& panel_config, const std::vector<std::string>& scripts,
                      std::string* error) {
    std::vector<std::string> printed;
    capture_ = &printed;
    auto run = [&](const std::string& line, const std::string& file, int no) {
        // Cleared so that a failing line never reports an earlier line's error.
        capture_error_.clear();
        if (!interpreter_->RunLine(line, file, no)) {
            *error = capture_error_;
            return false;
        }
        // Only accepted lines are kept for the session script.
        start_lines_.push_back(line);
        return true;
    };
    bool ok = run("panel " + panel_config, "--panel", 1);
    if (ok && scripts.empty()) {
        for (const char* line : kStartLines) {
            if (!(ok = run(line, "start", 1))) break;
        }
    }
    for (const std::string& path : scripts) {
        if (!ok) break;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *error = path + ": cannot open the script";
            ok     = false;
            break;
        }
        std::string line;
        int no = 0;
        while (ok && std::getline(in, line)) ok = run(line, path, ++no);
    }
    // Reset before printing because `printed` is a local that is about to go out of scope.
    capture_ = nullptr;
    for (const std::string& line : printed) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (!ok) return false;

    for (std::size_t i = 0; i < panel_.Windows().size(); ++i) {
        const int index       = static_cast<int>(i);
        auto w                = std::make_unique<Window>();
        // True if any placement sits in this window.
        bool placed           = std::any_of(panel_.Instances().begin(), panel_.Instances().end(),
                                            [&](const auto& p) { return p->window == index; });
        const PanelWindow& pw = panel_.Windows()[i];
        // A window of others' gauges or with a picture is drawn like any
        // other; a logic-only section has nothing to show.
        w->drawn = placed || !pw.placeholders.empty() || pw.background_picture != nullptr;
        if (w->drawn) {
            // Also for a logic-only section: its placements' boxes and mouse
            // areas are still told to the page, from its frame.
            pixels_->SetScene(index, WindowScene(panel_, index, *pixels_));
            // A logic-only window is drawn once here so that its frame exists. Paint still sends
            // its blank canvas, not these pixels.
            if (pw.logic_only) pixels_->Draw(index);
        }
        if (!w->drawn || pw.logic_only) {
            // At least 1 by 1, so a window with no size still has a canvas.
            const int width = std::max(1, pw.width), height = std::max(1, pw.height);
            // Opaque ARGB: background (0x10, 0x20, 0x30) gives 0xFF102030.
            const std::uint32_t background = 0xFF000000u | std::uint32_t(pw.background.r) << 16 |
                                             std::uint32_t(pw.background.g) << 8 | pw.background.b;
            w->blank_pixels.assign(std::size_t(width) * std::size_t(height), background);
            // The stride is in bytes: 4 per pixel.
            w->blank.canvas  = PixelCanvas{w->blank_pixels.data(), width, height, width * 4};
            // The whole canvas is marked changed, so the first diff covers all of it.
            w->blank.changed = {w->blank.canvas.Bounds()};
        }
        // Set before the first Paint, so the baseline is made with the current compression.
        w->diff.SetCompression(patch_compression_);
        windows_.push_back(std::move(w));
    }
    std::vector<Outgoing> ignored;
    // This paint only sets each diff's baseline. Its output is thrown away, because clients get
    // whole frames from Welcome.
    Paint(&ignored);
    // Reset so that the first Tick does not count the time Start took as frame debt.
    last_tick_ = Clock::now();
    return true;
}

// Folds the frames run since the last recorded line into one "run N" line, so a replay runs the
// same frames before the next action. Does nothing when no frames are pending.
void LivePanel::FlushFrames() {
    if (pending_frames_ == 0) return;
    record_.push_back(Format("run %llu", static_cast<unsigned long long>(pending_frames_)));
    pending_frames_ = 0;
}

// Flushes first so that the pending "run" line comes before this action. The line number is
// record_.size() + 1, the place this line will take in the record. Only accepted lines are
// recorded and mark state and paint dirty.
bool LivePanel::RunRecorded(const std::string& line, std::vector<std::string>* printed,
                            std::string* error) {
    FlushFrames();
    capture_ = printed;
    capture_error_.clear();
    bool ok  = interpreter_->RunLine(line, "<live>", static_cast<int>(record_.size()) + 1);
    capture_ = nullptr;
    if (!ok) {
        *error = capture_error_;
        return false;
    }
    record_.push_back(line);
    state_dirty_ = true;
    paint_dirty_ = true;
    return true;
}

// Adds a comment line at the current point of the record, after any pending frames.
void LivePanel::Note(const std::string& comment) {
    FlushFrames();
    record_.push_back(comment);
}

// The run's printed output is discarded and its result is not checked; frames_ and pending_frames_
// grow by `n` either way.
void LivePanel::RunFrames(std::uint64_t n) {
    if (n == 0) return;
    std::vector<std::string> printed;
    capture_ = &printed;
    interpreter_->RunLine(Format("run %llu", static_cast<unsigned long long>(n)), "<live>", 0);
    capture_ = nullptr;
    frames_ += n;
    pending_frames_ += n;
    state_dirty_ = true;
    paint_dirty_ = true;
}

// The first placement of a gauge uses its plain name and later ones add their ordinal, as in
// "clock#2". Click lines and read-out lines use the same form.
std::string LivePanel::PlacementName(const GaugeInstance& instance) const {
    if (instance.ordinal == 1) return instance.def->name;
    return Format("%s#%d", instance.def->name.c_str(), instance.ordinal);
}

namespace {

/// A placement's scale on its window's frame, across and down: placed
/// size over default size (1 for a gauge without elements).
std::pair<double, double> ScaleOf(const FrameModel& frame, const GaugeInstance& instance) {
    // Returns the scale of the first frame element belonging to this placement.
    for (const FrameElement& e : frame.elements) {
        if (e.instance == &instance) return {e.scale_x, e.scale_y};
    }
    return {1.0, 1.0};
}

/// Whether any area of the gauge's mouse table holds the point.
bool MouseHolds(const GaugeDef& def, PIXPOINT p) {
    // `p` is in the gauge's own unscaled coordinates.
    const std::vector<MouseArea> areas = MouseAreas(def);
    return std::any_of(areas.begin(), areas.end(),
                       [p](const MouseArea& a) { return MouseBoxHolds(a.box, p); });
}

}  // namespace

// Walks placements from last to first, so where boxes overlap the one placed later wins. A window
// point becomes a gauge point by dividing its offset from the position by the scale and flooring:
// x = 130, position 100 and sx = 2 give 15. The point must fall in a mouse area, not just the
// placement box.
GaugeInstance* LivePanel::PlacementAt(int window, int x, int y, PIXPOINT* gauge_point) {
    if (window < 0 || static_cast<std::size_t>(window) >= windows_.size()) return nullptr;
    // A window that is not drawn has no frame to hit-test against.
    if (!windows_[static_cast<std::size_t>(window)]->drawn) return nullptr;
    const FrameModel& frame = pixels_->Frame(window);
    const auto& instances   = panel_.Instances();
    for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
        GaugeInstance& instance = **it;
        if (instance.window != window) continue;
        PixelRect r = pixels_->PlacementRect(instance);
        if (x < r.x0 || y < r.y0 || x >= r.x1 || y >= r.y1) continue;
        auto [sx, sy] = ScaleOf(frame, instance);
        PIXPOINT p{static_cast<SINT32>(std::floor((x - instance.position.x) / sx)),
                   static_cast<SINT32>(std::floor((y - instance.position.y) / sy))};
        if (!MouseHolds(*instance.def, p)) continue;
        *gauge_point = p;
        return &instance;
    }
    return nullptr;
}

// Every message that changes the simulation becomes a script line run through RunRecorded, so the
// session script records it. A refused line is answered only to the sender, with a status.
void LivePanel::Handle(int client, const Message& m, std::vector<Outgoing>* out) {
    std::string error;
    std::vector<std::string> printed;
    auto answer = [&](std::string json) { out->push_back({client, false, std::move(json)}); };
    auto apply  = [&](const std::string& line) {
        if (!RunRecorded(line, &printed, &error)) answer(Status("refused: " + error));
    };
    switch (m.kind) {
        case MessageKind::kToken:
            apply(Format("token 0x%X %s", m.id, Real17(m.value).c_str()));
            break;
        case MessageKind::kNamed:
            apply("named " + m.name + " " + Real17(m.value));
            break;
        case MessageKind::kFail:
            apply(Format("fail %u %s", m.id, m.on ? "on" : "off"));
            break;
        case MessageKind::kRover:
            apply(m.on ? "rover on" : "rover off");
            break;
        // A click is always answered. The line and its result are added only when a placement's
        // mouse area was hit.
        case MessageKind::kClick: {
            PIXPOINT p{0, 0};
            GaugeInstance* at = PlacementAt(m.window, m.x, m.y, &p);
            JsonWriter j;
            j.BeginObject().Key("type").String("click");
            if (at != nullptr) {
                std::string line = Format("click %s %d %d", PlacementName(*at).c_str(), p.x, p.y);
                apply(line);
                // The result is the first line the click printed, or empty if it printed nothing
                // or was refused.
                j.Key("line").String(line).Key("result").String(printed.empty() ? "" : printed[0]);
                // The click shows at the next frame: while running, that frame
                // comes now rather than at its turn.
                if (!paused_) frame_debt_ = std::max(frame_debt_, 1.0);
            }
            answer(j.EndObject().Text());
            break;
        }
        // Hover only reads: nothing is run or recorded.
        case MessageKind::kHover: {
            PIXPOINT p{0, 0};
            GaugeInstance* at = PlacementAt(m.window, m.x, m.y, &p);
            JsonWriter j;
            j.BeginObject().Key("type").String("hover").Key("window").Int(m.window);
            j.Key("x").Int(m.x).Key("y").Int(m.y);
            if (at != nullptr) {
                j.Key("gauge").String(PlacementName(*at)).Key("gx").Int(p.x).Key("gy").Int(p.y);
                j.Key("tip").StringOrNull(panel_.Tooltip(*at->def, p));
            } else {
                j.Key("tip").Null();
            }
            answer(j.EndObject().Text());
            break;
        }
        case MessageKind::kPause:
            // Noted only on a change, so repeated pauses add no lines.
            if (!paused_) Note("# paused");
            paused_      = true;
            state_dirty_ = true;
            break;
        case MessageKind::kPlay:
            if (paused_) {
                // Restarts the clock so that time spent paused does not turn into frames.
                last_tick_ = Clock::now();
                Note("# running");
            }
            paused_      = false;
            // Any fractional frame left over from before is dropped.
            frame_debt_  = 0.0;
            state_dirty_ = true;
            break;
        case MessageKind::kStep:
            // Ignored while running; frames are stepped only while paused.
            if (paused_) RunFrames(static_cast<std::uint64_t>(m.count));
            break;
        case MessageKind::kWarp:
            // Noted only when the factor actually changes.
            if (warp_ != m.count)
                Note(Format("# time warp x%lld", static_cast<long long>(m.count)));
            warp_        = static_cast<int>(m.count);
            state_dirty_ = true;
            break;
        case MessageKind::kTrace:
            tracing_ = m.on;
            if (m.on) {
                // Collects at most kMaxTraceLines lines between sends; further lines are dropped
                // until Tick sends and clears the list.
                panel_.SetTrace([this](std::string_view line) {
                    if (trace_lines_.size() < kMaxTraceLines) trace_lines_.emplace_back(line);
                });
            } else {
                panel_.SetTrace(nullptr);
            }
            state_dirty_ = true;
            break;
        case MessageKind::kPing:
            break;
    }
}

// Frame debt grows by elapsed seconds × kFramesPerSecond × warp. Only the whole part runs, and the
// fraction carries over: a debt of 3.6 runs 3 frames and keeps 0.6.
void LivePanel::Tick(Clock::time_point now, std::vector<Outgoing>* out) {
    // The max(0) below keeps a clock that went backwards from lowering the debt.
    double seconds = std::chrono::duration<double>(now - last_tick_).count();
    last_tick_     = now;
    if (!paused_) {
        frame_debt_ += std::max(0.0, seconds) * kFramesPerSecond * warp_;
        // Anything over kMaxFramesPerTick is dropped, so one tick runs at most 4096 frames.
        frame_debt_ = std::min(frame_debt_, kMaxFramesPerTick);
        auto n      = static_cast<std::uint64_t>(frame_debt_);
        frame_debt_ -= static_cast<double>(n);
        RunFrames(n);
    }
    // The canvas changes only with frames or actions: a tick without
    // either draws nothing.
    if (paint_dirty_) {
        Paint(out);
        paint_dirty_ = false;
    }
    // Trace lines go out on every tick that has any, whether or not the state message is due.
    if (!trace_lines_.empty()) {
        JsonWriter j;
        j.BeginObject().Key("type").String("trace").Key("lines").BeginArray();
        for (const std::string& line : trace_lines_) j.String(line);
        j.EndArray().EndObject();
        out->push_back({-1, false, j.Text()});
        trace_lines_.clear();
    }
    // State goes out at most once every kStateEvery. A dirty state is not lost; it waits for the
    // first tick after the interval.
    if (state_dirty_ && now - last_state_ >= kStateEvery) {
        out->push_back({-1, false, StateJson()});
        last_state_  = now;
        state_dirty_ = false;
    }
}

// Stored so that windows Start creates later get it, and applied to the diffs that already exist.
void LivePanel::SetPatchCompression(int level) {
    patch_compression_ = level;
    for (auto& w : windows_) w->diff.SetCompression(level);
}

// For each window, the blank canvas is used if there is one; otherwise the window is drawn. The
// diff returns patches against what was last sent, and a window with no patches sends nothing.
void LivePanel::Paint(std::vector<Outgoing>* out) {
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        Window& w = *windows_[i];
        const WindowPixels& drawn =
            w.blank.canvas.pixels != nullptr ? w.blank : pixels_->Draw(static_cast<int>(i));
        std::vector<Patch> patches = w.diff.Next(drawn);
        // After the first Paint, which Start makes and discards, a blank window yields no patches;
        // clients see it only through Welcome's whole frame.
        w.blank.changed.clear();  // a blank window is sent whole once
        if (patches.empty()) continue;
        out->push_back({-1, true,
                        FrameMessage(static_cast<int>(i), static_cast<std::uint32_t>(frames_),
                                     w.diff.Width(), w.diff.Height(), patches)});
    }
}

// Sent only to the new client: the hello, every window whole, then the current state. The frame
// count is cut to 32 bits in frame messages.
void LivePanel::Welcome(int client, std::vector<Outgoing>* out) {
    out->push_back({client, false, HelloJson()});
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        const TileDiff& d = windows_[i]->diff;
        out->push_back({client, true,
                        FrameMessage(static_cast<int>(i), static_cast<std::uint32_t>(frames_),
                                     d.Width(), d.Height(), {d.Whole()})});
    }
    out->push_back({client, false, StateJson()});
}

std::string LivePanel::HelloJson() {
    JsonWriter j;
    j.BeginObject().Key("type").String("hello").Key("framesPerSecond").Int(kFramesPerSecond);
    j.Key("tokens").BeginArray();
    for (const TokenName& t : kTokenNames) {
        j.BeginArray().Int(t.id).String(t.name).EndArray();
    }
    j.EndArray();
    // Every failure key an element's failure list names.
    std::vector<FAILURE_KEY> keys;
    for (const GaugeDef& def : panel_.Gauges()) {
        for (const ElementNode& node : def.elements) {
            const FailureRecord* f = node.element->failure_systems;
            // A failure list ends at its first zero key or after kMaxFailureRecords entries,
            // whichever comes first; an element with no list is skipped.
            for (std::size_t k = 0; f != nullptr && k < kMaxFailureRecords && f[k].key != 0; ++k) {
                keys.push_back(f[k].key);
            }
        }
    }
    // Sorted and de-duplicated, so each key appears once, in ascending order.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    j.Key("failures").BeginArray();
    for (FAILURE_KEY k : keys) j.Int(k);
    j.EndArray();

    j.Key("windows").BeginArray();
    for (std::size_t wi = 0; wi < panel_.Windows().size(); ++wi) {
        const PanelWindow& w = panel_.Windows()[wi];
        // Width and height come from the diff, the size the frame messages use.
        const TileDiff& d    = windows_[wi]->diff;
        j.BeginObject().Key("index").Int(static_cast<std::int64_t>(wi));
        j.Key("title").String(w.title).Key("section").String(w.section);
        j.Key("kind").String(w.kind == WindowKind::kVirtualCockpit ? "vc" : "2d");
        j.Key("logicOnly").Bool(w.logic_only);
        j.Key("width").Int(d.Width()).Key("height").Int(d.Height());
        j.Key("background").String(Colour(w.background));
        j.Key("placeholders").BeginArray();
        for (const Placeholder& p : w.placeholders) {
            j.BeginObject().Key("reference").String(p.reference);
            j.Key("x").Int(p.position.x).Key("y").Int(p.position.y);
            j.Key("w").Int(p.width).Key("h").Int(p.height).EndObject();
        }
        j.EndArray();
        PlacementsJson(j, static_cast<int>(wi));
        j.EndObject();
    }
    j.EndArray().EndObject();
    return j.Text();
}

// Every box in window pixels, as the window's frame places and scales it.
void LivePanel::PlacementsJson(JsonWriter& j, int window) {
    j.Key("placements").BeginArray();
    // A window that is not drawn has no frame, so its list stays empty.
    if (!windows_[static_cast<std::size_t>(window)]->drawn) {
        j.EndArray();
        return;
    }
    const FrameModel& frame = pixels_->Frame(window);
    for (const auto& instance : panel_.Instances()) {
        if (instance->window != window) continue;
        const GaugeDef& def = *instance->def;
        auto [sx, sy]       = ScaleOf(frame, *instance);
        // The placement's offset from the frame origin. Mouse areas are scaled from gauge
        // coordinates and then shifted by it: position 100, origin 20, box x 5 and sx 2 give 90.
        double ox           = instance->position.x - frame.origin.x,
               oy           = instance->position.y - frame.origin.y;
        PixelRect r         = pixels_->PlacementRect(*instance);
        j.BeginObject().Key("name").String(PlacementName(*instance));
        j.Key("gauge").String(def.name);
        j.Key("x").Int(r.x0 - frame.origin.x).Key("y").Int(r.y0 - frame.origin.y);
        j.Key("w").Int(r.x1 - r.x0).Key("h").Int(r.y1 - r.y0);
        // "scale" repeats the across scale.
        j.Key("scale").Real(sx).Key("scaleX").Real(sx).Key("scaleY").Real(sy);
        // Mouse areas: click areas and areas with a tooltip.
        j.Key("areas").BeginArray();
        for (const MouseArea& a : MouseAreas(def)) {
            // Keeps only areas that click or have a parent (tooltip areas) and have a positive
            // size.
            if ((!a.parent && !a.click) || a.box.w <= 0 || a.box.h <= 0) continue;
            j.BeginObject().Key("x").Real(ox + a.box.x * sx).Key("y").Real(oy + a.box.y * sy);
            j.Key("w").Real(a.box.w * sx).Key("h").Real(a.box.h * sy);
            j.Key("click").Bool(a.click).EndObject();
        }
        j.EndArray();
        // Element boxes, a needle's what it can sweep.
        j.Key("elements").BeginArray();
        for (const FrameElement& e : frame.elements) {
            if (e.instance != instance.get()) continue;
            j.BeginObject().Key("index").Int(e.index);
            j.Key("kind").String(KindName(e.definition->element_type));
            // The parent comes from the gauge definition's element at the frame element's index.
            j.Key("parent").Int(def.elements[static_cast<std::size_t>(e.index)].parent);
            j.Key("resource").Int(e.definition->resource_id);
            j.Key("x").Real(e.box_x).Key("y").Real(e.box_y);
            j.Key("w").Real(e.box_w).Key("h").Real(e.box_h).EndObject();
        }
        j.EndArray().EndObject();
    }
    j.EndArray();
}

std::string LivePanel::StateJson() {
    JsonWriter j;
    j.BeginObject().Key("type").String("state");
    j.Key("frame").Int(static_cast<std::int64_t>(frames_));
    j.Key("time").Real(static_cast<double>(frames_) / kFramesPerSecond);
    j.Key("paused").Bool(paused_).Key("warp").Int(warp_).Key("trace").Bool(tracing_);
    j.Key("tokens").BeginArray();
    // Token values are sent in kTokenNames order, matching the list sent in hello.
    for (const TokenName& t : kTokenNames)
        j.BeginArray().Int(t.id).Real(panel_.Token(t.id)).EndArray();
    j.EndArray();
    j.Key("named").BeginArray();
    for (const std::string& name : panel_.NamedNames()) {
        j.BeginArray().String(name).Real(panel_.Named(name)).EndArray();
    }
    j.EndArray();
    j.Key("failures").BeginArray();
    for (const GaugeDef& def : panel_.Gauges()) {
        for (const ElementNode& node : def.elements) {
            const FailureRecord* f = node.element->failure_systems;
            for (std::size_t k = 0; f != nullptr && k < kMaxFailureRecords && f[k].key != 0; ++k) {
                // Unlike hello, keys are not de-duplicated here: an active key named by several
                // elements appears once for each.
                if (panel_.FailureActive(f[k].key)) j.Int(f[k].key);
            }
        }
    }
    j.EndArray();
    j.Key("placements").BeginArray();
    for (const auto& instance : panel_.Instances()) {
        const GaugeDef& def = *instance->def;
        j.BeginObject().Key("name").String(PlacementName(*instance)).Key("elements").BeginArray();
        // A placement's element states run parallel to its definition's elements, index for index.
        for (std::size_t i = 0; i < def.elements.size(); ++i) {
            const ElementHeader& e = *def.elements[i].element;
            const ElementState& s  = instance->elements[i];
            j.BeginObject().Key("kind").String(KindName(e.element_type));
            j.Key("value").Real(s.value);
            switch (e.element_type) {
                case ELEMENT_NEEDLE:
                    j.Key("angle").Real(s.needle_deg);
                    break;
                case ELEMENT_SLIDER:
                    j.Key("value_x").Real(s.value_x).Key("offset_x").Real(s.offset_x);
                    j.Key("offset_y").Real(s.offset_y);
                    break;
                case ELEMENT_ICON:
                    j.Key("image").Int(s.icon_index);
                    break;
                case ELEMENT_STRING:
                    j.Key("text").String(s.text != nullptr ? s.text.get() : "");
                    break;
                default:
                    break;
            }
            // An icon's resource is its base plus the current image index: base 0x100 and
            // icon_index 2 give 0x102. String elements carry no resource.
            if (e.element_type != ELEMENT_STRING)
                j.Key("resource")
                    .Int(e.resource_id + (e.element_type == ELEMENT_ICON ? s.icon_index : 0));
            j.Key("flags").Int(e.image_flags);
            j.Key("hidden").Bool((e.image_flags & IMAGE_HIDDEN) != 0);
            j.EndObject();
        }
        j.EndArray().EndObject();
    }
    j.EndArray().EndObject();
    return j.Text();
}

// Puts together the start lines, then the recorded lines, then a read-out line for each string and
// needle element. Each read-out is run now, and what it prints follows it after "#=", so a replay
// can compare. Read-outs go straight to the interpreter and are not added to the record.
std::string LivePanel::SessionScript() {
    // Flushes first so the script includes the frames run since the last action.
    FlushFrames();
    std::string s;
    s += "# A session recorded on the live panel. Replay it headless with\n";
    s += "#   drennomar-panel session.panel\n";
    s += "# Each read-out line at the end is followed by what the live panel read\n";
    s += "# then ('#= TEXT').\n";
    for (const std::string& line : start_lines_) s += line + "\n";
    for (const std::string& line : record_) s += line + "\n";
    s += "# -- read-outs\n";
    for (const auto& instance : panel_.Instances()) {
        const GaugeDef& def = *instance->def;
        for (std::size_t i = 0; i < def.elements.size(); ++i) {
            ElementKind kind = def.elements[i].element->element_type;
            if (kind != ELEMENT_STRING && kind != ELEMENT_NEEDLE) continue;
            std::string line = Format("%s %s %zu", kind == ELEMENT_STRING ? "text" : "value",
                                      PlacementName(*instance).c_str(), i);
            std::vector<std::string> printed;
            capture_ = &printed;
            interpreter_->RunLine(line, "<live>", 0);
            capture_ = nullptr;
            s += line + "\n#= " + (printed.empty() ? "" : printed[0]) + "\n";
        }
    }
    return s;
}

}  // namespace drennomar::host::live
