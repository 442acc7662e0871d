#include "host/drawing/turned_spans.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/drawing/pixel_blend.h"

// The vector span is built for x86 with GCC or Clang, compiled for AVX2 one
// function at a time so the rest of the program stays baseline x86-64 and
// runs anywhere; the processor is asked at run time.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define DRENNOMAR_SPANS_AVX2 1
#include <immintrin.h>
#define DRENNOMAR_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define DRENNOMAR_SPANS_AVX2 0
#endif

namespace drennomar::host {

// [SECTION] The reference loop

namespace {

/// a * (256 - w) + b * w, over 256, on all four channels at once.
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    std::uint32_t iw = 256 - w;
    std::uint32_t rb = (((a & 0xFF00FFu) * iw + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    std::uint32_t ag = (((a >> 8) & 0xFF00FFu) * iw + ((b >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

}  // namespace

void DrawTurnedSpanScalar(const SpanPicture& picture, const TurnedSpan& span, bool bilinear) {
    const int pw             = picture.width;
    const int ph             = picture.height;
    const int ps             = picture.stride;
    const unsigned char* pic = picture.data;
    auto fetch               = [&](int x, int y) -> std::uint32_t {
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(pw) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(ph)) {
            return 0;
        }
        return reinterpret_cast<const std::uint32_t*>(pic + std::ptrdiff_t(y) * ps)[x];
    };
    std::int64_t u = span.u, v = span.v;
    for (int x = 0; x < span.count; ++x, u += span.du, v += span.dv) {
        std::uint32_t p;
        if (bilinear) {
            int i = static_cast<int>(u >> 16), j = static_cast<int>(v >> 16);
            auto wx           = static_cast<std::uint32_t>((u >> 8) & 0xFF);
            auto wy           = static_cast<std::uint32_t>((v >> 8) & 0xFF);
            std::uint32_t top = Lerp(fetch(i, j), fetch(i + 1, j), wx);
            std::uint32_t bot = Lerp(fetch(i, j + 1), fetch(i + 1, j + 1), wx);
            p                 = Lerp(top, bot, wy);
        } else {
            p = fetch(static_cast<int>((u + 0x8000) >> 16), static_cast<int>((v + 0x8000) >> 16));
        }
        if (span.keep != nullptr) span.keep[x] = p;
        if (span.row == nullptr) continue;
        if (span.under != nullptr) {
            span.row[x] = (p >> 24) == 0 ? span.under[x] : BlendOver(p, span.under[x]);
            continue;
        }
        if ((p >> 24) == 0) continue;
        span.row[x] = BlendOver(p, span.row[x]);
    }
}

void DrawTurnedSpansScalar(const SpanPicture& picture, const TurnedSpan* spans, int count,
                           bool bilinear, bool /*in_lanes*/) {
    for (int k = 0; k < count; ++k) DrawTurnedSpanScalar(picture, spans[k], bilinear);
}

PictureQuads MakePictureQuads(const SpanPicture& picture) {
    PictureQuads q;
    q.width  = picture.width;
    q.height = picture.height;
    if (picture.width <= 0 || picture.height <= 0) return q;
    auto fetch = [&](int x, int y) -> std::uint32_t {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return 0;
        return reinterpret_cast<const std::uint32_t*>(picture.data +
                                                      std::ptrdiff_t(y) * picture.stride)[x];
    };
    q.words.reserve(std::size_t(picture.width + 4) * std::size_t(picture.height + 3) * 2);
    for (int j = -2; j <= picture.height; ++j) {
        for (int i = -2; i <= picture.width + 1; ++i) {
            q.words.insert(q.words.end(), {fetch(i, j), fetch(i, j + 1)});
        }
    }
    return q;
}

void LayTurnedSpanScalar(const std::uint32_t* kept, std::uint32_t* row, int count,
                         const std::uint32_t* under) {
    for (int x = 0; x < count; ++x) {
        std::uint32_t p = kept[x];
        if (under != nullptr) {
            row[x] = (p >> 24) == 0 ? under[x] : BlendOver(p, under[x]);
        } else if ((p >> 24) != 0) {
            row[x] = BlendOver(p, row[x]);
        }
    }
}

void LayTurnedRowsScalar(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                         int count, int rows) {
    for (int r = 0; r < rows; ++r, kept += kept_stride, row += stride) {
        LayTurnedSpanScalar(kept, row, count);
    }
}

// [SECTION] Eight pixels at a time

#if DRENNOMAR_SPANS_AVX2

namespace {

/// Whether every position of the span, and every picture offset it can
/// read, fits a 32-bit lane, so the lanes compute what the 64-bit reference
/// computes. Positions are linear along the span: its two ends bound them.
bool PictureFitsLanes(const SpanPicture& picture) {
    return picture.stride > 0 && picture.stride % 4 == 0 &&
           std::int64_t{picture.height} * picture.stride <= (std::int64_t{1} << 31) - 1;
}

bool FitsLanes(const SpanPicture& picture, const TurnedSpan& span) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 30;
    if (!PictureFitsLanes(picture)) return false;
    auto within = [&](std::int64_t start, std::int64_t step) {
        std::int64_t last = 0;
        if (__builtin_mul_overflow(step, std::int64_t{span.count - 1}, &last) ||
            __builtin_add_overflow(start, last, &last)) {
            return false;
        }
        return start > -kLimit && start < kLimit && last > -kLimit && last < kLimit;
    };
    return within(span.u, span.du) && within(span.v, span.dv);
}

/// The low 32 bits, as the lanes hold them.
inline int Lane(std::int64_t value) {
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

/// All ones where 0 <= k < size.
DRENNOMAR_TARGET_AVX2 inline __m256i InRange(__m256i k, __m256i size) {
    return _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), k),
                               _mm256_cmpgt_epi32(size, k));
}

/// Picture pixels at `index` (in pixels from the first), transparent where
/// `mask` is clear; those lanes read nothing.
DRENNOMAR_TARGET_AVX2 inline __m256i Fetch(const int* base, __m256i index, __m256i mask) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, index, mask, 4);
}

/// The order in which FetchPairs wants a vector of picture indices.
DRENNOMAR_TARGET_AVX2 inline __m256i PairOrder(__m256i index) {
    return _mm256_permutevar8x32_epi32(index, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

/// The picture pixels at the indices and the ones right of them, all of
/// which must lie in the picture, read as one 64-bit pair per pixel rather
/// than two 32-bit pixels. `ordered` holds the indices of pixels 0, 1, 4, 5
/// and then 2, 3, 6, 7 (PairOrder), so that splitting the pairs lands the
/// pixels in order.
DRENNOMAR_TARGET_AVX2 inline void FetchPairs(const int* base, __m256i ordered, __m256i* left,
                                             __m256i* right) {
    const auto* pairs = reinterpret_cast<const long long*>(base);
    __m256 a =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(ordered), 4));
    __m256 b =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(ordered, 1), 4));
    *left  = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    *right = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

