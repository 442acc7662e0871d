// The frame model and its painters.
//
// On the host test module's Dial: which elements a frame shows under the
// hidden bit and the bit that hides a subtree, as the model says and as the
// renderer asks its painter; a slider offset of -0 (or one that rounds to
// 0) is offset 0 and no change. With drawing: a window's background picture
// under a gauge and the placeholders of other modules' gauges over it; a
// read-out laid as one picture with the bits of its characters, and put
// back where it painted; the fast painter against the reference painter on
// many random frames of the default panel, within the golden tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "host/core/panel_host.h"
#include "host/frame/frame_model.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/support/recording_painter.h"

#if DRENNOMAR_HAS_BITMAP_EXPORT
#include "host/drawing/renderer.h"
#include "tests/support/synthetic_bitmaps.h"
#endif
#if DRENNOMAR_HAS_BITMAP_EXPORT && defined(DRENNOMAR_MODULE_FILE) && \
    defined(DRENNOMAR_HAS_WINDOW_SCENES)
#include "host/drawing/module_bitmaps.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"
#include "host/pictures/window_scenes.h"
#include "panel/module_imports.h"
#define DRENNOMAR_FRAME_TEST_MODULE 1
#endif

namespace drennomar::host {
namespace {

using testing::RecordingPainter;

enum DialElement { kRoot, kCard, kPointer, kReadout, kSlider, kIcon, kLabel };

std::pair<int, int> DialBitmapSize(RESOURCE_ID id) {
    switch (id) {
        case 0x100:
            return {100, 100};
        case 0x110:
            return {11, 11};
        case 0x120:
            return {5, 5};
        case 0x130:
        case 0x131:
        case 0x132:
            return {6, 6};
        case 0x140:
            return {4, 4};
        default:
            return {0, 0};
    }
}

class FrameDial : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(panel.AttachModule(&FixtureLinkage, FixtureImportTable, "Fixture", &error))
            << error;
        dial = &panel.Place(*panel.FindGauge("Dial"), {10, 10});
        panel.UpdateAll();
        for (const auto& e : dial->def->elements) saved_.emplace(e.element, e.element->image_flags);
        scene.width = scene.height = 200;
        scene.placements           = {dial};
    }
    void TearDown() override {
        for (auto& [element, flags] : saved_) element->image_flags = flags;
    }
    ElementHeader* Element(int index) { return dial->def->elements[index].element; }

    PanelHost panel;
    GaugeInstance* dial = nullptr;
    Scene scene;
    std::map<ElementHeader*, FLAGS32> saved_;
};

// The slider carries the icon; the root carries everything.
TEST_F(FrameDial, HiddenBitHidesTheElementTheTreeBitItsChildrenToo) {
    struct Case {
        const char* label;
        int element;
        FLAGS32 flag;
        std::vector<int> painted;
    } cases[] = {
        {"nothing hidden", kRoot, 0, {kRoot, kCard, kPointer, kReadout, kSlider, kIcon, kLabel}},
        {"slider hidden", kSlider, IMAGE_HIDDEN, {kRoot, kCard, kPointer, kReadout, kIcon, kLabel}},
        {"slider's tree hidden",
         kSlider,
         IMAGE_HIDDEN_TREE,
         {kRoot, kCard, kPointer, kReadout, kLabel}},
        {"root hidden", kRoot, IMAGE_HIDDEN, {kCard, kPointer, kReadout, kSlider, kIcon, kLabel}},
        {"root's tree hidden", kRoot, IMAGE_HIDDEN_TREE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (auto& [element, flags] : saved_) element->image_flags = flags;
        Element(c.element)->image_flags |= c.flag;

        FrameModel frame = BuildFrame(scene, DialBitmapSize);
        for (const FrameElement& e : frame.elements) {
            bool shown = std::find(c.painted.begin(), c.painted.end(), e.index) != c.painted.end();
            EXPECT_EQ(e.hidden, !shown) << "element " << e.index;
            EXPECT_EQ(e.rect.Empty(), !shown) << "element " << e.index;
        }
        RecordingPainter painter;
        PaintFrame(painter, frame, PixelCanvas{nullptr, 200, 200, 800}, {0, 0, 200, 200});
        EXPECT_EQ(painter.Elements(), c.painted);
#if DRENNOMAR_HAS_BITMAP_EXPORT
        // The renderer, whole frame and base included, asks for no more.
        MemoryBitmapSource bitmaps;
        for (RESOURCE_ID id : {0x100, 0x110, 0x120, 0x130, 0x131, 0x132, 0x140}) {
            auto [w, h] = DialBitmapSize(id);
            bitmaps.Add(id, testing::FlatBitmap(w, h, 0x406080));
        }
        SurfaceCache surfaces(bitmaps);
        PanelRenderer renderer(surfaces);
        RecordingPainter recorder;
        renderer.UsePainter(&recorder);
        renderer.SetScene(scene);
        renderer.DrawFrame();
        std::vector<int> asked = recorder.Elements();
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, c.painted);
#endif
    }
}

