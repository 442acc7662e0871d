#include "host/drawing/needle_sampler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

// Where a turn's spans start is worked out four spans at a time with AVX2
// where the span kernel is a vector one (and so the processor has AVX2):
// built as the spans are, one function for AVX2, the rest baseline x86-64.
#if DRENNOMAR_SPANS_AVX2
#include <immintrin.h>
#endif

namespace drennomar::host {

namespace {

// How far from a picture point its sample reads: the bilinear filter's four
// pixels lie within a pixel's diagonal (1.414) of it; the rest is room for
// the drift of the fixed-point steps along a span.
constexpr double kPixelSlack = 1.5;
// Room for rounding when a pixel's centre is tested against the ring.
constexpr double kCentreSlackPx = 0.02;
constexpr double kFixed         = 65536.0;

/// `v` in 16.16 fixed point, rounded half away from zero as llround rounds
/// it, without the library call: the spans of a turn take one per row.
/// t - whole is exact for |t| below 2^52.
inline std::int64_t Fixed(double v) {
    double t = v * kFixed;
    if (!(std::fabs(t) < 0x1p52)) return std::llround(t);
    auto whole = static_cast<std::int64_t>(t);
    double f   = t - static_cast<double>(whole);
    return whole + (f >= 0.5) - (f <= -0.5);
}

/// Canvas -> picture: p = reference + R(-angle) * ((c - pivot) / scale),
/// with pixel centres at +0.5 on both sides: the steps per canvas pixel.
struct Mapping {
    double ux, vx, uy, vy, rx, ry;
    explicit Mapping(const NeedlePose& pose) {
        double a  = pose.angle_deg * std::numbers::pi / 180.0;
        double ca = std::cos(a), sa = std::sin(a);
        ux = ca / pose.scale_x, vx = -sa / pose.scale_x;  // per canvas pixel along x
        uy = sa / pose.scale_y, vy = ca / pose.scale_y;   // per canvas pixel along y
        rx = pose.reference.x + 0.5, ry = pose.reference.y + 0.5;
    }
};

/// Where the span starting at pixel centre (cx, dy) from the pivot starts
/// in the picture, less half a pixel so that whole numbers fall on picture
/// pixel centres, in 16.16 fixed point.
inline void SpanStart(const Mapping& m, const NeedleRing::Span& s, std::int64_t* u,
                      std::int64_t* v) {
    *u = Fixed(m.rx + m.ux * s.cx + m.uy * s.dy - 0.5);
    *v = Fixed(m.ry + m.vx * s.cx + m.vy * s.dy - 0.5);
}

/// A span of the ring as the clip leaves it: canvas pixels [x0, x1).
struct ClippedSpan {
    const NeedleRing::Span* span;
    int x0, x1;
};

#if DRENNOMAR_SPANS_AVX2

/// Fixed() of four positions whose 16.16 values lie within 32 bits: the
/// same steps on the same doubles (truncated, the remainder compared with
/// a half), exact in every lane.
__attribute__((target("avx2"))) inline __m128i FixedFour(__m256d v) {
    const __m256d t     = _mm256_mul_pd(v, _mm256_set1_pd(kFixed));
    const __m256d whole = _mm256_round_pd(t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d f     = _mm256_sub_pd(t, whole);
    const __m256d one   = _mm256_set1_pd(1.0);
    const __m256d up    = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
    const __m256d down  = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
    return _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(whole, up), down));
}

/// r + across * cx + down * dy - 0.5 for four spans, in SpanStart's order,
/// each product and sum rounded as there (AVX2 alone has no fused
/// multiply-add to join them).
__attribute__((target("avx2"))) inline __m256d PositionFour(double r, double across, double down,
                                                            __m256d cx, __m256d dy) {
    __m256d p = _mm256_add_pd(_mm256_set1_pd(r), _mm256_mul_pd(_mm256_set1_pd(across), cx));
    p         = _mm256_add_pd(p, _mm256_mul_pd(_mm256_set1_pd(down), dy));
    return _mm256_sub_pd(p, _mm256_set1_pd(0.5));
}

/// SpanStart of `count` spans, four at a time. Only for starts within 32
/// bits, which a turn whose positions fit the vector span's lanes has.
__attribute__((target("avx2"))) void SpanStartsAvx2(const Mapping& m, const ClippedSpan* spans,
                                                    std::size_t count, std::int64_t* u,
                                                    std::int64_t* v) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const NeedleRing::Span &s0 = *spans[k].span, &s1 = *spans[k + 1].span,
                               &s2 = *spans[k + 2].span, &s3 = *spans[k + 3].span;
        const __m256d cx = _mm256_setr_pd(s0.cx, s1.cx, s2.cx, s3.cx);
        const __m256d dy = _mm256_setr_pd(s0.dy, s1.dy, s2.dy, s3.dy);
        alignas(16) std::int32_t fu[4], fv[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(fu),
                        FixedFour(PositionFour(m.rx, m.ux, m.uy, cx, dy)));
        _mm_store_si128(reinterpret_cast<__m128i*>(fv),
                        FixedFour(PositionFour(m.ry, m.vx, m.vy, cx, dy)));
        for (std::size_t i = 0; i < 4; ++i) u[k + i] = fu[i], v[k + i] = fv[i];
    }
    for (; k < count; ++k) SpanStart(m, *spans[k].span, &u[k], &v[k]);
}

