// The module's own bitmaps, from the resources of the library it came in.
//
// The panel's pictures all come through LoadedModuleBitmaps: the bitmaps
// of the library the panel loaded, native or 32-bit Windows, found by
// the library itself (ModuleLibrary::ResourceBytes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/core/panel_host.h"
#include "host/drawing/bitmap_source.h"
#include "host/library/bmp_reader.h"

namespace drennomar::host {

/// Bitmap `id` of the library `panel` loaded its module from, as the
/// resource holds it (palette and indices). Throws ResourceError naming
/// the bitmap, or when the panel has no module library.
IndexedBitmap LoadedModuleBitmap(const PanelHost& panel, std::uint16_t id);

/// The bitmaps of the library `panel` loaded its module from, whichever
/// module that is when a bitmap is asked for. `panel` must outlive the
/// source; without a module library every bitmap is missing, with why.
std::shared_ptr<BitmapSource> LoadedModuleBitmaps(const PanelHost& panel);

/// The bitmaps of the module library file at `library_path`, read without
/// loading it (for tools and tests). A library whose resources cannot be
/// read gives a source in which every bitmap is missing, with the reason.
std::shared_ptr<BitmapSource> OpenModuleBitmaps(const std::string& library_path);

}  // namespace drennomar::host
