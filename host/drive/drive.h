// The drive: what moves the panel along frame after frame besides its
// gauges, and its verbs.
//
//   ramp TOKEN VALUE N      move a token in a straight line to VALUE over the next N frames
//   rover on|off            each frame, move the rover's position (tokens 0x47, 0x48)
//                           by its ground speed (0x227) along its heading (0x53)
//   capture LABEL           pictures of every window, where a drawing side is attached
//   drive default           run the built-in drive (examples/drive.panel)
//
// Whoever runs a drive installs it (InstallDrive): its verbs go into the
// interpreter and its hooks into every frame of the interpreter's panel,
// the ramps and the rover's motion before the updates, the pictures after
// them.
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

/// Adds the verbs above to `interpreter` and hooks a drive into every frame
/// of its panel (replacing the hooks the panel had). The drive hands its
/// captures and frames to `pictures` (null: headless, nothing is drawn),
/// which must outlive the hooks. Returns the drive.
std::shared_ptr<DriveState> InstallDrive(ScriptInterpreter& interpreter,
                                         PanelPictures* pictures = nullptr);

/// The text of the built-in drive.
std::string_view DefaultDriveScript();

/// The frames a script asks for with `run N` lines (the built-in drive
/// for `drive default`), for progress reports; 0 where it cannot tell.
std::uint64_t ScriptFrameCount(std::string_view script_text);

}  // namespace drennomar::host
