// The panel renderer: draws scenes of gauge placements onto a canvas, frame
// after frame.
//
// A scene (host/frame/frame_model.h) is a canvas size, a background colour
// and picture, a list of placements, later ones over earlier ones, and the
// placeholders of other modules' gauges. Each frame the renderer has the
// frame model built (what every element shows now) and a painter paint it:
// the fast painter by default, the Cairo reference painter or any other on
// request.
//
// Frames are drawn incrementally. Static images that nothing moving lies
// under are pre-composed once onto one base picture; each frame only the
// rectangles where something moved or changed are restored from the base
// by copy and the moving elements over them painted again. DrawNaive paints
// the same picture from scratch with the reference painter, for comparison.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/panel_host.h"
#include "host/drawing/cairo_painter.h"
#include "host/drawing/fast_painter.h"
#include "host/drawing/pixel_rect.h"
#include "host/drawing/surface_cache.h"
#include "host/drawing/text_drawer.h"
#include "host/frame/frame_model.h"

namespace drennomar::host {

class PanelRenderer {
  public:
    /// `bitmaps` must outlive the renderer.
    explicit PanelRenderer(SurfaceCache& bitmaps);
    ~PanelRenderer();
    PanelRenderer(const PanelRenderer&)            = delete;
    PanelRenderer& operator=(const PanelRenderer&) = delete;

    /// Takes a scene on. The placements must stay alive while it is the
    /// renderer's scene. The next frame is drawn whole.
    void SetScene(const Scene& scene);
    const Scene& CurrentScene() const { return builder_.CurrentScene(); }

    /// Brings the canvas up to date with what every placement shows now,
    /// painting only what changed since the last frame, and returns it (an
    /// RGB24 image surface owned by the renderer).
    cairo_surface_t* DrawFrame();

    /// Paints the scene from scratch onto `cr`'s target (an image surface
    /// of canvas pixels) with the reference painter: background, every
    /// element of every placement, the placeholders.
    void DrawNaive(cairo_t* cr);

    /// The frame model of the last DrawFrame.
    const FrameModel& Frame() const { return builder_.Model(); }

    /// The painter of the frames to come: null for the fast painter (the
    /// default). `painter` must outlive its use. The next frame is drawn
    /// whole, its base composed anew.
    void UsePainter(FramePainter* painter);
    /// The Cairo reference painter, over this renderer's bitmaps and text.
    FramePainter& ReferencePainter() { return reference_; }

    /// The panel rectangle a placement covers: its position and its placed
    /// size (the height following from the width and the root bitmap's
    /// proportions when the placement gives none).
    PixelRect PlacementRect(const GaugeInstance& instance) const;

    /// Counters of the last DrawFrame, for tests and the benchmark.
    struct FrameStats {
        bool whole        = false;  // drawn whole
        int rects         = 0;      // rectangles redrawn
        long long pixels  = 0;      // pixels they cover
        int base_rebuilds = 0;      // times the base picture was composed, in all
    };
    const FrameStats& Stats() const { return stats_; }

  private:
    void ComposeBase(const FrameModel& frame);

    SurfaceCache& bitmaps_;
    TextDrawer text_;
    CairoPainter reference_;
    FastPainter fast_;
    FramePainter* painter_ = &fast_;
    FrameBuilder builder_;
    FrameBuilder naive_builder_;  // DrawNaive's: the frames keep their own record
    cairo_surface_t* canvas_ = nullptr;
    cairo_surface_t* base_   = nullptr;
    std::vector<char> in_base_;             // by element of the frame: painted into the base
    std::vector<char> pinned_;              // a static image that something moving passed under
    std::vector<std::size_t> base_items_;   // the elements in the base
    std::vector<std::size_t> drawn_items_;  // the others, painted frame by frame
    std::vector<PixelRect> dirty_;          // the frame's rectangles
    bool full_redraw_  = true;
    bool rebuild_base_ = true;
    FrameStats stats_;
};

/// A scene of every placement of `panel` on one canvas just big enough for
/// them all (at least 1 x 1), on `background`.
Scene SceneOfAllPlacements(const PanelHost& panel, PanelRenderer& renderer,
                           std::uint32_t background = 0);

/// Writes `surface` as a PNG file. Returns false with why in `error`.
bool WritePng(cairo_surface_t* surface, const std::string& path, std::string* error);

}  // namespace drennomar::host
