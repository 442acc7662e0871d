/*
 * Paints frame models onto PixelCanvas pixels with Cairo, using Pango for text. CanvasSurfaces
 * keeps one RGB24 surface for each distinct canvas. CairoPainter opens a fresh clipped context
 * through Begin for each paint call and destroys it at the end of the call. The background is a
 * flat colour plus an optional picture, converted once to premultiplied ARGB and cached. Elements
 * are painted by kind: bitmaps come from the SurfaceCache, needles turn about their pivot, and
 * texts go to the TextDrawer. Placeholders are magenta boxes. PaintLabel and MakeOpaque write
 * snapshot names and restore the opaque top byte afterwards.
 */
#include "host/drawing/cairo_painter.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <numbers>

namespace drennomar::host {

namespace {

// A placeholder is drawn in a colour no panel art uses: a magenta outline
// over a light magenta veil, its reference in magenta.
constexpr double kPlaceholderR = 1.0, kPlaceholderG = 0.0, kPlaceholderB = 1.0;
constexpr double kPlaceholderVeil    = 0.22;
// The 2-pixel outline is also the dash unit: 8 pixels drawn, 4 left out.
constexpr double kPlaceholderLine    = 2.0;
constexpr double kPlaceholderTextPx  = 11.0;
constexpr double kPlaceholderInsetPx = 3.0;

}  // namespace

CanvasSurfaces::~CanvasSurfaces() {
    // Surfaces made over caller data do not own it; this frees only the surfaces, never the
    // canvases' pixels.
    for (auto& [key, surface] : surfaces_) cairo_surface_destroy(surface);
}

cairo_surface_t* CanvasSurfaces::Over(const PixelCanvas& canvas) {
    // The key holds size and stride as well as the address, so a canvas at the same address with
    // another size gets a surface of its own. Old entries stay until the destructor.
    auto key = std::make_tuple(static_cast<void*>(canvas.pixels), canvas.width, canvas.height,
                               canvas.stride);
    auto it  = surfaces_.find(key);
    if (it == surfaces_.end()) {
        cairo_surface_t* s = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(canvas.pixels), CAIRO_FORMAT_RGB24, canvas.width,
            canvas.height, canvas.stride);
        it = surfaces_.emplace(key, s).first;
    }
    // This runs on every call because the pixels may have been written outside Cairo since the
    // surface was last used.
    cairo_surface_mark_dirty(it->second);
    return it->second;
}

PixelCanvas CanvasOf(cairo_surface_t* image) {
    // The flush makes pending Cairo drawing reach memory before the canvas is handed out for
    // direct reads.
    cairo_surface_flush(image);
    PixelCanvas c;
    c.pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image));
    c.width  = cairo_image_surface_get_width(image);
    c.height = cairo_image_surface_get_height(image);
    c.stride = cairo_image_surface_get_stride(image);
    return c;
}

void MakeOpaque(const PixelCanvas& canvas, const PixelRect& rect) {
    // The rectangle's edges are copied out first: a store to the canvas
    // could otherwise change them (uint32_t and int may alias), which keeps
    // the compiler from running the loop four or eight pixels at a time.
    const PixelRect r = rect.Intersect(canvas.Bounds());
    const int x0 = r.x0, x1 = r.x1, y0 = r.y0, y1 = r.y1;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = canvas.Row(y);
        // OR keeps the colour bytes: 0x00336699 becomes 0xFF336699.
        for (int x = x0; x < x1; ++x) row[x] |= 0xFF000000u;
    }
}

void PaintLabel(const PixelCanvas& canvas, int x, int y, std::string_view text) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(canvas.pixels), CAIRO_FORMAT_RGB24, canvas.width,
        canvas.height, canvas.stride);
    cairo_t* cr                = cairo_create(surface);
    PangoLayout* layout        = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Liberation Sans Bold");
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // A string_view need not end in a null, so the length is passed explicitly.
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    // The surface is flushed before it is destroyed so that the glyphs are in the canvas before
    // MakeOpaque reads it.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // The whole canvas, not only the text, is made opaque again, one full pass per label.
    MakeOpaque(canvas, canvas.Bounds());
}

CairoPainter::CairoPainter(SurfaceCache& bitmaps, TextDrawer& text)
    : bitmaps_(bitmaps), text_(text) {}

