/*
 * Draws spans of a turned picture into canvas rows. Each span steps a 16.16 fixed-point picture
 * position (u, v) once per pixel, samples it nearest or bilinear, can keep the samples, and blends
 * them over the row or over an under row. The Lay functions later blend kept samples again without
 * sampling anew. A scalar reference loop stands beside eight-at-a-time kernels built twice from
 * one included file, for AVX2 and for AVX-512. Which kernel runs is chosen once, from an
 * environment variable and the processor, held in an atomic that SetSpanKernel can override; each
 * public entry asks ActiveSpanKernel first.
 */
#include "host/drawing/turned_spans.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/drawing/pixel_blend.h"

// The vector span is compiled for AVX2 one function at a time, so the
// rest of the program stays baseline x86-64 and runs anywhere, and once
// more for AVX-512's registers; the processor is asked at run time.
#if DRENNOMAR_SPANS_AVX2
#include <immintrin.h>
#endif

namespace drennomar::host {

// [SECTION] The reference loop

namespace {

/// a * (256 - w) + b * w, over 256, on all four channels at once.
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    // w runs 0..256. Each channel's sum is at most 255 * 256, so it fits its 16-bit slot without
    // carrying into the next. The red/blue pair shifts down before masking, and the alpha/green
    // pair, taken from one byte higher, is masked in place. Example: a = 0, b = 0xFF, w = 128
    // gives blue (255 * 128) >> 8 = 127.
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
        // The unsigned casts turn negative coordinates huge, so one comparison rejects both sides;
        // pixels outside read as clear, so bilinear edges fade out.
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
            // The integer part picks the pixel, and the top eight fraction bits weigh it, so wx
            // and wy stay in 0..255. Example: u = 0x18000 gives i = 1, wx = 0x80, halfway between
            // columns 1 and 2.
            int i = static_cast<int>(u >> 16), j = static_cast<int>(v >> 16);
            auto wx           = static_cast<std::uint32_t>((u >> 8) & 0xFF);
            auto wy           = static_cast<std::uint32_t>((v >> 8) & 0xFF);
            std::uint32_t top = Lerp(fetch(i, j), fetch(i + 1, j), wx);
            std::uint32_t bot = Lerp(fetch(i, j + 1), fetch(i + 1, j + 1), wx);
            p                 = Lerp(top, bot, wy);
        } else {
            // Adding half a pixel rounds to the nearest: u = 0x18000 reads column 2.
            p = fetch(static_cast<int>((u + 0x8000) >> 16), static_cast<int>((v + 0x8000) >> 16));
        }
        // The sample is kept before any blending, so the Lay functions can later reproduce this
        // row; a null row makes the span keep-only.
        if (span.keep != nullptr) span.keep[x] = p;
        if (span.row == nullptr) continue;
        // With an under row the result comes from under alone, whatever row held; a clear sample
        // copies under unchanged.
        if (span.under != nullptr) {
            span.row[x] = (p >> 24) == 0 ? span.under[x] : BlendOver(p, span.under[x]);
            continue;
        }
        // Without one, clear samples leave the row's pixel as it was.
        if ((p >> 24) == 0) continue;
        span.row[x] = BlendOver(p, span.row[x]);
    }
}

void DrawTurnedSpansScalar(const SpanPicture& picture, const TurnedSpan* spans, int count,
                           bool bilinear, bool /*in_lanes*/) {
    // The scalar loop computes in 64 bits throughout, so in_lanes does not matter here.
    for (int k = 0; k < count; ++k) DrawTurnedSpanScalar(picture, spans[k], bilinear);
}

// An empty picture returns its size with no words and premultiplied left at its default.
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
    q.premultiplied = true;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t p = fetch(x, y), a = p >> 24;
            // Any colour channel above alpha means the picture is not premultiplied.
            if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) {
                q.premultiplied = false;
            }
        }
    }
    // Each (i, j) holds the pixel and the one below it, over a border of clear pixels: j runs over
    // height + 3 rows and i over width + 4 columns, matching the reserve. A 1x1 picture gives 5 *
    // 4 * 2 = 40 words.
    q.words.reserve(std::size_t(picture.width + 4) * std::size_t(picture.height + 3) * 2);
    for (int j = -2; j <= picture.height; ++j) {
        for (int i = -2; i <= picture.width + 1; ++i) {
            q.words.insert(q.words.end(), {fetch(i, j), fetch(i, j + 1)});
        }
    }
    return q;
}

