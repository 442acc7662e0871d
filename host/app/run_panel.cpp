/*
 * Carries out a parsed command line: loads the module into one PanelHost, then either serves it
 * live or runs the scripts on it. RunScripts builds an interpreter whose errors go to ErrorLine,
 * lets ScriptRun add the verbs and any picture capture, applies --strict, places the --panel
 * panel, runs the scripts until one fails, then finishes the pictures and unloads the module. What
 * exists depends on the build: without pictures --out is refused, and without the live panel
 * --serve is.
 */
#include "host/app/run_panel.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/all_verbs.h"
#include "host/core/panel_host.h"
#include "host/core/text_numbers.h"
#include "host/drive/drive.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"
#include "host/script/script.h"
#if defined(DRENNOMAR_HAVE_PICTURES)
#include "host/drawing/bitmap_export.h"
#include "host/drawing/drawing_verbs.h"
#include "host/drawing/module_bitmaps.h"
#include "host/pictures/drive_pictures.h"
#include "host/pictures/window_scenes.h"
#endif
#if defined(DRENNOMAR_HAVE_LIVE)
#include <csignal>

#include "host/live/live_panel.h"
#include "host/live/server.h"
#endif

namespace drennomar::host {
namespace {

#if defined(DRENNOMAR_HAVE_LIVE)
/// Serves the live panel until SIGINT or SIGTERM. The signals are blocked
/// before any thread starts, so that only this thread takes them.
int Serve(PanelHost& panel, const AppOptions& options) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked here, before LivePanel and the server start their threads, so the threads inherit
    // the mask and sigwait below is where the signals arrive.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Stays kExitBad unless the server started and a signal ended it.
    int status = kExitBad;
    {
        live::LivePanel live(panel, std::make_shared<PanelPixels>(LoadedModuleBitmaps(panel)));
        std::string error;
        const std::string& config = options.panel_config;
        // An empty --panel serves the built-in panel.
        if (!live.Start(config.empty() ? "default" : config, options.scripts, &error)) {
            WriteLine(stderr, "drennomar-panel: " + error);
        } else {
            live::ServerOptions server_options;
            server_options.listen = options.listen;
            server_options.port   = static_cast<int>(options.serve_port);
            live::LiveServer server(live, server_options);
            if (!server.Start(&error)) {
                WriteLine(stderr, "drennomar-panel: --serve: " + error);
            } else {
                WriteLine(stdout, "serving the panel at " + server.Url());
                std::fflush(stdout);
                int got = 0;
                // Either signal ends the serve the same way; which one came is not looked at.
                sigwait(&signals, &got);
                server.Stop();
                status = 0;
            }
        }
    }
    panel.UnloadModule();
    std::fflush(stdout);
    return status;
}
#endif

/// The frames the scripts ask for, for the progress line.
[[maybe_unused]] std::uint64_t FramesOf(const std::vector<std::string>& scripts) {
    std::uint64_t total = 0;
    for (const std::string& path : scripts) {
        // Standard input is skipped, since reading it here would leave nothing for the run; its
        // frames are not counted.
        if (path == "-") continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The sum is only the progress line's total; the scripts are read again when they run.
        total += ScriptFrameCount(text.str());
    }
    return total;
}

void ErrorLine(std::string_view line) {
    std::fflush(stdout);  // what ran before the error shows before it
    WriteLine(stderr, line);
}

/// What a run with scripts sets up beside the interpreter: the drawing
/// verbs and, with --out, the drive's pictures.
struct ScriptRun {
#if defined(DRENNOMAR_HAVE_PICTURES)
    std::shared_ptr<PanelPixels> pixels;  // every window's, render's and snapshot's
    std::unique_ptr<RendererPainter> painter;
    std::unique_ptr<DrivePictures> pictures;
#endif

