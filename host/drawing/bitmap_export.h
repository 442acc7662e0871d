// Pictures of the loaded module for people to look at: any of its bitmaps
// written as PNG, and a snapshot of the panel with every placement drawn by
// the panel renderer, as `render` draws it, on a grey sheet. Both take the
// bitmaps from the module the panel loaded, native or 32-bit Windows.
//
// Script verbs (AddBitmapVerbs):
//   bitmap ID FILE.png          write bitmap ID of the module as PNG, exact
//                               palette colours -> "bitmap ID: W x H, N colours"
//   snapshot FILE.png [labels]  draw every placement at its place on a grey
//                               sheet, with `labels` each gauge's name under it
#pragma once

#include <memory>
#include <string>

#include "host/core/panel_host.h"
#include "host/drawing/panel_pixels.h"
#include "host/library/bmp_reader.h"
#include "host/library/resource_file.h"

namespace drennomar::host {

class ScriptInterpreter;

/// Writes `bitmap` to `path` as a PNG, colour for colour. Throws ResourceError.
void WriteBitmapPng(const IndexedBitmap& bitmap, const std::string& path);

/// The snapshot's scene: every placement at its panel pixel (the sheet's
/// top-left corner is panel pixel 0, 0) on a grey sheet reaching a margin
/// past them, with room under each for its name when `labels`.
Scene SnapshotScene(const PanelHost& panel, const PlacementRects& placing, bool labels);

/// Draws every placement of `panel` on `pixels` and writes the sheet to
/// `path` as PNG; with `labels` each gauge's name under it. Throws
/// ResourceError, also for a bitmap the module lacks.
void WriteSnapshotPng(const PanelHost& panel, PanelPixels& pixels, const std::string& path,
                      bool labels);

/// Adds the verbs `bitmap` and `snapshot`; the snapshot draws on `pixels`,
/// or without them on pixels of its own with the loaded module's bitmaps.
void AddBitmapVerbs(ScriptInterpreter& interpreter, std::shared_ptr<PanelPixels> pixels = nullptr);

}  // namespace drennomar::host
