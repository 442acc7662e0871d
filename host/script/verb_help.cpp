/*
 * Serves one fixed table of verb help, grouped, to three readers: a lookup of one verb's entry,
 * the grouped listing, and the script verb `help` that prints either. The listing and `help`
 * filter the table through the interpreter's verb names, so only registered verbs are shown, and
 * registered verbs the table lacks still appear, under "Others". The table is built on the first
 * call to AllVerbHelp and reused after that.
 */
#include "host/script/verb_help.h"

#include <algorithm>

#include "host/core/nearest_names.h"
#include "host/script/script.h"

namespace drennomar::host {

namespace {

// Group titles. VerbGroupLines starts a new line each time the group changes between consecutive
// listed entries, so each group's entries must stay together in the table, or its title is printed
// twice.
constexpr const char* kGauges   = "Gauges and panels";
constexpr const char* kInputs   = "Simulation inputs";
constexpr const char* kTime     = "Time and clicks";
constexpr const char* kReadOuts = "Read-outs";
constexpr const char* kPictures = "Pictures";
constexpr const char* kModule   = "The module itself";
constexpr const char* kScript   = "Scripts";

}  // namespace

// The static vector is initialised once, on first use, and the reference stays valid for the rest
// of the program.
const std::vector<VerbHelp>& AllVerbHelp() {
    static const std::vector<VerbHelp> kHelp = {
        // clang-format off
        {kGauges,   "place",    "place GAUGE [X Y [W [H]]]",      "places a new instance of GAUGE at panel pixel X,Y (default 0 0), W wide (default its own width), H high"},
        {kGauges,   "panel",    "panel default|FILE|DIR",         "places the built-in panel, or a panel configuration (panel.cfg, or the one in folder DIR): its windows, then its gauges"},
        {kGauges,   "window",   "window list [--gauges]",         "prints one line per window of the panel; with --gauges, a line per gauge under it"},
        {kGauges,   "strict",   "strict on|off",                  "while on, every warning of a panel file is an error"},
        {kInputs,   "token",    "token ID VALUE",                 "sets simulation variable ID (decimal or 0x hex) to VALUE"},
        {kInputs,   "named",    "named NAME VALUE",               "writes the named panel variable NAME, creating it"},
        {kInputs,   "ramp",     "ramp ID VALUE N",                "moves token ID in a straight line to VALUE over the next N frames"},
        {kInputs,   "rover",    "rover on|off",                   "while on, each frame moves the rover's latitude and longitude by its ground speed along its heading"},
        {kInputs,   "fail",     "fail KEY on|off",                "activates or clears simulated failure KEY"},
        {kTime,     "run",      "run N",                          "runs N frames of 1/18 s: the tick counter, ramps and the rover move, then every placement updates"},
        {kTime,     "update",   "update [GAUGE]",                 "updates every placement once (or that one) without moving the clock"},
        {kTime,     "callback", "callback GAUGE [CODE]",          "calls the gauge's callback once with service code CODE (default 0)"},
        {kTime,     "click",    "click GAUGE X Y",                "clicks gauge pixel X,Y with the left button; prints the handler's result, or none"},
        {kTime,     "draw",     "draw GAUGE [PHASE]",             "calls the placement's generate routine with PHASE (default 0), then its draw routine"},
        {kTime,     "drive",    "drive default",                  "runs the built-in drive on the panel placed before it; prints its checkpoints"},
        {kReadOuts, "checkpoint", "checkpoint LABEL",             "prints one labelled line of the rover's read-outs: time, distance, range, bearing, speed, reset switch and warning flag"},
        {kReadOuts, "text",     "text GAUGE E",                   "prints the text element E of GAUGE shows"},
        {kReadOuts, "value",    "value GAUGE E",                  "prints element E's value at its last update (a slider: H V)"},
        {kReadOuts, "angle",    "angle GAUGE E",                  "prints needle E's turn in degrees"},
        {kReadOuts, "offset",   "offset GAUGE E",                 "prints slider E's image offset, X Y pixels"},
        {kReadOuts, "icon",     "icon GAUGE E",                   "prints the index (from 0) of the image icon E shows"},
        {kReadOuts, "flags",    "flags GAUGE E",                  "prints element E's image flags, 0x%08X"},
        {kReadOuts, "tooltip",  "tooltip GAUGE X Y",              "prints the tooltip at gauge pixel X,Y, or none"},
        {kReadOuts, "print",    "print token ID | print named NAME", "prints a simulation variable or a named panel variable"},
        {kPictures, "capture",  "capture LABEL",                  "with --out DIR, writes DIR/LABEL-2d.png and DIR/LABEL-vc.png, one per window"},
        {kPictures, "render",   "render FILE.png [WINDOW]",       "draws one window (index, title or section; default the main panel) as a PNG"},
        {kPictures, "snapshot", "snapshot FILE.png [labels]",     "draws every placement on a grey sheet as a PNG, with labels each gauge's name"},
        {kPictures, "bitmap",   "bitmap ID FILE.png",             "writes the module's bitmap ID as a PNG; prints its size and colours"},
        {kModule,   "dump",     "dump GAUGE",                     "prints the gauge's definition as one line of JSON (the gauge need not be placed)"},
        {kModule,   "resource", "resource bitmap ID [LANG] | resource version [ID [LANG]]", "prints what the module's bitmap or version block says"},
        {kModule,   "trace",    "trace on|off",                   "while on, prints a line for every panel-service call the module makes"},
        {kScript,   "echo",     "echo TEXT",                      "prints TEXT"},
        {kScript,   "labels",   "labels on|off",                  "while on, each line a command prints begins with the command and a colon"},
        {kScript,   "help",     "help [VERB]",                    "lists the verbs by group, or says what VERB does"},
        // clang-format on
    };
    return kHelp;
}

// A linear, exact, case-sensitive scan that returns the first entry whose name matches. There is
// one entry per verb name, so the order of entries does not change the result.
const VerbHelp* FindVerbHelp(std::string_view verb) {
    for (const VerbHelp& help : AllVerbHelp()) {
        if (verb == help.name) return &help;
    }
    return nullptr;
}

// Example: with available {"place", "token", "named", "foo"}, the lines are "  Gauges and panels:
// place", "  Simulation inputs: token named" and "  Others: foo". Groups follow table order, and
// "Others" follows the order of `available`.
std::vector<std::string> VerbGroupLines(const std::vector<std::string>& available) {
    auto has = [&](std::string_view name) {
        return std::find(available.begin(), available.end(), name) != available.end();
    };
    std::vector<std::string> lines;
    // Starts empty so the first listed entry always pushes a title line before lines.back() is
    // used. This relies on no group title being empty.
    std::string group;
    for (const VerbHelp& help : AllVerbHelp()) {
        // Table verbs the interpreter has not registered are left out, and a group with none of
        // its verbs registered gets no line.
        if (!has(help.name)) continue;
        if (help.group != group) {
            group = help.group;
            lines.push_back("  " + group + ":");
        }
        lines.back() += std::string(" ") + help.name;
    }
    std::string others;
    // Registered verbs with no table entry, such as those registered without help text, are still
    // listed so that none is hidden.
    for (const std::string& name : available) {
        if (FindVerbHelp(name) == nullptr) others += " " + name;
    }
    if (!others.empty()) lines.push_back("  Others:" + others);
    return lines;
}

void AddHelpVerb(ScriptInterpreter& interpreter) {
    // The lambda keeps the interpreter's address rather than a copy of its verb list. The names
    // are read at every call, so verbs added after `help` are listed too.
    ScriptInterpreter* self = &interpreter;
    interpreter.AddVerb("help", [self](VerbCall& call) {
        call.AtMost(1);
        // The registered names decide what exists; the table only supplies the text.
        const std::vector<std::string> available = self->VerbNames();
        if (!call.Has(0)) {
            call.Print("verbs (help VERB says more):");
            for (const std::string& line : VerbGroupLines(available)) call.Print(line);
            return;
        }
        const std::string_view verb = call.Word(0, "verb");
        // An unknown verb is reported with the nearest registered names as a suggestion, not with
        // names from the table.
        if (std::find(available.begin(), available.end(), verb) == available.end()) {
            call.Fail(Format("no verb '%.*s'", QuotedWidth(verb), verb.data()) +
                      DidYouMean(verb, available));
        }
        const VerbHelp* help = FindVerbHelp(verb);
        // The verb is registered but the table has no entry for it, so only its name can be
        // printed.
        if (help == nullptr) {
            call.Print(Format("usage: %.*s ...", QuotedWidth(verb), verb.data()));
            return;
        }
        // Two lines: the usage, then the description, indented by two spaces.
        call.Print(std::string("usage: ") + help->usage);
        call.Print(std::string("  ") + help->what);
    });
}

}  // namespace drennomar::host
