// The AVX2 spans of a turned picture against the plain loop, bit for bit:
// single spans of every short length (so each way a tail can end is seen),
// positions off the picture and too far for 32-bit lanes, pictures that are
// not properly premultiplied; then whole turned needles over RGB24 and
// ARGB32 canvases at many poses, with clips at the canvas edges. Then, with
// either kernel, a needle's bits whatever clips cut its turn, a turn kept
// and laid elsewhere, and laid under a picture with the picture's opaque
// runs left out; the default panel's two windows drawn with their turns
// shared against each drawn on its own; and stacked compasses, whose lower
// cards are left out where the same turn laid above hides them, against
// each element painted on its own, bit for bit.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "host/drawing/needle_sampler.h"
#include "host/drawing/turned_spans.h"

#if defined(DRENNOMAR_MODULE_FILE) && defined(DRENNOMAR_HAS_WINDOW_SCENES)
#include "host/drawing/module_bitmaps.h"
#include "host/drawing/renderer.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"
#include "host/pictures/window_scenes.h"
#include "panel/module_imports.h"
#include "tests/support/console_panel.h"
#define DRENNOMAR_TURN_TEST_MODULE 1
#endif

namespace drennomar::host {
namespace {

/// Premultiplied ARGB32 pixel from straight alpha and colour.
std::uint32_t Premultiplied(std::uint32_t a, std::uint32_t rgb) {
    auto channel = [&](int shift) { return (((rgb >> shift) & 0xFF) * a + 127) / 255 << shift; };
    return a << 24 | channel(16) | channel(8) | channel(0);
}

/// A premultiplied pixel with the alphas a needle has: mostly none or
/// full, some in between.
std::uint32_t RandomPixel(std::mt19937& rng) {
    std::uint32_t pick = rng() % 8, rgb = rng() & 0xFFFFFF;
    if (pick < 3) return 0;
    if (pick < 6) return Premultiplied(255, rgb);
    return Premultiplied(rng() % 256, rgb);
}

/// The eight-at-a-time kernels this processor runs: AVX2, and its AVX-512
/// build where it can.
std::vector<SpanKernel> VectorKernels() {
    std::vector<SpanKernel> kernels;
    if (Avx2SpansSupported()) kernels.push_back(SpanKernel::kAvx2);
    if (Avx512SpansSupported()) kernels.push_back(SpanKernel::kAvx512);
    return kernels;
}

/// The kernels this processor runs.
std::vector<SpanKernel> Kernels() {
    std::vector<SpanKernel> kernels{SpanKernel::kScalar};
    for (SpanKernel k : VectorKernels()) kernels.push_back(k);
    return kernels;
}

/// Test pictures and canvases that restore the span kernel on leaving.
class TurnedSpans : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Avx2SpansSupported()) GTEST_SKIP() << "no AVX2 on this processor";
        saved_ = ActiveSpanKernel();
    }
    void TearDown() override {
        if (Avx2SpansSupported()) SetSpanKernel(saved_);
    }
    std::mt19937 rng{20261212};

  private:
    SpanKernel saved_ = SpanKernel::kScalar;
};

