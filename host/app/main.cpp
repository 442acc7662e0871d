// drennomar-panel: loads the gauge module and runs panel scripts on it.
//
// Scripts run in turn on one panel; no script, or `-`, reads standard
// input. Without --module the program loads the Drennomar.gau that sits
// beside it, or the one installed with it. --panel places a whole panel (the built-in one, or a
// panel configuration file, or an aircraft's panel folder holding one) before the scripts run;
// --strict makes every panel-file warning an error, there and in the scripts' `panel` lines. --out
// (where the renderer and libwebp are built in) draws: `capture` lines write a PNG of every window
// into DIR, and the frames feed DIR/drive.webp. Exit status: 0 when every script ran, 2 when the
// module could not be taken on, the command line was wrong, the panel configuration was bad, or a
// script line was bad (after the lines before it ran). --serve runs the panel live for a browser
// until SIGINT or SIGTERM (see docs/live.md), then exits with 0.
#include <string>

#include "host/app/app_options.h"
#include "host/app/run_panel.h"
#include "host/app/version.h"

int main(int argc, char** argv) {
    using namespace drennomar::host;
    AppOptions options;
    std::string error;
    bool show_usage = false;
    switch (ParseOptions(argc, argv, &options, &error, &show_usage)) {
        case OptionsOutcome::kHelp:
            PrintHelp(stdout);
            return 0;
        case OptionsOutcome::kVersion:
            return PrintVersion(options.module_path);
        case OptionsOutcome::kBad:
            WriteLine(stderr, "drennomar-panel: " + error);
            if (show_usage) {
                PrintUsage(stderr);
                WriteLine(stderr, "(--help lists the options and the script verbs)");
            }
            return kExitBad;
        case OptionsOutcome::kRun:
            break;
    }
    return RunPanel(options);
}
