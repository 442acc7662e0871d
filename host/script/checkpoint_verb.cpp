/*
 * Registers the `checkpoint` verb, which prints one self-labelled line. The line holds the
 * simulated time from the TICK18 token, texts, a value and an icon index read from the first
 * placement of named gauges, and the warning variable. Find walks from gauge name to placement 1
 * to element index, and any missing step turns that read-out into `-`. The line goes out through
 * PrintAsIs, so `labels on` adds no prefix.
 */
#include "host/script/checkpoint_verb.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/script/script.h"
#include "panel/tokens.h"

namespace drennomar::host {

namespace {

// Where the read-outs are in their gauges' element trees (drawing order).
struct ReadOut {
    const char* label;
    const char* gauge;
    int element;
};
// Each element is an index into the elements of the gauge's first placement, as Find reads them.
constexpr ReadOut kDistance = {"DISTANCE", "HeadingCompass", 4};
constexpr ReadOut kRange    = {"RANGE", "HeadingCompass", 3};
constexpr ReadOut kBearing  = {"BEARING", "HeadingCompass", 2};
constexpr ReadOut kSpeed    = {"SPEED", "Speed", 1};
constexpr ReadOut kReset    = {"RESET", "SwitchesReset", 1};

constexpr double kTicksPerSecond = 18.0;

/// The first placement's state of the read-out's element, or null.
const ElementState* Find(PanelHost& panel, const ReadOut& read_out) {
    const GaugeDef* gauge = panel.FindGauge(read_out.gauge);
    if (gauge == nullptr) return nullptr;
    const GaugeInstance* instance = panel.FindInstance(*gauge, 1);
    // An index past the placement's elements gives null instead of reading out of range.
    if (instance == nullptr || std::size_t(read_out.element) >= instance->elements.size()) {
        return nullptr;
    }
    return &instance->elements[std::size_t(read_out.element)];
}

std::string Text(PanelHost& panel, const ReadOut& read_out) {
    const ElementState* s = Find(panel, read_out);
    // Before its first update a read-out shows nothing; `-` keeps the line's
    // columns.
    if (s == nullptr || s->text == nullptr || s->text[0] == '\0') return "-";
    return s->text.get();
}

std::string SimulatedTime(double ticks) {
    // A negative or NaN count fails the first test and one above 1e12 fails the second; both print
    // `-`. 2000 ticks are 111 whole seconds, printed as "01:51".
    if (!(ticks >= 0.0) || ticks > 1e12) return "-";
    const auto seconds = static_cast<long long>(ticks / kTicksPerSecond);
    return Format("%02lld:%02lld", seconds / 60, seconds % 60);
}

}  // namespace

void AddCheckpointVerb(ScriptInterpreter& interpreter) {
    interpreter.AddVerb("checkpoint", [](VerbCall& call) {
        // Since Word(0) is required, the verb takes exactly one label.
        call.AtMost(1);
        const std::string_view label = call.Word(0, "checkpoint label");
        PanelHost& panel             = call.Panel();

        std::string line = Format("checkpoint %.*s: TIME %s", QuotedWidth(label), label.data(),
                                  SimulatedTime(panel.Token(TICK18)).c_str());
        for (const ReadOut& text : {kDistance, kRange, kBearing}) {
            line += Format(" %s %s", text.label, Text(panel, text).c_str());
        }
        const ElementState* speed = Find(panel, kSpeed);
        line += speed != nullptr ? Format(" %s %.1f km/h", kSpeed.label, speed->value)
                                 : Format(" %s -", kSpeed.label);
        const ElementState* reset = Find(panel, kReset);
        line += reset != nullptr ? Format(" %s %d", kReset.label, reset->icon_index)
                                 : Format(" %s -", kReset.label);
        const auto& names = panel.NamedNames();
        // The variable is read only when its name is among the named ones, so a variable not yet
        // created shows `-`.
        const bool warning_known =
            std::find(names.begin(), names.end(), kNamedWarningFlag) != names.end();
        line += warning_known ? " WARNING " + Real17(panel.Named(kNamedWarningFlag))
                              : std::string(" WARNING -");
        call.PrintAsIs(line);
    });
}

}  // namespace drennomar::host
