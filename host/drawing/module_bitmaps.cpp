/*
 * Turns a module library's bitmap resources into RGB bitmaps for the drawing code. Each source
 * wraps a reader that returns the indexed bitmap for a 16-bit identifier. DecodedBitmaps checks
 * the identifier's range, applies the palette, and turns a ResourceError into a missing bitmap
 * carrying its message. LoadedModuleBitmaps reads through the panel's library at each load, while
 * OpenModuleBitmaps reads a library file's resources once, when the source is made.
 */
#include "host/drawing/module_bitmaps.h"

#include <functional>

#include "host/library/loader.h"
#include "host/library/resource_file.h"

namespace drennomar::host {

namespace {

/// A decoded bitmap with its palette applied; an index past the palette's
/// end reads as black.
RgbBitmap RgbOf(const IndexedBitmap& indexed) {
    RgbBitmap bitmap;
    bitmap.width  = indexed.width;
    bitmap.height = indexed.height;
    bitmap.pixels.reserve(indexed.indices.size());
    for (std::uint8_t index : indexed.indices) {
        PaletteColour c = index < indexed.palette.size() ? indexed.palette[index] : PaletteColour{};
        bitmap.pixels.push_back(Rgb(c.r, c.g, c.b));
    }
    return bitmap;
}

/// Bitmaps decoded from whatever `find` reads for an identifier.
class DecodedBitmaps : public BitmapSource {
  public:
    using Reader = std::function<IndexedBitmap(std::uint16_t id)>;
    explicit DecodedBitmaps(Reader read) : read_(std::move(read)) {}

    std::optional<RgbBitmap> Load(RESOURCE_ID id, std::string* error) override {
        // The range is checked before the cast, which would otherwise wrap an identifier such as
        // 0x10001 to 1.
        if (id < 0 || id > 0xFFFF) {
            if (error != nullptr) *error = "no such resource identifier";
            return std::nullopt;
        }
        try {
            return RgbOf(read_(static_cast<std::uint16_t>(id)));
        } catch (const ResourceError& e) {
            if (error != nullptr) *error = e.what();
            return std::nullopt;
        }
    }

  private:
    Reader read_;
};

}  // namespace

IndexedBitmap LoadedModuleBitmap(const PanelHost& panel, std::uint16_t id) {
    const ModuleLibrary* library = panel.Library();
    if (!panel.HasModule() || library == nullptr) {
        throw ResourceError("no module library is loaded");
    }
    std::span<const std::uint8_t> dib =
        library->ResourceBytes(kResourceTypeBitmap, id, kLanguageEnglishUs);
    // An empty span is taken to mean the library has no such bitmap.
    if (dib.empty()) {
        throw ResourceError("bitmap " + ResourceIdText(id) + ": not among the library's resources");
    }
    return ReadDib(dib, id);
}

std::shared_ptr<BitmapSource> LoadedModuleBitmaps(const PanelHost& panel) {
    return std::make_shared<DecodedBitmaps>(
        [&panel](std::uint16_t id) { return LoadedModuleBitmap(panel, id); });
}

std::shared_ptr<BitmapSource> OpenModuleBitmaps(const std::string& library_path) {
    try {
        auto resources =
            std::make_shared<ResourceFile>(ResourceFile::FromLibraryFile(library_path));
        return std::make_shared<DecodedBitmaps>(
            [resources](std::uint16_t id) { return LoadBitmap(*resources, id); });
    } catch (const ResourceError& e) {
        std::string why = library_path + ": " + e.what();
        return std::make_shared<DecodedBitmaps>(
            [why](std::uint16_t) -> IndexedBitmap { throw ResourceError(why); });
    }
}

}  // namespace drennomar::host
