// Placing a panel description on a panel.
//
// [SECTION] Checking a window
// [SECTION] Placing
#include "host/panel_files/panel_placing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <utility>

#include "host/core/nearest_names.h"
#include "host/core/text_numbers.h"
#include "host/library/bmp_reader.h"
#include "host/library/loader.h"
#include "host/library/resource_file.h"
#include "host/panel_files/panel_reading.h"
#include "host/panel_files/panel_text.h"

namespace drennomar::host {

using namespace panel_text;

namespace {

const GaugeDef* FindGaugeTolerant(const PanelHost& panel, std::string_view name) {
    if (const GaugeDef* exact = panel.FindGauge(name)) return exact;
    std::string folded = Folded(name);
    for (const GaugeDef& g : panel.Gauges()) {
        if (Folded(g.name) == folded) return &g;
    }
    return nullptr;
}

/// `v` design units in pixels, `pixels` of them making `units`.
SINT32 Scaled(SINT32 v, SINT32 pixels, SINT32 units) {
    if (pixels == 0 || units == 0 || pixels == units) return v;
    return static_cast<SINT32>(
        std::lround(static_cast<double>(v) * static_cast<double>(pixels) / units));
}

/// The picture window `cw` names (file_1024= before file=), read from the
/// configuration's folder, pure black made see-through as the simulator
/// draws it. Null, with a warning at its line, where it cannot be read.
std::shared_ptr<const WindowPicture> ReadBackground(const PanelConfig& config,
                                                    const ConfigWindow& cw, LineReporter& at) {
    const bool use_1024     = !cw.file_1024.empty();
    const std::string& name = use_1024 ? cw.file_1024 : cw.file;
    if (name.empty()) return nullptr;
    at.SetLine(use_1024 ? cw.file_1024_line : cw.file_line);
    const std::string path = FindFileNoCase(config.folder, name);
    std::ifstream in;
    if (!path.empty()) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        at.Warn(
            Format("background picture %s is not beside the panel file; the window shows its "
                   "background colour",
                   Quoted(name).c_str()));
        return nullptr;
    }
    // The largest picture the reader takes, 4096 x 4096 at 32 bits, and its
    // headers: a bigger file is no panel picture and is not read whole.
    constexpr std::uintmax_t kMostBytes = 4096ull * 4096ull * 4ull + 4096ull;
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > kMostBytes || ec) {
        at.Warn(
            Format("background picture %s is too large for a panel picture; the window shows "
                   "its background colour",
                   Quoted(name).c_str()));
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ColourBitmap bmp;
    try {
        bmp = ReadColourBmpFile(bytes, name);
    } catch (const ResourceError& e) {
        at.Warn(Format("background picture %s; the window shows its background colour", e.what()));
        return nullptr;
    }
    auto picture    = std::make_shared<WindowPicture>();
    picture->width  = bmp.width;
    picture->height = bmp.height;
    picture->argb.resize(bmp.rgb.size());
    for (size_t i = 0; i < bmp.rgb.size(); ++i) {
        picture->argb[i] = bmp.rgb[i] == 0 ? 0u : 0xFF000000u | bmp.rgb[i];
    }
    return picture;
}

/// Warns when a box at x, y of w x h units runs past its window of
/// `units_x` x `units_y` (a side of 0 is not known and not checked).
void CheckInside(const LineReporter& at, const std::string& what, const ConfigGauge& g, SINT32 w,
                 SINT32 h, SINT32 units_x, SINT32 units_y, WindowKind kind) {
    const bool left_or_above = g.x < 0 || g.y < 0;
    const bool right         = units_x > 0 && w > 0 && g.x + w > units_x;
    const bool below         = units_y > 0 && h > 0 && g.y + h > units_y;
    if (!left_or_above && !right && !below) return;
    std::string size = w > 0 && h > 0 ? Format(" size %dx%d", w, h)
                       : w > 0        ? Format(" width %d", w)
                       : h > 0        ? Format(" height %d", h)
                                      : "";
    // A height not known yet (a one-value size) is not shown as 0.
    const std::string extent =
        units_y > 0 ? Format("%dx%d", units_x, units_y) : Format("%d wide", units_x);
    at.Warn(Format("%s at %d,%d%s runs past its %s (%s)", what.c_str(), g.x, g.y, size.c_str(),
                   kind == WindowKind::kVirtualCockpit ? "texture" : "window", extent.c_str()));
}

//-----------------------------------------------------------------------------
// [SECTION] Checking a window
//-----------------------------------------------------------------------------

/// A window checked and ready to be added: the gauge each line names (null
/// for a placeholder) and the design units its gauges are placed in.
struct CheckedWindow {
    PanelWindow window;
    std::vector<const GaugeDef*> defs;  // by gauge line, in number order
    std::vector<int> placeholder_of;    // by gauge line: its placeholder's index, or -1
    SINT32 units_x = 0;
    SINT32 units_y = 0;
};

/// The window's canvas and units. A 2D window is drawn at its design size,
/// one pixel per unit; one value gives its width, and its height follows
/// from its picture's proportions, or else from its gauges. With no size at
/// all it is its picture's size. A virtual cockpit is drawn at its
/// texture's pixel size, and a texture given one value is square.
void SizeWindow(const ConfigWindow& cw, CheckedWindow& checked) {
    const bool vc                = cw.kind == WindowKind::kVirtualCockpit;
    const WindowPicture* picture = checked.window.background_picture.get();
    SINT32 ux                    = cw.size_x;
    SINT32 uy                    = cw.size_y != 0 ? cw.size_y : cw.size_x;
    SINT32 px                    = ux;
    SINT32 py                    = cw.size_y;
    if (vc) {
        px = cw.pixel_x != 0 ? cw.pixel_x : ux;
        py = cw.pixel_x != 0 ? (cw.pixel_y != 0 ? cw.pixel_y : cw.pixel_x) : uy;
    } else if (picture != nullptr && cw.size_x == 0) {
        px = ux = picture->width;
        py = uy = picture->height;
    } else if (picture != nullptr && cw.size_y == 0) {
        py = uy = static_cast<SINT32>(
            std::lround(static_cast<double>(cw.size_x) * picture->height / picture->width));
    } else if (!vc && cw.size_y == 0) {
        uy = 0;  // not known until the gauges are placed
    }
    if (cw.logic_only) px = py = ux = uy = 0;
    checked.window.width  = px;
    checked.window.height = py;
    checked.units_x       = ux;
    checked.units_y       = uy;
}

/// Another module's gauge line, kept as a placeholder (a warning), or an
/// htmlgauge line, kept as one of its own kind (said once, by the caller).
void AddPlaceholder(const PanelConfig& config, const ConfigWindow& cw, const ConfigGauge& g,
                    const LineReporter& at, CheckedWindow& checked) {
    const std::string reference = g.html ? g.name : g.module + "!" + g.name;
    const SINT32 px = checked.window.width, py = checked.window.height;
    const SINT32 ux = checked.units_x, uy = checked.units_y;
    if (!g.html) {
        at.Warn(Format("%s is another module's gauge; shown as a placeholder%s", reference.c_str(),
                       g.has_place ? "" : " at 0,0 (no x, y given)"));
    }
    if (!cw.logic_only) CheckInside(at, reference, g, g.width, g.height, ux, uy, cw.kind);
    Placeholder p;
    p.reference                   = reference;
    p.position                    = {Scaled(g.x, px, ux), Scaled(g.y, py, uy)};
    p.width                       = Scaled(g.width, px, ux);
    p.height                      = Scaled(g.height, py, uy);
    p.parameters                  = g.parameters;
    p.where                       = Format("%s:%d", config.file.c_str(), g.line);
    p.web                         = g.html;
    checked.placeholder_of.back() = static_cast<int>(checked.window.placeholders.size());
    checked.window.placeholders.push_back(std::move(p));
}

/// One of our gauge lines: the gauge it names, or null with an error.
const GaugeDef* CheckOurGauge(const PanelHost& panel, const ConfigWindow& cw, const ConfigGauge& g,
                              const LineReporter& at, const CheckedWindow& checked) {
    const std::string reference = g.module + "!" + g.name;
    const GaugeDef* def         = FindGaugeTolerant(panel, g.name);
    if (def == nullptr) {
        at.Error(Format("unknown gauge '%s'", reference.c_str()) +
                 DidYouMean(g.name, GaugeNames(panel)));
        return nullptr;
    }
    if (!g.has_place) {
        at.Error(Format("gauge line for '%s' needs x and y", reference.c_str()));
        return nullptr;
    }
    if (!g.parameters.empty()) {
        at.Warn(Format("%s takes no parameters; '%s' is passed nowhere", reference.c_str(),
                       g.parameters.c_str()));
    }
    SINT32 width  = g.width != 0 ? g.width : static_cast<SINT32>(def->header->size_x_mm);
    SINT32 height = g.height;
    if (height == 0 && def->header->size_y_mm != 0 && def->header->size_x_mm != 0) {
        height = static_cast<SINT32>(static_cast<long long>(width) * def->header->size_y_mm /
                                     def->header->size_x_mm);
    }
    if (!cw.logic_only) {
        CheckInside(at, reference, g, width, height, checked.units_x, checked.units_y, cw.kind);
    }
    return def;
}

/// Every line of one window checked and its picture read; nothing placed.
CheckedWindow CheckWindow(const PanelHost& panel, const PanelConfig& config, const ConfigWindow& cw,
                          LineReporter& at) {
    CheckedWindow checked;
    PanelWindow& w    = checked.window;
    w.section         = cw.section;
    w.kind            = cw.kind;
    w.title           = !cw.title.empty() ? cw.title : cw.section;
    w.ident           = cw.ident;
    w.background      = cw.background;
    w.background_file = !cw.file_1024.empty() ? cw.file_1024 : cw.file;
    w.visible         = cw.visible != 0;
    w.logic_only      = cw.logic_only;
    if (!cw.logic_only) w.background_picture = ReadBackground(config, cw, at);
    SizeWindow(cw, checked);
    for (const ConfigGauge& g : cw.gauges) {
        at.SetLine(g.line);
        const GaugeDef* def = nullptr;
        checked.placeholder_of.push_back(-1);
        if (g.html || !SameModule(g.module, panel.ModuleName())) {
            AddPlaceholder(config, cw, g, at, checked);
        } else {
            def = CheckOurGauge(panel, cw, g, at, checked);
        }
        checked.defs.push_back(def);
    }
    return checked;
}

/// The size of gauge `def`'s root bitmap as the loaded module's resources
/// give it; 0 x 0 where the panel cannot tell (a module taken on without
/// its library file, or a bitmap it lacks).
std::pair<int, int> RootSize(const PanelHost& panel, const GaugeDef& def) {
    if (panel.Library() == nullptr || def.elements.empty()) return {0, 0};
    const RESOURCE_ID id = def.elements[0].element->resource_id;
    if (id < 0 || id > 0xFFFF) return {0, 0};
    std::span<const std::uint8_t> bytes;
    try {
        bytes = panel.Library()->ResourceBytes(kResourceTypeBitmap, static_cast<std::uint16_t>(id),
                                               kLanguageEnglishUs);
    } catch (const ResourceError&) {
        return {0, 0};
    }
    if (bytes.size() < 12) return {0, 0};
    auto i32 = [&bytes](size_t at) {
        return static_cast<std::int32_t>(
            std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
            std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24);
    };
    const std::int32_t w = i32(4), h = i32(8);
    if (w <= 0 || h == 0 || w > 32767 || h < -32767 || h > 32767) return {0, 0};
    return {w, h < 0 ? -h : h};
}

/// A 2D window whose size_mm gives its width alone and that has no picture
/// is as high as what stands on it: our gauges at their drawn height (the
/// root bitmap's proportions where the line gives none) and the
/// placeholders, so that the window's size is known before it is drawn
/// and `window list` says what `render` draws.
void HeightFromPlacements(const PanelHost& panel, const ConfigWindow& cw, CheckedWindow& c) {
    if (cw.kind != WindowKind::kPanel2D || cw.logic_only || cw.size_x == 0 || cw.size_y != 0 ||
        c.window.background_picture != nullptr) {
        return;
    }
    long long bottom = 0;
    for (const Placeholder& p : c.window.placeholders) {
        bottom = std::max<long long>(bottom, p.position.y + p.height);
    }
    for (size_t g = 0; g < cw.gauges.size(); ++g) {
        const GaugeDef* def = c.defs[g];
        if (def == nullptr) continue;
        const ConfigGauge& cg = cw.gauges[g];
        long long height      = cg.height;
        if (height == 0) {
            const auto [root_w, root_h] = RootSize(panel, *def);
            const long long width       = cg.width != 0 ? cg.width : def->header->size_x_mm;
            // Without the module's pictures the height is not known here:
            // the window is left to the drawing side, which measures it.
            if (root_w <= 0) return;
            height = (width * root_h + root_w - 1) / root_w;
        }
        bottom = std::max<long long>(bottom, cg.y + height);
    }
    c.window.height = static_cast<SINT32>(std::clamp<long long>(bottom, 0, kMaxSize));
    c.units_y       = c.window.height;
}

/// Our gauges need `Control` on the panel for what the others only show:
/// without it the model, the temperature warning and the navigation reset
/// never run. Said once, at the first line that places one of ours.
void CheckForControl(const PanelHost& panel, const PanelConfig& config,
                     const std::vector<CheckedWindow>& checked, LineReporter& at) {
    int first_line = 0;
    for (size_t i = 0; i < checked.size(); ++i) {
        for (size_t g = 0; g < checked[i].defs.size(); ++g) {
            const GaugeDef* def = checked[i].defs[g];
            if (def == nullptr) continue;
            if (Folded(def->name) == "control") return;
            const bool picture_only =
                Folded(def->name) == "background" || Folded(def->name) == "backgroundvc";
            if (!picture_only && first_line == 0) first_line = config.windows[i].gauges[g].line;
        }
    }
    if (first_line == 0) return;
    at.SetLine(first_line);
    at.Warn(
        Format("no %s!Control on this panel: the power and thermal model, the temperature "
               "warning and the navigation reset will not run",
               panel.ModuleName().c_str()));
}

/// One note for the file's htmlgauge lines: web gauges run in the newer
/// simulator only, and stand here as placeholders of their own kind.
void NoteWebGauges(const PanelConfig& config, LineReporter& at) {
    int count = 0, first = 0;
    for (const ConfigWindow& cw : config.windows) {
        for (const ConfigGauge& g : cw.gauges) {
            if (!g.html) continue;
            if (count++ == 0 || g.line < first) first = g.line;
        }
    }
    if (count == 0) return;
    at.SetLine(first);
    at.Note(Format("%d htmlgauge line%s shown as placeholder%s: web gauges do not run here", count,
                   count == 1 ? "" : "s", count == 1 ? "" : "s"));
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Placing
//-----------------------------------------------------------------------------

bool PlacePanelConfig(PanelHost& panel, const PanelConfig& config, ConfigReport* report,
                      std::vector<PlacedLine>* placed) {
    LineReporter at(config.file, report);
    if (!panel.HasModule()) {
        report->Error(config.file, 0, "no module is loaded");
        return false;
    }
    // Every line of every window is checked, and every picture read, before
    // anything is placed: the whole file's errors are known at once.
    std::vector<CheckedWindow> checked;
    for (const ConfigWindow& cw : config.windows) {
        checked.push_back(CheckWindow(panel, config, cw, at));
    }
    // Said only of a panel that is placed: with errors nothing is.
    if (report->Ok()) NoteWebGauges(config, at);
    if (report->Ok()) CheckForControl(panel, config, checked, at);
    if (!report->Ok()) return false;

    for (size_t i = 0; i < config.windows.size(); ++i) {
        const ConfigWindow& cw = config.windows[i];
        CheckedWindow& c       = checked[i];
        HeightFromPlacements(panel, cw, c);
        const SINT32 px = c.window.width, py = c.window.height;
        int index = panel.AddWindow(std::move(c.window));
        for (size_t g = 0; g < cw.gauges.size(); ++g) {
            const GaugeDef* def = c.defs[g];
            PlacedLine line{i,  g,         index, nullptr,  c.placeholder_of[g],
                            px, c.units_x, py,    c.units_y};
            if (def != nullptr) {
                const ConfigGauge& cg = cw.gauges[g];
                SINT32 width =
                    cg.width != 0 ? cg.width : static_cast<SINT32>(def->header->size_x_mm);
                PIXPOINT at_px{Scaled(cg.x, px, c.units_x), Scaled(cg.y, py, c.units_y)};
                line.instance =
                    &panel.Place(*def, at_px, Scaled(width, px, c.units_x),
                                 cg.height != 0 ? Scaled(cg.height, py, c.units_y) : 0, index);
            }
            if (placed != nullptr) placed->push_back(line);
        }
    }
    return true;
}

}  // namespace drennomar::host