// The picture is taken by value; the copy returned carries the quads' data and their premultiplied
// flag.
SpanPicture WithQuads(SpanPicture picture, const PictureQuads& quads) {
    picture.quads         = quads.Data();
    picture.premultiplied = quads.premultiplied;
    return picture;
}

// The same blending as the tail of DrawTurnedSpanScalar, from samples kept earlier.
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

void LayTurnedSpansScalar(const LaidSpan* spans, int count) {
    for (int k = 0; k < count; ++k) {
        LayTurnedSpanScalar(spans[k].kept, spans[k].row, spans[k].count, spans[k].under);
    }
}

// Every row is laid without an under row, over what it already holds.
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
    // The stride must be a positive whole number of 32-bit words, and the byte offset of the last
    // row's start must fit a signed 32-bit int.
    return picture.stride > 0 && picture.stride % 4 == 0 &&
           std::int64_t{picture.height} * picture.stride <= (std::int64_t{1} << 31) - 1;
}

bool FitsLanes(const SpanPicture& picture, const TurnedSpan& span) {
    // Both ends are found with overflow-checked arithmetic and must lie strictly within ±2^30;
    // since positions are linear, each one between does too.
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
    // Narrowing through unsigned keeps the low 32 bits as two's complement.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

namespace eights_avx2 {
// The included kernels are compiled once per namespace; the two macros give the target attribute
// and whether AVX-512 mask registers are used, and are undefined after each include so the next
// sees its own.
#define DRENNOMAR_TARGET_EIGHTS __attribute__((target("avx2")))
#define DRENNOMAR_EIGHTS_KMASKS 0
#include "host/drawing/turned_spans_eights.inc"
#undef DRENNOMAR_TARGET_EIGHTS
#undef DRENNOMAR_EIGHTS_KMASKS
}  // namespace eights_avx2

namespace eights_avx512 {
#define DRENNOMAR_TARGET_EIGHTS __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
#define DRENNOMAR_EIGHTS_KMASKS 1
#include "host/drawing/turned_spans_eights.inc"
#undef DRENNOMAR_TARGET_EIGHTS
#undef DRENNOMAR_EIGHTS_KMASKS
}  // namespace eights_avx512

namespace {

/// Whether the eight-at-a-time span runs in its AVX-512 build.
bool WideRegisters() { return ActiveSpanKernel() == SpanKernel::kAvx512; }

}  // namespace

void DrawTurnedSpansAvx2(const SpanPicture& picture, const TurnedSpan* spans, int count,
                         bool bilinear, bool in_lanes) {
    // A chosen kAvx512 kernel runs the AVX-512 build; any other choice runs the AVX2 build.
    if (WideRegisters()) {
        eights_avx512::DrawSpans(picture, spans, count, bilinear, in_lanes);
    } else {
        eights_avx2::DrawSpans(picture, spans, count, bilinear, in_lanes);
    }
}

void DrawTurnedSpanAvx2(const SpanPicture& picture, const TurnedSpan& span, bool bilinear) {
    // A single span goes through as a batch of one.
    DrawTurnedSpansAvx2(picture, &span, 1, bilinear);
}

void LayTurnedSpanAvx2(const std::uint32_t* kept, std::uint32_t* row, int count,
                       const std::uint32_t* under) {
    if (WideRegisters()) {
        eights_avx512::LaySpan(kept, row, count, under);
    } else {
        eights_avx2::LaySpan(kept, row, count, under);
    }
}

void LayTurnedSpansAvx2(const LaidSpan* spans, int count) {
    if (WideRegisters()) {
        eights_avx512::LaySpans(spans, count);
    } else {
        eights_avx2::LaySpans(spans, count);
    }
}

void LayTurnedRowsAvx2(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                       int count, int rows) {
    if (WideRegisters()) {
        eights_avx512::LayRows(kept, kept_stride, row, stride, count, rows);
    } else {
        eights_avx2::LayRows(kept, kept_stride, row, stride, count, rows);
    }
}

bool Avx2SpansSupported() {
    // Computed once, by the function-local static; __builtin_cpu_init makes the feature query
    // valid even if called before the runtime's own start-up has run.
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

bool Avx512SpansSupported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        // The AVX-512 build needs AVX2 as well as the three subsets its target attribute names.
        return Avx2SpansSupported() && __builtin_cpu_supports("avx512f") != 0 &&
               __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return supported;
}

#else

// Without the vector build the AVX2 names run the scalar loops and both support checks report
// false, so FirstChoice picks kScalar.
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

void LayTurnedSpansAvx2(const LaidSpan* spans, int count) { LayTurnedSpansScalar(spans, count); }

void LayTurnedRowsAvx2(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                       int count, int rows) {
    LayTurnedRowsScalar(kept, kept_stride, row, stride, count, rows);
}

bool Avx2SpansSupported() { return false; }

bool Avx512SpansSupported() { return false; }

#endif

// [SECTION] Choosing the kernel

namespace {

// -1 marks that no kernel has been chosen yet.
constexpr int kNotChosen = -1;
std::atomic<int> chosen_kernel{kNotChosen};

SpanKernel FirstChoice() {
    const char* scalar = std::getenv("DRENNOMAR_SCALAR_SPANS");
    // Any non-empty value other than "0" forces the scalar loops: "1" does, "" and "0" do not.
    bool forced        = scalar != nullptr && scalar[0] != '\0' && std::strcmp(scalar, "0") != 0;
    if (forced) return SpanKernel::kScalar;
    if (Avx512SpansSupported()) return SpanKernel::kAvx512;
    return Avx2SpansSupported() ? SpanKernel::kAvx2 : SpanKernel::kScalar;
}

}  // namespace

SpanKernel ActiveSpanKernel() {
    // The choice is made at the first ask; a racing first call only runs FirstChoice again.
    int kernel = chosen_kernel.load(std::memory_order_relaxed);
    if (kernel == kNotChosen) {
        kernel = static_cast<int>(FirstChoice());
        chosen_kernel.store(kernel, std::memory_order_relaxed);
    }
    return static_cast<SpanKernel>(kernel);
}

void SetSpanKernel(SpanKernel kernel) {
    // The two checks in this order let kAvx512 fall to kAvx2, and on to kScalar when AVX2 is
    // missing too.
    if (kernel == SpanKernel::kAvx512 && !Avx512SpansSupported()) kernel = SpanKernel::kAvx2;
    if (kernel == SpanKernel::kAvx2 && !Avx2SpansSupported()) kernel = SpanKernel::kScalar;
    chosen_kernel.store(static_cast<int>(kernel), std::memory_order_relaxed);
}

void DrawTurnedSpans(const SpanPicture& picture, const TurnedSpan* spans, int count, bool bilinear,
                     bool in_lanes) {
    // Every vector choice enters through the AVX2 entry, which then picks its build by
    // WideRegisters.
    if (ActiveSpanKernel() != SpanKernel::kScalar) {
        DrawTurnedSpansAvx2(picture, spans, count, bilinear, in_lanes);
    } else {
        DrawTurnedSpansScalar(picture, spans, count, bilinear, in_lanes);
    }
}

void LayTurnedSpans(const LaidSpan* spans, int count) {
    if (ActiveSpanKernel() != SpanKernel::kScalar) {
        LayTurnedSpansAvx2(spans, count);
    } else {
        LayTurnedSpansScalar(spans, count);
    }
}

void LayTurnedRows(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                   int count, int rows) {
    if (ActiveSpanKernel() != SpanKernel::kScalar) {
        LayTurnedRowsAvx2(kept, kept_stride, row, stride, count, rows);
    } else {
        LayTurnedRowsScalar(kept, kept_stride, row, stride, count, rows);
    }
}

}  // namespace drennomar::host