CairoPainter::~CairoPainter() {
    if (picture_ != nullptr) cairo_surface_destroy(picture_);
}

cairo_t* CairoPainter::Begin(const PixelCanvas& canvas, const PixelRect& clip) {
    // The caller owns the returned context and must destroy it. The clip keeps every later fill
    // inside `clip`.
    cairo_t* cr = cairo_create(canvases_.Over(canvas));
    cairo_rectangle(cr, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
    cairo_clip(cr);
    return cr;
}

cairo_surface_t* CairoPainter::PictureSurface(const WindowPicture& picture) {
    // The cache is keyed only by address. A picture that fails the size check still becomes the
    // key, so later calls return null without checking again.
    if (picture_key_ == &picture) return picture_;
    if (picture_ != nullptr) cairo_surface_destroy(picture_);
    picture_     = nullptr;
    picture_key_ = &picture;
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.argb.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
        return nullptr;
    }
    picture_      = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    PixelCanvas c = CanvasOf(picture_);
    for (int y = 0; y < picture.height; ++y) {
        std::uint32_t* row = c.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t p = picture.argb[std::size_t(y) * std::size_t(picture.width) + x];
            std::uint32_t a = p >> 24;
            // Rounded premultiplication: with a = 128, a channel of 255 becomes (255 * 128 + 127)
            // / 255 = 128; with a = 0 every channel becomes 0.
            auto pre        = [a](std::uint32_t v) { return (v * a + 127) / 255; };
            row[x] = (a << 24) | (pre((p >> 16) & 0xFF) << 16) | (pre((p >> 8) & 0xFF) << 8) |
                     pre(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(picture_);
    return picture_;
}

void CairoPainter::PaintBackground(const FrameModel& frame, const PixelCanvas& canvas,
                                   const PixelRect& clip) {
    cairo_t* cr      = Begin(canvas, clip);
    std::uint32_t bg = frame.background;
    cairo_set_source_rgb(cr, ((bg >> 16) & 0xFF) / 255.0, ((bg >> 8) & 0xFF) / 255.0,
                         (bg & 0xFF) / 255.0);
    // SOURCE replaces the clipped pixels outright with the colour. OVER is then restored so the
    // picture blends by its alpha.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (frame.background_picture != nullptr) {
        // Holding the shared pointer keeps the cached picture alive, so its address cannot be
        // reused by another picture. Clearing the key makes a changed picture rebuild.
        if (picture_hold_ != frame.background_picture) {
            picture_hold_ = frame.background_picture;
            picture_key_  = nullptr;
        }
        if (cairo_surface_t* picture = PictureSurface(*frame.background_picture)) {
            const WindowPicture& source = *frame.background_picture;
            cairo_translate(cr, frame.picture_x, frame.picture_y);
            // Scaling happens only for a given size that differs: a 100 x 50 picture shown at 200
            // x 100 is scaled by 2 and 2.
            if (frame.picture_w > 0 && frame.picture_h > 0 &&
                (frame.picture_w != source.width || frame.picture_h != source.height)) {
                cairo_scale(cr, double(frame.picture_w) / source.width,
                            double(frame.picture_h) / source.height);
            }
            cairo_set_source_surface(cr, picture, 0, 0);
            // Stretched, the picture's edge pixels reach the window's edges
            // rather than fading into nothing.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            // The rectangle is in picture units, so after scaling it covers exactly picture_w by
            // picture_h.
            cairo_rectangle(cr, 0, 0, source.width, source.height);
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
}

void CairoPainter::PaintElement(const FrameModel&, const FrameElement& e, const PixelCanvas& canvas,
                                const PixelRect& clip) {
    PixelRect area = clip.Intersect(e.clip);
    // Painting is skipped when the element is hidden or nothing of it falls inside both the paint
    // clip and its own clip.
    if (e.hidden || area.Empty() || !e.rect.Intersects(area)) return;
    cairo_t* cr = Begin(canvas, area);

    auto paint_bitmap = [&]() {
        cairo_surface_t* surface = bitmaps_.Get(e.bitmap, e.see_through);
        if (surface == nullptr) return;
        // Unscaled bitmaps are placed directly at their position with Cairo's default filter.
        if (e.Unscaled()) {
            cairo_set_source_surface(cr, surface, e.x, e.y);
            cairo_paint(cr);
            return;
        }
        cairo_translate(cr, e.x, e.y);
        cairo_scale(cr, e.scale_x, e.scale_y);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
    };

    switch (e.kind) {
        case ShownKind::kImage:
        case ShownKind::kSlider:
        case ShownKind::kIcon:
            paint_bitmap();
            break;
        case ShownKind::kNeedle: {
            cairo_surface_t* surface = bitmaps_.Get(e.bitmap, e.see_through);
            if (surface == nullptr) break;
            // The pivot pixel's centre stays on the pivot point as the
            // bitmap turns.
            cairo_translate(cr, e.pivot_x, e.pivot_y);
            cairo_scale(cr, e.scale_x, e.scale_y);
            // Degrees become radians, so 90 becomes pi / 2. With y growing downward, a positive
            // angle turns the needle clockwise on screen.
            cairo_rotate(cr, e.angle_deg * std::numbers::pi / 180.0);
            cairo_translate(cr, -(e.pivot_in_bitmap.x + 0.5), -(e.pivot_in_bitmap.y + 0.5));
            cairo_set_source_surface(cr, surface, 0, 0);
            // The element chooses smooth or blocky edges for the turned bitmap.
            cairo_pattern_set_filter(cairo_get_source(cr),
                                     e.bilinear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            break;
        }
        case ShownKind::kText:
            // The TextDrawer gets the context already clipped to the element's area, with the
            // box's corner, size and scale.
            text_.Draw(cr, e.text_settings, e.text.c_str(), e.text_box.x0, e.text_box.y0,
                       e.text_box.x1 - e.text_box.x0, e.text_box.y1 - e.text_box.y0, e.scale_x,
                       e.scale_y);
            break;
        case ShownKind::kNothing:
            break;
    }
    cairo_destroy(cr);
}

void CairoPainter::PaintPlaceholder(const FrameModel&, const FramePlaceholder& p,
                                    const PixelCanvas& canvas, const PixelRect& clip) {
    PixelRect area = clip.Intersect(p.box);
    if (area.Empty()) return;
    cairo_t* cr = Begin(canvas, area);
    double x = p.box.x0, y = p.box.y0, w = p.box.x1 - p.box.x0, h = p.box.y1 - p.box.y0;
    cairo_set_source_rgba(cr, kPlaceholderR, kPlaceholderG, kPlaceholderB, kPlaceholderVeil);
    // The veil covers only the clipped area, at 22 percent over what lies beneath.
    cairo_paint(cr);
    cairo_set_source_rgb(cr, kPlaceholderR, kPlaceholderG, kPlaceholderB);
    cairo_set_line_width(cr, kPlaceholderLine);
    // The line lies inside the box.
    double half = kPlaceholderLine / 2;
    // A 2-pixel line centred 1 pixel inside the edges fills exactly the box's outer 2 pixels. A
    // box from 0 to 40 strokes 0..2 and 38..40.
    cairo_rectangle(cr, x + half, y + half, w - kPlaceholderLine, h - kPlaceholderLine);
    // A web gauge's screen: a dashed outline, told apart from a gauge's.
    const double dash[] = {4 * kPlaceholderLine, 2 * kPlaceholderLine};
    if (p.web) cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    // The dash is cleared so that the cross below, and any later stroke, is solid.
    cairo_set_dash(cr, nullptr, 0, 0);
    if (!p.sized) {
        // A point, not a box: marked with a cross.
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h);
        cairo_move_to(cr, x + w, y);
        cairo_line_to(cr, x, y + h);
        cairo_stroke(cr);
    } else {
        PangoLayout* layout        = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Liberation Sans Bold");
        pango_font_description_set_absolute_size(font, kPlaceholderTextPx * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, p.reference.c_str(), -1);
        // Long references wrap within the box; what does not fit is cut.
        pango_layout_set_width(layout,
                               static_cast<int>((w - 2 * kPlaceholderInsetPx) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        cairo_move_to(cr, x + kPlaceholderInsetPx, y + kPlaceholderInsetPx);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
}

}  // namespace drennomar::host