TEST_F(TurnedSpans, SingleSpansMatchThePlainLoopBitForBit) {
    constexpr int kW = 23, kH = 19, kStride = 28 * 4;  // rows padded, as Cairo may
    struct Case {
        const char* name;
        bool premultiplied;
    };
    for (const Case& c : {Case{"premultiplied", true}, Case{"colour above alpha", false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kStride / 4 * kH));
        for (std::uint32_t& p : pixels) p = c.premultiplied ? RandomPixel(rng) : rng();
        const SpanPicture picture{reinterpret_cast<const unsigned char*>(pixels.data()), kW, kH,
                                  kStride};
        // The same picture with its quads, which filtered AVX2 spans read.
        const PictureQuads quads     = MakePictureQuads(picture);
        const SpanPicture with_quads = WithQuads(picture, quads);
        // Laid without picking out clear samples only where that is sound.
        ASSERT_EQ(c.premultiplied, with_quads.premultiplied);
        for (int trial = 0; trial < 4000; ++trial) {
            TurnedSpan span;
            span.count = 1 + trial % 17;
            if (trial % 50 == 49) span.count = 40 + trial % 23;
            // Starts on and around the picture; steps of any direction up
            // to about two picture pixels, exact pixel steps among them.
            span.u  = static_cast<std::int64_t>(rng() % (40 << 16)) - (8 << 16);
            span.v  = static_cast<std::int64_t>(rng() % (36 << 16)) - (8 << 16);
            span.du = static_cast<std::int64_t>(rng() % (4 << 16)) - (2 << 16);
            span.dv = static_cast<std::int64_t>(rng() % (4 << 16)) - (2 << 16);
            if (trial % 7 == 0) span.du = (trial % 3 - 1) << 16, span.dv = 0;
            if (trial % 11 == 0) span.u &= ~0xFFFF, span.v &= ~0xFFFF;
            if (trial % 97 == 0) span.u += std::int64_t{1} << 40;  // beyond 32-bit lanes
            // The canvas row with guard pixels on either side, the fourth
            // byte anything (an RGB24 canvas leaves it undefined).
            std::vector<std::uint32_t> scalar(static_cast<std::size_t>(span.count + 16));
            for (std::uint32_t& p : scalar) p = rng();
            std::vector<std::uint32_t> vector = scalar, quad = scalar;
            // Every third over pixels of their own (the base under a ring
            // not put back): then every pixel of the span is written.
            std::vector<std::uint32_t> under(static_cast<std::size_t>(span.count));
            for (std::uint32_t& p : under) p = rng();
            span.under = trial % 3 == 2 ? under.data() : nullptr;
            // The vector kernel's builds in turn.
            const std::vector<SpanKernel> vector_kernels = VectorKernels();
            SetSpanKernel(vector_kernels[std::size_t(trial) % vector_kernels.size()]);
            for (bool bilinear : {true, false}) {
                span.row = scalar.data() + 8;
                DrawTurnedSpanScalar(picture, span, bilinear);
                span.row = vector.data() + 8;
                DrawTurnedSpanAvx2(picture, span, bilinear);
                span.row = quad.data() + 8;
                DrawTurnedSpanAvx2(with_quads, span, bilinear);
                ASSERT_EQ(scalar, vector)
                    << "trial " << trial << " count " << span.count
                    << (bilinear ? " bilinear" : " nearest") << " u " << span.u << " v " << span.v
                    << " du " << span.du << " dv " << span.dv;
                ASSERT_EQ(scalar, quad) << "with quads, trial " << trial;
            }
            // What the span laid, laid again as a kept turn is.
            std::vector<std::uint32_t> laid_scalar = scalar, laid_vector = scalar;
            LayTurnedSpanScalar(under.data(), laid_scalar.data() + 8, span.count, span.under);
            LayTurnedSpanAvx2(under.data(), laid_vector.data() + 8, span.count, span.under);
            ASSERT_EQ(laid_scalar, laid_vector) << "laid, trial " << trial;
        }
    }
}

/// A needle picture: a ring of random premultiplied pixels about (cx, cy)
/// with a bar out to one side, transparent elsewhere.
cairo_surface_t* NeedlePicture(std::mt19937& rng, int w, int h, int cx, int cy) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride          = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            int dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            bool ring = d2 >= (w / 4) * (w / 4) && d2 <= (w / 2) * (w / 2);
            bool bar  = dy >= -1 && dy <= 1 && dx > 0;
            row[x]    = ring || bar ? RandomPixel(rng) : 0;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