#endif

/// Room for `N` spans handed to a kernel together, each made where it
/// stands (placement new) before it is handed over: not cleared first.
template <class Span, std::size_t N>
union Uncleared {
    Uncleared() {}
    Span at[N];
};

/// Kept runs to lay, handed to the kernel some at a time (its choice made
/// once for them all) and the last of them as this goes.
class LaidSpans {
  public:
    LaidSpans() {}
    LaidSpans(const LaidSpans&)            = delete;
    LaidSpans& operator=(const LaidSpans&) = delete;
    ~LaidSpans() { Lay(); }
    void Add(const LaidSpan& span) {
        ::new (static_cast<void*>(&spans_.at[held_])) LaidSpan(span);
        if (++held_ == kAtOnce) Lay();
    }

  private:
    static constexpr int kAtOnce = 64;
    void Lay() {
        if (held_ > 0) LayTurnedSpans(spans_.at, held_);
        held_ = 0;
    }
    Uncleared<LaidSpan, kAtOnce> spans_;
    int held_ = 0;
};

/// The part of `span` inside `area`, and how many pixels were cut off its
/// left; false when nothing is left.
inline bool ClipSpan(const NeedleRing::Span& span, const PixelRect& area, int* x0, int* x1) {
    if (span.y < area.y0 || span.y >= area.y1) return false;
    *x0 = std::max(area.x0, span.x0);
    *x1 = std::min(area.x1, span.x1);
    return *x0 < *x1;
}

}  // namespace

NeedleReach MeasureNeedle(cairo_surface_t* picture, PIXPOINT pivot) {
    NeedleReach reach;
    cairo_surface_flush(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    int stride      = cairo_image_surface_get_stride(picture);
    double nearest2 = 1e300, farthest2 = 0.0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) == 0) continue;
            double dx = x - pivot.x, dy = y - pivot.y, d2 = dx * dx + dy * dy;
            nearest2    = std::min(nearest2, d2);
            farthest2   = std::max(farthest2, d2);
            reach.empty = false;
        }
    }
    if (!reach.empty) {
        reach.nearest  = std::sqrt(nearest2);
        reach.farthest = std::sqrt(farthest2);
    }
    return reach;
}

