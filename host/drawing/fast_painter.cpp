#include "host/drawing/fast_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

namespace drennomar::host {

namespace {

// Where and how a needle element is turned, as the frame model has it.
NeedlePose PoseOf(const FrameElement& e) {
    NeedlePose pose;
    pose.pivot_x   = e.pivot_x;
    pose.pivot_y   = e.pivot_y;
    pose.scale_x   = e.scale_x;
    pose.scale_y   = e.scale_y;
    pose.angle_deg = e.angle_deg;
    pose.reference = e.pivot_in_bitmap;
    return pose;
}

/// A COLORREF (0x00BBGGRR) as an opaque canvas pixel.
inline std::uint32_t PixelOfColorref(std::uint32_t c) {
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

/// Whether `e` is one of `frame`'s elements (a painter may be handed one
/// of its own), and then which.
bool InFrame(const FrameModel& frame, const FrameElement& e) {
    std::less<const FrameElement*> before;
    const FrameElement* first = frame.elements.data();
    return !before(&e, first) && before(&e, first + frame.elements.size());
}
std::size_t IndexIn(const FrameModel& frame, const FrameElement& e) {
    return static_cast<std::size_t>(&e - frame.elements.data());
}

// What putting back one element's part costs (looking at it, finding its
// part), in pixels copied in the same time.
constexpr long long kPixelsPerElementPutBack = 256;

/// A picture that stays where it stands whatever it shows: a static
/// image, or an icon (which may show another of its images).
bool StandsStill(const FrameElement& e) {
    return e.kind == ShownKind::kImage || e.kind == ShownKind::kIcon;
}

bool Whole(double v) { return v == std::floor(v) && std::fabs(v) < (1 << 28); }

/// Copies pixels [x0, x1) of row `y` (within both canvases) from `from`.
inline void CopyRow(const PixelCanvas& from, const PixelCanvas& to, int y, int x0, int x1) {
    if (x0 < x1) CopyPixelRun(to.Row(y) + x0, from.Row(y) + x0, x1 - x0);
}

/// The needles a picture was last turned into, kept with the picture's
/// surface and living as long as it: every window and placement drawn from
/// one set of bitmaps finds them, so a card shown at the same angle in two
/// windows, or by many placements, is turned once and laid over the rest.
struct TurnedLayers {
    static constexpr int kKept = 4;  // needles of one picture at different angles or scales
    std::array<TurnedLayer, kKept> layers;
    int next = 0;  // the one to turn into next
    // The picture four pixels at a time, for the AVX2 span's filtered
    // samples; made at the first filtered turn.
    PictureQuads quads;
    // Turns kept since one was last laid: a picture that no other window
    // or placement lays is turned without keeping the turn. The same turn
    // asked for twice in a row (a second window turning what the first
    // did not keep) starts keeping again.
    static constexpr int kUnlaidBeforeSkipping = 4;
    int unlaid                                 = 0;
    TurnedLayer::Key last_turned;
    // Which needle turned into each layer last: its painter, placement and
    // element. A needle turning again takes its own layer back, so that one
    // turning every frame writes one layer, warm in the caches, rather than
    // each of them in turn. Its last turn has been laid wherever it was
    // wanted by then; a window still wanting it turns it for itself.
    struct TurnedBy {
        const void* painter                                      = nullptr;
        const void* instance                                     = nullptr;
        int index                                                = -1;
        friend bool operator==(const TurnedBy&, const TurnedBy&) = default;
    };
    std::array<TurnedBy, kKept> turned_by;
    /// The layer for `by` to turn into: the one it turned into last, or
    /// the next in turn.
    TurnedLayer& LayerFor(const TurnedBy& by) {
        std::size_t k = 0;
        while (k < kKept && !(turned_by[k] == by)) ++k;
        if (k == kKept) {
            k    = static_cast<std::size_t>(next);
            next = (next + 1) % kKept;
        }
        turned_by[k] = by;
        return layers[k];
    }
};

const cairo_user_data_key_t kTurnedLayersKey{};

TurnedLayers& LayersOf(cairo_surface_t* picture) {
    auto* layers =
        static_cast<TurnedLayers*>(cairo_surface_get_user_data(picture, &kTurnedLayersKey));
    if (layers == nullptr) {
        layers = new TurnedLayers;
        cairo_surface_set_user_data(picture, &kTurnedLayersKey, layers,
                                    [](void* p) { delete static_cast<TurnedLayers*>(p); });
    }
    return *layers;
}

}  // namespace

FastPainter::FastPainter(SurfaceCache& bitmaps, TextDrawer& text, CairoPainter& reference)
    : bitmaps_(bitmaps), text_(text), reference_(reference) {}

void FastPainter::PaintBackground(const FrameModel& frame, const PixelCanvas& canvas,
                                  const PixelRect& clip) {
    covered_frame_ = nullptr;  // a new base: which elements are painted over is looked at anew
    reference_.PaintBackground(frame, canvas, clip);
    MakeOpaque(canvas, clip);
}

void FastPainter::PaintPlaceholder(const FrameModel& frame, const FramePlaceholder& placeholder,
                                   const PixelCanvas& canvas, const PixelRect& clip) {
    reference_.PaintPlaceholder(frame, placeholder, canvas, clip);
    MakeOpaque(canvas, clip.Intersect(placeholder.box));
}

const FastPainter::OpaqueRuns* FastPainter::RunsOf(RESOURCE_ID id, bool see_through) {
    auto key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 1) | see_through;
    // Asked for several times an element a frame: the last answers first.
    RecentRuns& recent = recent_runs_[(key * 0x9E3779B97F4A7C15ull) >> 59];
    if (recent.key == key) return recent.runs;
    recent.key = key;
    auto it    = runs_.find(key);
    if (it != runs_.end()) {
        recent.runs = it->second.pixels != nullptr ? &it->second : nullptr;
        return recent.runs;
    }
    recent.runs              = nullptr;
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
    recent.runs = &r;
    return &r;
}

bool FastPainter::Covered(const FrameModel& frame, const FrameElement& e) {
    // Worked out again for a new base (a new scene among others) and when a
    // static picture was shown, hidden or moved: looked at once a frame.
    if (&frame != covered_frame_ || frame.frame != covered_frame_number_ ||
        covered_.size() != frame.elements.size()) {
        bool again = &frame != covered_frame_ || covered_.size() != frame.elements.size();
        for (std::size_t i = 0; i < frame.elements.size() && !again; ++i) {
            again = frame.elements[i].is_static && frame.elements[i].changed;
        }
        covered_frame_number_ = frame.frame;
        if (again) {
            covered_frame_ = &frame;
            covered_.assign(frame.elements.size(), 0);
            laid_under_.assign(frame.elements.size(), 0);
            std::vector<std::size_t> statics;
            for (std::size_t i = frame.elements.size(); i-- > 0;) {
                const FrameElement& under = frame.elements[i];
                // A needle under a picture painted later, whose opaque
                // pixels hide part of it: the nearest such picture above.
                if (under.kind == ShownKind::kNeedle && !under.rect.Empty()) {
                    for (auto j = statics.rbegin(); j != statics.rend(); ++j) {
                        const FrameElement& over = frame.elements[*j];
                        if (over.rect.Intersect(under.rect) == under.rect) {
                            laid_under_[i] = *j + 1;
                            break;
                        }
                    }
                }
                if (under.is_static && !under.hidden && BlittedRuns(under) != nullptr) {
                    // The same picture at the same place later in the frame,
                    // drawn over all of this one: its opaque pixels are this
                    // one's, and nothing of this one shows. (A slider or an
                    // icon could move or change its image before this is
                    // looked at again: only static pictures.)
                    for (std::size_t j : statics) {
                        const FrameElement& over = frame.elements[j];
                        if (over.bitmap == under.bitmap && over.see_through == under.see_through &&
                            over.x == under.x && over.y == under.y &&
                            over.clip.Intersect(under.clip) == under.clip) {
                            covered_[i] = 1;
                            break;
                        }
                    }
                }
                // Any element every pixel of which a picture later in the
                // frame paints opaque (a read-out under another compass's
                // face): nothing of it shows either. Only for what stands
                // where it stood when this was looked at (static pictures,
                // a text's box, a needle's sweep, which holds it at every
                // angle): sliders and icons move.
                const bool fixed = under.is_static || under.kind == ShownKind::kText ||
                                   under.kind == ShownKind::kNeedle;
                const PixelRect stands =
                    under.kind == ShownKind::kNeedle ? NeedleSweep(under) : under.rect;
                if (fixed && !covered_[i] && !under.hidden && !under.rect.Empty()) {
                    for (auto j = statics.rbegin(); j != statics.rend() && !covered_[i]; ++j) {
                        const FrameElement& over = frame.elements[*j];
                        if (over.clip.Intersect(stands) != stands ||
                            over.rect.Intersect(stands) != stands) {
                            continue;
                        }
                        covered_[i] = OpaqueOver(*BlittedRuns(over), static_cast<int>(over.x),
                                                 static_cast<int>(over.y), stands);
                    }
                }
                if (under.is_static && !under.hidden && BlittedRuns(under) != nullptr) {
                    statics.push_back(i);
                }
            }
        }
    }
    return InFrame(frame, e) && covered_[IndexIn(frame, e)] != 0;
}

const FrameElement* FastPainter::LaidUnder(const FrameModel& frame, const FrameElement& e) {
    Covered(frame, e);  // brings the look at the frame up to date
    if (!InFrame(frame, e)) return nullptr;
    std::size_t over = laid_under_[IndexIn(frame, e)];
    return over == 0 ? nullptr : &frame.elements[over - 1];
}

bool FastPainter::OpaqueOver(const OpaqueRuns& r, int x, int y, const PixelRect& area) {
    if (area.y0 < y || area.y1 > y + r.height) return false;
    for (int cy = area.y0; cy < area.y1; ++cy) {
        const int by = cy - y;
        bool whole   = false;
        for (int i = r.row_first[by]; i < r.row_first[by + 1] && !whole; ++i) {
            whole = x + r.runs[i].first <= area.x0 && x + r.runs[i].second >= area.x1;
        }
        if (!whole) return false;
    }
    return true;
}

const FastPainter::OpaqueRuns* FastPainter::BlittedRuns(const FrameElement& e) {
    bool blitted =
        e.kind == ShownKind::kImage || e.kind == ShownKind::kSlider || e.kind == ShownKind::kIcon;
    if (!blitted || !e.Unscaled() || !Whole(e.x) || !Whole(e.y)) return nullptr;
    return RunsOf(e.bitmap, e.see_through);
}

void FastPainter::RestoreSeeThrough(const OpaqueRuns& r, int x, int y, const PixelCanvas& base,
                                    const PixelCanvas& canvas, const PixelRect& within) {
    const PixelRect area = within.Intersect(canvas.Bounds());
    // Rows and columns of the area outside the picture are see-through too.
    PixelRect in = area.Intersect({x, y, x + r.width, y + r.height});
    if (in.Empty()) {
        CopyPixels(base, canvas, area);
        return;
    }
    CopyPixels(base, canvas, {area.x0, area.y0, area.x1, in.y0});
    CopyPixels(base, canvas, {area.x0, in.y1, area.x1, area.y1});
    for (int cy = in.y0; cy < in.y1; ++cy) {
        int by = cy - y, from = area.x0;  // canvas columns not yet put back
        for (int i = r.row_first[by]; i < r.row_first[by + 1] && from < area.x1; ++i) {
            int a = x + r.runs[i].first, b = x + r.runs[i].second;
            if (b <= from) continue;
            CopyRow(base, canvas, cy, from, std::min(a, area.x1));
            from = std::max(from, b);
        }
        CopyRow(base, canvas, cy, from, area.x1);
    }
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
            if (a < b) CopyPixelRun(dst + (x + a), src + a, b - a);
        }
    }
}