TEST_F(FrameDial, SliderOffsetOfMinusZeroIsOffsetZeroAndNoChange) {
    // The slider stands at gauge (80, 90) plus its offset, the placement at
    // (10, 10). Offsets land on whole pixels; -0 and what rounds to 0 are 0,
    // with no sign a painter or page could read as a move.
    FrameBuilder builder(DialBitmapSize);
    builder.SetScene(scene);
    ElementState& state = dial->elements[kSlider];
    state.offset_x = state.offset_y = 0.0;
    builder.Build();
    struct Case {
        double offset;
        double shown;
    } cases[] = {{-0.0, 0.0},    {-0.4, 0.0},
                 {0.4, 0.0},     {-1e-300, 0.0},
                 {-0.6, -1.0},   {2.5, 2.0},
                 {-2.5, -2.0},   {std::numeric_limits<double>::quiet_NaN(), 0.0},
                 {-1e300, -1e6}, {std::numeric_limits<double>::infinity(), 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        state.offset_x = state.offset_y = c.offset;
        const FrameModel& frame         = builder.Build();
        const FrameElement& s           = frame.elements[kSlider];
        EXPECT_EQ(s.offset_x, c.shown);
        EXPECT_EQ(s.offset_y, c.shown);
        EXPECT_EQ(std::signbit(s.offset_x), std::signbit(c.shown));
        EXPECT_EQ(std::signbit(s.offset_y), std::signbit(c.shown));
        EXPECT_EQ(s.x, 10 + 80 + c.shown);
        EXPECT_EQ(s.y, 10 + 90 + c.shown);
        // Against offset 0: changed exactly when it shows elsewhere.
        state.offset_x = state.offset_y = 0.0;
        const FrameElement& back        = builder.Build().elements[kSlider];
        EXPECT_EQ(back.changed, c.shown != 0.0);
        if (c.shown == 0.0) {
            EXPECT_TRUE(back.dirty.Empty());
        }
    }
}

TEST_F(FrameDial, OnlyWhatMovedIsDirtyWhereItWasAndWhereItIs) {
    // The slider (4 x 4 at gauge (80, 90), 6 pixels right by its x value,
    // the placement at (10, 10)) moves 5 pixels up; nothing else changes.
    FrameBuilder builder(DialBitmapSize);
    builder.SetScene(scene);
    const FrameModel& first = builder.Build();
    for (const FrameElement& e : first.elements) EXPECT_TRUE(e.changed) << e.index;
    EXPECT_EQ(first.elements[kSlider].rect, (PixelRect{96, 100, 100, 104}));
    dial->elements[kSlider].offset_y = -5.0;
    const FrameModel& next           = builder.Build();
    for (const FrameElement& e : next.elements) {
        EXPECT_EQ(e.changed, e.index == kSlider) << e.index;
        if (e.index != kSlider) {
            EXPECT_TRUE(e.dirty.Empty()) << e.index;
        }
    }
    EXPECT_EQ(next.elements[kSlider].dirty, (PixelRect{96, 95, 100, 104}));
}

TEST_F(FrameDial, PlacementsOfOneGaugeOnOneSpotShowingTheSameAreCountedAlike) {
    // Three dials on one spot, then one beside them: each of the upper two
    // counts those alike straight under it.
    GaugeInstance* on_spot[] = {dial, &panel.Place(*panel.FindGauge("Dial"), {10, 10}),
                                &panel.Place(*panel.FindGauge("Dial"), {10, 10})};
    GaugeInstance& beside    = panel.Place(*panel.FindGauge("Dial"), {11, 10});
    panel.UpdateAll();
    scene.placements = {on_spot[0], on_spot[1], on_spot[2], &beside};
    FrameBuilder builder(DialBitmapSize);
    builder.SetScene(scene);
    auto alike_under = [&]() {
        std::vector<int> counts;
        for (const FramePlacement& p : builder.Build().placements) counts.push_back(p.alike_under);
        return counts;
    };
    EXPECT_EQ(alike_under(), (std::vector<int>{0, 1, 2, 0}));
    // What one of them shows: its pointer's turn, its read-out's text,
    // its slider's offset, its icon's image.
    const struct {
        const char* label;
        std::function<void(GaugeInstance&)> change;
    } kChanges[] = {
        {"needle", [](GaugeInstance& g) { g.elements[kPointer].needle_deg += 1.0; }},
        {"text",
         [](GaugeInstance& g) {
             char* text = g.elements[kReadout].text.get();
             text[0]    = text[0] == 'A' ? 'B' : 'A';
             text[1]    = '\0';
         }},
        {"slider", [](GaugeInstance& g) { g.elements[kSlider].offset_x += 1.0; }},
        {"icon",
         [](GaugeInstance& g) {
             g.elements[kIcon].icon_index = (g.elements[kIcon].icon_index + 1) % 3;
         }},
    };
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.label);
        panel.UpdateAll();
        ASSERT_EQ(alike_under(), (std::vector<int>{0, 1, 2, 0}));
        c.change(*on_spot[1]);
        EXPECT_EQ(alike_under(), (std::vector<int>{0, 0, 0, 0}));
    }
}

