// Every verb of the headless panel: the script language's own, the panel
// files' and the drive's, and the looks into the module's resources.
#pragma once

namespace drennomar::host {

class ScriptInterpreter;

/// Adds every verb the panel knows without a drawing side; drennomar-panel,
/// the tests and the fuzzers start from this.
void AddAllVerbs(ScriptInterpreter& interpreter);

}  // namespace drennomar::host