LeftOutRuns FastPainter::OpaquePartOf(const FrameElement& picture, const PixelCanvas& canvas) {
    const OpaqueRuns& runs = *BlittedRuns(picture);
    return {runs.row_first.data(),       runs.runs.data(), static_cast<int>(picture.x),
            static_cast<int>(picture.y), runs.height,      picture.clip.Intersect(canvas.Bounds())};
}

const NeedleRing* FastPainter::RingOf(const FrameElement& e, cairo_surface_t* picture) {
    auto reach_key = std::make_tuple(picture, e.pivot_in_bitmap.x, e.pivot_in_bitmap.y);
    auto reach     = reaches_.find(reach_key);
    if (reach == reaches_.end()) {
        reach = reaches_.emplace(reach_key, MeasureNeedle(picture, e.pivot_in_bitmap)).first;
    }
    auto key = std::make_tuple(picture, e.pivot_in_bitmap.x, e.pivot_in_bitmap.y, e.pivot_x,
                               e.pivot_y, e.scale_x, e.scale_y);
    auto it  = rings_.find(key);
    if (it == rings_.end()) {
        it = rings_.emplace(key, NeedleRing(reach->second, PoseOf(e))).first;
    }
    return &it->second;
}

void FastPainter::PaintNeedle(const FrameModel& frame, const FrameElement& e,
                              const PixelCanvas& canvas, const PixelRect& area) {
    cairo_surface_t* surface = bitmaps_.Get(e.bitmap, e.see_through);
    if (surface == nullptr) return;
    const NeedleRing* ring = RingOf(e, surface);
    if (InFrame(frame, e)) {
        painted_rings_.For(IndexIn(frame, e), frame.elements.size(), e, ring) = ring;
    }
    if (ring->Bounds().Empty()) return;
    PixelCanvas pic = CanvasOf(surface);
    SpanPicture picture{reinterpret_cast<const unsigned char*>(pic.pixels), pic.width, pic.height,
                        pic.stride};
    const NeedlePose pose      = PoseOf(e);
    const TurnedLayer::Key key = LayerKey(picture, ring->Reach(), pose, e.bilinear);
    // Its ring left by Restore to be put back as it is laid.
    const PixelCanvas* under = nullptr;
    const PixelRect along    = ring->Bounds().Intersect(over_base_rect_);
    if (over_base_frame_ == &frame && over_base_frame_number_ == frame.frame &&
        over_base_rect_.Intersect(area) == area && area.Intersect(along) == along &&
        std::find(over_base_.begin(), over_base_.end(),
                  static_cast<std::size_t>(&e - frame.elements.data())) != over_base_.end()) {
        under = &over_base_from_;
    }
    TurnedLayers& layers = LayersOf(surface);
    // Laid for placements alike under its own, left out by the renderer:
    // where its own placement's picture leaves it see-through, laid again
    // once for each of them, over itself.
    const LaidForAlike* for_alike = nullptr;
    if (alike_frame_ == &frame && alike_frame_number_ == frame.frame && InFrame(frame, e)) {
        for (const LaidForAlike& l : laid_for_alike_) {
            if (l.needle == IndexIn(frame, e)) for_alike = &l;
        }
    }
    auto lay_for_alike = [&](const TurnedLayer& layer) {
        if (for_alike == nullptr) return;
        LeftOutRuns cover;
        if (for_alike->cover != nullptr) cover = OpaquePartOf(*for_alike->cover, canvas);
        // Where the turn is opaque, one lay gives the pixel its value.
        FindLaidRuns(canvas, area, *ring, layer, for_alike->cover != nullptr ? &cover : nullptr,
                     true, &alike_runs_);
        for (int k = 0; k < for_alike->under; ++k) LayTurnedRuns(canvas, *ring, layer, alike_runs_);
    };
    // Not laid where a picture painted over it later is opaque (a compass
    // under another compass shows only through the face's see-through
    // windows and corners). Nor where the same turn laid again above gives
    // the pixel its value whatever lies under it (64 compasses on one spot
    // lay the lower cards' part-transparent pixels only).
    const FrameElement* over = LaidUnder(frame, e);
    const bool again         = LaidAgainAbove(frame, e);
    auto lay_kept            = [&](const TurnedLayer& layer) {
        if (over == nullptr && !again) {
            LayTurnedNeedle(canvas, area, *ring, layer, nullptr, under);
            return;
        }
        LeftOutRuns left_out;
        if (over != nullptr) left_out = OpaquePartOf(*over, canvas);
        LayLeavingOut(canvas, area, *ring, layer, over != nullptr ? &left_out : nullptr, again);
    };
    for (const TurnedLayer& layer : layers.layers) {
        if (layer.key == key && LayerCovers(layer, *ring, area)) {
            lay_kept(layer);
            lay_for_alike(layer);
            layers.unlaid = 0;
            return;
        }
    }
    if (e.bilinear && ActiveSpanKernel() != SpanKernel::kScalar) {
        if (layers.quads.words.empty()) layers.quads = MakePictureQuads(picture);
        picture = WithQuads(picture, layers.quads);
    }
    if (layers.last_turned == key) layers.unlaid = 0;
    layers.last_turned = key;
    if (layers.unlaid >= TurnedLayers::kUnlaidBeforeSkipping && for_alike == nullptr) {
        DrawTurnedNeedle(canvas, area, picture, *ring, pose, e.bilinear, nullptr, under);
        return;
    }
    TurnedLayer& layer = layers.LayerFor({this, e.instance, e.index});
    if (!layer.key.SameShape(key)) layer.pixels.clear();
    if (over != nullptr || again) {
        // The lowest of a stack: turned into the layer alone, then laid as
        // the others above it are, leaving out what they leave out.
        DrawTurnedNeedle(canvas, area, picture, *ring, pose, e.bilinear, &layer, nullptr, false);
        layer.key = key;
        lay_kept(layer);
    } else {
        DrawTurnedNeedle(canvas, area, picture, *ring, pose, e.bilinear, &layer, under);
        layer.key = key;
    }
    lay_for_alike(layer);
    ++layers.unlaid;
}