TEST_F(FrameDial, EachFrameShowsWhatAFreshFrameShows) {
    // The builder works a needle's sweep and turned box, a text's box and a
    // bitmap's size out again only when what they rest on changes: after
    // each step every element shows what a frame built afresh shows, only
    // the elements the step touched changed, and a changed one is dirty
    // where it was and where it is.
    auto& card    = *reinterpret_cast<NeedleElement*>(Element(kCard));
    auto& readout = *reinterpret_cast<StringElement*>(Element(kReadout));
    // The module's definitions, put back however the test ends.
    struct Restore {
        NeedleElement& card;
        StringElement& readout;
        const NeedleElement card_was;
        const StringElement readout_was;
        ~Restore() {
            card    = card_was;
            readout = readout_was;
        }
    } restore{card, readout, card, readout};
    ElementState& card_state = dial->elements[kCard];
    card_state.needle_deg    = 10.0;
    std::snprintf(dial->elements[kReadout].text.get(), 6, "12.5");
    struct Step {
        const char* label;
        std::function<void()> change;
        std::vector<int> changed;
    } steps[] = {
        {"the card turns", [&] { card_state.needle_deg = 40.0; }, {kCard}},
        {"the card's bitmap swapped for a larger one, its angle staying",
         [&] { card.header.resource_id = 0x100; },
         {kCard}},
        {"the card stands elsewhere on the gauge", [&] { card.header.position.y = 60; }, {kCard}},
        {"the card turns about another pixel of its bitmap",
         [&] { card.reference.y = 90; },
         {kCard}},
        {"the card turns again, where it now stands",
         [&] { card_state.needle_deg = -75.0; },
         {kCard}},
        {"the read-out's box widens", [&] { readout.box_w = 60; }, {kReadout}},
        {"the read-out stands elsewhere", [&] { readout.header.position.y = 20; }, {kReadout}},
        {"the read-out's face changes",
         [&] { std::snprintf(readout.font_face, 8, "Courier"); },
         {kReadout}},
        {"the read-out's text changes",
         [&] { std::snprintf(dial->elements[kReadout].text.get(), 6, "13.0"); },
         {kReadout}},
        {"the slider's tree hidden",
         [&] { Element(kSlider)->image_flags |= IMAGE_HIDDEN_TREE; },
         {kSlider, kIcon}},
        {"the icon shows another image under the hidden tree (a change, nowhere)",
         [&] { dial->elements[kIcon].icon_index = 2; },
         {kIcon}},
        {"the slider's tree shown again",
         [&] { Element(kSlider)->image_flags &= ~IMAGE_HIDDEN_TREE; },
         {kSlider, kIcon}},
        {"the icon shows another image", [&] { dial->elements[kIcon].icon_index = 1; }, {kIcon}},
        {"nothing changes", [] {}, {}},
    };
    auto shown = [](const FrameElement& e) {
        return std::tuple(e.kind, e.hidden, e.see_through, e.bilinear, e.bitmap, e.bitmap_w,
                          e.bitmap_h, e.x, e.y, e.offset_x, e.offset_y, e.image, e.pivot_x,
                          e.pivot_y, e.pivot_in_bitmap.x, e.pivot_in_bitmap.y, e.angle_deg, e.text,
                          e.text_box, e.text_settings, e.box_x, e.box_y, e.box_w, e.box_h, e.rect,
                          e.clipped);
    };
    FrameBuilder builder(DialBitmapSize);
    builder.SetScene(scene);
    builder.Build();
    FrameModel last = BuildFrame(scene, DialBitmapSize);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        const FrameModel& frame = builder.Build();
        const FrameModel fresh  = BuildFrame(scene, DialBitmapSize);
        ASSERT_EQ(frame.elements.size(), fresh.elements.size());
        for (std::size_t i = 0; i < frame.elements.size(); ++i) {
            SCOPED_TRACE(i);
            const FrameElement& e = frame.elements[i];
            EXPECT_EQ(shown(e), shown(fresh.elements[i]));
            bool touched =
                std::find(step.changed.begin(), step.changed.end(), e.index) != step.changed.end();
            EXPECT_EQ(e.changed, touched);
            EXPECT_EQ(e.dirty, touched ? last.elements[i].rect.Union(e.rect) : PixelRect{});
        }
        last = fresh;
    }
}

TEST_F(FrameDial, IconShowsAnImageOfItsOwnWhateverTheStateSays) {
    // Three images, 0x130 to 0x132.
    for (auto [index, image] : {std::pair{0, 0}, {2, 2}, {3, 2}, {1000, 2}, {-1, 0}}) {
        dial->elements[kIcon].icon_index = index;
        const FrameModel frame           = BuildFrame(scene, DialBitmapSize);
        const FrameElement& icon         = frame.elements[kIcon];
        EXPECT_EQ(icon.image, image) << index;
        EXPECT_EQ(icon.bitmap, 0x130 + image) << index;
    }
}

TEST_F(FrameDial, PlaceholdersStandInCanvasPixelsUnsizedOnesAsASmallBox) {
    scene.origin       = {-5, 7};
    scene.placeholders = {{"Other!Clock", {100, 120}, 60, 30, "", "panel.cfg:9"},
                          {"Other!Light", {40, 150}, 0, 0, "", "panel.cfg:10"}};
    FrameModel frame   = BuildFrame(scene, DialBitmapSize);
    ASSERT_EQ(frame.placeholders.size(), 2u);
    EXPECT_EQ(frame.placeholders[0].box, (PixelRect{105, 113, 165, 143}));
    EXPECT_TRUE(frame.placeholders[0].sized);
    EXPECT_EQ(frame.placeholders[1].box,
              (PixelRect{45, 143, 45 + kUnsizedPlaceholderPx, 143 + kUnsizedPlaceholderPx}));
    EXPECT_FALSE(frame.placeholders[1].sized);
    EXPECT_EQ(frame.picture_x, 5);
    EXPECT_EQ(frame.picture_y, -7);
}

#if DRENNOMAR_HAS_BITMAP_EXPORT

using testing::PixelAt;