/// Eight filtered samples' neighbours as read from the picture's quads,
/// before they are sorted: samples k and k + 4 share a vector, one in each
/// half, each half holding (i, j), (i, j + 1), (i + 1, j), (i + 1, j + 1).
struct ReadQuads {
    __m256i a, b, c, d;
};

/// The quads of eight filtered samples at picture positions (i, j):
/// `offset` holds each sample's first pair, in bytes from the first word
/// (never negative). One 16-byte read a sample.
DRENNOMAR_TARGET_AVX2 inline ReadQuads ReadEightQuads(const std::uint32_t* quads, __m256i offset) {
    // The offsets taken out of the vector in pairs (not through memory,
    // where eight narrow reads of one wide write may wait for it), whole:
    // no widening or scaling left to do.
    const __m128i low = _mm256_castsi256_si128(offset), high = _mm256_extracti128_si256(offset, 1);
    const unsigned long long pairs[4] = {
        static_cast<unsigned long long>(_mm_cvtsi128_si64(low)),
        static_cast<unsigned long long>(_mm_extract_epi64(low, 1)),
        static_cast<unsigned long long>(_mm_cvtsi128_si64(high)),
        static_cast<unsigned long long>(_mm_extract_epi64(high, 1))};
    const auto* bytes = reinterpret_cast<const unsigned char*>(quads);
    auto quad         = [bytes, &pairs](int k) {
        unsigned long long pair = pairs[k / 2];
        std::uint32_t at =
            k % 2 == 0 ? static_cast<std::uint32_t>(pair) : static_cast<std::uint32_t>(pair >> 32);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    };
    return {_mm256_inserti128_si256(_mm256_castsi128_si256(quad(0)), quad(4), 1),
            _mm256_inserti128_si256(_mm256_castsi128_si256(quad(1)), quad(5), 1),
            _mm256_inserti128_si256(_mm256_castsi128_si256(quad(2)), quad(6), 1),
            _mm256_inserti128_si256(_mm256_castsi128_si256(quad(3)), quad(7), 1)};
}

