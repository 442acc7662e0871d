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
//
// What comes out is plain pixels (a PixelCanvas of opaque premultiplied
// ARGB) and the rectangles that changed, for any writer or page; the
// renderer is made and kept by PanelPixels (host/drawing/panel_pixels.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/core/panel_host.h"
#include "host/drawing/cairo_painter.h"
#include "host/drawing/fast_painter.h"
#include "host/drawing/pixel_rect.h"
#include "host/drawing/surface_cache.h"
#include "host/drawing/text_drawer.h"
#include "host/frame/frame_model.h"

namespace drennomar::host {

class PanelRenderer : public PlacementRects {
  public:
    /// `bitmaps` must outlive the renderer.
    explicit PanelRenderer(SurfaceCache& bitmaps);
    ~PanelRenderer() override;
    PanelRenderer(const PanelRenderer&)            = delete;
    PanelRenderer& operator=(const PanelRenderer&) = delete;

    /// Takes a scene on. The placements must stay alive while it is the
    /// renderer's scene. The next frame is drawn whole.
    void SetScene(const Scene& scene);
    const Scene& CurrentScene() const { return builder_.CurrentScene(); }

    /// Brings the canvas up to date with what every placement shows now,
    /// painting only what changed since the last frame, and returns it:
    /// opaque premultiplied ARGB (every alpha 0xFF), owned by the renderer,
    /// valid until the next SetScene or DrawFrame.
    const PixelCanvas& DrawFrame();
    /// The rectangles the last DrawFrame painted (the whole canvas when it
    /// was drawn whole): outside them the canvas is what it was before.
    const std::vector<PixelRect>& Changed() const { return dirty_; }

    /// Paints the scene from scratch onto `canvas` (of the scene's size)
    /// with the reference painter: background, every element of every
    /// placement, the placeholders.
    void DrawNaive(const PixelCanvas& canvas);

    /// The frame model of the last DrawFrame.
    const FrameModel& Frame() const { return builder_.Model(); }

    /// The painter of the frames to come: null for the fast painter (the
    /// default). `painter` must outlive its use. The next frame is drawn
    /// whole, its base composed anew. With `paints_opaque` the painter
    /// promises that over opaque pixels every pixel it paints is opaque
    /// (alpha 0xFF), as the fast painter does; otherwise the renderer sets
    /// the top byte of every rectangle it painted.
    void UsePainter(FramePainter* painter, bool paints_opaque = false);
    /// The Cairo reference painter, over this renderer's bitmaps and text.
    FramePainter& ReferencePainter() { return reference_; }

    PixelRect PlacementRect(const GaugeInstance& instance) const override;

    /// Counters of the last DrawFrame, for tests and the benchmark.
    struct FrameStats {
        bool whole        = false;  // drawn whole
        int rects         = 0;      // rectangles redrawn
        long long pixels  = 0;      // pixels they cover
        int base_rebuilds = 0;      // times the base picture was composed, in all
        int left_out      = 0;      // placements painted by one alike above them
    };
    const FrameStats& Stats() const { return stats_; }

  private:
    void ComposeBase(const FrameModel& frame);
    /// Which placements of `frame` are left out: those under a placement
    /// alike that the painter paints for them.
    void LeaveOutAlike(const FrameModel& frame);
    /// Where a changed element's pixels can have changed: its dirty
    /// rectangle, or for a picture swapped for another of its size in the
    /// same place, only where the two differ.
    PixelRect ChangedPart(const FrameElement& e);

    SurfaceCache& bitmaps_;
    TextDrawer text_;
    CairoPainter reference_;
    FastPainter fast_;
    FramePainter* painter_ = &fast_;
    bool paints_opaque_    = true;  // the painter leaves opaque pixels opaque
    FrameBuilder builder_;
    FrameBuilder naive_builder_;  // DrawNaive's: the frames keep their own record
    std::vector<std::uint32_t> canvas_pixels_;
    std::vector<std::uint32_t> base_pixels_;
    PixelCanvas canvas_;
    PixelCanvas base_;
    std::vector<char> in_base_;   // by element of the frame: painted into the base
    std::vector<char> pinned_;    // a static image that something moving passed under
    std::vector<char> left_out_;  // by element: its placement is painted by one above
    // By placement: whether it is left out, and how long it has shown what
    // the one above it shows while drawn. One drawn again after it was left
    // out waits twice as long as before it is left out once more: left out
    // and drawn by turns, it would have the base composed again each time.
    static constexpr int kFirstWaitFrames = 16;
    struct Stacked {
        bool left_out    = false;
        int alike_frames = 0;  // frames in a row drawn while showing what the one above shows
        int wait_frames  = 0;  // alike frames before it is left out again
    };
    std::vector<Stacked> stacked_;
    std::vector<std::size_t> base_items_;   // the elements in the base
    std::vector<std::size_t> drawn_items_;  // the others, painted frame by frame
    std::vector<PixelRect> dirty_;          // the frame's rectangles
    // Where two pictures differ, by the pictures and whether black is
    // see-through in them: in the pictures' pixels.
    std::map<std::tuple<RESOURCE_ID, RESOURCE_ID, bool>, PixelRect> differences_;
    struct DrawnBox {
        // Where there is none (hidden, unchanged), a box that no
        // rectangle overlaps.
        PixelRect now;     // the pixels a drawn element covers
        PixelRect before;  // a changed one's dirty rectangle
    };
    std::vector<DrawnBox> drawn_boxes_;  // by place in drawn_items_
    std::vector<std::size_t> in_rect_;   // the drawn elements a rectangle touches
    bool full_redraw_  = true;
    bool rebuild_base_ = true;
    FrameStats stats_;
};

/// A scene of every placement of `panel` on one canvas just big enough for
/// them all (at least 1 x 1), on `background`.
Scene SceneOfAllPlacements(const PanelHost& panel, const PlacementRects& renderer,
                           std::uint32_t background = 0);

}  // namespace drennomar::host