bool FastPainter::OnOwnPicture(const FrameModel& frame, const FramePlacement& p,
                               const PixelRect& box) {
    if (box.Empty()) return true;
    for (std::size_t j = p.first; j < p.end; ++j) {
        const FrameElement& o = frame.elements[j];
        if (!StandsStill(o) || o.hidden || o.rect.Intersect(box) != box ||
            o.clip.Intersect(box) != box) {
            continue;
        }
        if (const OpaqueRuns* runs = BlittedRuns(o)) {
            if (OpaqueOver(*runs, static_cast<int>(o.x), static_cast<int>(o.y), box)) return true;
        }
    }
    return false;
}

PixelRect FastPainter::UncoveredRing(const FrameElement& e, const NeedleRing& ring,
                                     const FrameElement* cover) {
    const OpaqueRuns* runs = cover != nullptr ? BlittedRuns(*cover) : nullptr;
    const int cx           = runs != nullptr ? static_cast<int>(cover->x) : 0;
    const int cy           = runs != nullptr ? static_cast<int>(cover->y) : 0;
    const PixelRect within = runs != nullptr ? cover->clip : PixelRect{};
    const auto key =
        std::make_tuple(&ring, runs, cx, cy, e.clip.x0, e.clip.y0, e.clip.x1, e.clip.y1);
    auto it = uncovered_.find(key);
    if (it != uncovered_.end()) return it->second;
    PixelRect left;
    for (const NeedleRing::Span& span : ring.Spans()) {
        if (span.y < e.clip.y0 || span.y >= e.clip.y1) continue;
        int from     = std::max(span.x0, e.clip.x0);
        const int to = std::min(span.x1, e.clip.x1);
        const int by = span.y - cy;
        if (runs != nullptr && by >= 0 && by < runs->height && span.y >= within.y0 &&
            span.y < within.y1) {
            for (int i = runs->row_first[by]; i < runs->row_first[by + 1] && from < to; ++i) {
                const int a = std::max(cx + runs->runs[i].first, within.x0);
                const int b = std::min(cx + runs->runs[i].second, within.x1);
                if (a >= b || b <= from) continue;
                if (a > from) left = left.Union({from, span.y, std::min(a, to), span.y + 1});
                from = std::max(from, b);
            }
        }
        if (from < to) left = left.Union({from, span.y, to, span.y + 1});
    }
    uncovered_.emplace(key, left);
    return left;
}

