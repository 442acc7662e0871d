// Windows as scenes, and the renderer painter.
#include "host/pictures/window_scenes.h"

#include <algorithm>
#include <cctype>

#include "host/core/nearest_names.h"
#include "host/drawing/renderer.h"  // SceneOfAllPlacements
#include "host/script/script.h"

namespace drennomar::host {

namespace {

// Compares two words ignoring ASCII case, so "main_panel" matches "MAIN_PANEL". Sizes are checked
// first so std::equal never reads past b. Each char is cast to unsigned char because std::tolower
// takes only those values or EOF.
bool SameWords(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Counts the placements whose window is `window`. DrawWindow compares this count with the one it
// holds to decide whether to rebuild the scene.
size_t PlacementsOn(const PanelHost& panel, int window) {
    return static_cast<size_t>(
        std::count_if(panel.Instances().begin(), panel.Instances().end(),
                      [window](const auto& instance) { return instance->window == window; }));
}

}  // namespace

Scene WindowScene(PanelHost& panel, int window, const PlacementRects& placing) {
    const PanelWindow& w = panel.Windows()[static_cast<size_t>(window)];
    Scene scene;
    // Packs the colour as 0xRRGGBB: r 0x12, g 0x34, b 0x56 give 0x123456.
    scene.background = (std::uint32_t{w.background.r} << 16) |
                       (std::uint32_t{w.background.g} << 8) | w.background.b;
    scene.origin             = {0, 0};
    scene.background_picture = w.background_picture;
    scene.placeholders       = w.placeholders;
    PixelRect box;
    // Placements keep the panel's order. The box grows over each one's rect, so a side the window
    // leaves 0 reaches the far edge of the farthest placement.
    for (const auto& instance : panel.Instances()) {
        if (instance->window != window) continue;
        scene.placements.push_back(instance.get());
        box = box.Union(placing.PlacementRect(*instance));
    }
    // A window of width 0 whose placements reach x1 = 300 is 300 wide; if x1 is 0 or less, the
    // width is still 1.
    scene.width  = w.width > 0 ? w.width : std::max(1, box.x1);
    scene.height = w.height > 0 ? w.height : std::max(1, box.y1);
    return scene;
}

// Works in one pass. A MAIN_PANEL ident returns at once, even after visible windows, and
// logic_only windows never count for any choice. The result is -1 only when there are no windows
// or every window is logic_only.
int MainWindow(const PanelHost& panel) {
    const auto& windows = panel.Windows();
    int first_visible   = -1;
    int first           = -1;
    for (size_t i = 0; i < windows.size(); ++i) {
        const PanelWindow& w = windows[i];
        if (w.logic_only) continue;
        if (SameWords(w.ident, "MAIN_PANEL")) return static_cast<int>(i);
        if (first_visible < 0 && w.visible) first_visible = static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first_visible >= 0 ? first_visible : first;
}

// With no windows at all, an unnamed render draws every placement as one scene. Each failure fills
// `error` and leaves `scene` untouched.
bool ChooseWindow(PanelHost& panel, const PlacementRects& placing, std::string_view window,
                  Scene* scene, std::string* error) {
    // A word quoted back is cut short: a line may hold anything.
    const std::string named(window.substr(0, 80));
    if (panel.Windows().empty()) {
        if (!window.empty()) {
            *error = "no window " + named + ": the panel has no windows";
            return false;
        }
        if (panel.Instances().empty()) {
            *error = "the panel has no window to draw (nothing is placed)";
            return false;
        }
        *scene = SceneOfAllPlacements(panel, placing);
        return true;
    }
    int index = window.empty() ? MainWindow(panel) : FindWindow(panel, window);
    // Unnamed and still -1 means every window is logic_only, since MainWindow skips only those.
    if (window.empty() && index < 0) {
        *error = "the panel has no window to draw: every section has a size of 0";
        return false;
    }
    if (index < 0) {
        *error = "no window " + named + " (window list shows them)" +
                 DidYouMean(window, WindowNames(panel));
        return false;
    }
    // MainWindow never returns a logic_only window, so this only turns away a window found by
    // name.
    if (panel.Windows()[static_cast<size_t>(index)].logic_only) {
        *error = "window " + named + " has a size of 0: it runs its gauges and draws nothing";
        return false;
    }
    *scene = WindowScene(panel, index, placing);
    return true;
}

RendererPainter::RendererPainter(std::shared_ptr<PanelPixels> pixels)
    : pixels_(std::move(pixels)) {}

// Makes a PanelPixels of its own from `bitmaps`.
RendererPainter::RendererPainter(std::shared_ptr<BitmapSource> bitmaps)
    : pixels_(std::make_shared<PanelPixels>(std::move(bitmaps))) {}

RendererPainter::~RendererPainter() = default;

// Returns null for an index outside the windows, for a logic_only window, or for a window with no
// placements. Otherwise it returns the canvas drawn in pixels_.
const WindowPixels* RendererPainter::DrawWindow(PanelHost& panel, int window) {
    if (window < 0 || static_cast<size_t>(window) >= panel.Windows().size()) return nullptr;
    if (panel.Windows()[static_cast<size_t>(window)].logic_only) return nullptr;
    // New entries start at 0. Since a window with no placements returns before the compare, a held
    // 0 always differs from a live count.
    if (placements_.size() < panel.Windows().size()) placements_.resize(panel.Windows().size());
    // A scene is taken on once and kept while its placements stay, so
    // that the renderer draws only what changes from frame to frame.
    size_t placements = PlacementsOn(panel, window);
    if (placements == 0) return nullptr;
    size_t& held = placements_[static_cast<size_t>(window)];
    // Only a change in the placement count, or a canvas with no scene, rebuilds the scene: held 5
    // and now 6 sets a new scene, while 5 and 5 redraws the kept one. pixels_ also serves as the
    // PlacementRects.
    if (placements != held || !pixels_->HasScene(window)) {
        pixels_->SetScene(window, WindowScene(panel, window, *pixels_));
        held = placements;
    }
    return &pixels_->Draw(window);
}

}  // namespace drennomar::host
