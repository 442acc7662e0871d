// Panel configurations in the simulator's own format (panel.cfg).
//
// A configuration names the panel's windows and puts gauges on them:
//
//   [Window Titles]
//   Window00=Main Panel
//
//   [Window00]
//   size_mm=500,600            // design size: the units of every gauge line
//   Background_color=0,0,0     // or file=console.bmp
//   position=7
//   visible=1
//   ident=MAIN_PANEL
//   window_size=0.5,1.0
//   window_pos=0.0,0.0
//   gauge00=Drennomar!Background, 0, 0
//   gauge01=Drennomar!HeadingCompass, 30, 60[, w[, h]]
//
//   [Vcockpit01]               // a texture the virtual cockpit wears
//   size_mm=640,600
//   pixel_size=640,600
//   texture=$Drennomar_VC
//   Background_color=0,0,0
//   gauge00=Drennomar!BackgroundVC, 0, 0
//
// Reading is tolerant in the ways users' files need: section names and keys
// in any case, blanks around values and around the parts of a gauge
// reference, a size given as one value, gaps in gauge numbers, `//` and `;`
// comments, and everything real aircraft's files of either format carry:
// other modules' gauges (kept as placeholders), module names with their
// folder, parameters after a gauge's size, empty fields, sections of size 0
// that only run their gauges, and the keys the panel has no use for. What
// the panel does not use is a warning; what it cannot make sense of is an
// error. Both are `FILE:LINE: text` (line 0: the file as a whole), reported
// together in file order. Numbers are read whole and range-checked, never
// wrapped.
//
// The description is host/panel_files/panel_description.h, reading it from
// text panel_reading.h, placing it on a panel panel_placing.h; this header
// brings the three.
#pragma once

#include "host/panel_files/panel_description.h"
#include "host/panel_files/panel_placing.h"
#include "host/panel_files/panel_reading.h"