PixelRect FastPainter::InkBox(const FrameElement& e) {
    const PixelRect& box = e.text_box;
    if (!text_.PlaceGlyphs(e.text_settings, e.text.c_str(), box.x0, box.y0, box.x1 - box.x0,
                           box.y1 - box.y0, e.scale_x, e.scale_y, &glyphs_)) {
        return e.rect;  // laid out by Cairo: anywhere in its box
    }
    PixelRect ink;
    for (const TextDrawer::PlacedGlyph& g : glyphs_) {
        ink = ink.Union({g.x + g.ink.x0, g.y + g.ink.y0, g.x + g.ink.x1, g.y + g.ink.y1});
    }
    return ink.Intersect(box);
}

bool FastPainter::PaintsAlikeUnder(const FrameModel& frame, std::size_t placement, int under) {
    if (alike_frame_ != &frame || alike_frame_number_ != frame.frame) {
        alike_frame_        = &frame;
        alike_frame_number_ = frame.frame;
        laid_for_alike_.clear();
    }
    if (placement >= frame.placements.size() || under <= 0) return false;
    // Painted over itself, a placement changes only the pixels where it
    // paints part-transparent and nothing of it is opaque: its pictures are
    // copied through their opaque pixels, a read-out on an opaque ground
    // fills its box; what is left are turned needles' filtered edges and a
    // see-through read-out's characters.
    const FramePlacement& p = frame.placements[placement];
    LaidForAlike laid;
    PixelRect left;  // where that needle shows past its cover
    for (std::size_t i = p.first; i < p.end; ++i) {
        const FrameElement& e = frame.elements[i];
        if (e.hidden || e.rect.Empty()) continue;
        switch (e.kind) {
            case ShownKind::kImage:
            case ShownKind::kSlider:
            case ShownKind::kIcon:
                if (BlittedRuns(e) == nullptr) return false;  // filtered: part-transparent
                break;
            case ShownKind::kText:
                if (e.text_settings.bg_see_through && !OnOwnPicture(frame, p, InkBox(e))) {
                    return false;
                }
                break;
            case ShownKind::kNeedle: {
                cairo_surface_t* surface = bitmaps_.Get(e.bitmap, e.see_through);
                if (surface == nullptr) break;
                const NeedleRing* ring    = RingOf(e, surface);
                const PixelRect along     = ring->Bounds().Intersect(e.clip);
                const FrameElement* cover = nullptr;
                for (std::size_t j = p.first; j < p.end && cover == nullptr; ++j) {
                    const FrameElement& o = frame.elements[j];
                    if (StandsStill(o) && !o.hidden && BlittedRuns(o) != nullptr &&
                        o.rect.Intersect(along) == along && o.clip.Intersect(along) == along) {
                        cover = &o;
                    }
                }
                const PixelRect past = UncoveredRing(e, *ring, cover);
                if (past.Empty()) break;
                // Two needles' edges past their covers could cross: each
                // would have to be laid between the other's lays.
                if (!left.Empty()) return false;
                laid = {i, under, cover};
                left = past;
                break;
            }
            case ShownKind::kNothing:
                break;
        }
    }
    if (!left.Empty()) {
        // There the needle's lays are the placement's only ones: anything
        // opaque of it there, painted before the needle, would take the
        // needle's blends. A see-through read-out inks only on a picture.
        for (std::size_t j = p.first; j < p.end; ++j) {
            const FrameElement& o = frame.elements[j];
            if (j == laid.needle || &o == laid.cover || o.hidden || !o.rect.Intersects(left) ||
                (o.kind == ShownKind::kText && o.text_settings.bg_see_through)) {
                continue;
            }
            return false;
        }
        laid_for_alike_.push_back(laid);
    }
    return true;
}

