// The cost of drawing a panel's windows frame after frame.
//
//   drennomar_bench_render [--panel FILE] [--frames N] [--png FILE] [--digest]
//                          [--ours]
//
// Places the built-in default panel (`panel default`), or the panel file
// FILE, with the module linked in and its own bitmaps (from the
// Drennomar.gau beside this program; flat stand-ins if that cannot be
// read), and gives every moving element a new value each frame: the card
// turns, the three read-outs change their digits, the speed needle and the
// monitor pointers move, the switches and the warning flag flip, the roll
// and pitch pointers swing. Each window has its own renderer with the fast
// painter, as the main command draws them. Timed, in one run, in turns of
// 100 frames so that a machine shared with other work slows them alike:
//   alone           each window's frames, drawn by changes, on their own
//   together        every window drawn each frame, one after the other
//   pixman peer     each window drawn by the same changed rectangles with
//                   pixman called directly (bench/pixman_painter.h): the
//                   painter's own gain, with the same redrawing
//   plain Cairo     each window painted whole from the frame model by the
//                   Cairo reference painter (no base, no rectangles)
// Prints each as min and median microseconds a frame, the ratios of the
// medians, and how many of the moving elements changed on every frame.
// --png writes the last frame of the first window. --digest times nothing:
// it draws N frames of each window by changes and prints a digest of every
// word of every frame, so that two builds of the painter can be shown to
// draw the same bits. --ours times only our frames (alone and together),
// leaving out the peer and plain Cairo: for a profiler's view of them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/pixman_painter.h"
#include "host/core/panel_host.h"
#include "host/drawing/module_bitmaps.h"
#include "host/drawing/png_writer.h"
#include "host/drawing/renderer.h"
#include "host/library/loader.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"
#include "host/pictures/window_scenes.h"
#include "panel/module_imports.h"
#include "state/module_state.h"
#include "state/random_in_range.h"
#include "tests/support/console_panel.h"
#include "tests/support/synthetic_bitmaps.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace drennomar;
using namespace drennomar::host;