/// The quads read turned into one vector per neighbour.
DRENNOMAR_TARGET_AVX2 inline void SortQuads(const ReadQuads& q, __m256i* p00, __m256i* p10,
                                            __m256i* p01, __m256i* p11) {
    __m256i ab_lo = _mm256_unpacklo_epi32(q.a, q.b), ab_hi = _mm256_unpackhi_epi32(q.a, q.b);
    __m256i cd_lo = _mm256_unpacklo_epi32(q.c, q.d), cd_hi = _mm256_unpackhi_epi32(q.c, q.d);
    *p00 = _mm256_unpacklo_epi64(ab_lo, cd_lo);
    *p01 = _mm256_unpackhi_epi64(ab_lo, cd_lo);
    *p10 = _mm256_unpacklo_epi64(ab_hi, cd_hi);
    *p11 = _mm256_unpackhi_epi64(ab_hi, cd_hi);
}

/// Eight pixels' channels as 16-bit numbers, as the plain loop holds them:
/// blue and red (bytes 0 and 2) in `even`, green and alpha in `odd`.
struct Channels {
    __m256i even, odd;
};

DRENNOMAR_TARGET_AVX2 inline Channels Split(__m256i p) {
    return {_mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF)), _mm256_srli_epi16(p, 8)};
}

DRENNOMAR_TARGET_AVX2 inline __m256i Join(Channels c) {
    return _mm256_or_si256(c.even, _mm256_slli_epi16(c.odd, 8));
}

/// Byte `k` (0..3) of each pixel copied into both 16-bit halves of its
/// lane: 255 - alpha, or a weight, for every channel of the pixel.
DRENNOMAR_TARGET_AVX2 inline __m256i ByteTwice(__m256i p, char k) {
    const char z = char(0x80);  // a zero byte
    const char a = k, b = char(k + 4), c = char(k + 8), d = char(k + 12);
    return _mm256_shuffle_epi8(p, _mm256_setr_epi8(a, z, a, z, b, z, b, z, c, z, c, z, d, z, d, z,
                                                   a, z, a, z, b, z, b, z, c, z, c, z, d, z, d, z));
}

/// (a * (256 - w) + b * w) >> 8 per 16-bit channel, as Lerp does, from
/// `w128` = w * 128: that is a + floor((b - a) * w / 256), and the high
/// half of the signed product 2 (b - a) x 128 w is exactly that floor.
DRENNOMAR_TARGET_AVX2 inline __m256i Lerp16(__m256i a, __m256i b, __m256i w128) {
    return _mm256_add_epi16(a,
                            _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 1), w128));
}

DRENNOMAR_TARGET_AVX2 inline Channels Lerp8(Channels a, Channels b, __m256i w) {
    return {Lerp16(a.even, b.even, w), Lerp16(a.odd, b.odd, w)};
}

/// d * ia / 255, rounded, per 16-bit channel, as BlendOver does: with
/// t = d * ia + 128, BlendOver's (t + (t >> 8)) >> 8 equals (t * 257) >> 16.
DRENNOMAR_TARGET_AVX2 inline __m256i Scale255(__m256i d, __m256i ia) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(d, ia), _mm256_set1_epi16(0x80));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

/// BlendOver for eight pixels, the fully transparent ones included (the caller
/// keeps `dst` there). The sum is taken on whole pixels, so a picture that
/// is not properly premultiplied carries between channels as BlendOver does.
DRENNOMAR_TARGET_AVX2 inline __m256i Over8(__m256i src, __m256i dst) {
    __m256i ia = _mm256_xor_si256(ByteTwice(src, 3), _mm256_set1_epi32(0x00FF00FF));
    Channels d = Split(dst);
    return _mm256_add_epi32(src, Join({Scale255(d.even, ia), Scale255(d.odd, ia)}));
}

