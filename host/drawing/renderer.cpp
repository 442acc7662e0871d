#include "host/drawing/renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace drennomar::host {

namespace {

// Rectangles closer than this are redrawn as one.
constexpr int kMergeSlackPx = 2;
// Above this share of the canvas, a frame is drawn whole.
constexpr double kWholeFrameShare = 0.6;
// A box that no rectangle overlaps.
constexpr PixelRect kNowhere{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

BitmapSizes SizesFrom(SurfaceCache& bitmaps) {
    return [&bitmaps](RESOURCE_ID id) { return bitmaps.Size(id); };
}

}  // namespace

PanelRenderer::PanelRenderer(SurfaceCache& bitmaps)
    : bitmaps_(bitmaps),
      reference_(bitmaps, text_),
      fast_(bitmaps, text_, reference_),
      builder_(SizesFrom(bitmaps)),
      naive_builder_(SizesFrom(bitmaps)) {}

PanelRenderer::~PanelRenderer() = default;

PixelRect PanelRenderer::PlacementRect(const GaugeInstance& instance) const {
    return builder_.PlacementRect(instance);
}

void PanelRenderer::UsePainter(FramePainter* painter, bool paints_opaque) {
    painter_       = painter != nullptr ? painter : &fast_;
    paints_opaque_ = painter == nullptr || paints_opaque;
    stacked_.clear();  // another painter may paint stacked placements for each other
    full_redraw_  = true;
    rebuild_base_ = true;
}

void PanelRenderer::SetScene(const Scene& scene) {
    builder_.SetScene(scene);
    naive_builder_.SetScene(scene);
    int w = std::max(1, scene.width), h = std::max(1, scene.height);
    if (canvas_.pixels == nullptr || canvas_.width != w || canvas_.height != h) {
        const std::size_t count = std::size_t(w) * std::size_t(h);
        canvas_pixels_.assign(count, 0xFF000000u);
        base_pixels_.assign(count, 0xFF000000u);
        canvas_ = PixelCanvas{canvas_pixels_.data(), w, h, w * 4};
        base_   = PixelCanvas{base_pixels_.data(), w, h, w * 4};
    }
    in_base_.clear();
    pinned_.clear();
    left_out_.clear();
    stacked_.clear();
    base_items_.clear();
    drawn_items_.clear();
    full_redraw_  = true;
    rebuild_base_ = true;
}

void PanelRenderer::ComposeBase(const FrameModel& frame) {
    // Static images go into the base unless something drawn before them
    // (and so under them) reaches into them now.
    std::vector<PixelRect> moving;
    for (std::size_t i = 0; i < frame.elements.size(); ++i) {
        const FrameElement& e = frame.elements[i];
        in_base_[i]           = 0;
        if (left_out_[i]) continue;
        if (e.is_static && !pinned_[i]) {
            in_base_[i] = std::none_of(moving.begin(), moving.end(),
                                       [&](const PixelRect& r) { return r.Intersects(e.rect); });
            if (in_base_[i]) continue;
            pinned_[i] = 1;  // once under something moving, always redrawn with it
        }
        if (!e.rect.Empty()) moving.push_back(e.rect);
    }
    base_items_.clear();
    drawn_items_.clear();
    for (std::size_t i = 0; i < frame.elements.size(); ++i) {
        if (!left_out_[i]) (in_base_[i] ? base_items_ : drawn_items_).push_back(i);
    }
    const PixelCanvas& base = base_;
    painter_->PaintBackground(frame, base, base.Bounds());
    for (std::size_t i = 0; i < frame.elements.size(); ++i) {
        const FrameElement& e = frame.elements[i];
        if (in_base_[i] && !e.hidden && !e.rect.Empty()) {
            painter_->PaintElement(frame, e, base, base.Bounds());
        }
    }
    ++stats_.base_rebuilds;
}

void PanelRenderer::LeaveOutAlike(const FrameModel& frame) {
    const std::vector<FramePlacement>& placements = frame.placements;
    // A new scene or painter: nothing left out yet.
    if (stacked_.size() != placements.size() || left_out_.size() != frame.elements.size()) {
        stacked_.assign(placements.size(), Stacked{});
        left_out_.assign(frame.elements.size(), 0);
        rebuild_base_ = true;
    }
    // From the top down: a placement painted for those alike under it,
    // then the first below them.
    for (std::size_t p = placements.size(); p-- > 0;) {
        const FramePlacement& top = placements[p];
        int under                 = 0;
        while (under < top.alike_under) {
            const Stacked& s = stacked_[p - 1 - std::size_t(under)];
            if (!s.left_out && s.alike_frames < s.wait_frames) break;
            ++under;
        }
        if (under > 0 && !painter_->PaintsAlikeUnder(frame, p, under)) under = 0;
        for (std::size_t q = p - std::size_t(under); q <= p; ++q) {
            Stacked& s      = stacked_[q];
            const bool left = q < p;
            if (s.left_out != left) {
                // Left out or drawn again, it changes what lies under the
                // others: the base is composed anew, and which pictures
                // something moving passes under looked at anew.
                rebuild_base_ = true;
                std::fill(pinned_.begin(), pinned_.end(), 0);
                if (!left) s.wait_frames = std::max(kFirstWaitFrames, 2 * s.wait_frames);
                s.left_out = left;
                std::fill(left_out_.begin() + std::ptrdiff_t(placements[q].first),
                          left_out_.begin() + std::ptrdiff_t(placements[q].end), char(left));
            }
            const bool alike_above = q + 1 < placements.size() && placements[q + 1].alike_under > 0;
            s.alike_frames         = left || !alike_above ? 0 : s.alike_frames + 1;
        }
        p -= std::size_t(under);
        stats_.left_out += under;
    }
}

PixelRect PanelRenderer::ChangedPart(const FrameElement& e) {
    // Only an unscaled picture on whole pixels lays each of its pixels on
    // one canvas pixel: elsewhere a filter spreads a changed pixel.
    if (e.swapped_from < 0 || !e.Unscaled() || e.x != std::floor(e.x) || e.y != std::floor(e.y)) {
        return e.dirty;
    }
    auto key = std::make_tuple(e.swapped_from, e.bitmap, e.see_through);
    auto it  = differences_.find(key);
    if (it == differences_.end()) {
        // A switch's positions, a flag lit and unlit: most of the two
        // pictures is the same, and that part need not be drawn again.
        PixelRect box{0, 0, 1 << 30, 1 << 30};  // unknown: all of it
        cairo_surface_t* was = bitmaps_.Get(e.swapped_from, e.see_through);
        cairo_surface_t* now = bitmaps_.Get(e.bitmap, e.see_through);
        if (was != nullptr && now != nullptr) {
            PixelCanvas a = CanvasOf(was), b = CanvasOf(now);
            if (a.width == b.width && a.height == b.height) {
                box = PixelRect{};
                for (int y = 0; y < a.height; ++y) {
                    const std::uint32_t *ra = a.Row(y), *rb = b.Row(y);
                    int x0 = 0, x1 = a.width;
                    while (x0 < x1 && ra[x0] == rb[x0]) ++x0;
                    while (x1 > x0 && ra[x1 - 1] == rb[x1 - 1]) --x1;
                    if (x0 < x1) box = box.Union({x0, y, x1, y + 1});
                }
            }
        }
        it = differences_.emplace(key, box).first;
    }
    const int x = static_cast<int>(e.x), y = static_cast<int>(e.y);
    const PixelRect& d = it->second;
    return e.dirty.Intersect({x + d.x0, y + d.y0, x + d.x1, y + d.y1});
}

const PixelCanvas& PanelRenderer::DrawFrame() {
    stats_.whole    = false;
    stats_.rects    = 0;
    stats_.pixels   = 0;
    stats_.left_out = 0;

    // What every element shows now, and where the picture changes.
    const FrameModel& frame = builder_.Build();
    const std::size_t count = frame.elements.size();
    if (in_base_.size() != count) {
        in_base_.assign(count, 0);
        pinned_.assign(count, 0);
        rebuild_base_ = true;
    }
    LeaveOutAlike(frame);
    std::vector<PixelRect>& dirty = dirty_;
    dirty.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const FrameElement& e = frame.elements[i];
        if (!e.changed || left_out_[i]) continue;
        if (in_base_[i]) {
            rebuild_base_ = true;  // a static image shown, hidden or moved
        } else if (!full_redraw_ && !e.dirty.Empty()) {
            PixelRect changed = ChangedPart(e);
            if (!changed.Empty()) dirty.push_back(changed);
        }
    }
    // A base image that something drawn before it has now moved into can
    // no longer sit in the base. (Whatever did not move was looked at when
    // it last moved, or when the base was composed.)
    auto later_base = base_items_.begin();  // the first base image after element i
    for (std::size_t i = 0; i < count && !rebuild_base_; ++i) {
        while (later_base != base_items_.end() && *later_base <= i) ++later_base;
        const FrameElement& e = frame.elements[i];
        if (!e.changed || in_base_[i] || left_out_[i] || e.rect.Empty()) continue;
        for (auto j = later_base; j != base_items_.end() && !rebuild_base_; ++j) {
            rebuild_base_ = frame.elements[*j].rect.Intersects(e.rect);
        }
    }
    if (rebuild_base_) {
        ComposeBase(frame);
        rebuild_base_ = false;
        full_redraw_  = true;
    }

