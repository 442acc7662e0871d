// The live panel (see live_panel.h).
#include "host/live/live_panel.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "host/all_verbs.h"
#include "host/core/json_writer.h"
#include "host/core/text_numbers.h"
#include "host/live/panel_notes.h"
#include "host/live/panel_watch.h"
#include "host/live/plot_samples.h"
#include "host/panel_files/panel_verbs.h"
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

std::string Colour(const RgbColour& c) { return Format("#%02x%02x%02x", c.r, c.g, c.b); }

}  // namespace

std::vector<SIM_TOKEN> ShownTokens() {
    std::vector<SIM_TOKEN> ids;
    for (const TokenName& t : kTokenNames) ids.push_back(t.id);
    return ids;
}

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

struct LivePanel::Window {
    std::unique_ptr<PanelRenderer> renderer;  // null: a window with nothing to draw
    cairo_surface_t* blank = nullptr;         // its canvas then, and a logic-only section's
    TileDiff diff;
    ~Window() {
        if (blank != nullptr) cairo_surface_destroy(blank);
    }
};

LivePanel::LivePanel(PanelHost& panel, std::shared_ptr<BitmapSource> bitmaps)
    : panel_(panel), bitmaps_(std::move(bitmaps)), surfaces_(*bitmaps_) {
    auto out = [this](std::string_view line) {
        if (capture_ != nullptr) capture_->emplace_back(line);
    };
    auto err = [this](std::string_view line) {
        capture_error_ = std::string(line);
        if (collect_problems_) problems_.emplace_back(line);
    };
    interpreter_ = std::make_unique<ScriptInterpreter>(panel_, out, err);
    AddAllVerbs(*interpreter_);
}

LivePanel::~LivePanel() {
    if (tracing_) panel_.SetTrace(nullptr);
}

std::string LivePanel::Status(const std::string& what) {
    JsonWriter j;
    j.BeginObject().Key("type").String("status").Key("text").String(what).EndObject();
    return j.Text();
}

bool LivePanel::Start(const std::string& panel_config, const std::vector<std::string>& scripts,
                      std::string* error) {
    std::vector<std::string> printed;
    capture_ = &printed;
    auto run = [&](const std::string& line, const std::string& file, int no) {
        capture_error_.clear();
        if (!interpreter_->RunLine(line, file, no)) {
            *error = capture_error_;
            return false;
        }
        start_lines_.push_back(line);
        return true;
    };
    // What reading the panel file finds goes to the page's Problems list.
    panel_file_       = panel_config == "default" ? "" : panel_config;
    collect_problems_ = true;
    bool ok           = run("panel " + panel_config, "--panel", 1);
    collect_problems_ = false;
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
    capture_ = nullptr;
    // The panel file's findings too: the page lists them, and so does the
    // terminal the server was started from.
    for (const auto* lines : {&problems_, &printed}) {
        for (const std::string& line : *lines) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
        }
    }
    if (!ok) return false;

    BuildWindows();
    WatchPanelFiles();
    std::vector<Outgoing> ignored;
    Paint(&ignored);
    last_tick_ = Clock::now();
    return true;
}

void LivePanel::BuildWindows() {
    windows_.clear();
    for (std::size_t i = 0; i < panel_.Windows().size(); ++i) {
        auto w                = std::make_unique<Window>();
        bool placed           = std::any_of(panel_.Instances().begin(), panel_.Instances().end(),
                                            [&](const auto& p) { return p->window == static_cast<int>(i); });
        const PanelWindow& pw = panel_.Windows()[i];
        // A window of others' gauges or with a picture is drawn like any
        // other; a logic-only section has nothing to show.
        bool drawn = placed || !pw.placeholders.empty() || pw.background_picture != nullptr;
        if (drawn) {
            // Also for a logic-only section: its placements' boxes and mouse
            // areas are still told to the page.
            w->renderer = std::make_unique<PanelRenderer>(surfaces_);
            w->renderer->SetScene(WindowScene(panel_, static_cast<int>(i), *w->renderer));
        }
        if (!drawn || pw.logic_only) {
            w->blank    = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, pw.width),
                                                     std::max(1, pw.height));
            cairo_t* cr = cairo_create(w->blank);
            cairo_set_source_rgb(cr, pw.background.r / 255.0, pw.background.g / 255.0,
                                 pw.background.b / 255.0);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        w->diff.SetCompression(patch_compression_);
        windows_.push_back(std::move(w));
    }
}