// The goals, for the default panel: a frame of the 2D window and of the VC
// texture within these (medians, one core), both together within the
// third, and each at least this many times faster than the pixman peer.
constexpr double kGoal2dMicroseconds       = 28.0;
constexpr double kGoalVcMicroseconds       = 24.0;
constexpr double kGoalTogetherMicroseconds = 40.0;
constexpr double kGoalPeerRatio            = 8.0;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Series {
    std::vector<double> us;
    std::vector<double> right_angle_us;  // the frames with the card at a right angle
    double other_min = 0.0;              // the fastest of the others
    double Min() const { return *std::min_element(us.begin(), us.end()); }
    double Median() const { return MedianOf(us); }
    void Print(const std::string& what) const {
        std::printf("  %-34s min %7.1f us  median %7.1f us  %8.0f frames/s\n", what.c_str(), Min(),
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

/// One window of the panel, drawn three ways.
struct Window {
    Window(SurfaceCache& surfaces, PanelHost& panel, int index, std::string label)
        : name(std::move(label)),
          fast(surfaces),
          peer(surfaces),
          pixman(surfaces, peer.ReferencePainter()) {
        scene = WindowScene(panel, index, fast);
        fast.SetScene(scene);
        peer.SetScene(scene);
        peer.UsePainter(&pixman, /*paints_opaque=*/true);
        naive = std::make_unique<NaiveCanvas>(scene);
    }
    std::string name;
    PanelRenderer fast, peer;
    bench::PixmanPainter pixman;
    Scene scene;
    std::unique_ptr<NaiveCanvas> naive;
    Series alone, together, by_peer, cairo;
    long long pixels = 0;
    int whole        = 0;  // frames drawn whole
    // By element of the fast renderer's frame: frames it changed in, and
    // whether it is a moving one (not a static image, drawn at some frame).
    std::vector<int> changes;
    std::vector<char> moving;

    void Count() {
        const FrameModel& frame = fast.Frame();
        changes.resize(frame.elements.size());
        moving.resize(frame.elements.size());
        for (std::size_t i = 0; i < frame.elements.size(); ++i) {
            const FrameElement& e = frame.elements[i];
            changes[i] += e.changed;
            moving[i] |= !e.is_static && e.kind != ShownKind::kNothing && !e.hidden;
        }
    }
};

void Usage() {
    std::fprintf(
        stderr,
        "usage: drennomar_bench_render [--panel FILE] [--frames N] [--png FILE] [--digest] "
        "[--ours]\n");
}

/// FNV-1a over the words of `canvas`, carried on from `digest`.
std::uint64_t DigestOf(const PixelCanvas& canvas, std::uint64_t digest) {
    for (int y = 0; y < canvas.height; ++y) {
        const std::uint32_t* row = canvas.Row(y);
        for (int x = 0; x < canvas.width; ++x) {
            digest = (digest ^ row[x]) * 0x100000001B3ull;
        }
    }
    return digest;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;  // of each way, in turns of 100
    std::string png, panel_file;
    bool digest = false, ours_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            png = argv[++i];
        } else if (std::strcmp(argv[i], "--panel") == 0 && i + 1 < argc) {
            panel_file = argv[++i];
        } else if (std::strcmp(argv[i], "--digest") == 0) {
            digest = true;
        } else if (std::strcmp(argv[i], "--ours") == 0) {
            ours_only = true;
        } else {
            Usage();
            return 2;
        }
    }

    Clock::time_point start              = Clock::now();
    bool real_art                        = false;
    std::shared_ptr<BitmapSource> source = Bitmaps(&real_art);
    SurfaceCache surfaces(*source);
    PanelHost panel;
    std::string error;
    if (!panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return 1;
    }
    // The model's random parameters from a fixed seed: every run draws the
    // same frames, and --digest compares like with like.
    gModuleState.RandomSeeded = 1;
    random_source::Seed(20261213u);
    ConfigReport report;
    PanelConfig config =
        panel_file.empty() ? DefaultPanelConfig() : ReadPanelConfig(panel_file, &report);
    if (!report.Ok() || !PlacePanelConfig(panel, config, &report)) {
        for (const std::string& line : report.errors) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    // Every window that shows something; on the default panel window 0 is
    // the 2D panel and window 1 the virtual cockpit's texture.
    std::vector<std::unique_ptr<Window>> windows;
    for (int w = 0; w < static_cast<int>(panel.Windows().size()); ++w) {
        const PanelWindow& pw = panel.Windows()[static_cast<std::size_t>(w)];
        std::string label     = panel_file.empty() ? (w == 0   ? "2D"
                                                      : w == 1 ? "VC"
                                                               : pw.section)
                                                   : (pw.section.empty() ? pw.title : pw.section);
        auto window           = std::make_unique<Window>(surfaces, panel, w, label);
        if (window->scene.placements.empty()) continue;
        windows.push_back(std::move(window));
    }
    if (windows.empty()) {
        std::fprintf(stderr, "render_bench: the panel has no window with a gauge to draw\n");
        return 1;
    }
    int frame = 0;
    auto next = [&]() {
        testing::SetConsoleFrame(panel, frame++);
        panel.RunFrames(1);
    };
    if (digest) {
        // Every frame of every window, in the order the timed run draws
        // them alone: what the painter drew, bit for bit.
        std::vector<std::uint64_t> digests(windows.size(), 0xCBF29CE484222325ull);
        for (int f = 0; f < frames; ++f) {
            next();
            for (std::size_t w = 0; w < windows.size(); ++w) {
                digests[w] = DigestOf(windows[w]->fast.DrawFrame(), digests[w]);
            }
        }
        std::printf("%s, %d frames, %s pictures; digests of every frame drawn by changes:\n",
                    panel_file.empty() ? "default panel" : panel_file.c_str(), frames,
                    real_art ? "the module's" : "stand-in");
        for (std::size_t w = 0; w < windows.size(); ++w) {
            std::printf("  %s %016llx\n", windows[w]->name.c_str(),
                        static_cast<unsigned long long>(digests[w]));
        }
        windows.clear();
        panel.UnloadModule();
        return 0;
    }
    next();
    windows.front()->fast.DrawFrame();
    double first_picture_ms = Microseconds(Clock::now() - start) / 1000.0;

    // Warm up: glyphs drawn, static pictures that pointers pass under moved
    // out of the base.
    for (int f = 0; f < 200; ++f) {
        next();
        for (auto& w : windows) {
            w->fast.DrawFrame();
            if (ours_only) continue;
            w->peer.DrawFrame();
            w->fast.DrawNaive(w->naive->canvas);
        }
    }

    auto timed = [](std::vector<double>* s, auto&& draw) {
        Clock::time_point t0 = Clock::now();
        draw();
        double us = Microseconds(Clock::now() - t0);
        if (s != nullptr) s->push_back(us);
    };
    // Each way in turns of kBlock frames; the first frame of a turn, which
    // catches up with the frames the window missed, is not counted.
    constexpr int kBlock = 100;
    Series update, together;
    // Whether the card stands at a right angle in the frame `w` drew last.
    auto right_angle = [&](const Window& w) {
        for (const FrameElement& e : w.peer.Frame().elements) {
            if (e.kind == ShownKind::kNeedle && e.bitmap == kBmpCompassCard && !e.hidden) {
                return std::fmod(e.angle_deg, 90.0) == 0.0;
            }
        }
        return false;
    };
    for (int done = 0; done < frames; done += kBlock) {
        for (auto& w : windows) {
            for (int f = 0; f <= kBlock; ++f) {
                timed(f == 0 ? nullptr : &update.us, next);
                timed(f == 0 ? nullptr : &w->alone.us, [&] { w->fast.DrawFrame(); });
                if (f == 0) continue;
                w->pixels += w->fast.Stats().pixels;
                w->whole += w->fast.Stats().whole;
                w->Count();
            }
        }
        for (int f = 0; f <= kBlock; ++f) {
            next();
            Clock::time_point t0 = Clock::now();
            for (auto& w : windows) {
                timed(f == 0 ? nullptr : &w->together.us, [&] { w->fast.DrawFrame(); });
            }
            if (f > 0) together.us.push_back(Microseconds(Clock::now() - t0));
        }
        if (ours_only) continue;
        for (auto& w : windows) {
            for (int f = 0; f <= kBlock; ++f) {
                next();
                std::vector<double> drawn;
                timed(&drawn, [&] { w->peer.DrawFrame(); });
                if (f == 0) continue;
                (right_angle(*w) ? w->by_peer.right_angle_us : w->by_peer.us).push_back(drawn[0]);
            }
        }
        for (int f = 0; f < kBlock; ++f) {
            next();
            for (auto& w : windows) {
                std::vector<double> drawn;
                timed(&drawn, [&] { w->fast.DrawNaive(w->naive->canvas); });
                w->peer.DrawFrame();  // its model, for the card's angle
                (right_angle(*w) ? w->cairo.right_angle_us : w->cairo.us).push_back(drawn[0]);
            }
        }
    }
    // The peer's and plain Cairo's right-angle frames go back among the
    // others for their figures, and are shown apart below.
    for (auto& w : windows) {
        for (Series* s : {&w->by_peer, &w->cairo}) {
            s->other_min = s->us.empty() ? 0.0 : *std::min_element(s->us.begin(), s->us.end());
            s->us.insert(s->us.end(), s->right_angle_us.begin(), s->right_angle_us.end());
        }
    }
    const int counted = static_cast<int>(windows.front()->alone.us.size());

    std::printf("%s, %d frames, %s pictures\n",
                panel_file.empty() ? "default panel" : panel_file.c_str(), counted,
                real_art ? "the module's" : "stand-in");
    update.Print("update (all placements)");
    for (auto& w : windows) {
        int moving = 0, every = 0;
        for (std::size_t i = 0; i < w->moving.size(); ++i) {
            moving += w->moving[i];
            every += w->moving[i] && w->changes[i] == counted;
        }
        std::printf(
            "%s: %d x %d, %zu placements; %d of its %d elements other than static images "
            "changed on every frame; %.0f pixels redrawn a frame, %d frames whole\n",
            w->name.c_str(), w->scene.width, w->scene.height, w->scene.placements.size(), every,
            moving, static_cast<double>(w->pixels) / counted, w->whole);
        w->alone.Print(w->name + " alone, fast");
        w->together.Print(w->name + " with the others, fast");
        if (ours_only) continue;
        w->by_peer.Print(w->name + " pixman peer, by changes");
        w->cairo.Print(w->name + " plain Cairo, whole");
        std::printf("  ratios of medians  pixman peer / fast %.2f  plain Cairo / fast %.2f\n",
                    w->by_peer.Median() / w->alone.Median(), w->cairo.Median() / w->alone.Median());
        // Where pixman need not filter (the card unturned or at a right
        // angle) it copies; those frames are its minima and plain Cairo's.
        auto min_of = [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
        };
        if (w->by_peer.right_angle_us.empty()) continue;
        std::printf(
            "  minima: with the card at a right angle (%zu frames) pixman peer %.1f us, plain "
            "Cairo %.1f us; at any other angle %.1f us and %.1f us\n",
            w->by_peer.right_angle_us.size(), min_of(w->by_peer.right_angle_us),
            min_of(w->cairo.right_angle_us), w->by_peer.other_min, w->cairo.other_min);
    }
    std::printf("all windows together, fast: min %.1f us  median %.1f us  %.0f frames/s\n",
                *std::min_element(together.us.begin(), together.us.end()), together.Median(),
                1e6 / together.Median());
    if (panel_file.empty() && windows.size() >= 2 && !ours_only) {
        const Window& w2d = *windows[0];
        const Window& wvc = *windows[1];
        auto met          = [](bool ok) { return ok ? "met" : "not met"; };
        std::printf(
            "goals: 2D <= %.0f us %s; VC <= %.0f us %s; together <= %.0f us %s; >= %.0fx the "
            "pixman peer: 2D %s, VC %s\n",
            kGoal2dMicroseconds, met(w2d.alone.Median() <= kGoal2dMicroseconds),
            kGoalVcMicroseconds, met(wvc.alone.Median() <= kGoalVcMicroseconds),
            kGoalTogetherMicroseconds, met(together.Median() <= kGoalTogetherMicroseconds),
            kGoalPeerRatio, met(w2d.by_peer.Median() >= kGoalPeerRatio * w2d.alone.Median()),
            met(wvc.by_peer.Median() >= kGoalPeerRatio * wvc.alone.Median()));
    }
    std::printf("first picture (bitmaps read and converted, base composed) %.1f ms\n",
                first_picture_ms);

    if (!png.empty() &&
        !WritePng(windows.front()->fast.DrawFrame(), PngAlpha::kOpaque, png, &error)) {
        std::fprintf(stderr, "render_bench: %s: %s\n", png.c_str(), error.c_str());
    }
    windows.clear();
    panel.UnloadModule();
    return 0;
}