    const PixelCanvas& canvas = canvas_;
    PixelRect bounds          = canvas.Bounds();
    // Join rectangles that touch or overlap, so no pixel is drawn twice.
    for (PixelRect& r : dirty) r = r.Intersect(bounds);
    dirty.erase(
        std::remove_if(dirty.begin(), dirty.end(), [](const PixelRect& r) { return r.Empty(); }),
        dirty.end());
    // Each rectangle takes in every later one near it, the others keeping
    // their order; then the whole list again until nothing joins (a grown
    // rectangle may reach one it passed, or an earlier one). What comes
    // out does not hang on the order of joining: every rectangle ends up
    // in the box of all those it reaches through others.
    // (None of them is empty now.)
    auto close_by = [](const PixelRect& a, const PixelRect& b) {
        return a.x0 - kMergeSlackPx < b.x1 && b.x0 < a.x1 + kMergeSlackPx &&
               a.y0 - kMergeSlackPx < b.y1 && b.y0 < a.y1 + kMergeSlackPx;
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < dirty.size(); ++i) {
            std::size_t kept = i + 1;
            for (std::size_t j = i + 1; j < dirty.size(); ++j) {
                if (close_by(dirty[i], dirty[j])) {
                    dirty[i] = dirty[i].Union(dirty[j]);
                    merged   = true;
                } else {
                    dirty[kept++] = dirty[j];
                }
            }
            dirty.resize(kept);
        }
    }
    // A canvas drawn anew (a new scene, painter or base) is the base first;
    // one drawn whole because most of it changed has each element put back
    // where it was, as a rectangle of changes has.
    const bool from_the_base = full_redraw_;
    long long area           = 0;
    for (const PixelRect& r : dirty) area += r.Area();
    if (area > kWholeFrameShare * bounds.Area()) full_redraw_ = true;
    if (full_redraw_) {
        dirty.assign(1, bounds);
        stats_.whole = true;
    }

    // Where each element drawn frame by frame stands, and where a changed
    // one was, in one small array: with many gauges and rectangles, finding
    // those a rectangle touches costs little.
    // An empty box is kept as one no rectangle overlaps, so that the test
    // below is four comparisons.
    auto kept_box = [](const PixelRect& r) { return r.Empty() ? kNowhere : r; };
    drawn_boxes_.resize(drawn_items_.size());
    for (std::size_t k = 0; k < drawn_items_.size(); ++k) {
        const FrameElement& e = frame.elements[drawn_items_[k]];
        drawn_boxes_[k]       = {kept_box(e.rect), e.changed ? kept_box(e.dirty) : kNowhere};
    }
    for (const PixelRect& r : dirty) {
        // The elements that cover or covered a pixel of r (not empty).
        auto overlaps = [&r](const PixelRect& b) {
            return b.x0 < r.x1 && r.x0 < b.x1 && b.y0 < r.y1 && r.y0 < b.y1;
        };
        in_rect_.clear();
        for (std::size_t k = 0; k < drawn_items_.size(); ++k) {
            const DrawnBox& b = drawn_boxes_[k];
            if (overlaps(b.now) || overlaps(b.before)) in_rect_.push_back(drawn_items_[k]);
        }
        if (from_the_base) {
            CopyPixels(base_, canvas, r);
        } else {
            painter_->Restore(frame, in_rect_, base_, canvas, r);
        }
        for (std::size_t i : in_rect_) {
            const FrameElement& e = frame.elements[i];
            if (!e.hidden && e.rect.Intersects(r)) painter_->PaintElement(frame, e, canvas, r);
        }
        for (const FramePlaceholder& p : frame.placeholders) {
            if (p.box.Intersects(r)) painter_->PaintPlaceholder(frame, p, canvas, r);
        }
        // A painter that leaves the top byte as it comes has its pixels
        // made opaque here; the fast painter writes them opaque.
        if (!paints_opaque_) MakeOpaque(canvas, r);
        ++stats_.rects;
        stats_.pixels += r.Area();
    }
    full_redraw_ = false;
    return canvas_;
}

void PanelRenderer::DrawNaive(const PixelCanvas& canvas) {
    PaintFrame(reference_, naive_builder_.Build(), canvas, canvas.Bounds());
    MakeOpaque(canvas, canvas.Bounds());
}

Scene SceneOfAllPlacements(const PanelHost& panel, const PlacementRects& renderer,
                           std::uint32_t background) {
    Scene scene;
    scene.background = background;
    PixelRect box;
    for (const auto& instance : panel.Instances()) {
        scene.placements.push_back(instance.get());
        box = box.Union(renderer.PlacementRect(*instance));
    }
    scene.origin = {box.x0, box.y0};
    scene.width  = std::max(1, box.x1 - box.x0);
    scene.height = std::max(1, box.y1 - box.y0);
    return scene;
}

}  // namespace drennomar::host