TEST_F(FrameDial, BackgroundPictureUnderTheGaugePlaceholderOverIt) {
    constexpr std::uint32_t kWindow = 0x102030, kPicture = 0xD0C060, kFace = 0x406080;
    MemoryBitmapSource bitmaps;
    bitmaps.Add(0x100, testing::FlatBitmap(100, 100, kFace));
    SurfaceCache surfaces(bitmaps);
    // The window's picture, as large as the window: opaque in the left half
    // above row 100, see-through (alpha 0, the window's colour shows)
    // elsewhere.
    auto picture    = std::make_shared<WindowPicture>();
    picture->width  = 200;
    picture->height = 200;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            picture->argb.push_back(x < 100 && y < 100 ? (0xFF000000u | kPicture) : 0u);
        }
    }
    scene.background         = kWindow;
    scene.background_picture = picture;
    // Over the dial's lower right corner; its long reference is cut at its box.
    scene.placeholders = {
        {"Elsewhere!AVeryLongGaugeNameThatCannotFitItsBox", {80, 80}, 60, 16, "", "p.cfg:3"},
        {"Elsewhere!Lamp", {150, 20}, 0, 0, "", "p.cfg:4"}};
    PanelRenderer renderer(surfaces);
    renderer.SetScene(scene);
    const PixelCanvas& canvas = renderer.DrawFrame();

    EXPECT_EQ(PixelAt(canvas, 5, 5), kPicture);     // picture, left of the dial
    EXPECT_EQ(PixelAt(canvas, 5, 150), kWindow);    // its see-through part
    EXPECT_EQ(PixelAt(canvas, 150, 150), kWindow);  // beyond it
    EXPECT_EQ(PixelAt(canvas, 50, 50), kFace);      // the gauge over the picture

    // The placeholder: a magenta outline, a magenta veil over the face
    // inside, magenta text that stays in the box.
    auto magenta_share = [](std::uint32_t p) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 2 * g + 60 && b > 2 * g + 60;
    };
    EXPECT_EQ(PixelAt(canvas, 80, 85), 0xFF00FFu);
    EXPECT_EQ(PixelAt(canvas, 139, 85), 0xFF00FFu);
    std::uint32_t veiled = PixelAt(canvas, 137, 93);
    EXPECT_NE(veiled, kFace);
    EXPECT_GT((veiled >> 16) & 0xFF, (kFace >> 16) & 0xFF);  // more red than the face
    int text = 0, strays = 0;
    for (int y = 70; y < 110; ++y) {
        for (int x = 70; x < 150; ++x) {
            bool inside = x >= 82 && x < 138 && y >= 82 && y < 94;
            bool ink    = magenta_share(PixelAt(canvas, x, y)) && PixelAt(canvas, x, y) != veiled;
            if (inside) text += ink;
            bool on_box = x >= 80 && x < 140 && y >= 80 && y < 96;
            if (!on_box && PixelAt(canvas, x, y) != PixelAt(canvas, 5, 150) &&
                PixelAt(canvas, x, y) != kFace && PixelAt(canvas, x, y) != kPicture) {
                ++strays;
            }
        }
    }
    EXPECT_GT(text, 20) << "the reference is written inside";
    EXPECT_EQ(strays, 0) << "nothing of the placeholder outside its box";
    // The unsized one: 24 x 24 with a cross through it.
    EXPECT_EQ(PixelAt(canvas, 150 + 12, 20 + 12), 0xFF00FFu);
    EXPECT_EQ(PixelAt(canvas, 150, 20 + 12), 0xFF00FFu);
    EXPECT_EQ(PixelAt(canvas, 150 + 30, 20 + 12), kWindow);
}

// A window's picture covers the whole window whatever its own size: a
// 2 x 2 picture on the 200 x 200 window fills each quarter with one pixel.
TEST_F(FrameDial, BackgroundPictureIsStretchedOverTheWindow) {
    MemoryBitmapSource bitmaps;
    SurfaceCache surfaces(bitmaps);
    auto picture    = std::make_shared<WindowPicture>();
    picture->width  = 2;
    picture->height = 2;
    picture->argb   = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0u};
    scene.placements.clear();
    scene.background         = 0x102030;
    scene.background_picture = picture;
    PanelRenderer renderer(surfaces);
    renderer.SetScene(scene);
    const PixelCanvas& canvas = renderer.DrawFrame();
    EXPECT_EQ(PixelAt(canvas, 10, 10), 0xFF0000u);
    EXPECT_EQ(PixelAt(canvas, 190, 10), 0x00FF00u);
    EXPECT_EQ(PixelAt(canvas, 10, 190), 0x0000FFu);
    EXPECT_EQ(PixelAt(canvas, 190, 190), 0x102030u);  // see-through: the window's colour
}

// What the renderer hands out is opaque ARGB whoever painted each pixel:
// the fast painter itself, or the reference painter it hands the window's
// picture, scaled pictures and placeholders to. Frames drawn by changes,
// with a needle, a slider and a read-out moving in an unscaled and in a
// scaled placement, under a placeholder.
TEST_F(FrameDial, EveryPixelDrawnByChangesIsOpaque) {
    MemoryBitmapSource bitmaps;
    for (RESOURCE_ID id : {0x100, 0x110, 0x120, 0x130, 0x131, 0x132, 0x140}) {
        auto [w, h] = DialBitmapSize(id);
        bitmaps.Add(id, testing::FlatBitmap(w, h, 0x406080u + static_cast<std::uint32_t>(id),
                                            [](int x, int y) { return (x + 2 * y) % 5 == 0; }));
    }
    SurfaceCache surfaces(bitmaps);
    auto picture    = std::make_shared<WindowPicture>();
    picture->width  = 200;
    picture->height = 200;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) picture->argb.push_back(x < 120 ? 0x80D0C060u : 0u);
    }
    GaugeInstance& scaled = panel.Place(*panel.FindGauge("Dial"), {110, 60}, 70);
    panel.UpdateAll();
    scene.placements.push_back(&scaled);
    scene.background         = 0x102030;
    scene.background_picture = picture;
    scene.placeholders       = {{"Elsewhere!OverTheDials", {60, 60}, 80, 80, "", "p.cfg:3"}};
    PanelRenderer renderer(surfaces);
    renderer.SetScene(scene);
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        for (GaugeInstance* g : {dial, &scaled}) {
            g->elements[kCard].needle_deg = 37.5 * f;
            g->elements[kSlider].offset_y = -f;
            ElementState& readout         = g->elements[kReadout];
            if (readout.text_size > 2) std::snprintf(readout.text.get(), 3, "%d%d", f, f);
        }
        const PixelCanvas& canvas = renderer.DrawFrame();
        if (f > 0) {
            EXPECT_FALSE(renderer.Stats().whole);
        }
        int see_through = 0;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) see_through += (canvas.Row(y)[x] >> 24) != 0xFF;
        }
        EXPECT_EQ(see_through, 0);
    }
}

