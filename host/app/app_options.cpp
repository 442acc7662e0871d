#include "host/app/app_options.h"

#include <algorithm>
#include <string_view>

#include "host/core/text_numbers.h"
#include "host/library/loader.h"

namespace drennomar::host {

void WriteLine(std::FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

void PrintUsage(std::FILE* stream) {
    WriteLine(stream,
              "usage: drennomar-panel [--module FILE] [--panel default|FILE|DIR] [--strict]");
    WriteLine(stream,
              "                       [--out DIR [--animate-every N] [--no-progress]] [SCRIPT...]");
    WriteLine(stream, "Runs panel scripts (no SCRIPT or '-': standard input) on the gauge module,");
    WriteLine(stream, "by default the Drennomar.gau beside this program. --panel places the");
    WriteLine(stream, "built-in panel or a panel configuration (panel.cfg, or a folder holding");
    WriteLine(stream, "one) first; --strict makes its warnings errors. --out DIR");
    WriteLine(stream, "writes a PNG of every window at each capture line and DIR/drive.webp,");
    WriteLine(stream, "an animation frame every N frames (default 36; 0: none).");
    WriteLine(stream, "--serve PORT (0: a free one) runs the panel live in a browser until");
    WriteLine(stream, "interrupted, on 127.0.0.1 unless --listen ADDR says otherwise.");
}

namespace {

/// Walks argv one argument at a time. An option's value follows it
/// ("--panel FILE") or is joined to it ("--panel=FILE").
class ArgumentWalk {
  public:
    ArgumentWalk(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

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
        if (options_done_) return false;
        if (arg_ == option) {
            if (i_ + 1 < argc_)
                *value = argv_[++i_];
            else
                *missing = true;
            return true;
        }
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

bool InRange(const std::string& text, long long low, long long high, long long* value) {
    return ParseInteger(text, value) && *value >= low && *value <= high;
}

/// Takes one option with a value, if the argument is one. Returns false
/// when the argument is none of them; `error` is set when its value is bad.
bool TakeValueOption(ArgumentWalk& walk, AppOptions* options, std::string* error) {
    std::string value;
    bool missing = false;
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
        if (missing || !InRange(value, 0, 1000000, &options->animate_every))
            *error = "--animate-every needs a frame count, 0 to 1000000";
    } else if (walk.Takes("--serve", &value, &missing)) {
        if (missing || !InRange(value, 0, 65535, &options->serve_port))
            *error = "--serve needs a port, 0 to 65535 (0: a free one)";
    } else if (walk.Takes("--listen", &value, &missing)) {
        if (missing || value.empty()) *error = "--listen needs an address";
        options->listen = value;
    } else {
        return false;
    }
    return true;
}

}  // namespace

OptionsOutcome ParseOptions(int argc, const char* const* argv, AppOptions* options,
                            std::string* error, bool* show_usage) {
    *show_usage = false;
    ArgumentWalk walk(argc, argv);
    while (walk.Next()) {
        const std::string& arg = walk.Arg();
        if (walk.Is("--")) {
            walk.EndOptions();
        } else if (walk.Is("--help") || walk.Is("-h")) {
            return OptionsOutcome::kHelp;
        } else if (TakeValueOption(walk, options, error)) {
            if (!error->empty()) return OptionsOutcome::kBad;
        } else if (walk.Is("--no-progress")) {
            options->progress = false;
        } else if (walk.Is("--strict")) {
            options->strict = true;
        } else if (!walk.OptionsDone() && arg.size() > 1 && arg[0] == '-' && arg != "-") {
            *error      = "unknown option " + arg;
            *show_usage = true;
            return OptionsOutcome::kBad;
        } else {
            options->scripts.push_back(arg);
        }
    }
    if (options->module_path.empty()) options->module_path = ProgramFolder() + "Drennomar.gau";
    const auto& scripts = options->scripts;
    if (options->Serving() && (!options->out_dir.empty() ||
                               std::find(scripts.begin(), scripts.end(), "-") != scripts.end())) {
        *error = "--serve takes script files, neither - nor --out";
        return OptionsOutcome::kBad;
    }
    if (scripts.empty() && !options->Serving()) options->scripts.push_back("-");
    return OptionsOutcome::kRun;
}

}  // namespace drennomar::host
