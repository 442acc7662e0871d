#include "host/drawing/bitmap_export.h"

#include <cairo.h>
#include <dlfcn.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "host/drawing/module_bitmaps.h"
#include "host/script/script.h"

namespace drennomar::host {
namespace {

// The snapshot's sheet: grey, with a margin right and below, and room
// under each gauge for its name.
constexpr std::uint32_t kSheetGrey = 0x6B6E73;
constexpr int kSheetMarginPx       = 8;
constexpr int kLabelRoomPx         = 16;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The bitmap as opaque ARGB, colour for colour.
Surface ToSurface(const IndexedBitmap& b) {
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height),
              &cairo_surface_destroy);
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride    = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < b.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < b.width; ++x) {
            const PaletteColour c = b.ColourAt(x, y);
            row[x] = 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

void WritePng(cairo_surface_t* s, const std::string& path) {
    cairo_surface_flush(s);
    const cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        throw ResourceError(path + ": cannot write PNG (" + cairo_status_to_string(status) + ")");
    }
}

void BitmapVerb(VerbCall& call) {
    call.AtMost(2);
    const auto id          = std::uint16_t(call.Integer(0, "bitmap identifier", 0, 0xFFFF));
    const std::string path = std::string(call.Word(1, "PNG file"));
    try {
        const ResourceFile resources =
            ResourceFile::FromLibraryFile(ModuleLibraryFile(call.Panel()));
        const IndexedBitmap bitmap = LoadBitmap(resources, id);
        WriteBitmapPng(bitmap, path);
        call.Print(Format("bitmap %s: %d x %d, %zu colours", ResourceIdText(id).c_str(),
                          bitmap.width, bitmap.height, bitmap.palette.size()));
    } catch (const ResourceError& e) {
        call.Fail(e.what());
    }
}

void SnapshotVerb(VerbCall& call) {
    call.AtMost(2);
    const std::string path = std::string(call.Word(0, "PNG file"));
    bool labels            = false;
    if (call.Has(1)) {
        if (call.Word(1, "labels") != "labels") call.Fail("snapshot takes only the word labels");
        labels = true;
    }
    if (call.Panel().Instances().empty()) call.Fail("nothing is placed");
    try {
        std::shared_ptr<BitmapSource> bitmaps = OpenModuleBitmaps(ModuleLibraryFile(call.Panel()));
        WriteSnapshotPng(call.Panel(), *bitmaps, path, labels);
    } catch (const ResourceError& e) {
        call.Fail(e.what());
    }
}

}  // namespace

std::string ModuleLibraryFile(const PanelHost& panel) {
    if (!panel.HasModule() || panel.Gauges().empty()) throw ResourceError("no module is loaded");
    Dl_info info{};
    if (dladdr(panel.Gauges().front().header, &info) == 0 || info.dli_fname == nullptr) {
        throw ResourceError("cannot tell which file the module was loaded from");
    }
    return info.dli_fname;
}

void WriteBitmapPng(const IndexedBitmap& bitmap, const std::string& path) {
    Surface s = ToSurface(bitmap);
    WritePng(s.get(), path);
}

Scene SnapshotScene(const PanelHost& panel, PanelRenderer& renderer, bool labels) {
    Scene scene;
    scene.background = kSheetGrey;
    // The sheet reaches the right and bottom edge of every placement.
    int right = 0, bottom = 0;
    for (const auto& p : panel.Instances()) {
        scene.placements.push_back(p.get());
        PixelRect r = renderer.PlacementRect(*p);
        right       = std::max(right, r.x1);
        bottom      = std::max(bottom, r.y1 + (labels ? kLabelRoomPx : 0));
    }
    scene.width  = right + kSheetMarginPx;
    scene.height = bottom + kSheetMarginPx;
    return scene;
}

void WriteSnapshotPng(const PanelHost& panel, BitmapSource& bitmaps, const std::string& path,
                      bool labels) {
    SurfaceCache surfaces(bitmaps);
    PanelRenderer renderer(surfaces);
    renderer.SetScene(SnapshotScene(panel, renderer, labels));
    cairo_surface_t* sheet = renderer.DrawFrame();
    if (!surfaces.Missing().empty()) {
        const auto& [id, why] = *surfaces.Missing().begin();
        throw ResourceError("bitmap " + ResourceIdText(static_cast<std::uint16_t>(id)) + ": " +
                            why);
    }
    if (labels) {
        // Each gauge's name under it.
        cairo_t* cr = cairo_create(sheet);
        for (const auto& p : panel.Instances()) {
            PixelRect r                = renderer.PlacementRect(*p);
            PangoLayout* layout        = pango_cairo_create_layout(cr);
            PangoFontDescription* font = pango_font_description_from_string("Liberation Sans Bold");
            pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
            pango_layout_set_font_description(layout, font);
            pango_font_description_free(font);
            const std::string text =
                p->ordinal > 1 ? p->def->name + "#" + std::to_string(p->ordinal) : p->def->name;
            pango_layout_set_text(layout, text.c_str(), -1);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_move_to(cr, r.x0, r.y1 + 2);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
        cairo_destroy(cr);
        cairo_surface_flush(sheet);
    }
    WritePng(sheet, path);
}

void AddBitmapVerbs(ScriptInterpreter& interpreter) {
    interpreter.AddVerb("bitmap", BitmapVerb);
    interpreter.AddVerb("snapshot", SnapshotVerb);
}

}  // namespace drennomar::host
