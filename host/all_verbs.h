// Every verb of the headless panel: the script language's own, the panel
// files', and the looks into the module's resources. The drive's verbs come
// with the drive, from whoever runs one (InstallDrive, host/drive/drive.h).
#pragma once

namespace drennomar::host {

class ScriptInterpreter;

/// Adds every verb the panel knows without a drawing side or a drive;
/// drennomar-panel, the tests and the fuzzers start from this.
void AddAllVerbs(ScriptInterpreter& interpreter);

}  // namespace drennomar::host