// A dial under another at the same spot: what the upper face paints
// opaque over the whole of a lower element hides it, and the fast painter
// leaves it out; what shows through a see-through window of the upper face
// is painted. Drawn by changes, the same picture as the reference painter
// paints whole, with and without the window over the lower read-out.
TEST_F(FrameDial, AnIconShowingAnotherImageIsRedrawnWhereTheImagesDiffer) {
    // Images 0 and 1 differ in one pixel, image 2 everywhere. Unscaled,
    // only the differing pixels are redrawn; scaled, the whole icon.
    MemoryBitmapSource bitmaps;
    RgbBitmap lever = testing::FlatBitmap(6, 6, 0x808080);
    bitmaps.Add(0x130, lever);
    lever.pixels[3 * 6 + 2] = 0xF0F0F0;
    bitmaps.Add(0x131, lever);
    bitmaps.Add(0x132, testing::FlatBitmap(6, 6, 0x204060));
    SurfaceCache surfaces(bitmaps);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        dial->width = dial->height       = static_cast<SINT32>(100 * scale);
        dial->elements[kIcon].icon_index = 0;
        PanelRenderer renderer(surfaces);
        renderer.SetScene(scene);
        renderer.DrawFrame();
        const FrameElement& icon = renderer.Frame().elements[kIcon];
        for (auto [image, colour] : {std::pair{1, 0xF0F0F0u}, {2, 0x204060u}}) {
            dial->elements[kIcon].icon_index = image;
            const PixelCanvas& canvas        = renderer.DrawFrame();
            const int x = static_cast<int>(icon.x), y = static_cast<int>(icon.y);
            const PixelRect changed =
                scale == 1.0 && image == 1 ? PixelRect{x + 2, y + 3, x + 3, y + 4} : icon.rect;
            EXPECT_EQ(renderer.Changed(), std::vector<PixelRect>{changed}) << image;
            if (scale == 1.0 || image == 2) {  // a lone scaled pixel is filtered
                const int at = static_cast<int>(2 * scale), down = static_cast<int>(3 * scale);
                EXPECT_EQ(PixelAt(canvas, x + at, y + down) & 0xFFFFFFu, colour) << image;
            }
        }
    }
}

TEST_F(FrameDial, ElementsUnderAnOpaquePictureAboveAreLeftOutOnlyWhereTheyDoNotShow) {
    GaugeInstance& top = panel.Place(*panel.FindGauge("Dial"), {10, 10});
    panel.UpdateAll();
    scene.placements.push_back(&top);
    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "a window over the read-out" : "the face opaque");
        // The face: black (see-through) in a window over part of the lower
        // read-out's box (gauge x 20 to 60, y 70 to 82).
        MemoryBitmapSource bitmaps;
        bitmaps.Add(0x100, testing::FlatBitmap(100, 100, 0x406080, [&](int x, int y) {
                        return window && x >= 25 && x < 45 && y >= 72 && y < 80;
                    }));
        for (RESOURCE_ID id : {0x110, 0x120, 0x130, 0x131, 0x132, 0x140}) {
            auto [w, h] = DialBitmapSize(id);
            bitmaps.Add(id, testing::FlatBitmap(w, h, 0x208040));
        }
        SurfaceCache surfaces(bitmaps);
        PanelRenderer renderer(surfaces);
        renderer.SetScene(scene);
        std::vector<std::uint32_t> whole_pixels(200 * 200);
        const PixelCanvas whole{whole_pixels.data(), 200, 200, 200 * 4};
        int shown = 0;
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(f);
            // The lower read-out shows digits, the upper one nothing.
            std::snprintf(dial->elements[kReadout].text.get(), 6, "%d8.%d8", f, f);
            top.elements[kReadout].text[0] = '\0';
            const PixelCanvas& fast        = renderer.DrawFrame();
            PaintFrame(renderer.ReferencePainter(), renderer.Frame(), whole, whole.Bounds());
            int worst = 0;
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 200; ++x) {
                    std::uint32_t a = PixelAt(fast, x, y), b = PixelAt(whole, x, y);
                    for (int shift : {0, 8, 16}) {
                        worst = std::max(
                            worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                    }
                    // The read-out's grey characters, seen through the window.
                    shown += y >= 10 + 72 && y < 10 + 80 && ((b >> 8) & 0xFF) > 0x60 &&
                             ((b >> 16) & 0xFF) > 0x60;
                }
            }
            EXPECT_LE(worst, 4);
        }
        EXPECT_EQ(shown > 0, window) << "the lower read-out shows through the window only";
    }
}

