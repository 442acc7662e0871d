// Verbs for whole panels (the drive's are in host/drive/drive.h).
//
//   panel default|FILE|DIR  place the built-in panel, or a panel.cfg (or the one in DIR)
//   strict on|off           whether the panel file's warnings are errors (default off)
//   window list [--gauges]  -> one line per window; with --gauges, a line for
//                              each of its gauges and placeholders after it
#pragma once

#include "host/script/script.h"

namespace drennomar::host {

/// Adds the verbs above to `interpreter`.
void AddPanelFileVerbs(ScriptInterpreter& interpreter);

}  // namespace drennomar::host
