// Failures by name and the panel file's problems (see panel_notes.h).
#include "host/live/panel_notes.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace drennomar::host::live {
namespace {

struct FailureTitle {
    FAILURE_KEY key;
    const char* name;
};

/// The failures the rover's gauges follow, named for what the driver
/// loses: key 20 takes out the navigation instruments (the heading card
/// and its read-outs freeze, the speed needle drops to 0), key 10 only the
/// speed indicator (its needle freezes).
constexpr FailureTitle kFailureTitles[] = {
    {10, "Speed indicator"},
    {20, "Navigation system"},
};

const char* ActionName(FailureAction action) {
    switch (action) {
        case FAIL_ACTION_FREEZE:
            return "freeze";
        case FAIL_ACTION_ZERO:
            return "zero";
        default:
            return "none";
    }
}

/// The location "FILE:LINE: " at the start of `line`: where the text after
/// it starts, or 0 when there is none. The file is what comes before the
/// last ":DIGITS: " that starts the message.
std::size_t LocationEnd(std::string_view line, std::string_view* file, int* number) {
    for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
         colon             = line.find(':', colon + 1)) {
        std::size_t d = colon + 1;
        while (d < line.size() && std::isdigit(static_cast<unsigned char>(line[d])) != 0) ++d;
        if (d == colon + 1 || d + 1 >= line.size() || line[d] != ':' || line[d + 1] != ' ')
            continue;
        if (d - colon - 1 > 9) continue;  // not a line number anyone writes
        *file   = line.substr(0, colon);
        *number = std::stoi(std::string(line.substr(colon + 1, d - colon - 1)));
        return d + 2;
    }
    return 0;
}

}  // namespace

PanelProblem ReadProblem(std::string_view line) {
    PanelProblem p;
    std::string_view file;
    int number            = 0;
    std::size_t start     = LocationEnd(line, &file, &number);
    p.file                = std::string(file);
    p.line                = number;
    std::string_view rest = line.substr(start);
    p.level               = "error";
    for (std::string_view level : {"warning", "note", "strict"}) {
        if (rest.size() > level.size() + 1 && rest.substr(0, level.size()) == level &&
            rest.substr(level.size(), 2) == ": ") {
            // A strict check is a warning made an error.
            p.level = level == "strict" ? "error" : std::string(level);
            rest.remove_prefix(level.size() + 2);
            break;
        }
    }
    p.text = std::string(rest);
    return p;
}

std::string_view FailureName(FAILURE_KEY key) {
    for (const FailureTitle& t : kFailureTitles) {
        if (t.key == key) return t.name;
    }
    return "";
}

namespace {

void WriteProblems(JsonWriter& j, const std::vector<std::string>& report_lines) {
    j.Key("problems").BeginArray();
    for (const std::string& line : report_lines) {
        PanelProblem p = ReadProblem(line);
        j.BeginObject().Key("file").String(p.file).Key("line").Int(p.line);
        j.Key("level").String(p.level).Key("text").String(p.text).EndObject();
    }
    j.EndArray();
}

}  // namespace

void WritePanelNotes(JsonWriter& j, const PanelHost& panel,
                     const std::vector<std::string>& report_lines, std::string_view panel_file) {
    // key -> gauge -> (elements that follow the key, their action)
    struct Effect {
        int elements         = 0;
        FailureAction action = FAIL_ACTION_NONE;
    };
    std::map<FAILURE_KEY, std::vector<std::pair<std::string, Effect>>> keys;
    for (const GaugeDef& def : panel.Gauges()) {
        for (const ElementNode& node : def.elements) {
            const FailureRecord* f = node.element->failure_systems;
            for (std::size_t k = 0; f != nullptr && k < kMaxFailureRecords && f[k].key != 0; ++k) {
                auto& effects = keys[f[k].key];
                auto it       = std::find_if(effects.begin(), effects.end(), [&](const auto& e) {
                    return e.first == def.name && e.second.action == f[k].action;
                });
                if (it == effects.end()) {
                    effects.push_back({def.name, Effect{0, f[k].action}});
                    it = effects.end() - 1;
                }
                ++it->second.elements;
            }
        }
    }
    j.Key("failureInfo").BeginArray();
    for (const auto& [key, effects] : keys) {
        j.BeginObject().Key("key").Int(key).Key("name").String(FailureName(key));
        j.Key("effects").BeginArray();
        for (const auto& [gauge, effect] : effects) {
            j.BeginObject().Key("gauge").String(gauge).Key("elements").Int(effect.elements);
            j.Key("action").String(ActionName(effect.action)).EndObject();
        }
        j.EndArray().EndObject();
    }
    j.EndArray();
    WriteProblems(j, report_lines);
    j.Key("panelFile").String(panel_file);
}

std::string ProblemsMessage(const std::vector<std::string>& report_lines, bool kept) {
    JsonWriter j;
    j.BeginObject().Key("type").String("problems");
    WriteProblems(j, report_lines);
    j.Key("kept").Bool(kept).EndObject();
    return j.Text();
}

}  // namespace drennomar::host::live