TEST_F(TurnedSpans, TurnedNeedlesMatchThePlainLoopOverWholeCanvases) {
    constexpr int kCanvasW = 96, kCanvasH = 80;
    const double angles[] = {0,        90,       180,  270,   -90,       360,
                             720,      45,       1e-9, -1e-9, 90 + 1e-7, 90 - 1e-7,
                             179.9999, 180.0001, 30,   -135,  12.3456,   1e6 + 90};
    struct Picture {
        int w, h, cx, cy;
    };
    const Picture pictures[] = {{41, 41, 20, 20}, {27, 9, 4, 4}, {64, 48, 10, 30}};
    for (const Picture& pp : pictures) {
        cairo_surface_t* picture = NeedlePicture(rng, pp.w, pp.h, pp.cx, pp.cy);
        NeedleReach reach        = MeasureNeedle(picture, {pp.cx, pp.cy});
        for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
            cairo_surface_t* scalar = cairo_image_surface_create(format, kCanvasW, kCanvasH);
            cairo_surface_t* vector = cairo_image_surface_create(format, kCanvasW, kCanvasH);
            const int stride        = cairo_image_surface_get_stride(scalar);
            const std::size_t bytes = static_cast<std::size_t>(stride) * kCanvasH;
            std::vector<unsigned char> before(bytes);
            int drawn = 0;  // trials that changed the canvas at all
            for (int trial = 0; trial < 120; ++trial) {
                NeedlePose pose;
                pose.angle_deg        = trial < static_cast<int>(std::size(angles))
                                            ? angles[trial]
                                            : std::uniform_real_distribution<double>(-400, 400)(rng);
                const double scales[] = {1.0, 0.5, 1.37, 2.0, 0.8};
                pose.scale_x          = scales[trial % 5];
                pose.scale_y          = trial % 3 == 0 ? scales[(trial + 2) % 5] : pose.scale_x;
                // Pivots inside, on and beyond the canvas edges.
                pose.pivot_x   = std::uniform_real_distribution<double>(-20, kCanvasW + 20)(rng);
                pose.pivot_y   = std::uniform_real_distribution<double>(-20, kCanvasH + 20)(rng);
                pose.reference = {pp.cx, pp.cy};
                PixelRect clip{0, 0, kCanvasW, kCanvasH};
                if (trial % 2 == 1) {
                    clip = {static_cast<int>(rng() % 40) - 5, static_cast<int>(rng() % 30) - 5,
                            kCanvasW - 20 + static_cast<int>(rng() % 30),
                            kCanvasH - 20 + static_cast<int>(rng() % 30)};
                }
                bool bilinear = trial % 4 != 3;

                cairo_surface_flush(scalar);
                cairo_surface_flush(vector);
                unsigned char* s = cairo_image_surface_get_data(scalar);
                for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<unsigned char>(rng());
                std::memcpy(cairo_image_surface_get_data(vector), s, bytes);
                std::memcpy(before.data(), s, bytes);
                cairo_surface_mark_dirty(scalar);
                cairo_surface_mark_dirty(vector);

                SetSpanKernel(SpanKernel::kScalar);
                DrawTurnedNeedle(scalar, clip, picture, reach, pose, bilinear);
                const std::vector<SpanKernel> vector_kernels = VectorKernels();
                SetSpanKernel(vector_kernels[std::size_t(trial) % vector_kernels.size()]);
                DrawTurnedNeedle(vector, clip, picture, reach, pose, bilinear);
                cairo_surface_flush(scalar);
                cairo_surface_flush(vector);
                ASSERT_EQ(0, std::memcmp(cairo_image_surface_get_data(scalar),
                                         cairo_image_surface_get_data(vector), bytes))
                    << "picture " << pp.w << "x" << pp.h << " format " << format << " angle "
                    << pose.angle_deg << " scale " << pose.scale_x << "," << pose.scale_y
                    << " pivot " << pose.pivot_x << "," << pose.pivot_y
                    << (bilinear ? " bilinear" : " nearest");
                drawn += std::memcmp(before.data(), s, bytes) != 0 ? 1 : 0;
            }
            EXPECT_GT(drawn, 60);
            cairo_surface_destroy(scalar);
            cairo_surface_destroy(vector);
        }
        cairo_surface_destroy(picture);
    }
}

/// A canvas of random pixels in plain memory.
struct TestCanvas {
    TestCanvas(int w, int h, std::mt19937& rng) : pixels(std::size_t(w) * std::size_t(h)) {
        for (std::uint32_t& p : pixels) p = rng();
        canvas = {pixels.data(), w, h, w * 4};
    }
    std::vector<std::uint32_t> pixels;
    PixelCanvas canvas;
};