// A read-out in an 80 x 15 box at (20, 10) of a 120 x 40 canvas of random
// pixels, on a see-through ground, painted by a fast painter of its own.
class ReadoutPainting : public ::testing::Test {
  protected:
    ReadoutPainting() {
        readout.kind          = ShownKind::kText;
        readout.text_settings = {.face           = "Arial Narrow",
                                 .flags          = DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                                 .fg             = 0xF0F0F0,
                                 .bg_see_through = true,
                                 .char_count     = 10,
                                 .box_w          = 80,
                                 .box_h          = 15};
        readout.text_box = readout.rect = readout.clip = {20, 10, 100, 25};
        std::mt19937 random(20261213u);
        for (std::uint32_t& p : noise) p = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    static PixelCanvas Canvas(std::vector<std::uint32_t>& pixels) {
        return {pixels.data(), 120, 40, 120 * 4};
    }

    MemoryBitmapSource bitmaps;
    SurfaceCache surfaces{bitmaps};
    TextDrawer text;
    CairoPainter reference{surfaces, text};
    FastPainter fast{surfaces, text, reference};
    FrameElement readout;
    std::vector<std::uint32_t> noise = std::vector<std::uint32_t>(120 * 40);
};

TEST_F(ReadoutPainting, ATextShownAgainIsLaidInOneGoWithTheBitsOfItsCharacters) {
    // A text asked for a few times is laid as one picture of its
    // characters. In its whole box and cut on each side, that gives the
    // bits of the characters laid one by one (as a text asked for the first
    // time is).
    const FrameModel frame;
    const PixelRect clips[] = {{0, 0, 120, 40},  {52, 0, 120, 40}, {0, 0, 61, 40},
                               {0, 17, 120, 40}, {0, 0, 120, 16},  {57, 13, 63, 22}};
    int as_lines            = 0;
    for (const char* shown : {"123", "N 045 km", "fjW/|", "WWW.", "-0.5%", "  ", "j"}) {
        SCOPED_TRACE(shown);
        readout.text = shown;
        for (const PixelRect& clip : clips) {
            SCOPED_TRACE(::testing::Message() << "clip " << clip.x0 << "," << clip.y0 << " "
                                              << clip.x1 << "," << clip.y1);
            // Asked for the first time: character by character.
            TextDrawer first_text;
            CairoPainter first_reference(surfaces, first_text);
            FastPainter first(surfaces, first_text, first_reference);
            std::vector<std::uint32_t> one_by_one = noise, in_one_go = noise;
            first.PaintElement(frame, readout, Canvas(one_by_one), clip);
            for (int again = 0; again < 3; ++again) {
                in_one_go = noise;
                fast.PaintElement(frame, readout, Canvas(in_one_go), clip);
            }
            EXPECT_EQ(in_one_go, one_by_one);
        }
        TextDrawer::PlacedLine line;
        as_lines += text.PlaceLine(readout.text_settings, shown, 20, 10, 80, 15, 1.0, 1.0, &line);
    }
    EXPECT_GE(as_lines, 5) << "most of the texts are laid as one picture";
}

TEST_F(ReadoutPainting, ATextOnASeeThroughGroundPutsBackWhereItPainted) {
    // The read-out put back and painted again in the next frame in one
    // rectangle or in two that each hold part of it, with the same text or
    // a shorter one, or after a frame on an opaque ground: the canvas is
    // the base with the new text laid once.
    const PixelCanvas base = Canvas(noise);
    const PixelRect whole{0, 0, 120, 40}, left{0, 0, 59, 40}, right{59, 0, 120, 40};
    struct Case {
        const char* before;
        const char* now;
        std::vector<PixelRect> rects;
        bool ground_before = false;  // the text was on an opaque ground before
    } cases[] = {
        {"88.88", "88.88", {left, right}}, {"88.88", "1", {whole}},
        {"88.88", "1", {left, right}},     {"N 045 km", "N 045 km", {right, left}},
        {"88.88", "88.88", {whole}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.before << " then " << c.now << " in " << c.rects.size() << " rectangles");
        FrameModel frame;
        frame.elements.assign(1, readout);
        FrameElement& e                          = frame.elements[0];
        std::vector<std::uint32_t> canvas_pixels = noise;
        const PixelCanvas canvas                 = Canvas(canvas_pixels);
        const std::vector<std::size_t> drawn{0};
        auto draw = [&](const std::vector<PixelRect>& rects) {
            ++frame.frame;
            for (const PixelRect& r : rects) {
                fast.Restore(frame, drawn, base, canvas, r);
                fast.PaintElement(frame, e, canvas, r);
            }
        };
        e.text                         = c.before;
        e.text_settings.bg             = c.ground_before ? 0x203040 : 0;
        e.text_settings.bg_see_through = !c.ground_before;
        e.changed                      = true;
        e.dirty                        = e.rect;
        draw({whole});
        e.text                         = c.now;
        e.text_settings.bg             = 0;
        e.text_settings.bg_see_through = true;
        e.changed                      = e.text != c.before || c.ground_before;
        e.dirty                        = e.changed ? e.rect : PixelRect{};
        draw(c.rects);

        std::vector<std::uint32_t> once_pixels = noise;
        fast.PaintElement(frame, e, Canvas(once_pixels), whole);
        EXPECT_EQ(canvas_pixels, once_pixels);
    }
}

#else

TEST(FrameDial, PaintingNeedsTheDrawingSide) {
    GTEST_SKIP() << "built without Cairo and Pango: the drawing side is left out";
}

#endif  // DRENNOMAR_HAS_BITMAP_EXPORT

#if DRENNOMAR_FRAME_TEST_MODULE

// Levels per channel by which the fast painter may differ from the
// reference painter: the golden images' tolerance.
constexpr int kToleranceLevels = 4;

/// Each element definition's own flags, to be put back after a test.
std::map<ElementHeader*, FLAGS32> FlagsOf(const PanelHost& panel) {
    std::map<ElementHeader*, FLAGS32> flags;
    for (const auto& instance : panel.Instances()) {
        for (const auto& e : instance->def->elements)
            flags.emplace(e.element, e.element->image_flags);
    }
    return flags;
}

/// Gives each element of `instance` a random state (turns, offsets,
/// images, texts) and hides some, alone or with their subtree; `saved`
/// holds each definition's own flags.
void RandomStates(GaugeInstance& instance, int frame, std::mt19937& random,
                  std::map<ElementHeader*, FLAGS32>& saved) {
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    const char kChars[] = "0123456789 .-KMNEWS%";
    for (std::size_t i = 0; i < instance.elements.size(); ++i) {
        ElementHeader* d = instance.def->elements[i].element;
        ElementState& s  = instance.elements[i];
        d->image_flags   = saved[d];
        if (i > 0 && uniform(0, 1) < 0.08) d->image_flags |= IMAGE_HIDDEN;
        if (i > 0 && uniform(0, 1) < 0.03) d->image_flags |= IMAGE_HIDDEN_TREE;
        switch (d->element_type) {
            case ELEMENT_NEEDLE:
                s.needle_deg = uniform(-720, 720);
                break;
            case ELEMENT_SLIDER:
                s.offset_x = frame % 5 == 0 ? -0.0 : uniform(-12, 12);
                s.offset_y = uniform(-40, 40);
                break;
            case ELEMENT_ICON: {
                int count    = reinterpret_cast<IconElement*>(d)->picture_count;
                s.icon_index = static_cast<int>(random() % std::max(1, count));
                break;
            }
            case ELEMENT_STRING:
                if (s.text_size > 0) {
                    std::size_t n = random() % s.text_size;
                    for (std::size_t k = 0; k < n; ++k) {
                        s.text[k] = kChars[random() % (sizeof(kChars) - 1)];
                    }
                    s.text[n] = '\0';
                }
                break;
            default:
                break;
        }
    }
}

TEST(FastPainter, AgreesWithTheReferencePainterOnRandomFrames) {
    // Both windows of the default panel with the module's own bitmaps; each
    // frame every element gets a random state (turns, offsets, images,
    // texts) and some are hidden, alone or with their subtree. The frames
    // are painted by changes with the fast painter and from scratch with
    // the reference painter, from the same frame model.
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    ConfigReport report;
    ASSERT_TRUE(PlacePanelConfig(panel, DefaultPanelConfig(), &report));
    panel.RunFrames(1);
    std::shared_ptr<BitmapSource> bitmaps = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE);
    SurfaceCache surfaces(*bitmaps);
    std::map<ElementHeader*, FLAGS32> saved = FlagsOf(panel);

