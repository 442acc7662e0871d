// The cost of turning the compass card, the one picture that turns on every
// update, through the plain span loop and through the AVX2 spans (in their
// AVX-512 build where the processor has it, and the two builds compared).
//
//   drennomar_bench_turned_spans [--frames N]
//
// Takes the module's card (from the Drennomar.gau beside this program; a
// flat stand-in ring if that cannot be read) with its see-through black
// taken out, as the 2D window shows it: unscaled, about its pivot pixel
// (85, 85), onto an RGB24 canvas. Each frame restores the canvas and draws
// the card at a new angle, once with each kernel in turn, so both see the
// same load on a shared machine; only the drawing is timed (the ring's
// spans set up once beforehand, as the fast painter sets them up once per
// placement). Prints the minimum and median time per card frame of each
// kernel and their ratios (the minimums are the steadier on a busy
// machine), filtered (as the card is drawn: its samples read from the
// picture's quads), filtered with the four neighbours gathered from the
// picture itself, and unfiltered; then the card
// turned and kept against the kept turn laid over the face again; and
// checks that the two kernels, and the laid turn, drew the same bits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/drawing/cairo_painter.h"
#include "host/drawing/module_bitmaps.h"
#include "host/drawing/needle_sampler.h"
#include "host/drawing/surface_cache.h"
#include "host/drawing/turned_spans.h"
#include "host/library/loader.h"
#include "tests/support/synthetic_bitmaps.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace drennomar;
using namespace drennomar::host;

constexpr PIXPOINT kCardPivot{85, 85};
constexpr int kCanvasSide = 200;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// The module's bitmaps, or flat stand-ins when its library file cannot be read.
std::shared_ptr<BitmapSource> Bitmaps(bool* real) {
    std::shared_ptr<BitmapSource> source = OpenModuleBitmaps(ProgramFolder() + "Drennomar.gau");
    std::string error;
    *real = source->Load(kBmpCompassCard, &error).has_value();
    if (*real) return source;
    std::fprintf(stderr, "turned_spans_bench: %s; turning a flat stand-in card\n", error.c_str());
    return std::make_shared<MemoryBitmapSource>(testing::SyntheticModuleBitmaps());
}