// The ring holds every canvas pixel a needle can show on: any pixel outside
// it, sampled where it falls on the picture (filtered or the nearest
// pixel), reads nothing, at every angle and scale.
TEST(TurnedNeedles, PixelsOutsideTheRingReadNothingOfThePicture) {
    std::mt19937 rng(20261214);
    cairo_surface_t* surface = NeedlePicture(rng, 41, 37, 20, 17);
    const SpanPicture picture{cairo_image_surface_get_data(surface), 41, 37,
                              cairo_image_surface_get_stride(surface)};
    const NeedleReach reach = MeasureNeedle(surface, {20, 17});
    constexpr int kW = 140, kH = 130;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        NeedlePose pose;
        pose.angle_deg = std::uniform_real_distribution<double>(-360, 360)(rng);
        pose.scale_x = trial % 4 == 0 ? 1.0 : std::uniform_real_distribution<double>(0.6, 1.8)(rng);
        pose.scale_y = trial % 4 == 0 ? 1.0 : std::uniform_real_distribution<double>(0.6, 1.8)(rng);
        pose.pivot_x = 70 + std::uniform_real_distribution<double>(-3, 3)(rng);
        pose.pivot_y = 65 + std::uniform_real_distribution<double>(-3, 3)(rng);
        if (trial % 4 == 0) pose.pivot_x = 70.5, pose.pivot_y = 65.5;
        pose.reference = {20, 17};
        const NeedleRing ring(reach, pose);
        std::vector<char> in_ring(std::size_t(kW) * kH, 0);
        for (const NeedleRing::Span& span : ring.Spans()) {
            ASSERT_TRUE(span.y >= 0 && span.y < kH && span.x0 >= 0 && span.x1 <= kW);
            for (int x = span.x0; x < span.x1; ++x) in_ring[std::size_t(span.y) * kW + x] = 1;
        }
        const double a  = pose.angle_deg * 3.14159265358979323846 / 180.0;
        const double ux = std::cos(a) / pose.scale_x, vx = -std::sin(a) / pose.scale_x;
        const double uy = std::sin(a) / pose.scale_y, vy = std::cos(a) / pose.scale_y;
        int shows = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const double cx = x + 0.5 - pose.pivot_x, dy = y + 0.5 - pose.pivot_y;
                TurnedSpan span;
                std::uint32_t pixel = 0, kept = 0;
                span.row   = &pixel;
                span.keep  = &kept;
                span.count = 1;
                span.u     = std::llround((pose.reference.x + ux * cx + uy * dy) * 65536.0);
                span.v     = std::llround((pose.reference.y + vx * cx + vy * dy) * 65536.0);
                for (bool bilinear : {true, false}) {
                    DrawTurnedSpanScalar(picture, span, bilinear);
                    if (in_ring[std::size_t(y) * kW + x]) {
                        shows += kept != 0;
                    } else {
                        ASSERT_EQ(kept, 0u)
                            << "at " << x << "," << y << (bilinear ? " filtered" : " nearest");
                    }
                }
            }
        }
        EXPECT_GT(shows, 0);
    }
    cairo_surface_destroy(surface);
}