    /// Adds every verb to `interpreter`; false (with the error printed)
    /// when the options ask for what this build cannot do.
    bool AddVerbs(ScriptInterpreter& interpreter, const AppOptions& options) {
#if defined(DRENNOMAR_HAVE_PICTURES)
        // One pixel store is shared by the painter, the drawing verbs and the bitmap verbs.
        pixels = std::make_shared<PanelPixels>(LoadedModuleBitmaps(interpreter.Panel()));
        if (!options.out_dir.empty()) {
            DrivePicturesOptions drive;
            drive.out_dir       = options.out_dir;
            drive.animate_every = static_cast<std::uint64_t>(options.animate_every);
            drive.progress      = options.progress;
            drive.start         = options.started;
            // FramesOf reads every script file before any of them runs.
            drive.total_frames  = FramesOf(options.scripts);
            painter             = std::make_unique<RendererPainter>(pixels);
            pictures            = std::make_unique<DrivePictures>(*painter, drive);
        }
        AddAllVerbs(interpreter);
        // Without --out, `pictures` is null, so the drive runs without recording.
        InstallDrive(interpreter, pictures.get());
        AddDrawingVerbs(interpreter, pixels, ChooseWindow);
        AddBitmapVerbs(interpreter, pixels);  // bitmap, snapshot: pictures of the module as PNG
        return true;
#else
        AddAllVerbs(interpreter);
        InstallDrive(interpreter);
        // The verbs are added before the refusal; RunScripts then returns kExitBad before any
        // script runs.
        if (!options.out_dir.empty()) {
            WriteLine(stderr,
                      "drennomar-panel: --out: this build draws no pictures (no Cairo or libwebp)");
            return false;
        }
        return true;
#endif
    }

    /// Writes the animation and reports what was written; false on a failure.
    bool Finish([[maybe_unused]] const AppOptions& options) {
#if defined(DRENNOMAR_HAVE_PICTURES)
        // No --out: there is nothing to write or report.
        if (pictures == nullptr) return true;
        bool ok = true;
        std::string why;
        if (!pictures->Finish(&why)) {
            ErrorLine("drennomar-panel: pictures: " + why);
            ok = false;
        }
        std::fflush(stdout);
        // The written files are listed even after a failed Finish; stdout is flushed first so its
        // lines come before these.
        for (const std::string& path : pictures->Written()) WriteLine(stderr, "wrote " + path);
        // A negative time means no picture was written.
        if (pictures->SecondsToFirstPicture() >= 0) {
            WriteLine(stderr,
                      Format("time to first picture: %.2f s", pictures->SecondsToFirstPicture()));
        }
        const auto took = std::chrono::steady_clock::now() - options.started;
        WriteLine(stderr, Format("the drive with its pictures took %.2f s",
                                 std::chrono::duration<double>(took).count()));
        return ok;
#else
        return true;
#endif
    }
};

/// Places the --panel panel, printing its report; false when it was bad.
bool PlaceCommandLinePanel(PanelHost& panel, const AppOptions& options) {
    if (options.panel_config.empty()) return true;
    ConfigReport report;
    report.strict      = options.strict;
    PanelConfig config = options.panel_config == "default"
                             ? DefaultPanelConfig()
                             : ReadPanelConfig(options.panel_config, &report);
    PlacePanelConfig(panel, config, &report);
    for (const std::string& line : report.InFileOrder()) ErrorLine(line);
    return report.Ok();
}

int RunScripts(PanelHost& panel, const AppOptions& options) {
    auto out = [](std::string_view line) { WriteLine(stdout, line); };
    ScriptInterpreter interpreter(panel, out, ErrorLine);
    ScriptRun run;
    if (!run.AddVerbs(interpreter, options)) return kExitBad;
    if (options.strict) interpreter.RunLine("strict on", "--strict", 0);
    // A bad panel leaves ok false, so the loop below runs no script.
    bool ok = PlaceCommandLinePanel(panel, options);
    for (const std::string& script : options.scripts) {
        // The first failing script stops the rest; what the earlier lines did stays on the panel.
        if (!ok || !interpreter.RunFile(script)) {
            ok = false;
            break;
        }
    }
    // Finish runs even after a failure, so the pictures of the lines that ran are still written;
    // its own failure also makes the status 2.
    if (!run.Finish(options)) ok = false;
    panel.UnloadModule();
    std::fflush(stdout);
    return ok ? 0 : kExitBad;
}

}  // namespace

// A build without the live panel refuses --serve before the module is loaded.
int RunPanel(const AppOptions& options) {
#if !defined(DRENNOMAR_HAVE_LIVE)
    if (options.Serving()) {
        WriteLine(stderr, "drennomar-panel: --serve: this build has no live panel (no civetweb)");
        return kExitBad;
    }
#endif
    PanelHost panel;
    std::string error;
    // The error names the path, which without --module is the one DefaultModulePath chose.
    if (!panel.LoadModule(options.module_path, &error)) {
        WriteLine(stderr, "drennomar-panel: " + options.module_path + ": " + error);
        return kExitBad;
    }
#if defined(DRENNOMAR_HAVE_LIVE)
    if (options.Serving()) return Serve(panel, options);
#endif
    return RunScripts(panel, options);
}

}  // namespace drennomar::host