bool FastPainter::LaidAgainAbove(const FrameModel& frame, const FrameElement& e) {
    if (&frame != again_frame_ || frame.frame != again_frame_number_ ||
        again_.size() != frame.elements.size()) {
        again_frame_        = &frame;
        again_frame_number_ = frame.frame;
        again_.assign(frame.elements.size(), 0);
        // The needles by box, then by drawing order: those that can lay the
        // same pixels stand together.
        boxed_.clear();
        for (std::size_t i = 0; i < frame.elements.size(); ++i) {
            const FrameElement& n = frame.elements[i];
            if (n.kind == ShownKind::kNeedle && !n.hidden && !n.rect.Empty()) {
                boxed_.push_back({n.rect.y0, n.rect.x0, n.rect.y1, n.rect.x1, i});
            }
        }
        std::sort(boxed_.begin(), boxed_.end());
        // A needle drawn later with the same box is painted in the same
        // rectangles of a frame as the one under it. Only the nearest few
        // are looked at, so that many needles of one box at other angles
        // cost little.
        constexpr std::size_t kNeedlesLookedAt = 4;
        for (std::size_t k = 0; k < boxed_.size(); ++k) {
            const FrameElement& under = frame.elements[boxed_[k].index];
            for (std::size_t m = k + 1;
                 m < boxed_.size() && m <= k + kNeedlesLookedAt && boxed_[m].SameBox(boxed_[k]);
                 ++m) {
                // The same turn along the same ring, wherever this one is laid.
                const FrameElement& over = frame.elements[boxed_[m].index];
                if (over.bitmap == under.bitmap && over.see_through == under.see_through &&
                    over.bilinear == under.bilinear &&
                    over.pivot_in_bitmap.x == under.pivot_in_bitmap.x &&
                    over.pivot_in_bitmap.y == under.pivot_in_bitmap.y &&
                    over.pivot_x == under.pivot_x && over.pivot_y == under.pivot_y &&
                    over.scale_x == under.scale_x && over.scale_y == under.scale_y &&
                    over.angle_deg == under.angle_deg &&
                    over.clip.Intersect(under.clip) == under.clip) {
                    again_[boxed_[k].index] = 1;
                    break;
                }
            }
        }
    }
    return InFrame(frame, e) && again_[IndexIn(frame, e)] != 0;
}

