// The cost of drawing the default panel's two windows frame after frame.
//
//   drennomar_bench_render [--frames N] [--png FILE]
//
// Places the built-in default panel (`panel default`) with the module
// linked in and its own bitmaps (from the Drennomar.gau beside this program;
// flat stand-ins if that cannot be read), and gives every moving element a
// new value each frame: the card turns, the read-outs count, the speed
// needle and the monitor pointers move, the switches and the warning flag
// flip, the roll and pitch pointers swing. Each window has its own renderer
// with the fast painter, as the main command draws them. Timed, in one run:
//   2D alone        the 2D panel's frames, drawn by changes
//   VC alone        the virtual-cockpit texture's frames
//   interleaved     both windows every frame, one after the other
//   plain Cairo     each window painted whole from the frame model by the
//                   Cairo reference painter (no base, no rectangles)
// Prints each as min and median microseconds a frame and frames per second,
// and the ratios plain Cairo / fast. --png writes the last 2D frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/core/panel_host.h"
#include "host/drawing/module_bitmaps.h"
#include "host/drawing/png_writer.h"
#include "host/drawing/renderer.h"
#include "host/library/loader.h"
#include "host/panel_files/default_panel.h"
#include "host/pictures/window_scenes.h"
#include "panel/module_imports.h"
#include "tests/support/console_panel.h"
#include "tests/support/synthetic_bitmaps.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace drennomar;
using namespace drennomar::host;

