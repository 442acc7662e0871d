// What every verb of the script language is for, in groups: the text of
// `help`, `help VERB` and drennomar-panel --help. One table for all of them
// (the verbs themselves are registered by the files that implement them),
// so that the command line and the scripts tell the same story.
//
//   help           -> the verbs by group, one line per group
//   help VERB      -> "usage: VERB ARGS" and what it does (and prints)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drennomar::host {

class ScriptInterpreter;

struct VerbHelp {
    const char* group;  // "Gauges and panels", ...
    const char* name;   // "place"
    const char* usage;  // "place GAUGE [X Y [W [H]]]"
    const char* what;   // one sentence: what it does, what it prints
};

/// Every verb drennomar-panel knows, by group, in the order help lists them.
const std::vector<VerbHelp>& AllVerbHelp();

/// The help of `verb`, or null if the table has none.
const VerbHelp* FindVerbHelp(std::string_view verb);

/// The lines of `help`: for each group, "  GROUP: verb verb ...", listing the
/// verbs in `available` (the interpreter's), and after them any verb of
/// `available` the table lacks.
std::vector<std::string> VerbGroupLines(const std::vector<std::string>& available);

/// Adds the verb `help`.
void AddHelpVerb(ScriptInterpreter& interpreter);

}  // namespace drennomar::host
