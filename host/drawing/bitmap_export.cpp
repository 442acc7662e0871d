/*
 * Serves the `bitmap` and `snapshot` script verbs and the PNG writers behind them. `bitmap` loads
 * one indexed bitmap of the panel's module, turns it into opaque ARGB and writes it. `snapshot`
 * builds a scene just large enough for every placement, has PanelPixels draw it on its snapshot
 * canvas, rejects a frame that uses a bitmap the module lacks, can label each placement, and
 * writes the sheet. A ResourceError from loading, drawing or writing is reported through the
 * verb's Fail. The snapshot draws on the PanelPixels given to AddBitmapVerbs, or builds its own
 * PanelPixels for each call when none was given.
 */
#include "host/drawing/bitmap_export.h"

#include <algorithm>
#include <vector>

#include "host/drawing/module_bitmaps.h"
#include "host/drawing/png_writer.h"
#include "host/script/script.h"

namespace drennomar::host {
namespace {

// The snapshot's sheet: grey, with a margin right and below, and room
// under each gauge for its name.
constexpr std::uint32_t kSheetGrey = 0x6B6E73;
constexpr int kSheetMarginPx       = 8;
// Each placement's bottom counts 16 pixels lower when labelled, and its name starts 2 pixels below
// the placement.
constexpr int kLabelRoomPx         = 16;
constexpr int kLabelGapPx          = 2;

void BitmapVerb(VerbCall& call) {
    call.AtMost(2);
    // The identifier is range-checked to 0..0xFFFF by Integer before the narrowing cast, so it
    // cannot wrap.
    const auto id          = std::uint16_t(call.Integer(0, "bitmap identifier", 0, 0xFFFF));
    const std::string path = std::string(call.Word(1, "PNG file"));
    try {
        const IndexedBitmap bitmap = LoadedModuleBitmap(call.Panel(), id);
        WriteBitmapPng(bitmap, path);
        call.Print(Format("bitmap %s: %d x %d, %zu colours", ResourceIdText(id).c_str(),
                          bitmap.width, bitmap.height, bitmap.palette.size()));
    } catch (const ResourceError& e) {
        call.Fail(e.what());
    }
}

void SnapshotVerb(const std::shared_ptr<PanelPixels>& shared, VerbCall& call) {
    call.AtMost(2);
    const std::string path = std::string(call.Word(0, "PNG file"));
    bool labels            = false;
    if (call.Has(1)) {
        if (call.Word(1, "labels") != "labels") call.Fail("snapshot takes only the word labels");
        labels = true;
    }
    // An empty panel is refused before any scene is built.
    if (call.Panel().Instances().empty()) call.Fail("nothing is placed");
    try {
        if (shared != nullptr) {
            WriteSnapshotPng(call.Panel(), *shared, path, labels);
        } else {
            // These pixels exist only for this call, so each snapshot without shared pixels loads
            // the module's bitmaps again.
            PanelPixels own(LoadedModuleBitmaps(call.Panel()));
            WriteSnapshotPng(call.Panel(), own, path, labels);
        }
    } catch (const ResourceError& e) {
        call.Fail(e.what());
    }
}

/// The first (lowest) bitmap of `frame` that the module lacks, if any.
const std::pair<const RESOURCE_ID, std::string>* FirstMissing(const FrameModel& frame,
                                                              const PanelPixels& pixels) {
    const auto& missing                                    = pixels.MissingBitmaps();
    const std::pair<const RESOURCE_ID, std::string>* first = nullptr;
    for (const FrameElement& e : frame.elements) {
        auto it = missing.find(e.bitmap);
        // Of several missing bitmaps in the frame, the lowest identifier wins, so the error names
        // the same bitmap whatever order the elements have.
        if (it != missing.end() && (first == nullptr || it->first < first->first)) first = &*it;
    }
    return first;
}

}  // namespace

void WriteBitmapPng(const IndexedBitmap& bitmap, const std::string& path) {
    // The bitmap as opaque ARGB, colour for colour.
    std::vector<std::uint32_t> argb(std::size_t(bitmap.width) * std::size_t(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const PaletteColour c = bitmap.ColourAt(x, y);
            argb[std::size_t(y) * std::size_t(bitmap.width) + std::size_t(x)] =
                0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
        }
    }
    // The vector is tightly packed, so the stride is four bytes per pixel: 640 bytes for a
    // 160-pixel width.
    PixelCanvas canvas{argb.data(), bitmap.width, bitmap.height, bitmap.width * 4};
    std::string error;
    if (!WritePng(canvas, PngAlpha::kKept, path, &error)) {
        throw ResourceError(path + ": cannot write PNG (" + error + ")");
    }
}

Scene SnapshotScene(const PanelHost& panel, const PlacementRects& placing, bool labels) {
    Scene scene;
    scene.background = kSheetGrey;
    // The sheet reaches the right and bottom edge of every placement.
    int right = 0, bottom = 0;
    for (const auto& p : panel.Instances()) {
        scene.placements.push_back(p.get());
        PixelRect r = placing.PlacementRect(*p);
        right       = std::max(right, r.x1);
        // With both counters starting at 0, the sheet is at least 8 x 8. A placement reaching x1 =
        // 200 and y1 = 120 gives a 208 x 144 sheet with labels (120 + 16 + 8) and 208 x 128
        // without.
        bottom      = std::max(bottom, r.y1 + (labels ? kLabelRoomPx : 0));
    }
    scene.width  = right + kSheetMarginPx;
    scene.height = bottom + kSheetMarginPx;
    return scene;
}

void WriteSnapshotPng(const PanelHost& panel, PanelPixels& pixels, const std::string& path,
                      bool labels) {
    constexpr int kSheet = PanelPixels::kSnapshotCanvas;
    pixels.SetScene(kSheet, SnapshotScene(panel, pixels, labels));
    const WindowPixels& sheet = pixels.Draw(kSheet);
    // Draw builds the frame that this check reads, so the check must come after Draw. Only bitmaps
    // that the frame's elements use are checked.
    if (const auto* missing = FirstMissing(pixels.Frame(kSheet), pixels)) {
        throw ResourceError("bitmap " + ResourceIdText(static_cast<std::uint16_t>(missing->first)) +
                            ": " + missing->second);
    }
    if (labels) {
        for (const auto& p : panel.Instances()) {
            PixelRect r = pixels.PlacementRect(*p);
            // A second copy of gauge "Fuel" is labelled "Fuel#2", while the first stays plain
            // "Fuel".
            pixels.Label(
                kSheet, r.x0, r.y1 + kLabelGapPx,
                p->ordinal > 1 ? p->def->name + "#" + std::to_string(p->ordinal) : p->def->name);
        }
    }
    std::string error;
    if (!WritePng(sheet.canvas, PngAlpha::kOpaque, path, &error)) {
        throw ResourceError(path + ": cannot write PNG (" + error + ")");
    }
}

void AddBitmapVerbs(ScriptInterpreter& interpreter, std::shared_ptr<PanelPixels> pixels) {
    interpreter.AddVerb("bitmap", BitmapVerb);
    // The lambda holds its own copy of the shared pointer, so the pixels live as long as the
    // stored verb does.
    interpreter.AddVerb("snapshot", [pixels](VerbCall& call) { SnapshotVerb(pixels, call); });
}

}  // namespace drennomar::host
