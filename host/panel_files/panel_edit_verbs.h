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
struct PanelFileEdits {
    std::unique_ptr<PanelFileEditor> editor;
};

/// The edits of `interpreter`'s panel verbs. They live as long as the verbs
/// that hold them.
std::shared_ptr<PanelFileEdits> NewPanelFileEdits(ScriptInterpreter& interpreter);

/// Reads and places `what` (default, a panel.cfg or its folder) as the
/// `panel` verb does, keeping the file open for `interpreter`'s `panel
/// move` and `panel save`. Returns whether the panel was placed.
bool PlacePanelFile(ScriptInterpreter& interpreter, std::string_view what, ConfigReport* report);

/// The editor of the panel file `interpreter` placed last, for callers in
/// C++ (the live page's drag-to-move): Move, Changes, Save. Null where none
/// is open (`panel default`, a panel that failed to place). It lives until
/// the next panel is placed through `interpreter`.
PanelFileEditor* PanelFileEditorOf(ScriptInterpreter& interpreter);

/// Runs `panel move`, `panel changes` or `panel save` on `edits`; false
/// if `call` is none of them (a panel to place).
bool RunPanelEditVerb(VerbCall& call, PanelFileEdits& edits);

}  // namespace drennomar::host
