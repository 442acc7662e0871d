// Spans of a turned picture: one canvas row's run of pixels, each sampled
// from a premultiplied ARGB32 picture (bilinearly or the nearest pixel) and
// laid over the canvas. The compass card turns on every update and this is
// where its frame time goes, so the span comes in two versions that give the
// same bits: the plain loop, which is the reference and runs everywhere, and
// an AVX2 one that does eight pixels at a time (built twice: once more for
// AVX-512's registers). The processor is asked once which one to use;
// DRENNOMAR_SCALAR_SPANS=1 in the environment, or SetSpanKernel, keeps to
// the plain loop.
#pragma once

#include <cstdint>
#include <vector>

// Whether this build has the vector spans: x86 with GCC or Clang, whose
// functions can each be compiled for AVX2 (and AVX-512) while the rest of
// the program stays baseline x86-64.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define DRENNOMAR_SPANS_AVX2 1
#else
#define DRENNOMAR_SPANS_AVX2 0
#endif

namespace drennomar::host {

/// The picture a span samples: premultiplied ARGB32 rows `stride` bytes
/// apart. Pixels outside width x height are transparent. `quads`, where
/// given, are the same picture's PictureQuads, which the AVX2 span reads
/// its filtered samples from; `premultiplied`, that they found every
/// pixel's colour within its alpha (WithQuads gives both).
struct SpanPicture {
    const unsigned char* data = nullptr;
    int width = 0, height = 0, stride = 0;
    const std::uint32_t* quads = nullptr;
    bool premultiplied         = false;
};

/// A picture's rows two at a time, for filtered samples: at each position
/// (i, j) from (-2, -2) to (width + 1, height), the pixels (i, j) and
/// (i, j + 1) side by side, transparent outside the picture. The four
/// neighbours of a sample at (i, j), (i, j), (i, j + 1), (i + 1, j) and
/// (i + 1, j + 1), are then one 16-byte read rather than two gathered
/// pairs, from a copy twice the picture's size; a position beyond the
/// picture reads the transparent four nearest it: no masks at the
/// picture's edges.
///
/// A picture whose every pixel has its colour within its alpha, as a
/// properly premultiplied one has, gives a filtered sample that is clear
/// only where it is 0 in all four bytes (the weights weigh colour and alpha
/// alike): laying it then needs no look at which of eight samples are clear.
struct PictureQuads {
    int width = 0, height = 0;         // the picture's
    std::vector<std::uint32_t> words;  // 2 a position, (width + 4) positions a row
    bool premultiplied = false;        // every pixel's colour within its alpha
    /// The first word, for SpanPicture::quads.
    const std::uint32_t* Data() const { return words.data(); }
};

/// The quads of `picture`.
PictureQuads MakePictureQuads(const SpanPicture& picture);

/// `picture` with `quads`, its own, to read its filtered samples from.
SpanPicture WithQuads(SpanPicture picture, const PictureQuads& quads);

/// `count` canvas pixels from `row` on (RGB24 or ARGB32; the fourth byte is
/// blended alike in both); with no `row`, the span is only kept. `u`, `v`: the picture position of
/// the first pixel in 16.16 fixed point, whole numbers on picture pixel centres; `du`, `dv`: the
/// step from one canvas pixel to the next. With `keep`, each sampled pixel is also written there (0
/// where transparent), `count` of them, for laying over other canvases later.
struct TurnedSpan {
    std::uint32_t* row = nullptr;
    int count          = 0;
    std::int64_t u = 0, v = 0, du = 0, dv = 0;
    std::uint32_t* keep = nullptr;
    // Where given, the pixels laid over are read from here (`count` of
    // them, the panel's base where the canvas was not put back) and every
    // pixel of the span is written: a clear sample writes what lies under.
    const std::uint32_t* under = nullptr;
};

/// The plain loop; eight pixels at a time with AVX2; the same AVX2 loop
/// built for processors with AVX-512, whose thirty-two vector registers
/// hold what AVX2's sixteen spill and whose mask registers write a span's
/// last pixels (the same arithmetic, the same bits, about a seventh
/// faster).
enum class SpanKernel { kScalar, kAvx2, kAvx512 };

/// The reference: one pixel at a time.
void DrawTurnedSpanScalar(const SpanPicture& picture, const TurnedSpan& span, bool bilinear);

/// The same pixels eight at a time. Only where Avx2SpansSupported(); a span
/// whose positions would not fit the vector's 32-bit lanes is drawn by the
/// reference loop. In the AVX-512 build where that kernel is active, as are
/// the other ...Avx2 functions below.
void DrawTurnedSpanAvx2(const SpanPicture& picture, const TurnedSpan& span, bool bilinear);

/// Whether this build has the AVX2 span and this processor can run it.
bool Avx2SpansSupported();

/// Whether this processor can also run the AVX2 span's AVX-512 build.
bool Avx512SpansSupported();

/// The kernel DrawTurnedSpans uses: the AVX-512 build, else AVX2, where
/// supported, unless the environment asked for the plain loop or
/// SetSpanKernel chose it.
SpanKernel ActiveSpanKernel();

/// Chooses the kernel (tests and benchmarks); one the processor cannot run
/// gives way to the next it can (kAvx512 to kAvx2, kAvx2 to the plain loop).
/// Not for use while another thread draws.
void SetSpanKernel(SpanKernel kernel);

/// `count` spans of one picture, one after the other, each as the span
/// functions above draw it: a needle's rows in one call, its setting up
/// done once; by the plain loop, eight at a time, and by the active kernel.
/// With `in_lanes` the caller has made sure that every position of every
/// span fits the vector span's 32-bit lanes, which then need not look at
/// each.
void DrawTurnedSpansScalar(const SpanPicture& picture, const TurnedSpan* spans, int count,
                           bool bilinear, bool in_lanes = false);
void DrawTurnedSpansAvx2(const SpanPicture& picture, const TurnedSpan* spans, int count,
                         bool bilinear, bool in_lanes = false);
void DrawTurnedSpans(const SpanPicture& picture, const TurnedSpan* spans, int count, bool bilinear,
                     bool in_lanes = false);

/// Lays `count` pixels kept by a turned span over `row`, as the span laid
/// them: one pixel at a time, and eight at a time. With `under`, over the
/// pixels there, every pixel written, as a span with `under` writes them.
void LayTurnedSpanScalar(const std::uint32_t* kept, std::uint32_t* row, int count,
                         const std::uint32_t* under = nullptr);
void LayTurnedSpanAvx2(const std::uint32_t* kept, std::uint32_t* row, int count,
                       const std::uint32_t* under = nullptr);

/// A run of kept pixels to lay: `count` of them from `kept` over `row`, or
/// over `under` where given (every pixel then written), as the functions
/// above lay them.
struct LaidSpan {
    const std::uint32_t* kept  = nullptr;
    std::uint32_t* row         = nullptr;
    const std::uint32_t* under = nullptr;
    int count                  = 0;
};

/// `count` runs laid one after the other: a kept turn's rows in one call,
/// one pixel at a time, eight at a time, and by the active kernel.
void LayTurnedSpansScalar(const LaidSpan* spans, int count);
void LayTurnedSpansAvx2(const LaidSpan* spans, int count);
void LayTurnedSpans(const LaidSpan* spans, int count);

/// `rows` rows of `count` kept pixels laid over as many canvas rows, each
/// as LayTurnedSpanScalar lays it; rows `kept_stride` and `stride` pixels
/// apart.
/// A read-out's character in one call: one pixel at a time, eight at a
/// time, and by the active kernel.
void LayTurnedRowsScalar(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                         int count, int rows);
void LayTurnedRowsAvx2(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                       int count, int rows);
void LayTurnedRows(const std::uint32_t* kept, int kept_stride, std::uint32_t* row, int stride,
                   int count, int rows);

}  // namespace drennomar::host