    std::mt19937 random(20261212u);
    for (int window = 0; window < 2; ++window) {
        SCOPED_TRACE(window);
        PanelRenderer renderer(surfaces);
        renderer.SetScene(WindowScene(panel, window, renderer));
        cairo_surface_t* reference = nullptr;
        for (int f = 0; f < 80; ++f) {
            SCOPED_TRACE(f);
            for (const auto& instance : panel.Instances()) {
                if (instance->window == window) RandomStates(*instance, f, random, saved);
            }
            const PixelCanvas& fast = renderer.DrawFrame();
            if (reference == nullptr) {
                reference = cairo_image_surface_create(CAIRO_FORMAT_RGB24, fast.width, fast.height);
            }
            PixelCanvas ref = CanvasOf(reference);
            PaintFrame(renderer.ReferencePainter(), renderer.Frame(), ref, ref.Bounds());
            cairo_surface_mark_dirty(reference);
            long long beyond = 0;
            int worst = 0, first_x = -1, first_y = -1;
            for (int y = 0; y < ref.height; ++y) {
                for (int x = 0; x < ref.width; ++x) {
                    int d = testing::ChannelDistance(PixelAt(fast, x, y), PixelAt(reference, x, y));
                    worst = std::max(worst, d);
                    if (d > kToleranceLevels && beyond++ == 0) first_x = x, first_y = y;
                }
            }
            EXPECT_EQ(beyond, 0) << "worst " << worst << ", first at " << first_x << "," << first_y;
            if (beyond > 0) break;
        }
        if (reference != nullptr) cairo_surface_destroy(reference);
    }
    for (auto& [element, flags] : saved) element->image_flags = flags;
    panel.UnloadModule();
}

TEST(FastPainter, GaugesStackedAlikeArePaintedOnceWithTheBitsOfThemAll) {
    // Twelve compasses on one spot with the module's own pictures, their
    // cards at random angles: the renderer has the top one painted for the
    // eleven under it, whose faces hide all of them but the cards' outer
    // edges. Each frame has the bits of all twelve painted one over another.
    // For a few frames one of them turns elsewhere and is drawn; alike again,
    // it is left out once more after a wait.
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    constexpr int kStacked = 12;
    Scene scene;
    scene.width = scene.height = 172;
    for (int i = 0; i < kStacked; ++i) {
        scene.placements.push_back(&panel.Place(*panel.FindGauge("HeadingCompass"), {1, 1}));
    }
    std::shared_ptr<BitmapSource> bitmaps = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE);
    SurfaceCache surfaces(*bitmaps);
    PanelRenderer renderer(surfaces);
    renderer.SetScene(scene);
    TextDrawer text;
    CairoPainter reference(surfaces, text);
    FastPainter each(surfaces, text, reference);
    std::vector<std::uint32_t> all_pixels(172 * 172);
    const PixelCanvas all{all_pixels.data(), 172, 172, 172 * 4};
    std::mt19937 random(20261213u);
    int left_out_frames = 0;
    for (int f = 0; f < 120; ++f) {
        SCOPED_TRACE(f);
        panel.RunFrames(1);
        const double angle = std::uniform_real_distribution<double>(-360, 360)(random);
        const bool apart   = (f >= 20 && f < 24) || f == 60;
        for (int i = 0; i < kStacked; ++i) {
            for (std::size_t k = 0; k < scene.placements[i]->elements.size(); ++k) {
                if (scene.placements[i]->def->elements[k].element->element_type == ELEMENT_NEEDLE) {
                    scene.placements[i]->elements[k].needle_deg = angle + (apart && i == 5 ? 9 : 0);
                }
            }
        }
        const PixelCanvas& drawn = renderer.DrawFrame();
        PaintFrame(each, renderer.Frame(), all, all.Bounds());
        int differing = 0;
        for (int y = 0; y < 172; ++y) {
            for (int x = 0; x < 172; ++x) {
                differing += (PixelAt(drawn, x, y) & 0xFFFFFF) != (PixelAt(all, x, y) & 0xFFFFFF);
            }
        }
        ASSERT_EQ(differing, 0);
        const int left_out = renderer.Stats().left_out;
        if (apart) {
            EXPECT_EQ(left_out, kStacked - 3) << "drawn: the one turned elsewhere, the tops";
        }
        left_out_frames += left_out == kStacked - 1;
    }
    // Left out but for the frames apart and the waits after them (16
    // frames after the first time, 32 after the second), and at the end.
    EXPECT_GE(left_out_frames, 120 - 5 - 16 - 32 - 2);
    EXPECT_EQ(renderer.Stats().left_out, kStacked - 1);
    // Another painter paints every placement itself: each element once,
    // into the base or over it.
    RecordingPainter recording;
    renderer.UsePainter(&recording);
    renderer.DrawFrame();
    EXPECT_EQ(renderer.Stats().left_out, 0);
    EXPECT_EQ(recording.Elements().size(), kStacked * scene.placements[0]->elements.size());
    panel.UnloadModule();
}