/// Eight sampled pixels (those of lanes outside `lanes` transparent) laid
/// over the canvas at `out`, `left` pixels of which belong to the span:
/// transparent ones leave the canvas, opaque ones replace it. With `under`,
/// laid over the pixels there instead, and every pixel written.
DRENNOMAR_TARGET_AVX2 inline void LayEight(__m256i src, int* out, int left, __m256i lanes,
                                           const int* under = nullptr) {
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(src, 24), _mm256_setzero_si256());
    const int* from     = under != nullptr ? under : out;
    if (left >= 8) {
        // No look at the pixels' alpha first: along a ring's edge a branch
        // on it would go either way from one eight to the next.
        __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_blendv_epi8(Over8(src, dst), dst, clear));
        return;
    }
    // Over the canvas, clear pixels leave it as it is; over `under` they
    // write what lies there.
    if (under == nullptr && _mm256_movemask_ps(_mm256_castsi256_ps(clear)) == 0xFF) return;
    __m256i dst = _mm256_maskload_epi32(from, lanes);
    _mm256_maskstore_epi32(out, lanes, _mm256_blendv_epi8(Over8(src, dst), dst, clear));
}

}  // namespace

namespace {

/// Eight sampled pixels laid as the span asks: kept, and laid over the
/// canvas (or over what lies under it).
DRENNOMAR_TARGET_AVX2 __attribute__((always_inline)) inline void PutEight(const TurnedSpan& span,
                                                                          int x, __m256i src,
                                                                          int left, __m256i lanes) {
    if (span.keep != nullptr) {
        int* keep = reinterpret_cast<int*>(span.keep + x);
        if (left >= 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep), src);
        } else {
            _mm256_maskstore_epi32(keep, lanes, src);
        }
    }
    if (span.row == nullptr) return;
    LayEight(src, reinterpret_cast<int*>(span.row + x), left, lanes,
             span.under != nullptr ? reinterpret_cast<const int*>(span.under + x) : nullptr);
}

/// One span, eight pixels at a time, written out where it is used: the
/// spans of one needle in a row share what is set up from the picture.
DRENNOMAR_TARGET_AVX2 __attribute__((always_inline)) inline void DrawSpanEights(
    const SpanPicture& picture, const TurnedSpan& span, bool bilinear) {
    const int* base               = reinterpret_cast<const int*>(picture.data);
    const __m256i one             = _mm256_set1_epi32(1);
    const __m256i ones            = _mm256_set1_epi32(-1);
    const __m256i width           = _mm256_set1_epi32(picture.width);
    const __m256i height          = _mm256_set1_epi32(picture.height);
    const __m256i width_less_one  = _mm256_set1_epi32(picture.width - 1);
    const __m256i height_less_one = _mm256_set1_epi32(picture.height - 1);
    const __m256i row_step        = _mm256_set1_epi32(picture.stride / 4);
    const __m256i steps           = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int du = Lane(span.du), dv = Lane(span.dv);
    __m256i u         = _mm256_add_epi32(_mm256_set1_epi32(Lane(span.u)),
                                         _mm256_mullo_epi32(steps, _mm256_set1_epi32(du)));
    __m256i v         = _mm256_add_epi32(_mm256_set1_epi32(Lane(span.v)),
                                         _mm256_mullo_epi32(steps, _mm256_set1_epi32(dv)));
    const __m256i du8 = _mm256_slli_epi32(_mm256_set1_epi32(du), 3);
    const __m256i dv8 = _mm256_slli_epi32(_mm256_set1_epi32(dv), 3);

    for (int x = 0; x < span.count;
         x += 8, u = _mm256_add_epi32(u, du8), v = _mm256_add_epi32(v, dv8)) {
        const int left = span.count - x;
        // The lanes that are pixels of the span; the others fetch nothing
        // and so stay transparent.
        const __m256i lanes = left >= 8 ? ones : _mm256_cmpgt_epi32(_mm256_set1_epi32(left), steps);
        __m256i src;
        if (bilinear) {
            __m256i i = _mm256_srai_epi32(u, 16);
            __m256i j = _mm256_srai_epi32(v, 16);
            __m256i p00, p10, p01, p11;
            {
                __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(j, row_step), i);
                __m256i inside =
                    _mm256_and_si256(InRange(i, width_less_one), InRange(j, height_less_one));
                if (left >= 8 && _mm256_movemask_ps(_mm256_castsi256_ps(inside)) == 0xFF) {
                    // Every pixel's four neighbours are in the picture: each
                    // row's pair is one 64-bit read.
                    __m256i ordered = PairOrder(at);
                    FetchPairs(base, ordered, &p00, &p10);
                    FetchPairs(base, _mm256_add_epi32(ordered, row_step), &p01, &p11);
                } else {
                    // Near the edges: each neighbour fetched alone, those
                    // outside the picture (or the span) transparent.
                    __m256i x0_in = InRange(i, width);
                    __m256i x1_in = InRange(_mm256_add_epi32(i, one), width);
                    __m256i y0_in = _mm256_and_si256(InRange(j, height), lanes);
                    __m256i y1_in =
                        _mm256_and_si256(InRange(_mm256_add_epi32(j, one), height), lanes);
                    p00 = Fetch(base, at, _mm256_and_si256(x0_in, y0_in));
                    p10 = Fetch(base, _mm256_add_epi32(at, one), _mm256_and_si256(x1_in, y0_in));
                    at  = _mm256_add_epi32(at, row_step);
                    p01 = Fetch(base, at, _mm256_and_si256(x0_in, y1_in));
                    p11 = Fetch(base, _mm256_add_epi32(at, one), _mm256_and_si256(x1_in, y1_in));
                }
            }
            // The weights, bits 8 to 15 of the positions, times 128.
            __m256i wx = _mm256_slli_epi16(ByteTwice(u, 1), 7);
            __m256i wy = _mm256_slli_epi16(ByteTwice(v, 1), 7);
            src        = Join(
                       Lerp8(Lerp8(Split(p00), Split(p10), wx), Lerp8(Split(p01), Split(p11), wx), wy));
        } else {
            const __m256i half = _mm256_set1_epi32(0x8000);
            __m256i i          = _mm256_srai_epi32(_mm256_add_epi32(u, half), 16);
            __m256i j          = _mm256_srai_epi32(_mm256_add_epi32(v, half), 16);
            __m256i in =
                _mm256_and_si256(_mm256_and_si256(InRange(i, width), InRange(j, height)), lanes);
            src = Fetch(base, _mm256_add_epi32(_mm256_mullo_epi32(j, row_step), i), in);
        }

        PutEight(span, x, src, left, lanes);
    }
}

