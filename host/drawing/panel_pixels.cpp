/*
 * Keeps one PanelRenderer and its last WindowPixels per canvas number, all sharing one
 * SurfaceCache built over the module's bitmaps. Each canvas is made on first use. SetScene, Draw
 * and Label all go through that lazy lookup; Frame does not, so it needs a canvas already touched.
 * Draw copies the renderer's canvas and changed rectangles into the stored WindowPixels.
 */
#include "host/drawing/panel_pixels.h"

#include "host/drawing/cairo_painter.h"
#include "host/drawing/renderer.h"
#include "host/drawing/surface_cache.h"

namespace drennomar::host {

struct PanelPixels::Impl {
    explicit Impl(std::shared_ptr<BitmapSource> source)
        : bitmaps(std::move(source)),
          surfaces(*bitmaps),
          placing([this](RESOURCE_ID id) { return surfaces.Size(id); }) {}

    struct Canvas {
        std::unique_ptr<PanelRenderer> renderer;
        WindowPixels pixels;
    };
    // Any int is a key: window indices and the negative render and snapshot constants share one
    // map.
    Canvas& At(int canvas) {
        Canvas& c = canvases[canvas];
        if (c.renderer == nullptr) c.renderer = std::make_unique<PanelRenderer>(surfaces);
        return c;
    }

    // Declared before `surfaces`, which the constructor builds from `*bitmaps`; swapping the order
    // would dereference an empty pointer.
    std::shared_ptr<BitmapSource> bitmaps;
    SurfaceCache surfaces;
    FrameBuilder placing;  // for placement rectangles, whatever canvas they are on
    std::map<int, Canvas> canvases;
    std::map<int, bool> has_scene;
};

PanelPixels::PanelPixels(std::shared_ptr<BitmapSource> bitmaps)
    : impl_(std::make_unique<Impl>(std::move(bitmaps))) {}

PanelPixels::~PanelPixels() = default;

void PanelPixels::SetScene(int canvas, const Scene& scene) {
    impl_->At(canvas).renderer->SetScene(scene);
    impl_->has_scene[canvas] = true;
}

bool PanelPixels::HasScene(int canvas) const {
    auto it = impl_->has_scene.find(canvas);
    return it != impl_->has_scene.end() && it->second;
}

const WindowPixels& PanelPixels::Draw(int canvas) {
    Impl::Canvas& c  = impl_->At(canvas);
    c.pixels.canvas  = c.renderer->DrawFrame();
    c.pixels.changed = c.renderer->Changed();
    return c.pixels;
}

const FrameModel& PanelPixels::Frame(int canvas) const {
    // `at` throws std::out_of_range for a canvas never set or drawn, since a const method cannot
    // create one.
    return impl_->canvases.at(canvas).renderer->Frame();
}

void PanelPixels::Label(int canvas, int x, int y, std::string_view text) {
    Impl::Canvas& c = impl_->At(canvas);
    PaintLabel(c.pixels.canvas, x, y, text);
}

PixelRect PanelPixels::PlacementRect(const GaugeInstance& instance) const {
    return impl_->placing.PlacementRect(instance);
}

std::pair<int, int> PanelPixels::BitmapSize(RESOURCE_ID id) const {
    // A negative id answers {0, 0} without consulting the cache.
    return id < 0 ? std::pair{0, 0} : impl_->surfaces.Size(id);
}

const std::map<RESOURCE_ID, std::string>& PanelPixels::MissingBitmaps() const {
    return impl_->surfaces.Missing();
}

}  // namespace drennomar::host