TEST(FastPainter, EveryGaugePlacedTwiceOnItsSpotHasTheBitsOfBothCopies) {
    // The default panel with each gauge line written twice, as a panel file
    // copied together can have it: each copy straight over its first, in
    // the same state, random each frame (hidden elements, turns, offsets,
    // images, texts). The renderer paints the copy for both where the fast
    // painter can; each frame has the bits of both painted one over the
    // other.
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    ConfigReport report;
    ASSERT_TRUE(PlacePanelConfig(panel, DefaultPanelConfig(), &report));
    std::vector<std::pair<GaugeInstance*, GaugeInstance*>> copies;
    for (std::size_t n = panel.Instances().size(), i = 0; i < n; ++i) {
        GaugeInstance& first = *panel.Instances()[i];
        GaugeInstance& copy  = panel.Place(*first.def, first.position);
        copy.window          = first.window;
        copy.width           = first.width;
        copy.height          = first.height;
        copies.emplace_back(&first, &copy);
    }
    panel.RunFrames(1);
    std::shared_ptr<BitmapSource> bitmaps = OpenModuleBitmaps(DRENNOMAR_MODULE_FILE);
    SurfaceCache surfaces(*bitmaps);
    std::map<ElementHeader*, FLAGS32> saved = FlagsOf(panel);
    TextDrawer text;
    CairoPainter reference(surfaces, text);
    FastPainter each(surfaces, text, reference);
    std::mt19937 random(20261213u);
    for (int window = 0; window < 2; ++window) {
        SCOPED_TRACE(window);
        PanelRenderer renderer(surfaces);
        Scene scene = WindowScene(panel, window, renderer);
        scene.placements.clear();
        for (auto [first, copy] : copies) {
            if (first->window == window)
                scene.placements.insert(scene.placements.end(), {first, copy});
        }
        renderer.SetScene(scene);
        std::vector<std::uint32_t> all_pixels(std::size_t(scene.width) * std::size_t(scene.height));
        const PixelCanvas all{all_pixels.data(), scene.width, scene.height, scene.width * 4};
        int left_out = 0;
        for (int f = 0; f < 60; ++f) {
            SCOPED_TRACE(f);
            for (auto [first, copy] : copies) {
                if (first->window != window) continue;
                RandomStates(*first, f, random, saved);
                for (std::size_t i = 0; i < first->elements.size(); ++i) {
                    const ElementState& from = first->elements[i];
                    ElementState& to         = copy->elements[i];
                    to.needle_deg            = from.needle_deg;
                    to.offset_x              = from.offset_x;
                    to.offset_y              = from.offset_y;
                    to.icon_index            = from.icon_index;
                    if (from.text_size > 0)
                        std::memcpy(to.text.get(), from.text.get(), from.text_size);
                }
            }
            const PixelCanvas& drawn = renderer.DrawFrame();
            PaintFrame(each, renderer.Frame(), all, all.Bounds());
            long long differing = 0;
            for (int y = 0; y < all.height; ++y) {
                for (int x = 0; x < all.width; ++x) {
                    differing +=
                        (PixelAt(drawn, x, y) & 0xFFFFFF) != (PixelAt(all, x, y) & 0xFFFFFF);
                }
            }
            ASSERT_EQ(differing, 0);
            left_out += renderer.Stats().left_out;
        }
        EXPECT_GT(left_out, 0) << "some copies painted for their firsts";
    }
    for (auto& [element, flags] : saved) element->image_flags = flags;
    panel.UnloadModule();
}

#else

TEST(FastPainter, NeedsTheDrawingAndPicturesSides) {
    GTEST_SKIP() << "built without the drawing side or libwebp (libwebp-dev): the fast painter "
                    "is compared on the module's windows only where both are";
}

#endif  // DRENNOMAR_FRAME_TEST_MODULE

TEST(PixelRuns, EveryLengthCopiesItsPixelsAndNoMore) {
    std::vector<std::uint32_t> from(64);
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = 0x01000000u * std::uint32_t(i) + 7;
    for (int at = 0; at < 4; ++at) {
        for (int count = 0; count <= 40; ++count) {
            std::vector<std::uint32_t> to(64, 0xDEADBEEF);
            CopyPixelRun(to.data() + at, from.data() + at, count);
            for (int i = 0; i < 64; ++i) {
                const bool in = i >= at && i < at + count;
                ASSERT_EQ(to[std::size_t(i)], in ? from[std::size_t(i)] : 0xDEADBEEF)
                    << "pixel " << i << " of a run of " << count << " from " << at;
            }
        }
    }
}

}  // namespace
}  // namespace drennomar::host
