// drennomar-panel's command line, read into one struct before anything runs.
//
//   drennomar-panel [--module FILE] [--panel default|FILE|DIR] [--strict]
//                   [--out DIR [--animate-every N] [--no-progress]] [SCRIPT...]
//   drennomar-panel --serve PORT [--listen ADDR] [--module FILE] [--panel ...] [SCRIPT...]
//   drennomar-panel --version | --help
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace drennomar::host {

/// The exit status of a run whose module, command line, panel file or
/// script line was bad.
inline constexpr int kExitBad = 2;

/// Everything the command line says, with the defaults filled in.
struct AppOptions {
    std::string module_path;       // the module to load; empty: DefaultModulePath()
    std::string panel_config;      // --panel: "default", a file or a folder; empty: none
    std::string out_dir;           // --out: where pictures go; empty: no pictures
    long long animate_every = 36;  // panel frames per animation frame; 0: none
    long long serve_port    = -1;  // --serve: the port; < 0: run the scripts and stop
    std::string listen      = "127.0.0.1";
    bool progress           = true;  // the progress line while drawing a drive
    bool strict             = false;
    std::vector<std::string> scripts;  // in turn; "-" is standard input
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    bool Serving() const { return serve_port >= 0; }
};

enum class OptionsOutcome {
    kRun,      // the options are good: run them
    kHelp,     // --help: the usage was asked for
    kVersion,  // --version: the versions were asked for
    kBad,      // the command line is wrong; the reason is in `error`
};

/// Reads argv into `options`. On kBad, `error` holds the line to print
/// (without the program's name) and `show_usage` whether the usage should
/// follow it.
OptionsOutcome ParseOptions(int argc, const char* const* argv, AppOptions* options,
                            std::string* error, bool* show_usage);

/// The short usage, for a wrong command line (on standard error).
void PrintUsage(std::FILE* stream);

/// --help: the usage, every option, the script verbs by group and where the
/// docs are.
void PrintHelp(std::FILE* stream);

/// One line to `stream`, ending in a newline.
void WriteLine(std::FILE* stream, std::string_view line);

}  // namespace drennomar::host
