/*
 * Paints frame elements by compositing with pixman directly and hands everything else to the
 * reference painter. Canvas buffers and Cairo surfaces are wrapped once in pixman images, kept in
 * maps by pointer, and released in the destructor. Pictures on whole pixels are copied with OVER.
 * Needles go through an inverse rotation-and-scale transform set on the source image and reset
 * afterwards. Text is drawn glyph by glyph from the TextDrawer's pictures. Every call that goes to
 * the reference painter is followed by MakeOpaque over the area it drew.
 */
#include "bench/pixman_painter.h"

#include <cmath>
#include <numbers>

namespace drennomar::bench {

using namespace drennomar::host;

// Only references are kept; the painter owns neither the cache nor the reference painter.
PixmanPainter::PixmanPainter(SurfaceCache& bitmaps, FramePainter& reference)
    : bitmaps_(bitmaps), reference_(reference) {}

// Each cached image holds the one reference that pixman_image_create_bits gave it. The pixel
// memory still belongs to the canvas or surface.
PixmanPainter::~PixmanPainter() {
    for (auto& [pixels, image] : canvases_) pixman_image_unref(image);
    for (auto& [surface, image] : pictures_) pixman_image_unref(image);
}

// The image is keyed by the pixel pointer alone, so it keeps the width, height and stride of the
// first canvas seen at that address.
pixman_image_t* PixmanPainter::CanvasImage(const PixelCanvas& canvas) {
    pixman_image_t*& image = canvases_[canvas.pixels];
    if (image == nullptr) {
        // ARGB, as the canvas is handed out: OVER an opaque pixel leaves
        // it opaque, so no pass over the redrawn pixels is needed.
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, canvas.width, canvas.height,
                                         canvas.pixels, canvas.stride);
    }
    return image;
}

// Surfaces are wrapped the same way, once per surface pointer, over the buffer that CanvasOf
// reports.
pixman_image_t* PixmanPainter::PictureImage(cairo_surface_t* surface) {
    pixman_image_t*& image = pictures_[surface];
    if (image == nullptr) {
        PixelCanvas c = CanvasOf(surface);
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, c.width, c.height, c.pixels, c.stride);
    }
    return image;
}

void PixmanPainter::PaintBackground(const FrameModel& frame, const PixelCanvas& canvas,
                                    const PixelRect& clip) {
    reference_.PaintBackground(frame, canvas, clip);
    // The reference painter's output is followed by MakeOpaque over the same clip, as after every
    // call handed to it.
    MakeOpaque(canvas, clip);
}

void PixmanPainter::PaintPlaceholder(const FrameModel& frame, const FramePlaceholder& placeholder,
                                     const PixelCanvas& canvas, const PixelRect& clip) {
    reference_.PaintPlaceholder(frame, placeholder, canvas, clip);
    // Only the part of the clip inside the placeholder's box was drawn, so only that part is made
    // opaque.
    MakeOpaque(canvas, clip.Intersect(placeholder.box));
}

// Returns false only when the glyphs cannot be placed, which sends the element to the reference
// painter. Returns true, drawing nothing, when the box misses the area.
bool PixmanPainter::PaintText(const FrameElement& e, pixman_image_t* canvas,
                              const PixelRect& area) {
    const PixelRect& box = e.text_box;
    if (!text_.PlaceGlyphs(e.text_settings, e.text.c_str(), box.x0, box.y0, box.x1 - box.x0,
                           box.y1 - box.y0, e.scale_x, e.scale_y, &glyphs_)) {
        return false;
    }
    PixelRect in = area.Intersect(box);
    if (in.Empty()) return true;
    if (!e.text_settings.bg_see_through) {
        std::uint32_t c = e.text_settings.bg;
        // v * 0x101 widens an 8-bit channel to 16 bits: 0xFF becomes 0xFFFF and 0x80 becomes
        // 0x8080. Red is read from the low byte of bg, and alpha is fully opaque.
        auto channel    = [](std::uint32_t v) { return static_cast<std::uint16_t>(v * 0x101); };
        pixman_color_t colour{channel(c & 0xFF), channel((c >> 8) & 0xFF),
                              channel((c >> 16) & 0xFF), 0xFFFF};
        pixman_rectangle16_t r{static_cast<std::int16_t>(in.x0), static_cast<std::int16_t>(in.y0),
                               static_cast<std::uint16_t>(in.x1 - in.x0),
                               static_cast<std::uint16_t>(in.y1 - in.y0)};
        // SRC replaces the rectangle's pixels with the background colour instead of blending over
        // them.
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, canvas, &colour, 1, &r);
    }
    for (const TextDrawer::PlacedGlyph& g : glyphs_) {
        // Each glyph's ink box, moved to the glyph's position and clipped to the area; glyphs
        // without ink in the area are skipped.
        PixelRect where =
            in.Intersect({g.x + g.ink.x0, g.y + g.ink.y0, g.x + g.ink.x1, g.y + g.ink.y1});
        if (where.Empty()) continue;
        // The source offset where - g picks the glyph picture's pixel that lands on where.
        pixman_image_composite32(PIXMAN_OP_OVER, PictureImage(g.picture), nullptr, canvas,
                                 where.x0 - g.x, where.y0 - g.y, 0, 0, where.x0, where.y0,
                                 where.x1 - where.x0, where.y1 - where.y0);
    }
    return true;
}