PixelRect LivePanel::PlacementBox(const GaugeInstance& instance) const {
    auto i = static_cast<std::size_t>(instance.window);
    if (i >= windows_.size() || windows_[i]->renderer == nullptr) return PixelRect{0, 0, 0, 0};
    return windows_[i]->renderer->PlacementRect(instance);
}

void LivePanel::FlushFrames() {
    if (pending_frames_ == 0) return;
    Record(Format("run %llu", static_cast<unsigned long long>(pending_frames_)));
    pending_frames_ = 0;
}

void LivePanel::Record(std::string line) {
    if (record_full_) return;
    if (record_bytes_ + line.size() + 1 > kMaxRecordBytes) {
        // A replay must run every action or none after a point: the lines
        // stop here whole, and the session says so.
        record_full_   = true;
        record_notice_ = true;
        record_.push_back(Format("# the recording stopped here: its limit of %zu MiB was reached",
                                 kMaxRecordBytes >> 20));
        return;
    }
    record_bytes_ += line.size() + 1;
    record_.push_back(std::move(line));
}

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
    Record(line);
    state_dirty_ = true;
    paint_dirty_ = true;
    return true;
}

void LivePanel::Note(const std::string& comment) {
    FlushFrames();
    Record(comment);
}

void LivePanel::RunFrames(std::uint64_t n) {
    if (n == 0) return;
    std::vector<std::string> printed;
    capture_ = &printed;
    if (!Sampling()) {
        interpreter_->RunLine(Format("run %llu", static_cast<unsigned long long>(n)), "<live>", 0);
    } else {
        // The pages' plots get every frame: one at a time, each sampled
        // (as the `run` verb runs them).
        std::vector<SampleSource> sources = SampleSources();
        for (std::uint64_t i = 0; i < n; ++i) {
            panel_.RunFrames(1);
            Sample(frames_ + i + 1, sources);
        }
    }
    capture_ = nullptr;
    frames_ += n;
    pending_frames_ += n;
    state_dirty_ = true;
    paint_dirty_ = true;
}

std::string LivePanel::PlacementName(const GaugeInstance& instance) const {
    if (instance.ordinal == 1) return instance.def->name;
    return Format("%s#%d", instance.def->name.c_str(), instance.ordinal);
}

namespace {

/// The gauge's scale on the panel: placed width over default width.
double ScaleOf(const GaugeInstance& instance, SurfaceCache& surfaces) {
    const GAUGEHDR& h = *instance.def->header;
    ElementHeader* root =
        instance.def->elements.empty() ? nullptr : instance.def->elements[0].element;
    int root_w       = root != nullptr ? surfaces.Size(root->resource_id).first : 0;
    double default_w = h.size_x_mm > 0 ? h.size_x_mm : root_w;
    if (default_w <= 0 || instance.width <= 0) return 1.0;
    return instance.width / default_w;
}

bool BoxHolds(const PIXBOX& b, PIXPOINT p) {
    return p.x >= b.x && p.y >= b.y && p.x < b.x + b.w && p.y < b.y + b.h;
}

/// Whether any area of the gauge's mouse table holds the point.
bool MouseHolds(const GaugeDef& def, PIXPOINT p) {
    const MouseRect* m = def.header->mouse_rect;
    if (m == nullptr) return false;
    for (std::size_t i = 0; i < kMaxMouseEntries && m[i].rect_flags != MOUSE_RECT_EOL; ++i) {
        if ((m[i].rect_flags == MOUSE_RECT_PARENT || m[i].rect_flags == MOUSE_RECT_CHILD) &&
            BoxHolds(m[i].relative_box, p)) {
            return true;
        }
    }
    return false;
}

}  // namespace