struct Canvas {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCanvasSide, kCanvasSide);
    ~Canvas() { cairo_surface_destroy(surface); }
    unsigned char* Data() { return cairo_image_surface_get_data(surface); }
    std::size_t Bytes() const {
        return static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * kCanvasSide;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: drennomar_bench_turned_spans [--frames N]\n");
            return 2;
        }
    }
    bool real_art                        = false;
    std::shared_ptr<BitmapSource> source = Bitmaps(&real_art);
    SurfaceCache surfaces(*source);
    cairo_surface_t* card = surfaces.Get(kBmpCompassCard, true);
    if (card == nullptr) {
        std::fprintf(stderr, "turned_spans_bench: no compass card\n");
        return 1;
    }
    const NeedleReach reach = MeasureNeedle(card, kCardPivot);
    const bool avx2 = Avx2SpansSupported(), avx512 = Avx512SpansSupported();
    // The vector kernel's fastest build here.
    const SpanKernel fastest = avx512 ? SpanKernel::kAvx512
                               : avx2 ? SpanKernel::kAvx2
                                      : SpanKernel::kScalar;
    std::printf("compass card %d x %d, %s picture, %d frames per kernel, AVX2 %s\n",
                cairo_image_surface_get_width(card), cairo_image_surface_get_height(card),
                real_art ? "the module's" : "stand-in", frames,
                avx512 ? "present, and its AVX-512 build"
                : avx2 ? "present"
                       : "absent: both rows are the plain loop");

    // The face the card turns over, restored before each frame.
    Canvas face, scalar, vector;
    cairo_surface_flush(face.surface);
    for (std::size_t i = 0; i < face.Bytes(); ++i) {
        face.Data()[i] = static_cast<unsigned char>(0x30 + (i * 7) % 0x90);
    }
    const PixelRect clip{0, 0, kCanvasSide, kCanvasSide};
    NeedlePose pose;
    pose.pivot_x   = kCanvasSide / 2.0 + 0.5;  // on a pixel's centre, as an unscaled placement
    pose.pivot_y   = kCanvasSide / 2.0 + 0.5;
    pose.reference = kCardPivot;
    // The ring's spans are set up once, as the fast painter sets them up
    // once per placement.
    const NeedleRing ring(reach, pose);
    const SpanPicture plain{cairo_image_surface_get_data(card), cairo_image_surface_get_width(card),
                            cairo_image_surface_get_height(card),
                            cairo_image_surface_get_stride(card)};
    // Filtered samples read from the picture's quads, as the fast painter
    // gives them (PictureQuads), or gathered from the picture itself.
    const PictureQuads quads  = MakePictureQuads(plain);
    const SpanPicture picture = WithQuads(plain, quads);

    bool identical = true;
    struct Way {
        const char* name;
        bool bilinear;
        const SpanPicture* picture;
    };
    for (const Way& way : {Way{"filtered", true, &picture}, Way{"gathered", true, &plain},
                           Way{"nearest", false, &plain}}) {
        const bool bilinear = way.bilinear;
        std::vector<double> scalar_us, vector_us;
        auto frame = [&](Canvas& canvas, SpanKernel kernel, std::vector<double>& times) {
            SetSpanKernel(kernel);
            cairo_surface_flush(canvas.surface);
            std::memcpy(canvas.Data(), face.Data(), face.Bytes());
            cairo_surface_mark_dirty(canvas.surface);
            Clock::time_point t0 = Clock::now();
            DrawTurnedNeedle(CanvasOf(canvas.surface), clip, *way.picture, ring, pose, bilinear);
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        };
        for (int f = -100; f < frames; ++f) {  // the first hundred warm up
            // Some 6.1 degrees a frame, so angles fall on and off whole turns.
            pose.angle_deg = f * 6.1;
            frame(scalar, SpanKernel::kScalar, scalar_us);
            frame(vector, fastest, vector_us);
            if (f < 0) scalar_us.clear(), vector_us.clear();
            cairo_surface_flush(scalar.surface);
            cairo_surface_flush(vector.surface);
            identical = identical && std::memcmp(scalar.Data(), vector.Data(), face.Bytes()) == 0;
        }
        double s_med = Median(scalar_us), v_med = Median(vector_us);
        double s_min = *std::min_element(scalar_us.begin(), scalar_us.end());
        double v_min = *std::min_element(vector_us.begin(), vector_us.end());
        std::printf(
            "  %-8s plain loop min %6.1f us median %6.1f us | AVX2 min %6.1f us median "
            "%6.1f us | ratio of minimums %.2fx, of medians %.2fx\n",
            way.name, s_min, s_med, v_min, v_med, s_min / v_min, s_med / v_med);
    }
    // The AVX2 span's two builds on the filtered card, in turns: what the
    // AVX-512 build's registers save.
    if (avx512) {
        std::vector<double> build_us[2];
        const SpanKernel builds[2] = {SpanKernel::kAvx2, SpanKernel::kAvx512};
        for (int f = -100; f < frames; ++f) {
            pose.angle_deg = f * 6.1;
            for (int b = 0; b < 2; ++b) {
                Canvas& canvas = b == 0 ? scalar : vector;
                SetSpanKernel(builds[b]);
                std::memcpy(canvas.Data(), face.Data(), face.Bytes());
                Clock::time_point t0 = Clock::now();
                DrawTurnedNeedle(CanvasOf(canvas.surface), clip, picture, ring, pose, true);
                if (f >= 0) {
                    build_us[b].push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                }
            }
            identical = identical && std::memcmp(scalar.Data(), vector.Data(), face.Bytes()) == 0;
        }
        std::printf(
            "  filtered, AVX2 build min %6.1f us median %6.1f us | AVX-512 build min %6.1f us "
            "median %6.1f us\n",
            *std::min_element(build_us[0].begin(), build_us[0].end()), Median(build_us[0]),
            *std::min_element(build_us[1].begin(), build_us[1].end()), Median(build_us[1]));
    }
    // A turn kept and laid over the face again, as a second window or
    // placement showing the card at the same angle lays it, against turning
    // it there: the active kernel, the same bits.
    {
        SetSpanKernel(fastest);
        std::vector<double> turn_us, lay_us;
        TurnedLayer layer;
        for (int f = -100; f < frames; ++f) {
            pose.angle_deg = f * 6.1;
            std::memcpy(scalar.Data(), face.Data(), face.Bytes());
            std::memcpy(vector.Data(), face.Data(), face.Bytes());
            Clock::time_point t0 = Clock::now();
            DrawTurnedNeedle(CanvasOf(scalar.surface), clip, picture, ring, pose, true, &layer);
            Clock::time_point t1 = Clock::now();
            LayTurnedNeedle(CanvasOf(vector.surface), clip, ring, layer);
            Clock::time_point t2 = Clock::now();
            if (f >= 0) {
                turn_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                lay_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
            }
            identical = identical && std::memcmp(scalar.Data(), vector.Data(), face.Bytes()) == 0;
        }
        std::printf(
            "  filtered, kept: turned min %6.1f us median %6.1f us | laid min %6.1f us median "
            "%6.1f us\n",
            *std::min_element(turn_us.begin(), turn_us.end()), Median(turn_us),
            *std::min_element(lay_us.begin(), lay_us.end()), Median(lay_us));
    }
    std::printf("  the two kernels, and a laid turn, drew %s\n",
                identical ? "the same bits" : "DIFFERENT bits");
    return identical ? 0 : 1;
}