void FastPainter::LayLeavingOut(const PixelCanvas& canvas, const PixelRect& area,
                                const NeedleRing& ring, const TurnedLayer& layer,
                                const LeftOutRuns* left_out, bool again) {
    LaidRunsFor wanted;
    wanted.turn = layer.turn;
    wanted.ring = &ring;
    wanted.area = area.Intersect(canvas.Bounds());
    if (left_out != nullptr) {
        wanted.left_out        = left_out->runs;
        wanted.left_out_x      = left_out->x;
        wanted.left_out_y      = left_out->y;
        wanted.left_out_within = left_out->within;
    }
    wanted.again = again;
    if (layer.turn == 0 || !(wanted == laid_runs_for_)) {
        FindLaidRuns(canvas, wanted.area, ring, layer, left_out, again, &laid_runs_);
        laid_runs_for_ = wanted;
    }
    LayTurnedRuns(canvas, ring, layer, laid_runs_);
}

void FastPainter::Restore(const FrameModel& frame, const std::vector<std::size_t>& drawn,
                          const PixelCanvas& base, const PixelCanvas& canvas,
                          const PixelRect& rect) {
    const PixelRect area = rect.Intersect(canvas.Bounds());
    // Needles stacked on one spot turn along one ring: it is put back once.
    restored_rings_.clear();
    restored_inks_.clear();
    over_base_.clear();
    over_base_from_         = base;
    over_base_rect_         = area;
    over_base_frame_        = &frame;
    over_base_frame_number_ = frame.frame;
    // Element by element, each its own part; or the whole rectangle at
    // once where that costs less: many elements over few pixels (gauges
    // stacked on one spot).
    if (static_cast<long long>(drawn.size()) * kPixelsPerElementPutBack > area.Area()) {
        CopyPixels(base, canvas, area);
        return;
    }
    auto ring_part = [&](const NeedleRing& ring) {
        if (std::find(restored_rings_.begin(), restored_rings_.end(), &ring) !=
            restored_rings_.end()) {
            return;
        }
        restored_rings_.push_back(&ring);
        auto [first, last] = ring.SpansOfRows(area.y0, area.y1);
        for (const NeedleRing::Span* s = first; s != last; ++s) {
            CopyRow(base, canvas, s->y, std::max(s->x0, area.x0), std::min(s->x1, area.x1));
        }
    };
    // Whether `part` lies in one of the last few inked boxes put back.
    auto put_back_already = [&](const PixelRect& part) {
        constexpr std::size_t kInksLookedAt = 4;
        const std::size_t n                 = restored_inks_.size();
        for (std::size_t k = n; k-- > 0 && n - k <= kInksLookedAt;) {
            if (restored_inks_[k].Intersect(part) == part) return true;
        }
        return false;
    };
    for (std::size_t i : drawn) {
        const FrameElement& e = frame.elements[i];
        if (!e.rect.Intersects(rect) && !(e.changed && e.dirty.Intersects(rect))) continue;
        // Painted over by a picture above: that one puts back what it needs.
        if ((!e.changed || e.dirty == e.rect) && Covered(frame, e)) continue;
        // A needle that turns where it turned before covers its ring, then
        // and now; anything else its rectangle, and where it was before.
        if (e.kind == ShownKind::kNeedle && !e.hidden && !e.rect.Empty()) {
            // Looked up once a frame, however many rectangles it lies in.
            if (restore_frame_ != &frame || restore_frame_number_ != frame.frame ||
                restore_rings_.size() != frame.elements.size()) {
                restore_frame_        = &frame;
                restore_frame_number_ = frame.frame;
                restore_rings_.assign(frame.elements.size(), RestoreRing{});
            }
            RestoreRing& r = restore_rings_[i];
            if (!r.looked_up) {
                r.looked_up = true;
                if (cairo_surface_t* surface = bitmaps_.Get(e.bitmap, e.see_through)) {
                    r.now                           = RingOf(e, surface);
                    const NeedleRing* const* before = painted_rings_.Find(i, e);
                    r.same                          = before != nullptr && *before == r.now;
                }
            }
            if (r.now != nullptr && (r.same || !e.changed)) {
                if (!e.rect.Intersects(rect)) continue;
                // The card over the dial's base: the ring is put back as it
                // is laid, not copied first and laid over after.
                if (LaidOverTheBase(frame, drawn, i, *r.now, area)) {
                    over_base_.push_back(i);
                } else {
                    ring_part(*r.now);
                }
                continue;
            }
        }
        // An unscaled picture that stays where it was overwrites its opaque
        // pixels whichever image it shows: only its see-through ones are
        // put back.
        if (!e.hidden && (!e.changed || e.dirty == e.rect)) {
            if (const OpaqueRuns* runs = BlittedRuns(e)) {
                RestoreSeeThrough(*runs, static_cast<int>(e.x), static_cast<int>(e.y), base, canvas,
                                  e.rect.Intersect(rect));
                continue;
            }
        }
        // A read-out on an opaque ground paints every pixel of its box
        // (whichever way its text is laid), over whatever lay there: only
        // where it was before, if it moved, is put back.
        const bool is_text       = !e.hidden && e.kind == ShownKind::kText;
        const bool fills_its_box = is_text && !e.text_settings.bg_see_through;
        // One on a see-through ground changed only the pixels it inked.
        PixelRect* inked_now = is_text && !fills_its_box && (!e.changed || e.dirty == e.rect)
                                   ? inked_texts_.Find(i, e)
                                   : nullptr;
        if (inked_now != nullptr) {
            PixelRect& inked = *inked_now;
            // The read-outs of gauges stacked on one spot ink the same
            // boxes: each is put back once.
            const PixelRect part = inked.Intersect(rect);
            if (!part.Empty() && !put_back_already(part)) {
                CopyPixels(base, canvas, part);
                restored_inks_.push_back(part);
            }
            if (rect.Intersect(inked) == inked) inked = PixelRect{};
            continue;
        }
        // Where it changed, and where it stands now unless that lies within
        // it: each put back once.
        const PixelRect changed =
            e.changed && !(fills_its_box && e.dirty == e.rect) ? e.dirty : PixelRect{};
        CopyPixels(base, canvas, changed.Intersect(rect));
        if (!e.hidden && !fills_its_box && changed.Intersect(e.rect) != e.rect) {
            CopyPixels(base, canvas, e.rect.Intersect(rect));
        }
    }
    for (const FramePlaceholder& p : frame.placeholders) {
        CopyPixels(base, canvas, p.box.Intersect(rect));
    }
}

