// Verbs for whole panels and the drive.
//
//   panel default|FILE|DIR  place the built-in panel, or a panel.cfg (or the one in DIR)
//   panel move|changes|save edit the panel file placed last (panel_edit_verbs.h)
//   strict on|off           whether the panel file's warnings are errors (default off)
//   window list [--gauges]  -> one line per window; with --gauges, a line for
//                              each of its gauges and placeholders after it
//   ramp TOKEN VALUE N      move a token in a straight line to VALUE over the next N frames
//   rover on|off            each frame, move the rover's position (tokens 0x47, 0x48)
//                           by its ground speed (0x227) along its heading (0x53)
//   capture LABEL           pictures of every window, where a drawing side is attached
//   drive default           run the built-in drive (examples/drive.panel)
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "host/core/panel_pictures.h"
#include "host/script/script.h"

namespace drennomar::host {

/// What the drive's verbs set and its frame hooks carry out: the ramps
/// under way, whether the rover moves, and the pictures side.
class DriveState;

/// A drive that hands its captures and frames to `pictures` (null: headless,
/// nothing is drawn). `pictures` must outlive the hooks the drive is in.
std::shared_ptr<DriveState> NewDrive(PanelPictures* pictures = nullptr);

/// Adds the verbs above to `interpreter`; ramp, rover and capture work on
/// `drive`.
void AddPanelFileVerbs(ScriptInterpreter& interpreter, std::shared_ptr<DriveState> drive);

/// Hooks `drive` into every frame of `panel`: the ramps and the rover's
/// motion before the updates, the pictures after them. Replaces the hooks
/// the panel had.
void InstallDriveHooks(PanelHost& panel, std::shared_ptr<DriveState> drive);

/// The text of the built-in drive.
std::string_view DefaultDriveScript();

/// The frames a script asks for with `run N` lines (the built-in drive
/// for `drive default`), for progress reports; 0 where it cannot tell.
std::uint64_t ScriptFrameCount(std::string_view script_text);

}  // namespace drennomar::host