/// The quads of eight filtered samples at picture positions (u, v), in
/// 16.16 fixed point, held to (-2, -2) .. (width, height): the quads beyond
/// the picture are transparent, as every position beyond is.
DRENNOMAR_TARGET_AVX2 inline ReadQuads ReadQuadsAt(const SpanPicture& picture, __m256i u, __m256i v,
                                                   __m256i quad_min, __m256i width, __m256i height,
                                                   __m256i quad_row, __m256i quad_first) {
    __m256i i = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(u, 16), quad_min), width);
    __m256i j = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(v, 16), quad_min), height);
    return ReadEightQuads(
        picture.quads,
        _mm256_slli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(j, quad_row), _mm256_add_epi32(i, quad_first)), 3));
}

/// A span's positions, 16.16 fixed point, for its first eight pixels.
struct SpanStart {
    __m256i u, v;
};

/// A span's steps: from its first pixel to each of eight, and over eight.
struct SpanSteps {
    std::int64_t du = 0, dv = 0;  // the span's
    __m256i u, v, u8, v8;
};

DRENNOMAR_TARGET_AVX2 inline SpanSteps StepsOf(const TurnedSpan& span) {
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i du = _mm256_set1_epi32(Lane(span.du)), dv = _mm256_set1_epi32(Lane(span.dv));
    return {span.du,
            span.dv,
            _mm256_mullo_epi32(steps, du),
            _mm256_mullo_epi32(steps, dv),
            _mm256_slli_epi32(du, 3),
            _mm256_slli_epi32(dv, 3)};
}

/// The steps of `span`, from `steps` where the last span stepped alike (a
/// needle's spans all do).
DRENNOMAR_TARGET_AVX2 inline const SpanSteps& StepsFor(const TurnedSpan& span, SpanSteps* steps) {
    if (span.du != steps->du || span.dv != steps->dv) *steps = StepsOf(span);
    return *steps;
}

DRENNOMAR_TARGET_AVX2 inline SpanStart StartOf(const TurnedSpan& span, const SpanSteps& steps) {
    return {_mm256_add_epi32(_mm256_set1_epi32(Lane(span.u)), steps.u),
            _mm256_add_epi32(_mm256_set1_epi32(Lane(span.v)), steps.v)};
}