NeedleRing::NeedleRing(const NeedleReach& reach, const NeedlePose& pose)
    : reach_(reach),
      pivot_x_(pose.pivot_x),
      pivot_y_(pose.pivot_y),
      scale_x_(pose.scale_x),
      scale_y_(pose.scale_y) {
    if (reach.empty || !(pose.scale_x > 0.0) || !(pose.scale_y > 0.0)) return;
    // The ring in which the visible part turns, in canvas pixels.
    double scale_lo = std::min(pose.scale_x, pose.scale_y),
           scale_hi = std::max(pose.scale_x, pose.scale_y);
    double r_out    = (reach.farthest + kPixelSlack) * scale_hi;
    double r_in     = std::max(0.0, (reach.nearest - kPixelSlack) * scale_lo);
    if (!std::isfinite(r_out) || !std::isfinite(pose.pivot_x) || !std::isfinite(pose.pivot_y) ||
        std::fabs(pose.pivot_y) + r_out > 1e9 || std::fabs(pose.pivot_x) + r_out > 1e9) {
        return;
    }
    int first = static_cast<int>(std::floor(pose.pivot_y - r_out)) - 1;
    int last  = static_cast<int>(std::ceil(pose.pivot_y + r_out)) + 1;
    for (int y = first; y <= last; ++y) {
        double dy = y + 0.5 - pose.pivot_y;
        if (std::fabs(dy) > r_out) continue;
        double outer = std::sqrt(r_out * r_out - dy * dy);
        double inner = std::fabs(dy) < r_in ? std::sqrt(r_in * r_in - dy * dy) : -1.0;
        // One span through the middle, or two either side of the hole.
        double ends[2][2] = {
            {pose.pivot_x - outer, inner < 0 ? pose.pivot_x + outer : pose.pivot_x - inner},
            {pose.pivot_x + inner, pose.pivot_x + outer}};
        int row_spans = inner < 0 ? 1 : 2;
        // The pixels any part of which reaches into the ring, as the spans
        // were first drawn (their steps start there), and each span's ends.
        std::vector<Span> row;
        std::vector<std::pair<double, double>> row_ends;
        for (int s = 0; s < row_spans; ++s) {
            Span span;
            span.y  = y;
            span.x0 = static_cast<int>(std::floor(ends[s][0] - 0.5));
            span.x1 = static_cast<int>(std::ceil(ends[s][1] + 0.5));
            if (span.x0 >= span.x1) continue;
            // Two spans that meet across a hole too small for a pixel are
            // one, so that no pixel is laid twice.
            if (s == 1 && !row.empty() && row.back().x1 > span.x0) {
                row.back().x1          = std::max(row.back().x1, span.x1);
                row_ends.back().second = ends[s][1];
                continue;
            }
            span.origin = span.x0;
            span.cx     = span.x0 + 0.5 - pose.pivot_x;
            span.dy     = dy;
            row.push_back(span);
            row_ends.emplace_back(ends[s][0], ends[s][1]);
        }
        // Drawn: only the pixels whose centres lie in the ring. One whose
        // centre lies outside reads nothing of the picture at any angle
        // (its sample point is more than the slack from every pixel that
        // shows), so leaving it out changes no pixel.
        for (std::size_t k = 0; k < row.size(); ++k) {
            Span span = row[k];
            span.x0   = std::max(
                  span.x0, static_cast<int>(std::ceil(row_ends[k].first - 0.5 - kCentreSlackPx)));
            span.x1 = std::min(
                span.x1,
                static_cast<int>(std::floor(row_ends[k].second - 0.5 + kCentreSlackPx)) + 1);
            if (span.x0 >= span.x1) continue;
            spans_.push_back(span);
            bounds_ = bounds_.Union({span.x0, y, span.x1, y + 1});
        }
    }
}

std::pair<const NeedleRing::Span*, const NeedleRing::Span*> NeedleRing::SpansOfRows(int y0,
                                                                                    int y1) const {
    // The spans stand row after row, top to bottom.
    auto by_row       = [](const Span& s, int y) { return s.y < y; };
    const Span* first = std::lower_bound(spans_.data(), spans_.data() + spans_.size(), y0, by_row);
    const Span* last  = std::lower_bound(first, spans_.data() + spans_.size(), y1, by_row);
    return {first, last};
}

bool NeedleRing::Fits(const NeedleReach& reach, const NeedlePose& pose) const {
    return reach_ == reach && pivot_x_ == pose.pivot_x && pivot_y_ == pose.pivot_y &&
           scale_x_ == pose.scale_x && scale_y_ == pose.scale_y;
}

