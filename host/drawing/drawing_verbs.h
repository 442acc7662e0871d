// The script verbs that draw: `render FILE.png [WINDOW]`. They live beside
// the renderer, outside the host core, so that the core needs no drawing
// library; drennomar-panel adds them to its interpreter with AddDrawingVerbs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/drawing/bitmap_source.h"
#include "host/drawing/panel_pixels.h"
#include "host/script/script.h"

namespace drennomar::host {

/// Chooses what `render` draws: the scene of `window` (empty: the whole
/// panel), its placements measured by `placing`. Returns false with why in
/// `error`.
using SceneChooser = std::function<bool(PanelHost& panel, const PlacementRects& placing,
                                        std::string_view window, Scene* scene, std::string* error)>;

/// The default chooser: every placement on one canvas just big enough for
/// them all, on black; a panel without windows has no window to name.
bool ChooseWholePanel(PanelHost& panel, const PlacementRects& placing, std::string_view window,
                      Scene* scene, std::string* error);

/// Adds `render` to `interpreter`, drawing on `pixels` (shared with
/// whatever else draws the panel).
void AddDrawingVerbs(ScriptInterpreter& interpreter, std::shared_ptr<PanelPixels> pixels,
                     SceneChooser chooser = ChooseWholePanel);
/// The same with pixels of its own, drawn with bitmaps from `bitmaps`.
void AddDrawingVerbs(ScriptInterpreter& interpreter, std::shared_ptr<BitmapSource> bitmaps,
                     SceneChooser chooser = ChooseWholePanel);

}  // namespace drennomar::host