/// The filtered spans of one picture read from its quads, eight pixels at
/// a time. The next eight's quads (the next span's first eight at a span's
/// end) are read before this eight is worked out, so that the reads' wait
/// falls under the arithmetic rather than before it. Every span must fit
/// the lanes.
DRENNOMAR_TARGET_AVX2 void DrawSpansQuads(const SpanPicture& picture, const TurnedSpan* spans,
                                          int count) {
    const __m256i ones  = _mm256_set1_epi32(-1);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Positions held to (-2, -2) .. (width, height), whose quads beyond
    // the picture are transparent, as every position beyond is. Every lane
    // reads a quad, those past the span's end too (they are not laid).
    const __m256i quad_min   = _mm256_set1_epi32(-2);
    const __m256i width      = _mm256_set1_epi32(picture.width);
    const __m256i height     = _mm256_set1_epi32(picture.height);
    const __m256i quad_row   = _mm256_set1_epi32(picture.width + 4);
    const __m256i quad_first = _mm256_set1_epi32(2 * (picture.width + 4) + 2);
    int k                    = 0;
    while (k < count && spans[k].count <= 0) ++k;
    if (k == count) return;
    SpanSteps stepping = StepsOf(spans[k]);
    SpanStart start    = StartOf(spans[k], stepping);
    ReadQuads next =
        ReadQuadsAt(picture, start.u, start.v, quad_min, width, height, quad_row, quad_first);
    while (k < count) {
        const TurnedSpan& span = spans[k];
        int following          = k + 1;
        while (following < count && spans[following].count <= 0) ++following;
        const __m256i du8 = stepping.u8, dv8 = stepping.v8;
        const SpanStart next_start =
            following < count ? StartOf(spans[following], StepsFor(spans[following], &stepping))
                              : SpanStart{start.u, start.v};
        __m256i u = start.u, v = start.v;
        for (int x = 0; x < span.count;
             x += 8, u = _mm256_add_epi32(u, du8), v = _mm256_add_epi32(v, dv8)) {
            const ReadQuads now = next;
            if (x + 8 < span.count) {
                next = ReadQuadsAt(picture, _mm256_add_epi32(u, du8), _mm256_add_epi32(v, dv8),
                                   quad_min, width, height, quad_row, quad_first);
            } else if (following < count) {
                next = ReadQuadsAt(picture, next_start.u, next_start.v, quad_min, width, height,
                                   quad_row, quad_first);
            }
            const int left = span.count - x;
            const __m256i lanes =
                left >= 8 ? ones : _mm256_cmpgt_epi32(_mm256_set1_epi32(left), steps);
            __m256i p00, p10, p01, p11;
            SortQuads(now, &p00, &p10, &p01, &p11);
            // The weights, bits 8 to 15 of the positions, times 128.
            __m256i wx  = _mm256_slli_epi16(ByteTwice(u, 1), 7);
            __m256i wy  = _mm256_slli_epi16(ByteTwice(v, 1), 7);
            __m256i src = Join(
                Lerp8(Lerp8(Split(p00), Split(p10), wx), Lerp8(Split(p01), Split(p11), wx), wy));
            PutEight(span, x, src, left, lanes);
        }
        k     = following;
        start = next_start;
    }
}

}  // namespace

DRENNOMAR_TARGET_AVX2 void DrawTurnedSpansAvx2(const SpanPicture& picture, const TurnedSpan* spans,
                                               int count, bool bilinear, bool in_lanes) {
    in_lanes = in_lanes && PictureFitsLanes(picture);
    // Runs of spans that fit the lanes go to the vector loops together.
    for (int k = 0; k < count;) {
        int end = in_lanes ? count : k;
        while (end < count && (spans[end].count <= 0 || FitsLanes(picture, spans[end]))) ++end;
        if (bilinear && picture.quads != nullptr) {
            DrawSpansQuads(picture, spans + k, end - k);
        } else {
            for (int m = k; m < end; ++m) {
                if (spans[m].count > 0) DrawSpanEights(picture, spans[m], bilinear);
            }
        }
        if (end < count) DrawTurnedSpanScalar(picture, spans[end], bilinear);
        k = end + 1;
    }
}

void DrawTurnedSpanAvx2(const SpanPicture& picture, const TurnedSpan& span, bool bilinear) {
    DrawTurnedSpansAvx2(picture, &span, 1, bilinear);
}

