// Verbs that move a placed gauge and write the panel file back.
//
//   panel move WINDOW GAUGE X Y [W H]  move (and resize) the gauge line GAUGE
//                                      (gauge03, htmlgauge00) of WINDOW (its
//                                      index, title or section), in the
//                                      window's design units
//   panel changes                      -> the lines changed so far, each as
//                                      "LINE - before" and "LINE + after"
//   panel save [FILE]                  write the panel file (or FILE); the
//                                      previous file is kept as FILE.bak
//
// They work on the panel file that `panel FILE` (or --panel FILE) placed
// last through the same interpreter.
#pragma once

#include <memory>
#include <string_view>

#include "host/panel_files/panel_description.h"
#include "host/panel_files/panel_editing.h"
#include "host/script/script.h"

namespace drennomar::host {

/// The panel file an interpreter placed last, open for edits; none after
/// `panel default`.
struct PanelFileSession {
    std::unique_ptr<PanelFileEditor> editor;
};

/// A session for `interpreter`'s panel verbs. It lives as long as the verbs
/// that hold it.
std::shared_ptr<PanelFileSession> NewPanelFileSession(ScriptInterpreter& interpreter);

/// Reads and places `what` (default, a panel.cfg or its folder) as the
/// `panel` verb does, keeping the file open for `interpreter`'s `panel
/// move` and `panel save`. Returns whether the panel was placed.
bool PlacePanelFile(ScriptInterpreter& interpreter, std::string_view what, ConfigReport* report);

/// Runs `panel move`, `panel changes` or `panel save` on `session`; false
/// if `call` is none of them (a panel to place).
bool RunPanelEditVerb(VerbCall& call, PanelFileSession& session);

}  // namespace drennomar::host