void PixmanPainter::PaintElement(const FrameModel& frame, const FrameElement& e,
                                 const PixelCanvas& canvas, const PixelRect& clip) {
    // Drawing is limited to what lies inside the given clip, the element's own clip, the canvas
    // and the element's rectangle.
    PixelRect area = clip.Intersect(e.clip).Intersect(canvas.Bounds()).Intersect(e.rect);
    if (e.hidden || area.Empty()) return;
    pixman_image_t* dst = CanvasImage(canvas);
    switch (e.kind) {
        case ShownKind::kImage:
        case ShownKind::kSlider:
        case ShownKind::kIcon:
            // The direct copy is used only for unscaled pictures at whole-pixel positions.
            // Fractional positions or scaling break out to the reference painter.
            if (e.Unscaled() && e.x == std::floor(e.x) && e.y == std::floor(e.y)) {
                cairo_surface_t* surface = bitmaps_.Get(e.bitmap, e.see_through);
                // A bitmap that cannot be found draws nothing and does not fall back to the
                // reference painter.
                if (surface == nullptr) return;
                int x = static_cast<int>(e.x), y = static_cast<int>(e.y);
                // For a picture at x = 100 with area.x0 = 110, copying starts at source column 10.
                pixman_image_composite32(PIXMAN_OP_OVER, PictureImage(surface), nullptr, dst,
                                         area.x0 - x, area.y0 - y, 0, 0, area.x0, area.y0,
                                         area.x1 - area.x0, area.y1 - area.y0);
                return;
            }
            break;
        case ShownKind::kNeedle: {
            cairo_surface_t* surface = bitmaps_.Get(e.bitmap, e.see_through);
            // !(scale > 0.0) also rejects NaN, so a zero, negative or NaN scale draws nothing.
            if (surface == nullptr || !(e.scale_x > 0.0) || !(e.scale_y > 0.0)) return;
            pixman_image_t* src = PictureImage(surface);
            // Canvas -> picture, pixel centres on both sides at +0.5, as
            // pixman samples them.
            double a  = e.angle_deg * std::numbers::pi / 180.0;
            double ca = std::cos(a), sa = std::sin(a);
            // The rows map a canvas point to a picture point, undoing the rotation and then the
            // scale. At angle 0 and scale 1 this gives ux = vy = 1 and uy = vx = 0.
            double ux = ca / e.scale_x, uy = sa / e.scale_y;
            double vx = -sa / e.scale_x, vy = ca / e.scale_y;
            double rx = e.pivot_in_bitmap.x + 0.5, ry = e.pivot_in_bitmap.y + 0.5;
            pixman_transform_t t;
            pixman_transform_init_identity(&t);
            t.matrix[0][0] = pixman_double_to_fixed(ux);
            t.matrix[0][1] = pixman_double_to_fixed(uy);
            // The translation puts the canvas pivot onto the picture's pivot. At angle 0 and scale
            // 1, the picture x is X + pivot_in_bitmap.x + 0.5 - pivot_x.
            t.matrix[0][2] = pixman_double_to_fixed(rx - ux * e.pivot_x - uy * e.pivot_y);
            t.matrix[1][0] = pixman_double_to_fixed(vx);
            t.matrix[1][1] = pixman_double_to_fixed(vy);
            t.matrix[1][2] = pixman_double_to_fixed(ry - vx * e.pivot_x - vy * e.pivot_y);
            pixman_image_set_transform(src, &t);
            // Where every canvas pixel's centre falls on a picture pixel's
            // centre (unscaled, at a right angle, on whole pixels) there is
            // nothing to filter, and pixman's copying paths take over, as
            // Cairo asks for them.
            double cu    = rx + ux * (0.5 - e.pivot_x) + uy * (0.5 - e.pivot_y) - 0.5;
            double cv    = ry + vx * (0.5 - e.pivot_x) + vy * (0.5 - e.pivot_y) - 0.5;
            bool aligned = e.Unscaled() && std::fmod(e.angle_deg, 90.0) == 0.0 &&
                           std::fabs(cu - std::round(cu)) < 1e-9 &&
                           std::fabs(cv - std::round(cv)) < 1e-9;
            if (aligned) {
                // Adding half then truncating rounds each of the four entries to the nearest whole
                // number, so a cosine of about 6e-17 at 90 degrees becomes exactly 0 and the
                // matrix holds only -1, 0 and 1.
                for (auto* m :
                     {&t.matrix[0][0], &t.matrix[0][1], &t.matrix[1][0], &t.matrix[1][1]}) {
                    *m = pixman_int_to_fixed(pixman_fixed_to_int(*m + pixman_fixed_1 / 2));
                }
            }
            // Bilinear filtering is used only when the element asks for it and the needle is not
            // aligned.
            pixman_image_set_filter(
                src, e.bilinear && !aligned ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                nullptr, 0);
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, area.x0, area.y0, 0, 0,
                                     area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
            // The surface's image is shared with later plain copies and glyphs, so its transform
            // and filter are reset to the identity and to nearest.
            pixman_image_set_transform(src, nullptr);
            pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
            return;
        }
        case ShownKind::kText:
            if (PaintText(e, dst, area)) return;
            break;
        case ShownKind::kNothing:
            return;
    }
    // Scaled pictures and texts laid out whole, as the fast painter hands
    // them over.
    reference_.PaintElement(frame, e, canvas, area);
    MakeOpaque(canvas, area);
}

}  // namespace drennomar::bench
