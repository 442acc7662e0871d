// Whole-panel golden images: the built-in default panel's two windows, the
// 2D panel and the virtual cockpit's texture, drawn with the module's own
// bitmaps at load and in the middle of the built-in drive (the warning
// flag up), compared with the pictures in tests/golden/ pixel by pixel
// within a small per-channel tolerance.
//
// After a deliberate change to the art, the fonts or the renderer, take new
// goldens and look at them before committing:
//
//   DRENNOMAR_REGENERATE_GOLDEN=1 ctest --preset dev -R RenderGolden
//
// With the switch set the tests write tests/golden/*.png instead of
// comparing. A failed comparison leaves what was drawn and a picture of the
// differences under golden-failures/ in the test's working directory.
#include <gtest/gtest.h>

#if defined(DRENNOMAR_MODULE_FILE) && defined(DRENNOMAR_GOLDEN_DIR) && \
    defined(DRENNOMAR_HAS_WINDOW_SCENES)

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/all_verbs.h"
#include "host/core/panel_host.h"
#include "host/core/panel_pictures.h"
#include "host/drawing/module_bitmaps.h"
#include "host/drawing/png_writer.h"
#include "host/drawing/renderer.h"
#include "host/drive/drive.h"
#include "host/panel_files/default_panel.h"
#include "host/pictures/window_scenes.h"
#include "host/script/script.h"
#include "panel/module_imports.h"
#include "state/module_state.h"
#include "state/random_in_range.h"
#include "tests/support/synthetic_bitmaps.h"

namespace drennomar::host {
namespace {

using testing::PixelAt;

// Levels per channel by which a pixel may differ from the golden: room for
// another build of the font and drawing libraries to round differently.
constexpr int kToleranceLevels = 4;
// The name of a picture painted by the reference painter: its golden's,
// and this.
constexpr const char* kByReference = "@reference";
// The model's random parameters, drawn from a fixed sequence.
constexpr std::uint32_t kRandomSeed = 20261211u;

bool Regenerating() {
    const char* v = std::getenv("DRENNOMAR_REGENERATE_GOLDEN");
    return v != nullptr && v[0] != '\0' && std::string(v) != "0";
}

struct Comparison {
    long long beyond = 0;  // pixels beyond the tolerance
    int worst        = 0;  // largest difference of any channel
    int first_x = -1, first_y = -1;
};

Comparison Compare(cairo_surface_t* drawn, cairo_surface_t* golden, cairo_surface_t* diff) {
    Comparison c;
    int w = cairo_image_surface_get_width(drawn), h = cairo_image_surface_get_height(drawn);
    cairo_surface_flush(diff);
    unsigned char* out = cairo_image_surface_get_data(diff);
    int stride         = cairo_image_surface_get_stride(diff);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            int d   = testing::ChannelDistance(PixelAt(drawn, x, y), PixelAt(golden, x, y));
            c.worst = std::max(c.worst, d);
            // The differences, brightened; beyond the tolerance in red.
            auto level = static_cast<std::uint32_t>(std::min(255, d * 8));
            row[x]     = 0xFF000000u | (level << 8) | level;
            if (d > kToleranceLevels) {
                row[x] = 0xFFFF0000u;
                if (c.beyond++ == 0) c.first_x = x, c.first_y = y;
            }
        }
    }
    cairo_surface_mark_dirty(diff);
    return c;
}

/// Draws each window of the panel with a renderer of its own, as the main
/// command does, at every moment the drive captures, and keeps the
/// pictures of one of them.
class WindowGrabber : public PanelPictures {
  public:
    explicit WindowGrabber(std::string kept) : kept_(std::move(kept)) {
        bitmaps_  = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE);
        surfaces_ = std::make_unique<SurfaceCache>(*bitmaps_);
    }
    ~WindowGrabber() override {
        for (auto& [name, picture] : pictures_) cairo_surface_destroy(picture);
    }

    /// Draws every window now; at the kept moment its pictures are kept,
    /// named MOMENT-2d and MOMENT-vc.
    void Grab(PanelHost& panel, std::string_view moment) {
        for (size_t i = 0; i < panel.Windows().size(); ++i) {
            if (renderers_.size() <= i) {
                renderers_.push_back(std::make_unique<PanelRenderer>(*surfaces_));
                renderers_[i]->SetScene(WindowScene(panel, static_cast<int>(i), *renderers_[i]));
            }
            const PixelCanvas& canvas = renderers_[i]->DrawFrame();
            if (moment != kept_) continue;
            bool vc      = panel.Windows()[i].kind == WindowKind::kVirtualCockpit;
            auto name    = kept_ + (vc ? "-vc" : "-2d");
            auto& stored = pictures_[name];
            if (stored != nullptr) cairo_surface_destroy(stored);
            stored = Copy(canvas);
            // The same frame model from scratch by the reference painter:
            // held to the same golden.
            auto& reference = pictures_[name + kByReference];
            if (reference != nullptr) cairo_surface_destroy(reference);
            reference       = Copy(canvas);
            PixelCanvas out = CanvasOf(reference);
            PaintFrame(renderers_[i]->ReferencePainter(), renderers_[i]->Frame(), out,
                       out.Bounds());
            cairo_surface_mark_dirty(reference);
        }
    }

    void Snapshot(PanelHost& panel, std::string_view label) override { Grab(panel, label); }
    void AfterFrame(PanelHost&) override {}

    const std::map<std::string, cairo_surface_t*>& Pictures() const { return pictures_; }
    const std::map<RESOURCE_ID, std::string>& Missing() const { return surfaces_->Missing(); }

  private:
    static cairo_surface_t* Copy(const PixelCanvas& canvas) {
        cairo_surface_t* copy =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas.width, canvas.height);
        PixelCanvas to = CanvasOf(copy);
        for (int y = 0; y < canvas.height; ++y) {
            std::memcpy(to.Row(y), canvas.Row(y), std::size_t(canvas.width) * 4);
        }
        cairo_surface_mark_dirty(copy);
        return copy;
    }

    std::string kept_;
    std::shared_ptr<BitmapSource> bitmaps_;
    std::unique_ptr<SurfaceCache> surfaces_;
    std::vector<std::unique_ptr<PanelRenderer>> renderers_;
    std::map<std::string, cairo_surface_t*> pictures_;
};

class RenderGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        gModuleState              = ModuleState{};
        gModuleState.RandomSeeded = 1;
        random_source::Seed(kRandomSeed);
        std::string error;
        ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
        ConfigReport report;
        ASSERT_TRUE(PlacePanelConfig(panel, DefaultPanelConfig(), &report));
        ASSERT_EQ(panel.Windows().size(), 2u);
        // Every element's flags as defined: the drive's clicks change the
        // attitude indicator's, and they are the module's, not the panel's.
        for (const auto& instance : panel.Instances()) {
            for (const auto& e : instance->def->elements) {
                saved_flags_.emplace(e.element, e.element->image_flags);
            }
        }
    }

    void TearDown() override {
        panel.UnloadModule();
        for (auto& [element, flags] : saved_flags_) element->image_flags = flags;
        gModuleState = ModuleState{};
    }

    static bool WritePng(cairo_surface_t* picture, const std::string& path, std::string* error) {
        return host::WritePng(CanvasOf(picture), PngAlpha::kOpaque, path, error);
    }

    /// Compares every picture `grabber` holds with its golden (or writes
    /// the golden when regenerating).
    void Check(const WindowGrabber& grabber) {
        ASSERT_TRUE(grabber.Missing().empty())
            << "bitmap 0x" << std::hex << grabber.Missing().begin()->first << ": "
            << grabber.Missing().begin()->second;
        ASSERT_FALSE(grabber.Pictures().empty()) << "nothing was drawn";
        for (const auto& [name, drawn] : grabber.Pictures()) {
            SCOPED_TRACE(name);
            std::string golden_name = name.substr(0, name.find('@'));
            std::string golden_path =
                std::string(DRENNOMAR_GOLDEN_DIR) + "/" + golden_name + ".png";
            std::string error;
            if (Regenerating()) {
                if (golden_name != name) continue;  // goldens are the fast painter's
                ASSERT_TRUE(WritePng(drawn, golden_path, &error)) << golden_path << ": " << error;
                std::printf("wrote %s\n", golden_path.c_str());
                continue;
            }
            cairo_surface_t* golden = cairo_image_surface_create_from_png(golden_path.c_str());
            std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> hold(
                golden, &cairo_surface_destroy);
            ASSERT_EQ(cairo_surface_status(golden), CAIRO_STATUS_SUCCESS)
                << golden_path << " cannot be read; DRENNOMAR_REGENERATE_GOLDEN=1 writes it";
            ASSERT_EQ(cairo_image_surface_get_width(golden), cairo_image_surface_get_width(drawn));
            ASSERT_EQ(cairo_image_surface_get_height(golden),
                      cairo_image_surface_get_height(drawn));

            cairo_surface_t* diff =
                cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(drawn),
                                           cairo_image_surface_get_height(drawn));
            Comparison c = Compare(drawn, golden, diff);
            if (c.beyond > 0) {
                mkdir("golden-failures", 0777);
                WritePng(drawn, "golden-failures/" + name + ".png", &error);
                WritePng(diff, "golden-failures/" + name + "-diff.png", &error);
            }
            cairo_surface_destroy(diff);
            EXPECT_EQ(c.beyond, 0)
                << "pixels more than " << kToleranceLevels << " levels from the golden (worst "
                << c.worst << ", first at " << c.first_x << "," << c.first_y
                << "); see golden-failures/" << name << ".png";
        }
    }

    PanelHost panel;
    std::map<ElementHeader*, FLAGS32> saved_flags_;
};

TEST_F(RenderGolden, DefaultPanelAtLoad) {
    // The panel as it first appears: every placement updated once, the
    // rover standing with everything at rest.
    WindowGrabber grabber("load");
    panel.RunFrames(1);
    grabber.Grab(panel, "load");
    Check(grabber);
}

TEST_F(RenderGolden, DefaultPanelMidDrive) {
    // The built-in drive up to the fast-forwarded climb: card, read-outs,
    // needles and pointers far from where they started, the warning flag up.
    // The windows were drawn at the drive's earlier stops too, so these
    // frames are drawn by what changed since.
    WindowGrabber grabber("04-warning");
    std::string errors;
    ScriptInterpreter interpreter(
        panel, [](std::string_view) {},
        [&](std::string_view line) { errors.append(line).append("\n"); });
    AddAllVerbs(interpreter);
    InstallDrive(interpreter, &grabber);
    ASSERT_TRUE(interpreter.RunLine("drive default", "golden", 1)) << errors;
    Check(grabber);
}

}  // namespace
}  // namespace drennomar::host

#endif
