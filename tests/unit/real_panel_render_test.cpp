// A real aircraft's panel drawn whole: the window's picture stretched under
// everything, our gauges in their places, the other modules' gauges as
// labelled placeholder boxes. The picture docs/panels.md shows is the
// golden: the same panel, the same state, drawn by the same renderer.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/panel_host.h"
#include "host/drawing/module_bitmaps.h"
#include "host/drawing/png_writer.h"
#include "host/drawing/renderer.h"
#include "host/panel_files/panel_config.h"
#include "host/pictures/window_scenes.h"
#include "panel/module_imports.h"
#include "state/module_state.h"

namespace drennomar::host {
namespace {

constexpr int kToleranceLevels = 4;

std::uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                             y * cairo_image_surface_get_stride(s));
    return row[x] & 0xFFFFFFu;
}

std::uint32_t PixelAt(const PixelCanvas& canvas, int x, int y) {
    return canvas.Row(y)[x] & 0xFFFFFFu;
}

TEST(RealPanelRender, PictureOurGaugesAndPlaceholdersAsTheDocsShowThem) {
    gModuleState = ModuleState{};
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    // The module's definitions are one copy for the whole test program:
    // what this panel does to their image flags is undone at the end.
    std::vector<std::pair<PELEMENT_HEADER, FLAGS32>> saved;
    for (const GaugeDef& gauge : panel.Gauges()) {
        for (const ElementNode& e : gauge.elements)
            saved.emplace_back(e.element, e.element->image_flags);
    }
    ConfigReport report;
    PanelConfig config =
        ReadPanelConfig(std::string(DRENNOMAR_SOURCE_DIR) + "/examples/airliner/Panel", &report);
    ASSERT_TRUE(report.Ok());
    ASSERT_TRUE(PlacePanelConfig(panel, config, &report));
    EXPECT_EQ(report.warnings.size(), 7u);  // one a placeholder line
    panel.SetToken(0x53, 300);
    panel.RunFrames(90);

    std::shared_ptr<BitmapSource> bitmaps = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE);
    SurfaceCache surfaces(*bitmaps);
    PanelRenderer renderer(surfaces);
    renderer.SetScene(WindowScene(panel, 0, renderer));
    const PixelCanvas& drawn = renderer.DrawFrame();
    ASSERT_EQ(drawn.width, 500);
    ASSERT_EQ(drawn.height, 600);

    // The picture: its see-through black top shows the window's colour,
    // its brushed grey panel lies under the gauges' corners and between them.
    EXPECT_EQ(PixelAt(drawn, 250, 10), 0x000000u);
    std::uint32_t grey = PixelAt(drawn, 300, 280);
    int r = (grey >> 16) & 0xFF, g = (grey >> 8) & 0xFF, b = grey & 0xFF;
    EXPECT_TRUE(r > 50 && r < 160 && g >= r && b >= g && b - r < 30) << std::hex << grey;
    // A placeholder: the magenta outline, its reference written inside.
    EXPECT_EQ(PixelAt(drawn, 271, 350), 0xFF00FFu);
    int ink = 0;
    for (int y = 322; y < 338; ++y) {
        for (int x = 274; x < 380; ++x) {
            std::uint32_t p = PixelAt(drawn, x, y);
            ink += ((p >> 16) & 0xFF) > 200 && (p & 0xFF) > 200 && ((p >> 8) & 0xFF) < 100;
        }
    }
    EXPECT_GT(ink, 40) << "Autopilot!AP_Panel is written in its box";

    // The whole window against the picture the docs show.
    const std::string golden_path =
        std::string(DRENNOMAR_SOURCE_DIR) + "/docs/pictures/real-panel.png";
    if (std::getenv("DRENNOMAR_REGENERATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(WritePng(drawn, PngAlpha::kOpaque, golden_path, &error)) << error;
    }
    cairo_surface_t* golden = cairo_image_surface_create_from_png(golden_path.c_str());
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> hold(golden,
                                                                            &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(golden), CAIRO_STATUS_SUCCESS) << golden_path;
    ASSERT_EQ(cairo_image_surface_get_width(golden), 500);
    ASSERT_EQ(cairo_image_surface_get_height(golden), 600);
    int beyond = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 500; ++x) {
            std::uint32_t a = PixelAt(drawn, x, y), e = PixelAt(golden, x, y);
            for (int shift : {0, 8, 16}) {
                int d = std::abs(int((a >> shift) & 0xFF) - int((e >> shift) & 0xFF));
                if (d > kToleranceLevels) {
                    ++beyond;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(beyond, 0) << "pixels beyond the tolerance; DRENNOMAR_REGENERATE_GOLDEN=1 redraws it";
    panel.UnloadModule();
    for (auto& [element, flags] : saved) element->image_flags = flags;
    gModuleState = ModuleState{};
}

}  // namespace
}  // namespace drennomar::host