DRENNOMAR_TARGET_AVX2 void LayTurnedSpanAvx2(const std::uint32_t* kept, std::uint32_t* row,
                                             int count, const std::uint32_t* under) {
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int x = 0; x < count; x += 8) {
        const int left   = count - x;
        const int* in    = reinterpret_cast<const int*>(kept + x);
        const int* below = under != nullptr ? reinterpret_cast<const int*>(under + x) : nullptr;
        if (left >= 8) {
            LayEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                     reinterpret_cast<int*>(row + x), left, _mm256_set1_epi32(-1), below);
        } else {
            const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), steps);
            LayEight(_mm256_maskload_epi32(in, lanes), reinterpret_cast<int*>(row + x), left, lanes,
                     below);
        }
    }
}

DRENNOMAR_TARGET_AVX2 void LayTurnedRowsAvx2(const std::uint32_t* kept, int kept_stride,
                                             std::uint32_t* row, int stride, int count, int rows) {
    for (int r = 0; r < rows; ++r, kept += kept_stride, row += stride) {
        LayTurnedSpanAvx2(kept, row, count, nullptr);
    }
}

bool Avx2SpansSupported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

#else

void DrawTurnedSpansAvx2(const SpanPicture& picture, const TurnedSpan* spans, int count,
                         bool bilinear, bool in_lanes) {
    DrawTurnedSpansScalar(picture, spans, count, bilinear, in_lanes);
}

void DrawTurnedSpanAvx2(const SpanPicture& picture, const TurnedSpan& span, bool bilinear) {
    DrawTurnedSpanScalar(picture, span, bilinear);
}

void LayTurnedSpanAvx2(const std::uint32_t* kept, std::uint32_t* row, int count,
                       const std::uint32_t* under) {
    LayTurnedSpanScalar(kept, row, count, under);
}

void LayTurnedRowsAvx2(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                       int count, int rows) {
    LayTurnedRowsScalar(kept, kept_stride, row, stride, count, rows);
}

bool Avx2SpansSupported() { return false; }

#endif

// [SECTION] Choosing the kernel

namespace {

constexpr int kNotChosen = -1;
std::atomic<int> chosen_kernel{kNotChosen};

SpanKernel FirstChoice() {
    const char* scalar = std::getenv("DRENNOMAR_SCALAR_SPANS");
    bool forced        = scalar != nullptr && scalar[0] != '\0' && std::strcmp(scalar, "0") != 0;
    return !forced && Avx2SpansSupported() ? SpanKernel::kAvx2 : SpanKernel::kScalar;
}

}  // namespace

SpanKernel ActiveSpanKernel() {
    int kernel = chosen_kernel.load(std::memory_order_relaxed);
    if (kernel == kNotChosen) {
        kernel = static_cast<int>(FirstChoice());
        chosen_kernel.store(kernel, std::memory_order_relaxed);
    }
    return static_cast<SpanKernel>(kernel);
}

void SetSpanKernel(SpanKernel kernel) {
    if (kernel == SpanKernel::kAvx2 && !Avx2SpansSupported()) kernel = SpanKernel::kScalar;
    chosen_kernel.store(static_cast<int>(kernel), std::memory_order_relaxed);
}

void DrawTurnedSpan(const SpanPicture& picture, const TurnedSpan& span, bool bilinear) {
    if (ActiveSpanKernel() == SpanKernel::kAvx2) {
        DrawTurnedSpanAvx2(picture, span, bilinear);
    } else {
        DrawTurnedSpanScalar(picture, span, bilinear);
    }
}

void DrawTurnedSpans(const SpanPicture& picture, const TurnedSpan* spans, int count,
                     bool bilinear) {
    if (ActiveSpanKernel() == SpanKernel::kAvx2) {
        DrawTurnedSpansAvx2(picture, spans, count, bilinear);
    } else {
        DrawTurnedSpansScalar(picture, spans, count, bilinear);
    }
}

void LayTurnedRows(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                   int count, int rows) {
    if (ActiveSpanKernel() == SpanKernel::kAvx2) {
        LayTurnedRowsAvx2(kept, kept_stride, row, stride, count, rows);
    } else {
        LayTurnedRowsScalar(kept, kept_stride, row, stride, count, rows);
    }
}

void LayTurnedSpan(const std::uint32_t* kept, std::uint32_t* row, int count,
                   const std::uint32_t* under) {
    if (ActiveSpanKernel() == SpanKernel::kAvx2) {
        LayTurnedSpanAvx2(kept, row, count, under);
    } else {
        LayTurnedSpanScalar(kept, row, count, under);
    }
}

}  // namespace drennomar::host
