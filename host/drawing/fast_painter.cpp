#include "host/drawing/fast_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/drawing/pixel_blend.h"

namespace drennomar::host {

namespace {

/// A COLORREF (0x00BBGGRR) as an opaque canvas pixel.
inline std::uint32_t PixelOfColorref(std::uint32_t c) {
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

bool Whole(double v) { return v == std::floor(v) && std::fabs(v) < (1 << 28); }

}  // namespace

FastPainter::FastPainter(SurfaceCache& bitmaps, TextDrawer& text, CairoPainter& reference)
    : bitmaps_(bitmaps), text_(text), reference_(reference) {}

void FastPainter::PaintBackground(const FrameModel& frame, const PixelCanvas& canvas,
                                  const PixelRect& clip) {
    reference_.PaintBackground(frame, canvas, clip);
}

void FastPainter::PaintPlaceholder(const FrameModel& frame, const FramePlaceholder& placeholder,
                                   const PixelCanvas& canvas, const PixelRect& clip) {
    reference_.PaintPlaceholder(frame, placeholder, canvas, clip);
}

const FastPainter::OpaqueRuns* FastPainter::RunsOf(RESOURCE_ID id, bool see_through) {
    auto key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 1) | see_through;
    auto it  = runs_.find(key);
    if (it != runs_.end()) return it->second.pixels != nullptr ? &it->second : nullptr;
    OpaqueRuns& r            = runs_[key];
    cairo_surface_t* surface = bitmaps_.Get(id, see_through);
    if (surface == nullptr) return nullptr;
    PixelCanvas c = CanvasOf(surface);
    r.pixels      = c.pixels;
    r.width       = c.width;
    r.height      = c.height;
    r.stride      = c.stride;
    for (int y = 0; y < c.height; ++y) {
        r.row_first.push_back(static_cast<int>(r.runs.size()));
        const std::uint32_t* row = c.Row(y);
        for (int x = 0; x < c.width;) {
            if ((row[x] >> 24) != 0xFF) {
                ++x;
                continue;
            }
            int x0 = x;
            while (x < c.width && (row[x] >> 24) == 0xFF) ++x;
            r.runs.emplace_back(x0, x);
        }
    }
    r.row_first.push_back(static_cast<int>(r.runs.size()));
    return &r;
}

void FastPainter::Blit(const OpaqueRuns& r, int x, int y, const PixelCanvas& canvas,
                       const PixelRect& area) {
    int y0 = std::max(area.y0, y), y1 = std::min(area.y1, y + r.height);
    int lo = area.x0 - x, hi = area.x1 - x;  // the area in the bitmap's columns
    for (int cy = y0; cy < y1; ++cy) {
        int by          = cy - y;
        const auto* src = reinterpret_cast<const std::uint32_t*>(
            reinterpret_cast<const unsigned char*>(r.pixels) + std::ptrdiff_t(by) * r.stride);
        std::uint32_t* dst = canvas.Row(cy);
        for (int i = r.row_first[by]; i < r.row_first[by + 1]; ++i) {
            int a = std::max(lo, r.runs[i].first), b = std::min(hi, r.runs[i].second);
            if (a < b) std::memcpy(dst + (x + a), src + a, std::size_t(b - a) * 4);
        }
    }
}

bool FastPainter::PaintText(const FrameElement& e, const PixelCanvas& canvas,
                            const PixelRect& area) {
    const PixelRect& box = e.text_box;
    if (!text_.PlaceGlyphs(e.text_settings, e.text.c_str(), box.x0, box.y0, box.x1 - box.x0,
                           box.y1 - box.y0, e.scale_x, e.scale_y, &glyphs_)) {
        return false;
    }
    PixelRect in = area.Intersect(box);
    if (in.Empty()) return true;
    if (!e.text_settings.bg_see_through) {
        std::uint32_t bg = PixelOfColorref(e.text_settings.bg);
        for (int y = in.y0; y < in.y1; ++y) {
            std::fill(canvas.Row(y) + in.x0, canvas.Row(y) + in.x1, bg);
        }
    }
    for (const TextDrawer::PlacedGlyph& g : glyphs_) {
        PixelCanvas pic = CanvasOf(g.picture);
        PixelRect where =
            in.Intersect({g.x + g.ink.x0, g.y + g.ink.y0, g.x + g.ink.x1, g.y + g.ink.y1});
        for (int y = where.y0; y < where.y1; ++y) {
            const std::uint32_t* src = pic.Row(y - g.y);
            std::uint32_t* dst       = canvas.Row(y);
            for (int x = where.x0; x < where.x1; ++x) {
                std::uint32_t p = src[x - g.x];
                if (p != 0) dst[x] = BlendOver(p, dst[x]);
            }
        }
    }
    return true;
}

void FastPainter::PaintElement(const FrameModel& frame, const FrameElement& e,
                               const PixelCanvas& canvas, const PixelRect& clip) {
    PixelRect area = clip.Intersect(e.clip).Intersect(canvas.Bounds());
    if (e.hidden || area.Empty() || !e.rect.Intersects(area)) return;
    switch (e.kind) {
        case ShownKind::kImage:
        case ShownKind::kSlider:
        case ShownKind::kIcon:
            if (e.Unscaled() && Whole(e.x) && Whole(e.y)) {
                if (const OpaqueRuns* runs = RunsOf(e.bitmap, e.see_through)) {
                    Blit(*runs, static_cast<int>(e.x), static_cast<int>(e.y), canvas, area);
                }
                return;
            }
            break;
        case ShownKind::kNeedle: {
            cairo_surface_t* surface = bitmaps_.Get(e.bitmap, e.see_through);
            if (surface == nullptr) return;
            auto key = std::make_tuple(surface, e.pivot_in_bitmap.x, e.pivot_in_bitmap.y);
            auto it  = reaches_.find(key);
            if (it == reaches_.end()) {
                it = reaches_.emplace(key, MeasureNeedle(surface, e.pivot_in_bitmap)).first;
            }
            NeedlePose pose;
            pose.pivot_x   = e.pivot_x;
            pose.pivot_y   = e.pivot_y;
            pose.scale_x   = e.scale_x;
            pose.scale_y   = e.scale_y;
            pose.angle_deg = e.angle_deg;
            pose.reference = e.pivot_in_bitmap;
            DrawTurnedNeedle(canvases_.Over(canvas), area, surface, it->second, pose, e.bilinear);
            return;
        }
        case ShownKind::kText:
            if (PaintText(e, canvas, area)) return;
            break;
        case ShownKind::kNothing:
            return;
    }
    // Rare: scaled pictures, texts laid out whole.
    reference_.PaintElement(frame, e, canvas, area);
}

}  // namespace drennomar::host
