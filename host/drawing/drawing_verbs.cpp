#include "host/drawing/drawing_verbs.h"

#include "host/drawing/png_writer.h"
#include "host/drawing/renderer.h"

namespace drennomar::host {

namespace {

/// What `render` keeps for the life of the interpreter: the pixels it
/// draws on and how it chooses a scene.
struct DrawingState {
    std::shared_ptr<PanelPixels> pixels;
    SceneChooser chooser;
    std::size_t missing_reported = 0;
};

// render FILE.png [WINDOW]: draws the panel (or one window of it) as the
// placements show it after their last update and writes it as a PNG.
void Render(DrawingState& state, VerbCall& call) {
    call.AtMost(2);
    std::string path(call.Word(0, "picture file"));
    std::string_view window = call.Has(1) ? call.Word(1, "window") : std::string_view{};
    PanelPixels& pixels     = *state.pixels;
    Scene scene;
    std::string error;
    if (!state.chooser(call.Panel(), pixels, window, &scene, &error)) call.Fail(error);
    // A new scene every time: the placements may have changed since.
    pixels.SetScene(PanelPixels::kRenderCanvas, scene);
    const WindowPixels& picture = pixels.Draw(PanelPixels::kRenderCanvas);
    // Bitmaps the module lacks are drawn as nothing; say so once each.
    const auto& missing = pixels.MissingBitmaps();
    if (missing.size() != state.missing_reported) {
        for (const auto& [id, why] : missing) {
            call.Print(Format("render: bitmap 0x%X not drawn: %s", static_cast<unsigned>(id),
                              why.c_str()));
        }
        state.missing_reported = missing.size();
    }
    if (!WritePng(picture.canvas, PngAlpha::kOpaque, path, &error)) {
        call.Fail("cannot write " + path + ": " + error);
    }
}

}  // namespace

bool ChooseWholePanel(PanelHost& panel, const PlacementRects& placing, std::string_view window,
                      Scene* scene, std::string* error) {
    if (!window.empty()) {
        *error = "no window " + std::string(window) + ": the panel has no windows";
        return false;
    }
    *scene = SceneOfAllPlacements(panel, placing);
    return true;
}

void AddDrawingVerbs(ScriptInterpreter& interpreter, std::shared_ptr<PanelPixels> pixels,
                     SceneChooser chooser) {
    auto state     = std::make_shared<DrawingState>();
    state->pixels  = std::move(pixels);
    state->chooser = chooser ? std::move(chooser) : SceneChooser(ChooseWholePanel);
    interpreter.AddVerb("render", [state](VerbCall& call) { Render(*state, call); });
}

void AddDrawingVerbs(ScriptInterpreter& interpreter, std::shared_ptr<BitmapSource> bitmaps,
                     SceneChooser chooser) {
    AddDrawingVerbs(interpreter, std::make_shared<PanelPixels>(std::move(bitmaps)),
                    std::move(chooser));
}

}  // namespace drennomar::host
