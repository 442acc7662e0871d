// Every verb of the headless panel: the script language's own, the panel
// files' and the drive's, and the looks into the module's resources.
#pragma once

namespace drennomar::host {

class PanelPictures;
class ScriptInterpreter;

/// Adds every verb the panel knows without a drawing side, and hooks the
/// drive those verbs set up (ramps, the rover, `pictures`: null for none)
/// into the frames of the interpreter's panel; drennomar-panel, the tests
/// and the fuzzers start from this. `pictures` must outlive the hooks.
void AddAllVerbs(ScriptInterpreter& interpreter, PanelPictures* pictures = nullptr);

}  // namespace drennomar::host
