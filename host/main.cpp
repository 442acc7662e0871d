// drennomar-panel: loads the gauge module and runs panel scripts on it.
//
//   drennomar-panel [--module FILE] [--panel default|FILE|DIR] [--strict]
//                   [--out DIR [--animate-every N] [--no-progress]] [SCRIPT...]
//   drennomar-panel --serve PORT [--listen ADDR] [--module FILE] [--panel ...] [SCRIPT...]
//
// Scripts run in turn on one panel; no script, or `-`, reads standard
// input. Without --module the program loads the Drennomar.gau that sits
// beside it. --panel places a whole panel (the built-in one, or a panel
// configuration file, or an aircraft's panel folder holding one) before the
// scripts run; --strict makes every panel-file warning an error, there and
// in the scripts' `panel` lines. --out (where the renderer
// and libwebp are built in) draws: `capture` lines write a PNG of every
// window into DIR, and the frames feed DIR/drive.webp. Exit status: 0 when every
// script ran, 2 when the module could not be taken on, the command line
// was wrong, the panel configuration was bad, or a script line was bad
// (after the lines before it ran). --serve runs the panel live for a
// browser until SIGINT or SIGTERM (see docs/live.md), then exits with 0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drennomar_version.h"
#include "host/all_verbs.h"
#include "host/core/nearest_names.h"
#include "host/default_module.h"
#include "host/library/loader.h"
#include "host/library/resource_file.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"
#include "host/panel_files/panel_verbs.h"  // ScriptFrameCount
#include "host/script/resource_verbs.h"
#include "host/script/script.h"
#include "host/script/verb_help.h"
#if defined(DRENNOMAR_HAVE_PICTURES)
#include "host/drawing/drawing_verbs.h"
#include "host/drawing/module_bitmaps.h"
#include "host/pictures/drive_pictures.h"
#include "host/pictures/window_scenes.h"
#endif
#if defined(DRENNOMAR_HAVE_PICTURES)
#include "host/drawing/bitmap_export.h"
#endif
#if defined(DRENNOMAR_HAVE_LIVE)
#include <csignal>

#include "host/live/live_panel.h"
#include "host/live/server.h"
#endif