// The goal: a frame of each window within this, on one core.
constexpr double kGoalMicroseconds = 50.0;
constexpr double kGoalRatio        = 6.0;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Series {
    std::vector<double> us;
    double Min() const { return *std::min_element(us.begin(), us.end()); }
    double Median() const {
        std::vector<double> v = us;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    void Print(const char* what) const {
        std::printf("  %-28s min %7.1f us  median %7.1f us  %8.0f frames/s\n", what, Min(),
                    Median(), 1e6 / Median());
    }
};

/// The module's bitmaps, or flat stand-ins when its library file cannot be read.
std::shared_ptr<BitmapSource> Bitmaps(bool* real) {
    std::shared_ptr<BitmapSource> source = OpenModuleBitmaps(ProgramFolder() + "Drennomar.gau");
    std::string error;
    *real = source->Load(kBmpConsole2D, &error).has_value();
    if (*real) return source;
    std::fprintf(stderr, "render_bench: %s; drawing flat stand-in pictures\n", error.c_str());
    return std::make_shared<MemoryBitmapSource>(testing::SyntheticModuleBitmaps());
}

/// A canvas for the plain-Cairo frames of a window.
struct NaiveCanvas {
    explicit NaiveCanvas(const Scene& scene)
        : pixels(std::size_t(std::max(1, scene.width)) * std::size_t(std::max(1, scene.height))),
          canvas{pixels.data(), std::max(1, scene.width), std::max(1, scene.height),
                 std::max(1, scene.width) * 4} {}
    std::vector<std::uint32_t> pixels;
    PixelCanvas canvas;
};

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;  // of each way, in turns of 100
    std::string png;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            png = argv[++i];
        } else {
            std::fprintf(stderr, "usage: drennomar_bench_render [--frames N] [--png FILE]\n");
            return 2;
        }
    }

    Clock::time_point start              = Clock::now();
    bool real_art                        = false;
    std::shared_ptr<BitmapSource> source = Bitmaps(&real_art);
    SurfaceCache surfaces(*source);
    PanelRenderer r2d(surfaces), rvc(surfaces);
    PanelHost panel;
    std::string error;
    if (!panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return 1;
    }
    ConfigReport report;
    if (!PlacePanelConfig(panel, DefaultPanelConfig(), &report) || panel.Windows().size() < 2) {
        for (const std::string& line : report.errors) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    // Window 0 is the 2D panel, window 1 the virtual cockpit's texture.
    const Scene scene2d = WindowScene(panel, 0, r2d);
    const Scene scenevc = WindowScene(panel, 1, rvc);
    r2d.SetScene(scene2d);
    rvc.SetScene(scenevc);
    int frame = 0;
    auto next = [&]() {
        testing::SetConsoleFrame(panel, frame++);
        panel.RunFrames(1);
    };
    next();
    r2d.DrawFrame();
    double first_picture_ms = Microseconds(Clock::now() - start) / 1000.0;
    rvc.DrawFrame();

    NaiveCanvas naive2d(scene2d), naivevc(scenevc);
    // Warm up: glyphs drawn, static pictures that pointers pass under moved
    // out of the base.
    for (int f = 0; f < 200; ++f) {
        next();
        r2d.DrawFrame();
        rvc.DrawFrame();
        r2d.DrawNaive(naive2d.canvas);
        rvc.DrawNaive(naivevc.canvas);
    }

    auto timed = [](Series& s, auto&& draw) {
        Clock::time_point t0 = Clock::now();
        draw();
        s.us.push_back(Microseconds(Clock::now() - t0));
    };
    // The four ways in turns of kBlock frames, so that a machine shared
    // with other work slows them alike; the first frame of a turn, which
    // catches up with the frames the window missed, is not counted.
    constexpr int kBlock = 100;
    Series update, alone2d, alonevc, inter2d, intervc, cairo2d, cairovc;
    long long pixels2d = 0, pixelsvc = 0;
    for (int done = 0; done < frames; done += kBlock) {
        for (int f = 0; f <= kBlock; ++f) {
            Series skip;
            timed(f == 0 ? skip : update, next);
            timed(f == 0 ? skip : alone2d, [&] { r2d.DrawFrame(); });
            if (f > 0) pixels2d += r2d.Stats().pixels;
        }
        for (int f = 0; f <= kBlock; ++f) {
            next();
            Series skip;
            timed(f == 0 ? skip : alonevc, [&] { rvc.DrawFrame(); });
            if (f > 0) pixelsvc += rvc.Stats().pixels;
        }
        for (int f = 0; f <= kBlock; ++f) {
            next();
            Series skip;
            timed(f == 0 ? skip : inter2d, [&] { r2d.DrawFrame(); });
            timed(f == 0 ? skip : intervc, [&] { rvc.DrawFrame(); });
        }
        for (int f = 0; f < kBlock; ++f) {
            next();
            timed(cairo2d, [&] { r2d.DrawNaive(naive2d.canvas); });
            timed(cairovc, [&] { rvc.DrawNaive(naivevc.canvas); });
        }
    }
    frames = static_cast<int>(alone2d.us.size());

    std::printf("default panel, %d frames, %s pictures, every moving element new each frame\n",
                frames, real_art ? "the module's" : "stand-in");
    std::printf("  2D panel %d x %d, %zu placements; VC texture %d x %d, %zu placements\n",
                scene2d.width, scene2d.height, scene2d.placements.size(), scenevc.width,
                scenevc.height, scenevc.placements.size());
    update.Print("update (all placements)");
    alone2d.Print("2D alone, fast");
    alonevc.Print("VC alone, fast");
    inter2d.Print("2D interleaved, fast");
    intervc.Print("VC interleaved, fast");
    cairo2d.Print("2D plain Cairo, whole");
    cairovc.Print("VC plain Cairo, whole");
    std::printf(
        "  ratio plain Cairo / fast, medians  2D %.2f (interleaved %.2f)  VC %.2f "
        "(interleaved %.2f)\n",
        cairo2d.Median() / alone2d.Median(), cairo2d.Median() / inter2d.Median(),
        cairovc.Median() / alonevc.Median(), cairovc.Median() / intervc.Median());
    std::printf(
        "  ratio plain Cairo / fast, minima   2D %.2f (interleaved %.2f)  VC %.2f "
        "(interleaved %.2f)\n",
        cairo2d.Min() / alone2d.Min(), cairo2d.Min() / inter2d.Min(), cairovc.Min() / alonevc.Min(),
        cairovc.Min() / intervc.Min());
    std::printf("  pixels redrawn per frame   2D %.0f of %d, VC %.0f of %d\n",
                static_cast<double>(pixels2d) / frames, scene2d.width * scene2d.height,
                static_cast<double>(pixelsvc) / frames, scenevc.width * scenevc.height);
    std::printf(
        "  goal: <= %.0f us a frame and >= %.0fx plain Cairo, each window: 2D %s, VC %s\n",
        kGoalMicroseconds, kGoalRatio,
        alone2d.Median() <= kGoalMicroseconds && cairo2d.Median() / alone2d.Median() >= kGoalRatio
            ? "met"
            : "not met",
        alonevc.Median() <= kGoalMicroseconds && cairovc.Median() / alonevc.Median() >= kGoalRatio
            ? "met"
            : "not met");
    std::printf("  first picture (bitmaps read and converted, base composed) %.1f ms\n",
                first_picture_ms);

    if (!png.empty() && !WritePng(r2d.DrawFrame(), PngAlpha::kOpaque, png, &error)) {
        std::fprintf(stderr, "render_bench: %s: %s\n", png.c_str(), error.c_str());
    }
    panel.UnloadModule();
    return 0;
}
