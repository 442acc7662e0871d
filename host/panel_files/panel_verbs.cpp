// Verbs for whole panels: panel, strict, window (see
// host/panel_files/panel_verbs.h).
#include "host/panel_files/panel_verbs.h"

#include <algorithm>
#include <memory>

#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"

namespace drennomar::host {

namespace {

// Maps a window kind to its name in `window list` lines by the enum's value, so the names must
// stay in the enum's order; the static_assert stops the build if a kind is added without a name.
const char* KindName(WindowKind kind) {
    static constexpr const char* kNames[] = {"2d", "vc"};
    static_assert(std::size(kNames) == static_cast<size_t>(WindowKind::Count));
    return kNames[static_cast<size_t>(kind)];
}

// Prints every line of the report, warnings included, on the interpreter's error output in file
// order; it runs before the Ok check, so the lines are shown even when the verb then fails.
void ReportConfig(ScriptInterpreter& interpreter, const ConfigReport& report) {
    for (const std::string& line : report.InFileOrder()) interpreter.Err()(line);
}

// Takes one word: "default" places the built-in configuration without reading any file, anything
// else is read as a panel.cfg or its folder. The strict flag is set on the report before reading
// and placing, and the configuration is placed even when reading reported errors.
void PanelVerb(ScriptInterpreter& interpreter, VerbCall& call, bool strict) {
    call.AtMost(1);
    std::string_view what = call.Word(0, "panel (default, a panel.cfg file or its folder)");
    ConfigReport report;
    report.strict = strict;
    PanelConfig config =
        what == "default" ? DefaultPanelConfig() : ReadPanelConfig(std::string(what), &report);
    PlacePanelConfig(call.Panel(), config, &report);
    ReportConfig(interpreter, report);
    // The verb fails only after placing and printing, with the count spelled for it, for example
    // "1 error" or "3 errors".
    if (!report.Ok()) {
        call.Fail(Format("%.*s: %zu error%s in the panel configuration", QuotedWidth(what),
                         what.data(), report.errors.size(), report.errors.size() == 1 ? "" : "s"));
    }
}

// Only `list` is accepted as the first word; an optional second word must be --gauges.
void WindowVerb(VerbCall& call) {
    call.AtMost(2);
    std::string_view what = call.Word(0, "what to do (list)");
    if (what != "list") {
        call.Fail(Format("window takes list, not '%.*s'", QuotedWidth(what), what.data()));
    }
    // Any second word turns the gauge lines on, so a wrong option has to fail here rather than be
    // ignored.
    const bool with_gauges = call.Has(1);
    if (with_gauges && call.Word(1, "option") != "--gauges") {
        std::string_view option = call.Word(1, "option");
        call.Fail(
            Format("window list takes --gauges, not '%.*s'", QuotedWidth(option), option.data()));
    }
    const auto& windows = call.Panel().Windows();
    // One pass over the instances counts the gauges of each window, using an instance's window
    // number as an index, so that number must lie within the panel's windows.
    std::vector<int> counts(windows.size(), 0);
    for (const auto& instance : call.Panel().Instances())
        ++counts[static_cast<size_t>(instance->window)];
    // One line per window in index order, for example `0 2d "Main" 1024x768 background 0,0,0
    // gauges 3`; the optional fields appear only when set, and the count is printed even when it
    // is 0.
    for (size_t i = 0; i < windows.size(); ++i) {
        const PanelWindow& w = windows[i];
        std::string line =
            Format("%zu %s \"%s\" %dx%d background %u,%u,%u", i, KindName(w.kind), w.title.c_str(),
                   w.width, w.height, w.background.r, w.background.g, w.background.b);
        if (!w.section.empty()) line += " section " + w.section;
        if (!w.ident.empty()) line += " ident " + w.ident;
        if (!w.background_file.empty()) line += " file " + w.background_file;
        if (!w.visible) line += " hidden";
        if (w.logic_only) line += " logic-only";
        line += Format(" gauges %d", counts[i]);
        if (!w.placeholders.empty()) line += Format(" placeholders %zu", w.placeholders.size());
        call.Print(line);
        if (!with_gauges) continue;
        // Then what stands on the window, ours in placement order and the
        // others' in file order, each with its place and size in pixels.
        for (const auto& instance : call.Panel().Instances()) {
            // The instances are scanned again for each window, so each window's gauges come out in
            // Instances() order.
            if (instance->window != static_cast<int>(i)) continue;
            call.Print(Format("  gauge %s!%s at %d,%d size %dx%d",
                              call.Panel().ModuleName().c_str(), instance->def->name.c_str(),
                              instance->position.x, instance->position.y, instance->width,
                              instance->height));
        }
        for (const Placeholder& p : w.placeholders) {
            std::string entry = Format("  placeholder %s at %d,%d size %dx%d", p.reference.c_str(),
                                       p.position.x, p.position.y, p.width, p.height);
            if (!p.parameters.empty()) entry += " parameters \"" + p.parameters + "\"";
            // Each placeholder line ends with its `where` in parentheses.
            call.Print(entry + " (" + p.where + ")");
        }
    }
}

}  // namespace

// The flag lives in a shared_ptr held by both the panel and strict lambdas, so it outlives this
// call and a `strict on` changes every later `panel`; the panel verb reads it when it runs, not
// when it is added.
void AddPanelFileVerbs(ScriptInterpreter& interpreter) {
    ScriptInterpreter* self = &interpreter;
    auto strict             = std::make_shared<bool>(false);  // `strict on`: warnings are errors

    interpreter.AddVerb("panel",
                        [self, strict](VerbCall& call) { PanelVerb(*self, call, *strict); });
    // Takes at most one word, read as on or off, and stores it for the panel verb.
    interpreter.AddVerb("strict", [strict](VerbCall& call) {
        call.AtMost(1);
        *strict = call.OnOff(0, "strict (whether panel-file warnings are errors)");
    });
    // Needs no shared state, so the function itself is added.
    interpreter.AddVerb("window", &WindowVerb);
}

}  // namespace drennomar::host
