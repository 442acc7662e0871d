/*
 * Reads drennomar-panel's command line into AppOptions and prints its usage and help. ParseOptions
 * walks argv with ArgumentWalk, tries each value option through TakeValueOption and then the plain
 * flags, and stops at the first bad argument with its error text. Once the walk ends, it fills in
 * the default module, checks the serving rules and adds standard input when no script was named.
 * PrintHelp builds its verb list from the verb help table, so a new verb shows up there without a
 * change here.
 */
#include "host/app/app_options.h"

#include <algorithm>
#include <string_view>

#include "host/app/default_module.h"
#include "host/core/nearest_names.h"
#include "host/core/text_numbers.h"
#include "host/script/verb_help.h"

namespace drennomar::host {

// fwrite with the view's size is used because a string_view need not end in a terminator, which
// fputs would need.
void WriteLine(std::FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

void PrintUsage(std::FILE* stream) {
    WriteLine(stream,
              "usage: drennomar-panel [--module FILE] [--panel default|FILE|DIR] [--strict]");
    WriteLine(stream,
              "                       [--out DIR [--animate-every N] [--no-progress]] [SCRIPT...]");
    WriteLine(stream,
              "       drennomar-panel --serve PORT [--listen ADDR] [--module FILE] "
              "[--panel ...] [SCRIPT...]");
    WriteLine(stream, "       drennomar-panel --version | --help");
}

void PrintHelp(std::FILE* stream) {
    PrintUsage(stream);
    WriteLine(stream, "");
    WriteLine(stream, "Runs panel scripts (no SCRIPT or '-': standard input) on the gauge module,");
    WriteLine(stream, "by default the Drennomar.gau beside this program, or the installed one.");
    WriteLine(stream, "");
    WriteLine(stream,
              "  --module FILE        load the module from FILE (a 32-bit Windows one runs");
    WriteLine(stream, "                       on the processor in its 32-bit mode, or emulated:");
    WriteLine(stream, "                       DRENNOMAR_PE32_CPU=processor|emulator)");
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
    // Only the names are taken here; VerbGroupLines lays them out by group.
    std::vector<std::string> verbs;
    for (const VerbHelp& help : AllVerbHelp()) verbs.emplace_back(help.name);
    for (const std::string& line : VerbGroupLines(verbs)) WriteLine(stream, line);
    WriteLine(stream, "");
    WriteLine(stream, "More: man drennomar-panel; the script language in docs/panel-host.md,");
    WriteLine(stream, "panels and drives in docs/panels.md, the live panel in docs/live.md");
    WriteLine(stream, "(installed under /usr/share/doc/drennomar-panel/).");
}

namespace {

// Every option, for the suggestions an unknown one gets.
const std::vector<std::string> kOptions = {
    "--module",      "--panel", "--strict", "--out",     "--animate-every",
    "--no-progress", "--serve", "--listen", "--version", "--help",
};

/// Walks argv one argument at a time. An option's value follows it
/// ("--panel FILE") or is joined to it ("--panel=FILE").
class ArgumentWalk {
  public:
    ArgumentWalk(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // i_ starts at 0 and is raised before each read, so argv[0], the program's name, is never
    // looked at.
    bool Next() {
        if (++i_ >= argc_) return false;
        arg_ = argv_[i_];
        return true;
    }
    const std::string& Arg() const { return arg_; }
    bool OptionsDone() const { return options_done_; }
    void EndOptions() { options_done_ = true; }

    /// Whether the argument is `option` (with or without a value), which
    /// then goes into `value`; `missing` is set when no value came.
    bool Takes(std::string_view option, std::string* value, bool* missing) {
        *missing = false;
        // After "--" nothing is an option, so "--module" there is taken as a script name.
        if (options_done_) return false;
        if (arg_ == option) {
            // The separate form takes the next argument whatever it is, so "--out --strict" makes
            // "--strict" the folder.
            if (i_ + 1 < argc_)
                *value = argv_[++i_];
            else
                *missing = true;
            return true;
        }
        // For the joined form, "--panel=a.cfg" is longer than "--panel", starts with it and has
        // '=' at index 7, so the value is "a.cfg"; "--panelx" fails the '=' test and ends as an
        // unknown option.
        if (arg_.size() > option.size() && arg_.compare(0, option.size(), option) == 0 &&
            arg_[option.size()] == '=') {
            *value = arg_.substr(option.size() + 1);
            return true;
        }
        return false;
    }
    bool Is(std::string_view flag) const { return !options_done_ && arg_ == flag; }

  private:
    int argc_;
    const char* const* argv_;
    int i_ = 0;
    std::string arg_;
    bool options_done_ = false;
};

// ParseInteger fills `value` even when it then falls outside low..high; the caller treats false as
// a bad value either way.
bool InRange(const std::string& text, long long low, long long high, long long* value) {
    return ParseInteger(text, value) && *value >= low && *value <= high;
}

/// Takes one option with a value, if the argument is one. Returns false
/// when the argument is none of them; `error` is set when its value is bad.
bool TakeValueOption(ArgumentWalk& walk, AppOptions* options, std::string* error) {
    std::string value;
    bool missing = false;
    // With no value, the empty one is still stored, but the error set here makes ParseOptions
    // return kBad before it is used.
    if (walk.Takes("--module", &value, &missing)) {
        if (missing) *error = "--module needs a file";
        options->module_path = value;
    } else if (walk.Takes("--panel", &value, &missing)) {
        if (missing) *error = "--panel needs default, a file or a folder";
        options->panel_config = value;
    } else if (walk.Takes("--out", &value, &missing)) {
        if (missing) *error = "--out needs a folder";
        options->out_dir = value;
    } else if (walk.Takes("--animate-every", &value, &missing)) {
        // "--animate-every 2000000" parses as an integer but is above 1000000, so it gets the same
        // error as a missing count.
        if (missing || !InRange(value, 0, 1000000, &options->animate_every))
            *error = "--animate-every needs a frame count, 0 to 1000000";
    } else if (walk.Takes("--serve", &value, &missing)) {
        if (missing || !InRange(value, 0, 65535, &options->serve_port))
            *error = "--serve needs a port, 0 to 65535 (0: a free one)";
    } else if (walk.Takes("--listen", &value, &missing)) {
        // The empty check turns away "--listen=", which would otherwise pass as a value.
        if (missing || value.empty()) *error = "--listen needs an address";
        options->listen = value;
    } else {
        // False hands the argument back to ParseOptions for the plain flags and the unknown-option
        // check.
        return false;
    }
    return true;
}

}  // namespace

OptionsOutcome ParseOptions(int argc, const char* const* argv, AppOptions* options,
                            std::string* error, bool* show_usage) {
    *show_usage  = false;
    bool version = false;
    ArgumentWalk walk(argc, argv);
    // Each argument takes the first branch that matches it; --help returns at once, so a bad
    // argument after it is never seen, while one before it has already returned kBad.
    while (walk.Next()) {
        const std::string& arg = walk.Arg();
        if (walk.Is("--")) {
            walk.EndOptions();
        } else if (walk.Is("--help") || walk.Is("-h")) {
            return OptionsOutcome::kHelp;
        } else if (walk.Is("--version")) {
            // --version is only noted, so that the default module path is filled in before it is
            // reported; a bad argument later still ends in kBad.
            version = true;
        } else if (TakeValueOption(walk, options, error)) {
            if (!error->empty()) return OptionsOutcome::kBad;
        } else if (walk.Is("--no-progress")) {
            options->progress = false;
        } else if (walk.Is("--strict")) {
            options->strict = true;
        } else if (!walk.OptionsDone() && arg.size() > 1 && arg[0] == '-' && arg != "-") {
            *error = "unknown option " + arg + DidYouMean(arg.substr(0, arg.find('=')), kOptions);
            *show_usage = true;
            // The suggestion is made from the name before any '=', so "--modle=x" is compared as
            // "--modle".
            return OptionsOutcome::kBad;
        } else {
            // Anything else, "-" and every argument after "--" included, is a script, kept in
            // command-line order.
            options->scripts.push_back(arg);
        }
    }
    // Filled in before the version check, so --version reports the module that a run would load.
    if (options->module_path.empty()) options->module_path = DefaultModulePath();
    if (version) return OptionsOutcome::kVersion;
    const auto& scripts = options->scripts;
    // This check runs after the walk, so the order of --serve and --out on the line does not
    // matter.
    if (options->Serving() && (!options->out_dir.empty() ||
                               std::find(scripts.begin(), scripts.end(), "-") != scripts.end())) {
        *error = "--serve takes script files, neither - nor --out";
        return OptionsOutcome::kBad;
    }
    // Only a run that does not serve falls back to standard input; a serve may run with no scripts
    // at all.
    if (scripts.empty() && !options->Serving()) options->scripts.push_back("-");
    return OptionsOutcome::kRun;
}

}  // namespace drennomar::host