TurnedLayer::Key LayerKey(const SpanPicture& picture, const NeedleReach& reach,
                          const NeedlePose& pose, bool bilinear) {
    TurnedLayer::Key key;
    key.picture          = picture.data;
    key.reference_x      = pose.reference.x;
    key.reference_y      = pose.reference.y;
    key.angle_deg        = pose.angle_deg;
    key.scale_x          = pose.scale_x;
    key.scale_y          = pose.scale_y;
    key.pivot_fraction_x = pose.pivot_x - std::floor(pose.pivot_x);
    key.pivot_fraction_y = pose.pivot_y - std::floor(pose.pivot_y);
    key.bilinear         = bilinear;
    key.reach            = reach;
    return key;
}

void DrawTurnedNeedle(const PixelCanvas& canvas, const PixelRect& clip, const SpanPicture& picture,
                      const NeedleRing& ring, const NeedlePose& pose, bool bilinear,
                      TurnedLayer* keep, const PixelCanvas* under, bool lay) {
    PixelRect area = clip.Intersect(canvas.Bounds()).Intersect(ring.Bounds());
    if (keep != nullptr) {
        const PixelRect& b = ring.Bounds();
        // The spans write every pixel they sample; the rest of the bounds
        // stay clear from when the layer was made for this shape.
        const std::size_t size = std::size_t(b.x1 - b.x0) * std::size_t(b.y1 - b.y0);
        if (keep->width != b.x1 - b.x0 || keep->height != b.y1 - b.y0 ||
            keep->pixels.size() != size) {
            keep->pixels.assign(size, 0);
        }
        // A counter of turns kept, in every layer alike: a turn held by one
        // layer is never mistaken for another layer's, or an older one.
        static std::atomic<std::uint64_t> turns_kept{0};
        keep->turn   = ++turns_kept;
        keep->width  = b.x1 - b.x0;
        keep->height = b.y1 - b.y0;
        keep->kept   = {area.x0 - b.x0, area.y0 - b.y0, area.x1 - b.x0, area.y1 - b.y0};
        if (area.Empty()) keep->kept = {};
    }
    if (area.Empty()) return;
    const Mapping m(pose);
    const std::int64_t du = Fixed(m.ux), dv = Fixed(m.vx);
    // Every position the spans can take, bounded from the ring's box: far
    // within the vector span's lanes (2^14 pixels either way), so that it
    // need not look at each span.
    const PixelRect& box = ring.Bounds();
    const double across =
        std::max(std::fabs(box.x0 - pose.pivot_x), std::fabs(box.x1 - pose.pivot_x)) + 1.0;
    const double down =
        std::max(std::fabs(box.y0 - pose.pivot_y), std::fabs(box.y1 - pose.pivot_y)) + 1.0;
    const double reach_u =
        std::fabs(m.rx) + 1.0 + std::fabs(m.ux) * across + std::fabs(m.uy) * down;
    const double reach_v =
        std::fabs(m.ry) + 1.0 + std::fabs(m.vx) * across + std::fabs(m.vy) * down;
    const bool in_lanes = std::max(reach_u, reach_v) < 8192.0;
    // The needle's rows go to the active kernel some at a time: the ring's spans
    // left in the area, where they start in the picture, and the spans made
    // of them.
    constexpr std::size_t kSpansAtOnce = 64;
    std::array<ClippedSpan, kSpansAtOnce> held;
    std::array<std::int64_t, kSpansAtOnce> start_u, start_v;
    Uncleared<TurnedSpan, kSpansAtOnce> spans;
    // Starts four at a time with AVX2 where every one fits 32 bits, as it
    // does where every position fits the lanes.
#if DRENNOMAR_SPANS_AVX2
    const bool starts_by_four = in_lanes && ActiveSpanKernel() != SpanKernel::kScalar;
#endif
    const PixelRect& b = ring.Bounds();
    auto draw          = [&](std::size_t count) {
#if DRENNOMAR_SPANS_AVX2
        if (starts_by_four) {
            SpanStartsAvx2(m, held.data(), count, start_u.data(), start_v.data());
        } else
#endif
        {
            for (std::size_t k = 0; k < count; ++k) {
                SpanStart(m, *held[k].span, &start_u[k], &start_v[k]);
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            const NeedleRing::Span& s = *held[k].span;
            const int x0 = held[k].x0, x1 = held[k].x1;
            TurnedSpan& span = *::new (static_cast<void*>(&spans.at[k])) TurnedSpan{};
            span.row         = lay || keep == nullptr ? canvas.Row(s.y) + x0 : nullptr;
            span.count       = x1 - x0;
            // The pixels cut off by the clip stepped over, so that a
            // needle's pixels do not depend on what is clipped.
            span.u  = start_u[k] + du * (x0 - s.origin);
            span.v  = start_v[k] + dv * (x0 - s.origin);
            span.du = du;
            span.dv = dv;
            if (under != nullptr) span.under = under->Row(s.y) + x0;
            if (keep != nullptr) {
                span.keep =
                    keep->pixels.data() + std::ptrdiff_t(s.y - b.y0) * keep->width + (x0 - b.x0);
            }
        }
        DrawTurnedSpans(picture, spans.at, static_cast<int>(count), bilinear, in_lanes);
    };
    std::size_t count  = 0;
    auto [first, last] = ring.SpansOfRows(area.y0, area.y1);
    for (const NeedleRing::Span* it = first; it != last; ++it) {
        int x0 = 0, x1 = 0;
        if (!ClipSpan(*it, area, &x0, &x1)) continue;
        held[count] = {it, x0, x1};
        if (++count == kSpansAtOnce) {
            draw(count);
            count = 0;
        }
    }
    if (count > 0) draw(count);
}

bool LayerCovers(const TurnedLayer& layer, const NeedleRing& ring, const PixelRect& clip) {
    const PixelRect& b = ring.Bounds();
    if (layer.width != b.x1 - b.x0 || layer.height != b.y1 - b.y0) return false;
    PixelRect want = clip.Intersect(b);
    if (want.Empty()) return true;
    want = {want.x0 - b.x0, want.y0 - b.y0, want.x1 - b.x0, want.y1 - b.y0};
    return layer.kept.Intersect(want) == want;
}

namespace {

/// Calls `lay(y, x0, x1)` for each run of the ring's pixels inside `clip`
/// that `left_out` does not leave out, row by row, left to right.
template <class Lay>
void ForEachLaidSpan(const PixelCanvas& canvas, const PixelRect& clip, const NeedleRing& ring,
                     const LeftOutRuns* left_out, Lay lay) {
    PixelRect area = clip.Intersect(canvas.Bounds()).Intersect(ring.Bounds());
    if (area.Empty()) return;
    auto [first, last] = ring.SpansOfRows(area.y0, area.y1);
    if (left_out == nullptr) {
        // Nothing left out: each span in the area's rows as the area's
        // sides cut it (a card's some three hundred, for every lay).
        for (const NeedleRing::Span* it = first; it != last; ++it) {
            const int x0 = std::max(it->x0, area.x0), x1 = std::min(it->x1, area.x1);
            if (x0 < x1) lay(it->y, x0, x1);
        }
        return;
    }
    for (const NeedleRing::Span* it = first; it != last; ++it) {
        const NeedleRing::Span& s = *it;
        int x0 = 0, x1 = 0;
        if (!ClipSpan(s, area, &x0, &x1)) continue;
        const int r = s.y - left_out->y;
        if (r < 0 || r >= left_out->rows || s.y < left_out->within.y0 ||
            s.y >= left_out->within.y1) {
            lay(s.y, x0, x1);
            continue;
        }
        // The gaps between the runs left out, from x0 on.
        int from = x0;
        for (int i = left_out->row_first[r]; i < left_out->row_first[r + 1] && from < x1; ++i) {
            int a = std::max(left_out->x + left_out->runs[i].first, left_out->within.x0);
            int z = std::min(left_out->x + left_out->runs[i].second, left_out->within.x1);
            if (z <= from || a >= z) continue;
            if (from < std::min(a, x1)) lay(s.y, from, std::min(a, x1));
            from = std::max(from, z);
        }
        if (from < x1) lay(s.y, from, x1);
    }
}

}  // namespace

void LayTurnedNeedle(const PixelCanvas& canvas, const PixelRect& clip, const NeedleRing& ring,
                     const TurnedLayer& layer, const LeftOutRuns* left_out,
                     const PixelCanvas* under) {
    const PixelRect& b = ring.Bounds();
    // The rows worked out from values held here: read through the
    // references, they would be read again after every span added.
    const std::ptrdiff_t kept_width = layer.width;
    const std::uint32_t* kept       = layer.pixels.data();
    const int left = b.x0, top = b.y0;
    const PixelCanvas on = canvas, below = under != nullptr ? *under : PixelCanvas{};
    LaidSpans laid;
    ForEachLaidSpan(on, clip, ring, left_out, [&](int y, int x0, int x1) {
        laid.Add({kept + (y - top) * kept_width + (x0 - left), on.Row(y) + x0,
                  below.pixels != nullptr ? below.Row(y) + x0 : nullptr, x1 - x0});
    });
}

void FindLaidRuns(const PixelCanvas& canvas, const PixelRect& clip, const NeedleRing& ring,
                  const TurnedLayer& layer, const LeftOutRuns* left_out, bool laid_again_above,
                  std::vector<LaidRun>* runs) {
    runs->clear();
    const PixelRect& b = ring.Bounds();
    // A pixel is laid where it shows and, under the same turn laid again,
    // where it does not hide what is under it either.
    const std::uint32_t hidden_alpha = laid_again_above ? 0xFF : 0x100;
    ForEachLaidSpan(canvas, clip, ring, left_out, [&](int y, int x0, int x1) {
        const std::uint32_t* kept = layer.pixels.data() + std::ptrdiff_t(y - b.y0) * layer.width;
        for (int x = x0; x < x1;) {
            auto laid = [&](int at) {
                std::uint32_t alpha = kept[at - b.x0] >> 24;
                return alpha != 0 && alpha != hidden_alpha;
            };
            while (x < x1 && !laid(x)) ++x;
            int from = x;
            while (x < x1 && laid(x)) ++x;
            if (from < x) runs->push_back({y, from, x});
        }
    });
}

void LayTurnedRuns(const PixelCanvas& canvas, const NeedleRing& ring, const TurnedLayer& layer,
                   const std::vector<LaidRun>& runs) {
    const PixelRect& b = ring.Bounds();
    LaidSpans laid;
    for (const LaidRun& r : runs) {
        laid.Add({layer.pixels.data() + std::ptrdiff_t(r.y - b.y0) * layer.width + (r.x0 - b.x0),
                  canvas.Row(r.y) + r.x0, nullptr, r.x1 - r.x0});
    }
}

void DrawTurnedNeedle(cairo_surface_t* canvas, const PixelRect& clip, cairo_surface_t* picture,
                      const NeedleReach& reach, const NeedlePose& pose, bool bilinear) {
    if (reach.empty || clip.Empty() || !(pose.scale_x > 0.0) || !(pose.scale_y > 0.0)) return;
    cairo_surface_flush(canvas);
    PixelCanvas out;
    out.pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(canvas));
    out.width  = cairo_image_surface_get_width(canvas);
    out.height = cairo_image_surface_get_height(canvas);
    out.stride = cairo_image_surface_get_stride(canvas);
    const SpanPicture source{
        cairo_image_surface_get_data(picture), cairo_image_surface_get_width(picture),
        cairo_image_surface_get_height(picture), cairo_image_surface_get_stride(picture)};
    DrawTurnedNeedle(out, clip, source, NeedleRing(reach, pose), pose, bilinear);
    PixelRect area = clip.Intersect(out.Bounds());
    if (!area.Empty()) {
        cairo_surface_mark_dirty_rectangle(canvas, area.x0, area.y0, area.x1 - area.x0,
                                           area.y1 - area.y0);
    }
}

}  // namespace drennomar::host
