// The one owner of the windows' pixels: the module's bitmaps converted
// once, a renderer and its canvas for each window (or other picture) being
// drawn, and the plain pixels they hand out.
//
// Everything that shows the panel draws through here: the `render` and
// `snapshot` verbs, the drive's captures and animation, the live page's
// tiles. What comes out is a PixelCanvas of opaque premultiplied ARGB with
// the rectangles that changed since that canvas was last drawn, so that a
// writer or a page needs no drawing library and redoes no comparison.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/drawing/bitmap_source.h"
#include "host/frame/frame_model.h"

namespace drennomar::host {

/// A canvas as drawn: its pixels and where they changed.
struct WindowPixels {
    /// Opaque premultiplied ARGB (every alpha 0xFF), owned by PanelPixels;
    /// valid until the canvas's next SetScene or Draw.
    PixelCanvas canvas;
    /// The rectangles painted by the last Draw (the whole canvas when a
    /// scene was taken on): outside them the pixels are what they were.
    std::vector<PixelRect> changed;
};

class PanelPixels : public PlacementRects {
  public:
    /// Canvases that are not a window's: the `render` and `snapshot` verbs'.
    static constexpr int kRenderCanvas   = -1;
    static constexpr int kSnapshotCanvas = -2;

    explicit PanelPixels(std::shared_ptr<BitmapSource> bitmaps);
    ~PanelPixels() override;
    PanelPixels(const PanelPixels&)            = delete;
    PanelPixels& operator=(const PanelPixels&) = delete;

    /// Canvas `canvas` (a window's index, or one of the constants above)
    /// takes `scene` on; its next Draw is whole. The scene's placements
    /// must stay alive while it is the canvas's scene.
    void SetScene(int canvas, const Scene& scene);
    /// Whether canvas `canvas` has a scene.
    bool HasScene(int canvas) const;
    /// Canvas `canvas` brought up to date with what its placements show
    /// now, painting only what changed. It must have a scene.
    const WindowPixels& Draw(int canvas);
    /// The frame model of canvas `canvas`'s last Draw: every element's
    /// place, scale and box in canvas pixels. It must have a scene.
    const FrameModel& Frame(int canvas) const;

    /// White text over canvas `canvas`'s pixels with its top-left corner
    /// at (x, y), until its next Draw: the snapshot's gauge names.
    void Label(int canvas, int x, int y, std::string_view text);

    PixelRect PlacementRect(const GaugeInstance& instance) const override;
    /// Width and height of bitmap `id`, {0, 0} when the module lacks it.
    std::pair<int, int> BitmapSize(RESOURCE_ID id) const;
    /// Bitmaps asked for that the module could not give, with why.
    const std::map<RESOURCE_ID, std::string>& MissingBitmaps() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace drennomar::host
