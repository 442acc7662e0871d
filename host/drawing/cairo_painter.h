// The reference painter: a frame model painted with Cairo (and Pango for
// text), as the panel has always looked. The fast painter is compared
// with it, and it paints whatever the fast painter leaves to it: scaled
// pictures, texts other than a single line of ASCII, the window's
// background picture and the placeholders of other modules' gauges.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "host/drawing/surface_cache.h"
#include "host/drawing/text_drawer.h"
#include "host/frame/frame_model.h"

namespace drennomar::host {

/// Cairo surfaces over the pixels of the canvases painted on, made once per
/// canvas and kept.
class CanvasSurfaces {
  public:
    CanvasSurfaces() = default;
    ~CanvasSurfaces();
    CanvasSurfaces(const CanvasSurfaces&)            = delete;
    CanvasSurfaces& operator=(const CanvasSurfaces&) = delete;

    /// An RGB24 surface over `canvas`'s pixels, told that they may have
    /// changed behind its back.
    cairo_surface_t* Over(const PixelCanvas& canvas);

  private:
    std::map<std::tuple<void*, int, int, int>, cairo_surface_t*> surfaces_;
};

/// The canvas an RGB24 or ARGB32 image surface holds.
PixelCanvas CanvasOf(cairo_surface_t* image);

/// Sets the top byte of every pixel of `rect` (within the canvas) to 0xFF.
/// Cairo leaves the top byte of the RGB24 pixels it paints as it likes;
/// what the panel hands out is opaque premultiplied ARGB, so whatever
/// Cairo paints is made opaque after it.
void MakeOpaque(const PixelCanvas& canvas, const PixelRect& rect);

/// White bold text of 11 pixels with its top-left corner at (x, y), over an
/// opaque canvas: the names a snapshot writes under its gauges.
void PaintLabel(const PixelCanvas& canvas, int x, int y, std::string_view text);

class CairoPainter : public FramePainter {
  public:
    /// `bitmaps` and `text` must outlive the painter.
    CairoPainter(SurfaceCache& bitmaps, TextDrawer& text);
    ~CairoPainter() override;

    void PaintBackground(const FrameModel& frame, const PixelCanvas& canvas,
                         const PixelRect& clip) override;
    void PaintElement(const FrameModel& frame, const FrameElement& element,
                      const PixelCanvas& canvas, const PixelRect& clip) override;
    void PaintPlaceholder(const FrameModel& frame, const FramePlaceholder& placeholder,
                          const PixelCanvas& canvas, const PixelRect& clip) override;

  private:
    cairo_t* Begin(const PixelCanvas& canvas, const PixelRect& clip);
    cairo_surface_t* PictureSurface(const WindowPicture& picture);

    SurfaceCache& bitmaps_;
    TextDrawer& text_;
    CanvasSurfaces canvases_;
    // The last background picture, as a surface.
    const WindowPicture* picture_key_ = nullptr;
    std::shared_ptr<const WindowPicture> picture_hold_;
    cairo_surface_t* picture_ = nullptr;
};

}  // namespace drennomar::host
