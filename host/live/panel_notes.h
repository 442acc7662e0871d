// What the live page says about the panel beyond its pictures and values:
// the simulated failures by name with what each stops, and the problems
// the panel file has, each at its FILE:LINE.
//
// Both go into the page's welcome (the hello message) and, when the panel
// file is read again, into a message of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/json_writer.h"
#include "host/core/panel_host.h"

namespace drennomar::host::live {

/// One finding of reading or placing a panel file, as the page lists it.
struct PanelProblem {
    std::string file;   // "" when the line named none
    int line = 0;       // 0: the file as a whole
    std::string level;  // "error", "warning" or "note"
    std::string text;   // without the location and the level
};

/// Reads a report line, "FILE:LINE: warning: text", "FILE:LINE: text" (an
/// error), "FILE:LINE: note: text", or any other text (an error of no file).
PanelProblem ReadProblem(std::string_view line);

/// The readable name of a simulated failure key; "" for one we do not know.
std::string_view FailureName(FAILURE_KEY key);

/// Writes, as keys of the object under way:
///   "failureInfo": [{key, name, effects: [{gauge, elements, action}]}]
///     every failure key an element of `panel`'s gauges names, with each
///     gauge's elements that follow it and what they do ("freeze", "zero");
///   "problems": [{file, line, level, text}] from `report_lines`;
///   "panelFile": the panel file the panel was read from ("" for the
///     built-in panel).
void WritePanelNotes(JsonWriter& j, const PanelHost& panel,
                     const std::vector<std::string>& report_lines, std::string_view panel_file);

/// The problems alone, as the message {"type":"problems", "problems": [...],
/// "kept": whether the panel on screen is the last good one}.
std::string ProblemsMessage(const std::vector<std::string>& report_lines, bool kept);

}  // namespace drennomar::host::live