bool FastPainter::LaidOverTheBase(const FrameModel& frame, const std::vector<std::size_t>& drawn,
                                  std::size_t index, const NeedleRing& ring,
                                  const PixelRect& area) {
    const FrameElement& e = frame.elements[index];
    const PixelRect along = ring.Bounds().Intersect(area);
    if (e.hidden || along.Empty() || e.clip.Intersect(along) != along || Covered(frame, e) ||
        LaidUnder(frame, e) != nullptr || LaidAgainAbove(frame, e)) {
        return false;
    }
    for (std::size_t j : drawn) {
        if (j >= index) break;
        const FrameElement& o = frame.elements[j];
        if (!o.hidden && o.rect.Intersects(along) && !Covered(frame, o)) return false;
    }
    return true;
}

void FastPainter::NoteInk(const FrameModel& frame, const FrameElement& e, const PixelRect& inked) {
    if (!InFrame(frame, e)) return;
    // What it painted before it was looked after here is not known: all of
    // its box.
    PixelRect& kept = inked_texts_.For(IndexIn(frame, e), frame.elements.size(), e, e.rect);
    kept            = kept.Union(inked);
}

bool FastPainter::PaintText(const FrameElement& e, const PixelCanvas& canvas, const PixelRect& area,
                            PixelRect* inked) {
    *inked               = PixelRect{};
    const PixelRect& box = e.text_box;
    const int box_w = box.x1 - box.x0, box_h = box.y1 - box.y0;
    TextDrawer::PlacedLine line;
    const bool as_line = text_.PlaceLine(e.text_settings, e.text.c_str(), box.x0, box.y0, box_w,
                                         box_h, e.scale_x, e.scale_y, &line);
    if (!as_line && !text_.PlaceGlyphs(e.text_settings, e.text.c_str(), box.x0, box.y0, box_w,
                                       box_h, e.scale_x, e.scale_y, &glyphs_)) {
        return false;
    }
    PixelRect in = area.Intersect(box);
    if (in.Empty()) return true;
    if (!e.text_settings.bg_see_through) {
        std::uint32_t bg = PixelOfColorref(e.text_settings.bg);
        for (int y = in.y0; y < in.y1; ++y) {
            std::fill(canvas.Row(y) + in.x0, canvas.Row(y) + in.x1, bg);
        }
        *inked = in;
    }
    // The characters' pictures are premultiplied (a clear pixel is 0), so
    // they are laid as a kept turn is laid, eight pixels at a time. A row
    // not cut on the right goes on into the clear columns past the ink, to
    // whole eights where the picture and the canvas have the room: laying a
    // clear pixel leaves the canvas as it was, and whole eights need no
    // masks.
    auto lay = [&](const PixelCanvas& pixels, int x, int y, int room) {
        PixelRect where = in.Intersect({x, y, x + pixels.width, y + pixels.height});
        if (where.Empty()) return;
        int count = where.x1 - where.x0;
        if (where.x1 == x + pixels.width) {
            const int whole = (count + 7) & ~7;
            if (where.x0 - x + whole <= room && where.x0 + whole <= canvas.width) count = whole;
        }
        LayTurnedRows(pixels.Row(where.y0 - y) + (where.x0 - x), pixels.stride / 4,
                      canvas.Row(where.y0) + where.x0, canvas.stride / 4, count,
                      where.y1 - where.y0);
        *inked = inked->Union({where.x0, where.y0, where.x0 + count, where.y1});
    };
    if (as_line) {
        lay(line.pixels, line.x, line.y, line.room);
        return true;
    }
    for (const TextDrawer::PlacedGlyph& g : glyphs_) {
        // The ink's part of the picture, and the clear columns past it.
        const PixelCanvas ink{g.pixels.Row(g.ink.y0) + g.ink.x0, g.ink.x1 - g.ink.x0,
                              g.ink.y1 - g.ink.y0, g.pixels.stride};
        lay(ink, g.x + g.ink.x0, g.y + g.ink.y0,
            std::min(ink.width + TextDrawer::kGlyphClearColumns, g.pixels.width - g.ink.x0));
    }
    return true;
}

