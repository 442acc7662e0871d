// Pictures of the loaded module for people to look at: any of its bitmaps
// written as PNG, and a snapshot of the panel with every placement drawn by
// the panel renderer, as `render` draws it, on a grey sheet.
//
// Script verbs (AddBitmapVerbs):
//   bitmap ID FILE.png          write bitmap ID of the module as PNG, exact
//                               palette colours -> "bitmap ID: W x H, N colours"
//   snapshot FILE.png [labels]  draw every placement at its place on a grey
//                               sheet, with `labels` each gauge's name under it
#pragma once

#include <string>

#include "host/core/panel_host.h"
#include "host/drawing/bitmap_source.h"
#include "host/drawing/renderer.h"
#include "host/library/bmp_reader.h"
#include "host/library/resource_file.h"

namespace drennomar::host {

class ScriptInterpreter;

/// The file of the library the panel loaded its module from. Throws
/// ResourceError if the panel has no module or the file cannot be told.
std::string ModuleLibraryFile(const PanelHost& panel);

/// Writes `bitmap` to `path` as an RGB PNG. Throws ResourceError.
void WriteBitmapPng(const IndexedBitmap& bitmap, const std::string& path);

/// The snapshot's scene: every placement at its panel pixel (the sheet's
/// top-left corner is panel pixel 0, 0) on a grey sheet reaching a margin
/// past them, with room under each for its name when `labels`.
Scene SnapshotScene(const PanelHost& panel, PanelRenderer& renderer, bool labels);

/// Draws every placement of `panel` with the module's bitmaps from
/// `bitmaps` and writes the sheet to `path` as PNG; with `labels` each
/// gauge's name under it. Throws ResourceError, also for a bitmap the
/// module lacks.
void WriteSnapshotPng(const PanelHost& panel, BitmapSource& bitmaps, const std::string& path,
                      bool labels);

/// Adds the verbs `bitmap` and `snapshot`.
void AddBitmapVerbs(ScriptInterpreter& interpreter);

}  // namespace drennomar::host