namespace {

constexpr int kExitBad = 2;

void WriteLine(std::FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

// Every option, for the suggestions an unknown one gets.
const std::vector<std::string> kOptions = {
    "--module",      "--panel", "--strict", "--out",     "--animate-every",
    "--no-progress", "--serve", "--listen", "--version", "--help",
};

void Usage(std::FILE* stream) {
    WriteLine(stream,
              "usage: drennomar-panel [--module FILE] [--panel default|FILE|DIR] [--strict]");
    WriteLine(stream,
              "                       [--out DIR [--animate-every N] [--no-progress]] [SCRIPT...]");
    WriteLine(stream,
              "       drennomar-panel --serve PORT [--listen ADDR] [--module FILE] "
              "[--panel ...] [SCRIPT...]");
    WriteLine(stream, "       drennomar-panel --version | --help");
    WriteLine(stream, "");
    WriteLine(stream, "Runs panel scripts (no SCRIPT or '-': standard input) on the gauge module,");
    WriteLine(stream, "by default the installed Drennomar.gau (or the one beside this program).");
    WriteLine(stream, "");
    WriteLine(stream,
              "  --module FILE        load the module from FILE (a 32-bit Windows one runs");
    WriteLine(stream, "                       by emulation)");
    WriteLine(stream, "  --panel default|FILE|DIR");
    WriteLine(stream,
              "                       place the built-in panel, a panel.cfg, or the one in");
    WriteLine(stream, "                       an aircraft's panel folder, before the scripts run");
    WriteLine(stream, "  --strict             every panel-file warning is an error");
    WriteLine(stream, "  --out DIR            capture lines write a PNG of every window into DIR;");
    WriteLine(stream, "                       the frames make DIR/drive.webp");
    WriteLine(stream,
              "  --animate-every N    an animation frame every N frames (default 36; 0: none)");
    WriteLine(stream, "  --no-progress        no progress line on standard error");
    WriteLine(stream, "  --serve PORT         run the panel live for a browser until interrupted");
    WriteLine(stream, "                       (PORT 0: a free one)");
    WriteLine(stream, "  --listen ADDR        with --serve, listen on ADDR instead of 127.0.0.1");
    WriteLine(stream, "  --version            the program's version and its module's, then exit");
    WriteLine(stream, "");
    WriteLine(stream, "Script verbs, one command per line ('help VERB' in a script says more):");
    std::vector<std::string> verbs;
    for (const drennomar::host::VerbHelp& help : drennomar::host::AllVerbHelp()) {
        verbs.emplace_back(help.name);
    }
    for (const std::string& line : drennomar::host::VerbGroupLines(verbs)) WriteLine(stream, line);
    WriteLine(stream, "");
    WriteLine(stream, "More: man drennomar-panel; the script language in docs/panel-host.md,");
    WriteLine(stream, "panels and drives in docs/panels.md, the live panel in docs/live.md");
    WriteLine(stream, "(installed under /usr/share/doc/drennomar-panel/).");
}

/// --version: the program's version and the version block of the module it
/// would load, so that one line shows whether the two belong together.
int PrintVersion(const std::string& module_path) {
    WriteLine(stdout, "drennomar-panel " DRENNOMAR_VERSION_TEXT);
    std::string error;
    auto library = drennomar::host::ModuleLibrary::Open(module_path, &error);
    if (library != nullptr) {
        try {
            WriteLine(stdout, "module " + module_path + ": " +
                                  drennomar::host::ModuleVersionText(*library));
            return 0;
        } catch (const drennomar::host::ResourceError& e) {
            error = e.what();
        }
    }
    std::fflush(stdout);
    WriteLine(stderr, "drennomar-panel: " + module_path + ": " + error);
    return kExitBad;
}

#if defined(DRENNOMAR_HAVE_LIVE)
/// Serves the live panel until SIGINT or SIGTERM. The signals are blocked
/// before any thread starts, so that only this thread takes them.
int Serve(drennomar::host::PanelHost& panel, const std::string& module_path,
          const std::string& panel_config, const std::vector<std::string>& scripts,
          const std::string& listen, int port) {
    using namespace drennomar::host;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int status = kExitBad;
    {
        live::LivePanel live(panel, OpenModuleBitmaps(module_path));
        std::string error;
        if (!live.Start(panel_config.empty() ? "default" : panel_config, scripts, &error)) {
            WriteLine(stderr, "drennomar-panel: " + error);
        } else {
            live::ServerOptions options;
            options.listen = listen;
            options.port   = port;
            live::LiveServer server(live, options);
            if (!server.Start(&error)) {
                WriteLine(stderr, "drennomar-panel: --serve: " + error);
            } else {
                WriteLine(stdout, "serving the panel at " + server.Url());
                std::fflush(stdout);
                int got = 0;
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
        if (path == "-") continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        total += drennomar::host::ScriptFrameCount(text.str());
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace drennomar::host;
    const auto started = std::chrono::steady_clock::now();
    std::string module_path;
    std::string panel_config;
    std::string out_dir;
    long long animate_every = 36;
    long long serve_port    = -1;
    std::string listen      = "127.0.0.1";
    bool progress           = true;
    bool strict             = false;
    bool version            = false;
    std::vector<std::string> scripts;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option's value follows it ("--panel FILE") or is joined to it
        // ("--panel=FILE"); a missing value is an error naming what it needs.
        std::string value;
        bool value_missing = false;
        auto takes         = [&](std::string_view option) {
            if (options_done) return false;
            if (arg == option) {
                if (i + 1 < argc)
                    value = argv[++i];
                else
                    value_missing = true;
                return true;
            }
            if (arg.size() > option.size() && arg.compare(0, option.size(), option) == 0 &&
                arg[option.size()] == '=') {
                value = arg.substr(option.size() + 1);
                return true;
            }
            return false;
        };
        auto missing = [&](const char* what) {
            WriteLine(stderr, "drennomar-panel: " + std::string(what));
            return kExitBad;
        };
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && (arg == "--help" || arg == "-h")) {
            Usage(stdout);
            return 0;
        } else if (!options_done && arg == "--version") {
            version = true;
        } else if (takes("--module")) {
            if (value_missing) return missing("--module needs a file");
            module_path = value;
        } else if (takes("--panel")) {
            if (value_missing) return missing("--panel needs default, a file or a folder");
            panel_config = value;
        } else if (takes("--out")) {
            if (value_missing) return missing("--out needs a folder");
            out_dir = value;
        } else if (takes("--animate-every")) {
            if (value_missing || !ParseInteger(value, &animate_every) || animate_every < 0 ||
                animate_every > 1000000)
                return missing("--animate-every needs a frame count, 0 to 1000000");
        } else if (takes("--serve")) {
            if (value_missing || !ParseInteger(value, &serve_port) || serve_port < 0 ||
                serve_port > 65535)
                return missing("--serve needs a port, 0 to 65535 (0: a free one)");
        } else if (takes("--listen")) {
            if (value_missing || value.empty()) return missing("--listen needs an address");
            listen = value;
        } else if (!options_done && arg == "--no-progress") {
            progress = false;
        } else if (!options_done && arg == "--strict") {
            strict = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-' && arg != "-") {
            const std::string name = arg.substr(0, arg.find('='));
            WriteLine(stderr, "drennomar-panel: unknown option " + arg +
                                  DidYouMean(name, kOptions) + " (--help lists them)");
            return kExitBad;
        } else {
            scripts.push_back(arg);
        }
    }
    if (module_path.empty()) module_path = DefaultModulePath();
    if (version) return PrintVersion(module_path);
    if (serve_port >= 0 &&
        (!out_dir.empty() || std::find(scripts.begin(), scripts.end(), "-") != scripts.end())) {
        WriteLine(stderr, "drennomar-panel: --serve takes script files, neither - nor --out");
        return kExitBad;
    }
#if !defined(DRENNOMAR_HAVE_LIVE)
    if (serve_port >= 0) {
        WriteLine(stderr, "drennomar-panel: --serve: this build has no live panel (no civetweb)");
        return kExitBad;
    }
    (void)listen;
#endif
    if (scripts.empty() && serve_port < 0) scripts.push_back("-");

    PanelHost panel;
    std::string error;
    if (!panel.LoadModule(module_path, &error)) {
        WriteLine(stderr, "drennomar-panel: " + module_path + ": " + error);
        return kExitBad;
    }
#if defined(DRENNOMAR_HAVE_LIVE)
    if (serve_port >= 0) {
        return Serve(panel, module_path, panel_config, scripts, listen,
                     static_cast<int>(serve_port));
    }
#endif

    auto out = [](std::string_view line) { WriteLine(stdout, line); };
    auto err = [](std::string_view line) {
        std::fflush(stdout);  // what ran before the error shows before it
        WriteLine(stderr, line);
    };
    ScriptInterpreter interpreter(panel, out, err);
#if defined(DRENNOMAR_HAVE_PICTURES)
    std::shared_ptr<BitmapSource> bitmaps = OpenModuleBitmaps(module_path);
    std::unique_ptr<RendererPainter> painter;
    std::unique_ptr<DrivePictures> pictures;
    if (!out_dir.empty()) {
        DrivePicturesOptions options;
        options.out_dir       = out_dir;
        options.animate_every = static_cast<std::uint64_t>(animate_every);
        options.progress      = progress;
        options.start         = started;
        options.total_frames  = FramesOf(scripts);
        painter               = std::make_unique<RendererPainter>(bitmaps);
        pictures              = std::make_unique<DrivePictures>(*painter, options);
    }
    AddAllVerbs(interpreter, pictures.get());
    AddDrawingVerbs(interpreter, bitmaps, ChooseWindow);
#else
    AddAllVerbs(interpreter);
    (void)started;
    (void)progress;
    if (!out_dir.empty()) {
        WriteLine(stderr,
                  "drennomar-panel: --out: this build draws no pictures (no Cairo or libwebp)");
        return kExitBad;
    }
#endif
#if defined(DRENNOMAR_HAVE_PICTURES)
    AddBitmapVerbs(interpreter);  // bitmap, snapshot: pictures of the module as PNG
#endif

    bool ok = true;
    if (strict) interpreter.RunLine("strict on", "--strict", 0);
    if (!panel_config.empty()) {
        ConfigReport report;
        report.strict      = strict;
        PanelConfig config = panel_config == "default" ? DefaultPanelConfig()
                                                       : ReadPanelConfig(panel_config, &report);
        PlacePanelConfig(panel, config, &report);
        for (const std::string& line : report.InFileOrder()) err(line);
        ok = report.Ok();
    }
    for (const std::string& script : scripts) {
        if (!ok) break;
        if (!interpreter.RunFile(script)) {
            ok = false;
            break;
        }
    }
#if defined(DRENNOMAR_HAVE_PICTURES)
    if (pictures != nullptr) {
        std::string why;
        if (!pictures->Finish(&why)) {
            err("drennomar-panel: pictures: " + why);
            ok = false;
        }
        std::fflush(stdout);
        for (const std::string& path : pictures->Written()) WriteLine(stderr, "wrote " + path);
        if (pictures->SecondsToFirstPicture() >= 0) {
            WriteLine(stderr,
                      Format("time to first picture: %.2f s", pictures->SecondsToFirstPicture()));
        }
        double total =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        WriteLine(stderr, Format("the drive with its pictures took %.2f s", total));
    }
#endif
    panel.UnloadModule();
    std::fflush(stdout);
    return ok ? 0 : kExitBad;
}