TEST(TurnedNeedles, ClipsAndKeptTurnsGiveTheBitsOfOneWholeTurn) {
    const SpanKernel saved = ActiveSpanKernel();
    std::mt19937 rng(20261213);
    constexpr int kW = 160, kH = 150;  // room for the whole ring, moved too
    for (SpanKernel kernel : Kernels()) {
        SetSpanKernel(kernel);
        cairo_surface_t* surface = NeedlePicture(rng, 41, 41, 20, 20);
        const SpanPicture picture{cairo_image_surface_get_data(surface), 41, 41,
                                  cairo_image_surface_get_stride(surface)};
        const NeedleReach reach = MeasureNeedle(surface, {20, 20});
        for (int trial = 0; trial < 60; ++trial) {
            SCOPED_TRACE(::testing::Message() << "kernel " << int(kernel) << " trial " << trial);
            NeedlePose pose;
            pose.angle_deg = std::uniform_real_distribution<double>(-400, 400)(rng);
            pose.scale_x = pose.scale_y = trial % 3 == 0 ? 1.0 : trial % 3 == 1 ? 0.7 : 1.6;
            // Pivots on pixel centres (unscaled placements), and anywhere:
            // in 1/1024ths, so that moving one by whole pixels below keeps
            // its fraction to the bit.
            double frac    = trial % 2 == 0 ? 0.5 : static_cast<double>(rng() % 1024) / 1024.0;
            pose.pivot_x   = 55 + static_cast<int>(rng() % 40) + frac;
            pose.pivot_y   = 55 + static_cast<int>(rng() % 40) + frac;
            pose.reference = {20, 20};
            bool bilinear  = trial % 4 != 3;
            const NeedleRing ring(reach, pose);
            TestCanvas whole(kW, kH, rng), parts(kW, kH, rng);
            parts.pixels                            = whole.pixels;
            const std::vector<std::uint32_t> before = whole.pixels;

            TurnedLayer layer;
            DrawTurnedNeedle(whole.canvas, whole.canvas.Bounds(), picture, ring, pose, bilinear,
                             &layer);
            layer.key = LayerKey(picture, reach, pose, bilinear);
            // The same turn cut by the rectangles of two frames: not one bit
            // of it depends on where the cuts fall.
            int cut_x = static_cast<int>(rng() % kW), cut_y = static_cast<int>(rng() % kH);
            DrawTurnedNeedle(parts.canvas, {0, 0, cut_x, kH}, picture, ring, pose, bilinear);
            DrawTurnedNeedle(parts.canvas, {cut_x, 0, kW, cut_y}, picture, ring, pose, bilinear);
            DrawTurnedNeedle(parts.canvas, {cut_x, cut_y, kW, kH}, picture, ring, pose, bilinear);
            ASSERT_EQ(whole.pixels, parts.pixels);

            // Kept and laid by another placement whole pixels away, over
            // another canvas: the bits that turning it there gives.
            NeedlePose moved = pose;
            moved.pivot_x += static_cast<int>(rng() % 9) - 4;
            moved.pivot_y += static_cast<int>(rng() % 9) - 4;
            const NeedleRing there(reach, moved);
            ASSERT_TRUE(LayerKey(picture, reach, moved, bilinear) == layer.key);
            ASSERT_TRUE(LayerCovers(layer, there, whole.canvas.Bounds()));
            TestCanvas laid(kW, kH, rng), turned(kW, kH, rng);
            turned.pixels = laid.pixels;
            LayTurnedNeedle(laid.canvas, laid.canvas.Bounds(), there, layer);
            DrawTurnedNeedle(turned.canvas, turned.canvas.Bounds(), picture, there, moved,
                             bilinear);
            ASSERT_EQ(turned.pixels, laid.pixels);
            ASSERT_NE(before, whole.pixels) << "the needle drew nothing";

            // Laid under a picture painted over it later: the picture's
            // opaque runs (several a row, cut by the clip it stands in) are
            // left out, and every other pixel is laid as before. (Drawn
            // from a generator of its own, so the trials above see the same
            // poses whatever this part draws.)
            std::mt19937 runs_rng(static_cast<std::uint32_t>(trial));
            constexpr int kOverX = 30, kOverY = 25, kOverW = 90, kOverH = 80;
            const PixelRect over_clip{kOverX + 5, kOverY, kOverX + kOverW - 7, kOverY + kOverH - 3};
            std::vector<int> row_first;
            std::vector<std::pair<int, int>> runs;
            for (int r = 0; r < kOverH; ++r) {
                row_first.push_back(static_cast<int>(runs.size()));
                for (int x = static_cast<int>(runs_rng() % 12); x < kOverW;) {
                    int end = std::min(kOverW, x + 1 + static_cast<int>(runs_rng() % 15));
                    runs.emplace_back(x, end);
                    x = end + 1 + static_cast<int>(runs_rng() % 12);
                }
            }
            row_first.push_back(static_cast<int>(runs.size()));
            const LeftOutRuns left_out{row_first.data(), runs.data(), kOverX,
                                       kOverY,           kOverH,      over_clip};
            auto left_out_at = [&](int x, int y) {
                if (y < over_clip.y0 || y >= over_clip.y1 || x < over_clip.x0 || x >= over_clip.x1)
                    return false;
                for (int i = row_first[y - kOverY]; i < row_first[y - kOverY + 1]; ++i) {
                    if (x >= kOverX + runs[i].first && x < kOverX + runs[i].second) return true;
                }
                return false;
            };
            TestCanvas all(kW, kH, runs_rng), some(kW, kH, runs_rng);
            some.pixels                            = all.pixels;
            const std::vector<std::uint32_t> under = all.pixels;
            const PixelRect lay_clip{0, cut_y / 2, kW, kH};
            LayTurnedNeedle(all.canvas, lay_clip, there, layer);
            LayTurnedNeedle(some.canvas, lay_clip, there, layer, &left_out);
            int left = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    std::size_t k = std::size_t(y) * kW + std::size_t(x);
                    bool out      = left_out_at(x, y);
                    ASSERT_EQ(some.pixels[k], out ? under[k] : all.pixels[k]) << x << "," << y;
                    left += out && under[k] != all.pixels[k];
                }
            }
            EXPECT_GT(left, 0) << "the picture above hid nothing of the needle";

            // A turn kept under a clip holds only what the clip let through.
            TestCanvas clipped(kW, kH, rng);
            TurnedLayer part;
            DrawTurnedNeedle(clipped.canvas, {0, 0, cut_x, kH}, picture, ring, pose, bilinear,
                             &part);
            EXPECT_TRUE(LayerCovers(part, ring, {0, 0, cut_x, kH}));
            EXPECT_EQ(LayerCovers(part, ring, whole.canvas.Bounds()),
                      ring.Bounds().Intersect(whole.canvas.Bounds()).x1 <= cut_x);
        }
        cairo_surface_destroy(surface);
    }
    SetSpanKernel(saved);
}

