// `checkpoint LABEL`: one line with every read-out a drive follows, each
// under its label, so that a drive's output reads without its script:
//
//   checkpoint at-lm: TIME 00:02 DISTANCE 00.0 RANGE 00.0 BEARING 195 SPEED 0.0 km/h RESET 0
//   WARNING 0
//
// The line labels itself, with or without `labels on`. The time is the tick counter's (TICK18) as
// minutes:seconds of simulated time; DISTANCE, RANGE and BEARING are the HeadingCompass read-outs
// as they show; SPEED the Speed needle's value to a tenth; RESET the image the reset switch shows
// (1: thrown); WARNING the WarningFlag variable. A read-out whose gauge is not placed (or variable
// not yet created) shows `-`.
#pragma once

namespace drennomar::host {

class ScriptInterpreter;

/// Adds the verb `checkpoint`.
void AddCheckpointVerb(ScriptInterpreter& interpreter);

}  // namespace drennomar::host