void FastPainter::PaintElement(const FrameModel& frame, const FrameElement& e,
                               const PixelCanvas& canvas, const PixelRect& clip) {
    PixelRect area = clip.Intersect(e.clip).Intersect(canvas.Bounds());
    if (e.hidden || area.Empty() || !e.rect.Intersects(area) || Covered(frame, e)) return;
    switch (e.kind) {
        case ShownKind::kImage:
        case ShownKind::kSlider:
        case ShownKind::kIcon:
            if (e.Unscaled() && Whole(e.x) && Whole(e.y)) {
                if (const OpaqueRuns* runs = BlittedRuns(e)) {
                    Blit(*runs, static_cast<int>(e.x), static_cast<int>(e.y), canvas, area);
                }
                return;
            }
            break;
        case ShownKind::kNeedle:
            PaintNeedle(frame, e, canvas, area);
            return;
        case ShownKind::kText: {
            PixelRect inked;
            const bool laid = PaintText(e, canvas, area, &inked);
            // Laid out whole by Cairo: anywhere in its box.
            NoteInk(frame, e, laid ? inked : e.rect.Intersect(area));
            if (laid) return;
            break;
        }
        case ShownKind::kNothing:
            return;
    }
    // Rare: scaled pictures, texts laid out whole.
    reference_.PaintElement(frame, e, canvas, area);
    MakeOpaque(canvas, area);
}

}  // namespace drennomar::host