#if DRENNOMAR_TURN_TEST_MODULE
TEST(TurnedNeedles, WindowsSharingTheirTurnsDrawWhatEachDrawsAlone) {
    // The default panel's 2D window and VC texture show the card at the same
    // angle: drawn from one set of bitmaps the second lays the first's turn;
    // drawn each from its own, both turn it. The pictures must be the same.
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    ConfigReport report;
    ASSERT_TRUE(PlacePanelConfig(panel, DefaultPanelConfig(), &report));
    std::shared_ptr<BitmapSource> bitmaps = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE);
    SurfaceCache shared(*bitmaps), own2d(*bitmaps), ownvc(*bitmaps);
    PanelRenderer shared2d(shared), sharedvc(shared), alone2d(own2d), alonevc(ownvc);
    for (auto [renderer, window] :
         {std::pair{&shared2d, 0}, {&sharedvc, 1}, {&alone2d, 0}, {&alonevc, 1}}) {
        renderer->SetScene(WindowScene(panel, window, *renderer));
    }
    auto same = [](const PixelCanvas& ca, const PixelCanvas& cb) {
        for (int y = 0; y < ca.height; ++y) {
            if (std::memcmp(ca.Row(y), cb.Row(y), std::size_t(ca.width) * 4) != 0) return false;
        }
        return true;
    };
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        testing::SetConsoleFrame(panel, frame);
        panel.RunFrames(1);
        ASSERT_TRUE(same(shared2d.DrawFrame(), alone2d.DrawFrame()));
        ASSERT_TRUE(same(sharedvc.DrawFrame(), alonevc.DrawFrame()));
    }
    panel.UnloadModule();
}

// The first window of a panel file placed on the module linked in, with a
// renderer of its own on its own bitmaps.
struct PlacedWindow {
    PanelHost panel;
    std::shared_ptr<BitmapSource> bitmaps = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE);
    SurfaceCache surfaces{*bitmaps};
    PanelRenderer renderer{surfaces};
    Scene scene;

    /// Empty on success, else what went wrong.
    std::string Place(const std::string& cfg) {
        std::string error;
        if (!panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) return error;
        ConfigReport report;
        if (!PlacePanelConfig(panel, ParsePanelConfig(cfg, "stacked.cfg", &report), &report))
            return "the panel file was refused";
        scene = WindowScene(panel, 0, renderer);
        renderer.SetScene(scene);
        return "";
    }
    ~PlacedWindow() { panel.UnloadModule(); }
};

TEST(TurnedNeedles, StackedPlacementsDrawnByChangesMatchTheReference) {
    // Compasses and monitors stacked on one spot (the lower ones' faces
    // painted over by the upper ones', their cards laid from one turn) and
    // a speed dial half over them: drawn by changes, the same picture as
    // the reference painter paints whole.
    PlacedWindow window;
    ASSERT_EQ(
        window.Place(
            "[Window00]\nsize_mm=260,240\n"
            "gauge00=Drennomar!HeadingCompass, 10, 10\ngauge01=Drennomar!SliderGauges, 10, 10\n"
            "gauge02=Drennomar!HeadingCompass, 10, 10\ngauge03=Drennomar!SliderGauges, 10, 10\n"
            "gauge04=Drennomar!HeadingCompass, 10, 10\ngauge05=Drennomar!Speed, 110, 60\n"),
        "");
    PanelHost& panel        = window.panel;
    PanelRenderer& renderer = window.renderer;
    const Scene& scene      = window.scene;
    std::vector<std::uint32_t> naive_pixels(std::size_t(scene.width) * std::size_t(scene.height));
    const PixelCanvas whole{naive_pixels.data(), scene.width, scene.height, scene.width * 4};
    for (int frame = 0; frame < 30; ++frame) {
        SCOPED_TRACE(frame);
        testing::SetConsoleFrame(panel, frame);
        panel.RunFrames(1);
        const PixelCanvas& fast = renderer.DrawFrame();
        renderer.DrawNaive(whole);
        int worst = 0;
        for (int y = 0; y < fast.height; ++y) {
            for (int x = 0; x < fast.width; ++x) {
                std::uint32_t a = fast.Row(y)[x], b = whole.Row(y)[x];
                for (int shift : {0, 8, 16}) {
                    int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
                    worst = std::max(worst, d);
                }
            }
        }
        ASSERT_LE(worst, 4);
    }
}