GaugeInstance* LivePanel::PlacementAt(int window, int x, int y, PIXPOINT* gauge_point) {
    if (window < 0 || static_cast<std::size_t>(window) >= windows_.size()) return nullptr;
    const Window& w = *windows_[static_cast<std::size_t>(window)];
    if (w.renderer == nullptr) return nullptr;
    const auto& instances = panel_.Instances();
    for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
        GaugeInstance& instance = **it;
        if (instance.window != window) continue;
        PixelRect r = w.renderer->PlacementRect(instance);
        if (x < r.x0 || y < r.y0 || x >= r.x1 || y >= r.y1) continue;
        double s = ScaleOf(instance, surfaces_);
        PIXPOINT p{static_cast<SINT32>(std::floor((x - instance.position.x) / s)),
                   static_cast<SINT32>(std::floor((y - instance.position.y) / s))};
        if (!MouseHolds(*instance.def, p)) continue;
        *gauge_point = p;
        return &instance;
    }
    return nullptr;
}

void LivePanel::Handle(int client, const Message& m, std::vector<Outgoing>* out,
                       std::string_view request) {
    std::string error;
    std::vector<std::string> printed;
    auto answer = [&](std::string json) { out->push_back({client, false, std::move(json)}); };
    auto refuse = [&](const std::string& why) {
        answer(ErrorReply(why, request.empty() ? std::string_view(MessageText(m)) : request));
    };
    auto apply = [&](const std::string& line) {
        if (!RunRecorded(line, &printed, &error)) refuse(error);
    };
    switch (m.kind) {
        case MessageKind::kToken:
            apply(Format("token 0x%X %s", m.id, Real17(m.value).c_str()));
            break;
        case MessageKind::kNamed: {
            // Each new name lives as long as the panel and goes into every
            // values message: the pages may add only so many.
            const auto& names = panel_.NamedNames();
            bool known        = std::find(names.begin(), names.end(), m.name) != names.end();
            if (!known && page_names_ >= kMaxPageNamedVariables) {
                refuse(
                    Format("named: no variable '%s', and the pages have made the %zu new ones "
                           "they may",
                           m.name.c_str(), kMaxPageNamedVariables));
                break;
            }
            std::size_t before = names.size();
            apply("named " + m.name + " " + Real17(m.value));
            page_names_ += panel_.NamedNames().size() - before;
            break;
        }
        case MessageKind::kFail:
            apply(Format("fail %u %s", m.id, m.on ? "on" : "off"));
            break;
        case MessageKind::kRover:
            apply(m.on ? "rover on" : "rover off");
            break;
        case MessageKind::kClick: {
            PIXPOINT p{0, 0};
            GaugeInstance* at = PlacementAt(m.window, m.x, m.y, &p);
            JsonWriter j;
            j.BeginObject().Key("type").String("click");
            if (at != nullptr) {
                std::string line = Format("click %s %d %d", PlacementName(*at).c_str(), p.x, p.y);
                apply(line);
                j.Key("line").String(line).Key("result").String(printed.empty() ? "" : printed[0]);
                // The click shows at the next frame: while running, that frame
                // comes now rather than at its turn.
                if (!paused_) frame_debt_ = std::max(frame_debt_, 1.0);
            }
            answer(j.EndObject().Text());
            break;
        }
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
            if (!paused_) Note("# paused");
            paused_      = true;
            state_dirty_ = true;
            break;
        case MessageKind::kPlay:
            if (paused_) {
                last_tick_ = Clock::now();
                Note("# running");
            }
            paused_      = false;
            frame_debt_  = 0.0;
            state_dirty_ = true;
            break;
        case MessageKind::kStep:
            if (paused_) RunFrames(static_cast<std::uint64_t>(m.count));
            break;
        case MessageKind::kWarp:
            if (warp_ != m.count)
                Note(Format("# time warp x%lld", static_cast<long long>(m.count)));
            warp_        = static_cast<int>(m.count);
            state_dirty_ = true;
            break;
        case MessageKind::kTrace:
            tracing_ = m.on;
            if (m.on) {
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
        case MessageKind::kPlot:
            SetPlotted(client, m.keys);
            break;
        case MessageKind::kMove:
            MoveGauge(client, m, out);
            break;
        case MessageKind::kSave:
            SaveEdits(client, m.write, out);
            break;
    }
}

void LivePanel::Tick(Clock::time_point now, std::vector<Outgoing>* out) {
    CheckPanelFiles(now, out);
    double seconds = std::chrono::duration<double>(now - last_tick_).count();
    last_tick_     = now;
    if (!paused_) {
        frame_debt_ += std::max(0.0, seconds) * kFramesPerSecond * warp_;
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
    if (!trace_lines_.empty()) {
        JsonWriter j;
        j.BeginObject().Key("type").String("trace").Key("lines").BeginArray();
        for (const std::string& line : trace_lines_) j.String(line);
        j.EndArray().EndObject();
        out->push_back({-1, false, j.Text()});
        trace_lines_.clear();
    }
    if (state_dirty_ && now - last_state_ >= kStateEvery) {
        SendSamples(out);
        // Only values that differ from the last sent go out: an idle panel
        // sends nothing.
        std::string state = StateJson();
        if (state != last_state_json_) {
            last_state_json_ = state;
            out->push_back({-1, false, std::move(state), -1, false, true});
        }
        last_state_  = now;
        state_dirty_ = false;
    }
    if (record_notice_) {
        record_notice_ = false;
        out->push_back({-1, false,
                        Status(Format("the recording stopped at its limit of %zu MiB; the panel "
                                      "runs on",
                                      kMaxRecordBytes >> 20))});
    }
}

void LivePanel::SetPatchCompression(int level) {
    patch_compression_ = level;
    for (auto& w : windows_) w->diff.SetCompression(level);
}

void LivePanel::Paint(std::vector<Outgoing>* out) {
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        Window& w                  = *windows_[i];
        cairo_surface_t* canvas    = w.blank != nullptr ? w.blank : w.renderer->DrawFrame();
        std::vector<Patch> patches = w.diff.Next(canvas);
        if (patches.empty()) continue;
        out->push_back({-1, true,
                        FrameMessage(static_cast<int>(i), static_cast<std::uint32_t>(frames_),
                                     w.diff.Width(), w.diff.Height(), patches),
                        static_cast<int>(i)});
    }
}

void LivePanel::Welcome(int client, std::vector<Outgoing>* out) {
    out->push_back({client, false, HelloJson()});
    for (std::size_t i = 0; i < windows_.size(); ++i) WholeWindow(client, static_cast<int>(i), out);
    out->push_back({client, false, StateJson(), -1, false, true});
}

void LivePanel::WholeWindow(int client, int window, std::vector<Outgoing>* out) {
    if (window < 0 || static_cast<std::size_t>(window) >= windows_.size()) return;
    const TileDiff& d = windows_[static_cast<std::size_t>(window)]->diff;
    out->push_back({client, true,
                    FrameMessage(window, static_cast<std::uint32_t>(frames_), d.Width(), d.Height(),
                                 {d.Whole()}),
                    window, true});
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
            for (std::size_t k = 0; f != nullptr && k < kMaxFailureRecords && f[k].key != 0; ++k) {
                keys.push_back(f[k].key);
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    j.Key("failures").BeginArray();
    for (FAILURE_KEY k : keys) j.Int(k);
    j.EndArray();

    j.Key("windows").BeginArray();
    for (std::size_t wi = 0; wi < panel_.Windows().size(); ++wi) {
        const PanelWindow& w = panel_.Windows()[wi];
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
        j.Key("placements").BeginArray();
        for (const auto& instance : panel_.Instances()) {
            if (instance->window != static_cast<int>(wi)) continue;
            const GaugeDef& def = *instance->def;
            double s            = ScaleOf(*instance, surfaces_);
            double ox = instance->position.x, oy = instance->position.y;
            PixelRect r = windows_[wi]->renderer->PlacementRect(*instance);
            j.BeginObject().Key("name").String(PlacementName(*instance));
            j.Key("gauge").String(def.name);
            j.Key("x")
                .Int(r.x0)
                .Key("y")
                .Int(r.y0)
                .Key("w")
                .Int(r.x1 - r.x0)
                .Key("h")
                .Int(r.y1 - r.y0);
            j.Key("scale").Real(s);
            // Mouse areas in window pixels: click areas and areas with a tooltip.
            j.Key("areas").BeginArray();
            const MouseRect* m = def.header->mouse_rect;
            for (std::size_t i = 0;
                 m != nullptr && i < kMaxMouseEntries && m[i].rect_flags != MOUSE_RECT_EOL; ++i) {
                const MouseRect& e = m[i];
                bool click = e.rect_flags == MOUSE_RECT_CHILD && e.target.handler != nullptr &&
                             (e.mouse_flags & MOUSE_LEFTSINGLE) != 0;
                bool area = e.rect_flags == MOUSE_RECT_PARENT || click;
                if (!area || e.relative_box.w <= 0 || e.relative_box.h <= 0) continue;
                j.BeginObject().Key("x").Real(ox + e.relative_box.x * s);
                j.Key("y").Real(oy + e.relative_box.y * s);
                j.Key("w").Real(e.relative_box.w * s).Key("h").Real(e.relative_box.h * s);
                j.Key("click").Bool(click).EndObject();
            }
            j.EndArray();
            // Element boxes in window pixels.
            j.Key("elements").BeginArray();
            for (std::size_t i = 0; i < def.elements.size(); ++i) {
                const ElementHeader& e = *def.elements[i].element;
                double bx = e.position.x, by = e.position.y, bw = 0, bh = 0;
                if (e.element_type == ELEMENT_STRING) {
                    const auto& se = reinterpret_cast<const StringElement&>(e);
                    bw             = se.box_w;
                    bh             = se.box_h;
                } else {
                    auto [iw, ih] = surfaces_.Size(e.resource_id);
                    bw            = iw;
                    bh            = ih;
                    if (e.element_type == ELEMENT_NEEDLE) {
                        // A needle turns about its pivot: the box is what it can sweep.
                        double reach = std::hypot(bw, bh);
                        bx -= reach;
                        by -= reach;
                        bw = bh = 2 * reach;
                    }
                }
                j.BeginObject().Key("index").Int(static_cast<std::int64_t>(i));
                j.Key("kind").String(KindName(e.element_type));
                j.Key("parent").Int(def.elements[i].parent);
                j.Key("resource").Int(e.resource_id);
                j.Key("x").Real(ox + bx * s).Key("y").Real(oy + by * s);
                j.Key("w").Real(bw * s).Key("h").Real(bh * s).EndObject();
            }
            j.EndArray().EndObject();
        }
        j.EndArray().EndObject();
    }
    j.EndArray();
    WritePanelNotes(j, panel_, problems_, panel_file_);
    j.Key("samples").Bool(true);
    WriteEditables(j);  // the plotted values come every frame (plot messages)
    j.EndObject();
    return j.Text();
}

std::string LivePanel::StateJson() {
    JsonWriter j;
    j.BeginObject().Key("type").String("state");
    j.Key("frame").Int(static_cast<std::int64_t>(frames_));
    j.Key("time").Real(static_cast<double>(frames_) / kFramesPerSecond);
    j.Key("paused").Bool(paused_).Key("warp").Int(warp_).Key("trace").Bool(tracing_);
    j.Key("tokens").BeginArray();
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
                if (panel_.FailureActive(f[k].key)) j.Int(f[k].key);
            }
        }
    }
    j.EndArray();
    j.Key("placements").BeginArray();
    for (const auto& instance : panel_.Instances()) {
        const GaugeDef& def = *instance->def;
        j.BeginObject().Key("name").String(PlacementName(*instance)).Key("elements").BeginArray();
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

std::string LivePanel::SessionScript() {
    FlushFrames();
    std::string s;
    s += "# A session recorded on the live panel. Replay it headless with\n";
    s += "#   drennomar-panel session.panel\n";
    s += "# Each read-out line at the end is followed by what the live panel read\n";
    s += "# then ('#= TEXT').\n";
    for (const std::string& line : start_lines_) s += line + "\n";
    for (const std::string& line : record_) s += line + "\n";
    if (record_full_) {
        // Read-outs of the panel now would not be what a replay of the
        // lines above reads.
        s += "# -- no read-outs: the recording stopped before the panel did\n";
        return s;
    }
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
