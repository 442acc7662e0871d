// The panel's windows as the renderer's scenes, and a painter that keeps
// each window's scene on its own canvas of the panel's pixels, so that a
// window is drawn frame after frame by what changed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/drawing/bitmap_source.h"
#include "host/drawing/panel_pixels.h"
#include "host/pictures/drive_pictures.h"

namespace drennomar::host {

/// The scene of window `window`: its placements in placement order, on its
/// canvas, over its background colour and picture, under the placeholders
/// of other modules' gauges. A side the window leaves 0 is the
/// extent of its placements (from the window's origin, at least 1 pixel).
Scene WindowScene(PanelHost& panel, int window, const PlacementRects& placing);

/// The window `render` draws when none is named: the one whose ident is
/// MAIN_PANEL, else the first visible one, else the first; never a section
/// of size 0. -1 when there is no window to draw.
int MainWindow(const PanelHost& panel);

/// For `render FILE.png [WINDOW]`: the named window, or without a name
/// MainWindow. A panel with nothing to draw, or a window of size 0, is an
/// error that says so.
bool ChooseWindow(PanelHost& panel, const PlacementRects& placing, std::string_view window,
                  Scene* scene, std::string* error);

/// Draws each window on its canvas of `pixels` (the window's index).
class RendererPainter : public WindowPainter {
  public:
    explicit RendererPainter(std::shared_ptr<PanelPixels> pixels);
    /// With pixels of its own, drawn with bitmaps from `bitmaps`.
    explicit RendererPainter(std::shared_ptr<BitmapSource> bitmaps);
    ~RendererPainter() override;

    const WindowPixels* DrawWindow(PanelHost& panel, int window) override;

  private:
    std::shared_ptr<PanelPixels> pixels_;
    std::vector<size_t> placements_;  // by window: placements in the scene its canvas holds
};

}  // namespace drennomar::host