TEST(TurnedNeedles, StackedCardsLaidAgainAboveChangeNoBit) {
    // Four compasses on one spot and a fifth half over them. A card under
    // the same turn laid again above lays only the turn's part-transparent
    // pixels (the stack's lower cards visit a fraction of the ring), which
    // may change no bit. The frame painted as a whole (in parts, as the
    // rectangles of a frame cut it) is set against each element painted in
    // a frame of its own, where nothing above is known. Then the same
    // panel drawn by changes against the same frames painted whole.
    PlacedWindow window;
    ASSERT_EQ(
        window.Place(
            "[Window00]\nsize_mm=300,260\n"
            "gauge00=Drennomar!HeadingCompass, 10, 10\ngauge01=Drennomar!HeadingCompass, 10, 10\n"
            "gauge02=Drennomar!HeadingCompass, 10, 10\ngauge03=Drennomar!HeadingCompass, 10, 10\n"
            "gauge04=Drennomar!HeadingCompass, 70, 10\n"),
        "");
    PanelHost& panel        = window.panel;
    SurfaceCache& surfaces  = window.surfaces;
    PanelRenderer& renderer = window.renderer;
    testing::SetConsoleFrame(panel, 3);
    panel.RunFrames(1);
    renderer.DrawFrame();
    const FrameModel shown = renderer.Frame();
    std::vector<std::size_t> cards;
    for (std::size_t i = 0; i < shown.elements.size(); ++i) {
        if (shown.elements[i].kind == ShownKind::kNeedle) cards.push_back(i);
    }
    ASSERT_EQ(cards.size(), 5u);

    TextDrawer text;
    CairoPainter reference(surfaces, text);
    const int w = shown.width, h = shown.height;
    // Each case: the faces shown or not (without them the cards lie bare on
    // one another), the four stacked cards turned further by so many
    // degrees, the top card hidden, the top placement cut short.
    struct Case {
        const char* label;
        bool faces;
        std::array<double, 4> turned;
        bool top_hidden, top_cut;
    } cases[] = {
        {"as shown", true, {0, 0, 0, 0}, false, false},
        {"bare", false, {0, 0, 0, 0}, false, false},
        {"bare, the top card a little further", false, {0, 0, 0, 0.25}, false, false},
        {"bare, two angles in turn", false, {0, 5, 0, 5}, false, false},
        {"bare, the top card hidden", false, {0, 5, 0, 0}, true, false},
        {"the top placement cut short", true, {0, 0, 0, 0}, false, true},
    };
    auto change = [&](const Case& c, FrameModel& f) {
        for (FrameElement& e : f.elements) e.hidden |= !c.faces && e.kind == ShownKind::kImage;
        for (std::size_t k = 0; k < 4; ++k) f.elements[cards[k]].angle_deg += c.turned[k];
        f.elements[cards[3]].hidden = c.top_hidden;
        for (std::size_t i = cards[3] - 1; c.top_cut && i < cards[3] + 4; ++i) {
            f.elements[i].clip.y1 -= 40;
            f.elements[i].rect = f.elements[i].rect.Intersect(f.elements[i].clip);
        }
    };
    std::uint64_t number = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FrameModel frame = shown;
        change(c, frame);
        frame.frame = ++number;
        std::vector<std::uint32_t> whole(std::size_t(w) * std::size_t(h), 0xFF000000u);
        std::vector<std::uint32_t> alone = whole;
        const PixelCanvas in_one{whole.data(), w, h, w * 4}, one_by_one{alone.data(), w, h, w * 4};
        FastPainter painter(surfaces, text, reference), plain(surfaces, text, reference);
        // Cut as a frame's rectangles may cut it: each part from the base.
        for (const PixelRect& part :
             {PixelRect{0, 0, w, 90}, PixelRect{0, 90, w / 2, h}, PixelRect{w / 2, 90, w, h}}) {
            PaintFrame(painter, frame, in_one, part);
        }
        plain.PaintBackground(frame, one_by_one, one_by_one.Bounds());
        for (const FrameElement& e : frame.elements) {
            if (e.hidden) continue;
            FrameModel single = frame;
            single.elements.assign(1, e);
            single.elements[0].parent = -1;
            single.frame              = ++number;
            plain.PaintElement(single, single.elements[0], one_by_one, one_by_one.Bounds());
        }
        EXPECT_TRUE(whole == alone);
    }

    // The lower cards' lays: under the same turn laid again, a fraction of
    // the pixels, the same bits.
    {
        FrameModel frame = shown;
        FastPainter painter(surfaces, text, reference);
        std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h), 0xFF000000u);
        const PixelCanvas canvas{pixels.data(), w, h, w * 4};
        PaintFrame(painter, frame, canvas, canvas.Bounds());
        const FrameElement& card = frame.elements[cards[1]];
        cairo_surface_t* picture = surfaces.Get(card.bitmap, card.see_through);
        NeedlePose pose;
        pose.pivot_x = card.pivot_x, pose.pivot_y = card.pivot_y;
        pose.scale_x = card.scale_x, pose.scale_y = card.scale_y;
        pose.angle_deg = card.angle_deg, pose.reference = card.pivot_in_bitmap;
        const SpanPicture source{
            cairo_image_surface_get_data(picture), cairo_image_surface_get_width(picture),
            cairo_image_surface_get_height(picture), cairo_image_surface_get_stride(picture)};
        const NeedleReach reach = MeasureNeedle(picture, card.pivot_in_bitmap);
        const NeedleRing ring(reach, pose);
        TurnedLayer layer;
        std::vector<std::uint32_t> scratch = pixels;
        DrawTurnedNeedle(PixelCanvas{scratch.data(), w, h, w * 4}, canvas.Bounds(), source, ring,
                         pose, card.bilinear, &layer);
        std::vector<LaidRun> all, again;
        FindLaidRuns(canvas, canvas.Bounds(), ring, layer, nullptr, false, &all);
        FindLaidRuns(canvas, canvas.Bounds(), ring, layer, nullptr, true, &again);
        auto count = [](const std::vector<LaidRun>& runs) {
            long long n = 0;
            for (const LaidRun& r : runs) n += r.x1 - r.x0;
            return n;
        };
        EXPECT_GT(count(again), 0);
        EXPECT_LT(count(again) * 4, count(all)) << "the card is mostly opaque";
        // Two lays, the lower one along the shorter runs: the bits of two
        // whole lays.
        std::vector<std::uint32_t> twice = pixels, shorter = pixels;
        const PixelCanvas a{twice.data(), w, h, w * 4}, b{shorter.data(), w, h, w * 4};
        LayTurnedNeedle(a, a.Bounds(), ring, layer);
        LayTurnedNeedle(a, a.Bounds(), ring, layer);
        LayTurnedRuns(b, ring, layer, again);
        LayTurnedNeedle(b, b.Bounds(), ring, layer);
        EXPECT_TRUE(twice == shorter);
    }

    // Drawn by changes (the window is large enough that frames are not
    // drawn whole): the bits of the same frames painted whole. For the
    // second half the faces are hidden and the cards lie bare.
    std::vector<std::uint32_t> whole(std::size_t(w) * std::size_t(h));
    const PixelCanvas canvas{whole.data(), w, h, w * 4};
    ElementHeader* face      = panel.Instances()[0]->def->elements[0].element;
    const FLAGS32 face_flags = face->image_flags;
    int by_changes           = 0;
    for (int frame = 4; frame < 34; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 19) face->image_flags |= IMAGE_HIDDEN;
        testing::SetConsoleFrame(panel, frame);
        panel.RunFrames(1);
        const PixelCanvas& fast = renderer.DrawFrame();
        by_changes += !renderer.Stats().whole;
        FastPainter painter(surfaces, text, reference);
        PaintFrame(painter, renderer.Frame(), canvas, canvas.Bounds());
        bool same = true;
        for (int y = 0; y < h && same; ++y) {
            same = std::memcmp(fast.Row(y), canvas.Row(y), std::size_t(w) * 4) == 0;
        }
        ASSERT_TRUE(same);
    }
    face->image_flags = face_flags;
    EXPECT_GT(by_changes, 20);
}
#endif

}  // namespace
}  // namespace drennomar::host
