// The fair peer of the fast painter in the drawing benchmark: the same frame
// models painted with pixman called directly, the library Cairo itself draws
// with. Pictures are composited OVER the canvas, needles through pixman's
// own transform and bilinear (or nearest) filter, read-outs from the same
// cached character pictures; the background and placeholders go to the
// reference painter, as the fast painter hands them over too. Given to a
// PanelRenderer, it redraws only the changed rectangles, as the fast painter
// does, so the two differ only in how the pixels are made; like the fast
// painter it leaves opaque pixels opaque, so neither pays for a pass that
// sets the alpha of what was redrawn.
#pragma once

#include <pixman.h>

#include <map>
#include <vector>

#include "host/drawing/cairo_painter.h"
#include "host/drawing/surface_cache.h"
#include "host/drawing/text_drawer.h"

namespace drennomar::bench {

class PixmanPainter : public host::FramePainter {
  public:
    /// `bitmaps` and `reference` must outlive the painter.
    PixmanPainter(host::SurfaceCache& bitmaps, host::FramePainter& reference);
    ~PixmanPainter() override;
    PixmanPainter(const PixmanPainter&)            = delete;
    PixmanPainter& operator=(const PixmanPainter&) = delete;

    void PaintBackground(const host::FrameModel& frame, const host::PixelCanvas& canvas,
                         const host::PixelRect& clip) override;
    void PaintElement(const host::FrameModel& frame, const host::FrameElement& element,
                      const host::PixelCanvas& canvas, const host::PixelRect& clip) override;
    void PaintPlaceholder(const host::FrameModel& frame, const host::FramePlaceholder& placeholder,
                          const host::PixelCanvas& canvas, const host::PixelRect& clip) override;

  private:
    pixman_image_t* CanvasImage(const host::PixelCanvas& canvas);
    pixman_image_t* PictureImage(cairo_surface_t* surface);
    bool PaintText(const host::FrameElement& e, pixman_image_t* canvas,
                   const host::PixelRect& area);

    host::SurfaceCache& bitmaps_;
    host::FramePainter& reference_;
    host::TextDrawer text_;
    std::map<void*, pixman_image_t*> canvases_;  // by pixels
    std::map<cairo_surface_t*, pixman_image_t*> pictures_;
    std::vector<host::TextDrawer::PlacedGlyph> glyphs_;
};

}  // namespace drennomar::bench
