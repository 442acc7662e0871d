// The frame model: what a window shows at one frame, as plain data.
//
// A scene (a canvas, its background and the placements on it) and the
// placements' element states after their last update go in; a FrameModel
// comes out: for every element of every placement, in drawing order, the
// bitmap it shows and where, its turn, its slider offset, its icon image,
// its text with the text's box and settings, whether it is hidden, the
// canvas pixels it covers and those it dirtied since the last frame. The
// window's background colour, its background picture and the placeholders
// of other modules' gauges come with it.
//
// FrameBuilder is the one place that knows how an element kind is shown:
// see-through black, the hidden bit and the bit that hides a whole subtree,
// needles as their rate-limited turn left them, slider offsets on whole
// pixels, icon images held within the icon's images, string boxes cut to
// their gauge. Whoever paints a frame (Cairo, the fast painter, a web page)
// only follows the model. It needs no drawing library.
//
// [SECTION] Scenes
// [SECTION] The model
// [SECTION] Building it
// [SECTION] Painting it
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/panel_host.h"
#include "host/frame/pixel_rect.h"

namespace drennomar::host {

//-----------------------------------------------------------------------------
// [SECTION] Scenes
//-----------------------------------------------------------------------------

/// What to draw: the canvas and the placements on it.
struct Scene {
    int width                = 0;
    int height               = 0;
    std::uint32_t background = 0;            // 0x00RRGGBB, where nothing is drawn
    PIXPOINT origin{0, 0};                   // the panel pixel at the canvas's top-left corner
    std::vector<GaugeInstance*> placements;  // drawing order: later over earlier
    /// Drawn first, its top-left corner on panel pixel (0, 0); where its
    /// alpha is 0 the background colour shows. Null: none.
    std::shared_ptr<const WindowPicture> background_picture;
    std::vector<Placeholder> placeholders;  // drawn over the gauges
};

//-----------------------------------------------------------------------------
// [SECTION] The model
//-----------------------------------------------------------------------------

/// What an element shows, by kind.
enum class ShownKind : std::uint8_t {
    kNothing,  // a kind the panel does not draw, or an element without a bitmap
    kImage,    // a static image
    kSlider,
    kIcon,
    kNeedle,
    kText,
};

/// How a string element's text is set: the definition's fields, plain.
struct TextSettings {
    std::string face;             // as the definition names it ("Arial Narrow")
    int weight          = 400;    // 100 .. 1000
    int size            = 0;      // gauge pixels; 0: the largest size that fits the box
    std::uint32_t flags = 0;      // draw-text flags (DT_CENTER, DT_VCENTER, ...)
    std::uint32_t fg    = 0;      // text colour, 0x00BBGGRR
    std::uint32_t bg    = 0;      // box colour, 0x00BBGGRR
    bool bg_see_through = false;  // a black box colour is not filled (IMAGE_USE_TRANSPARENCY)
    unsigned char_count = 0;      // characters the text buffer holds
    int box_w = 0, box_h = 0;     // the definition's box, gauge pixels
    friend bool operator==(const TextSettings&, const TextSettings&) = default;
};

/// One element of one placement at this frame. Positions are canvas pixels
/// (fractional where a placement is scaled); the placement's scale maps
/// gauge pixels to canvas pixels.
struct FrameElement {
    // Where it comes from.
    const GaugeInstance* instance   = nullptr;
    int index                       = 0;   // element index in its gauge
    int parent                      = -1;  // index in FrameModel::elements of its parent, -1: root
    const ElementHeader* definition = nullptr;  // the module's

    ShownKind kind     = ShownKind::kNothing;
    bool is_static     = false;      // a static image: what it shows changes only by its flags
    bool hidden        = false;      // not drawn: its own hidden bit, or a subtree-hiding bit above
    bool see_through   = false;      // pure black of its bitmap lets what is behind show
    bool bilinear      = false;      // needle: sampled bilinearly, else the nearest pixel
    RESOURCE_ID bitmap = -1;         // the bitmap shown (an icon's image added); -1: none
    int bitmap_w = 0, bitmap_h = 0;  // its size; 0 x 0 when the module lacks it
    double scale_x = 1.0, scale_y = 1.0;    // the placement's scale
    double x = 0.0, y = 0.0;                // image, slider, icon: the bitmap's top-left corner
    double offset_x = 0.0, offset_y = 0.0;  // slider: whole gauge pixels from its position
    int image = 0;                          // icon: which of its images, from 0
    // Needle: the bitmap's pivot pixel `pivot_in_bitmap` turns about the
    // canvas point (pivot_x, pivot_y), where the pixel's centre lies.
    double pivot_x = 0.0, pivot_y = 0.0;
    PIXPOINT pivot_in_bitmap{0, 0};
    double angle_deg = 0.0;  // clockwise; finite, within (-360, 360)
    // Text: the text, the box it is placed in (the part of the element's
    // box on its gauge) and how it is set.
    std::string text;
    PixelRect text_box;
    TextSettings text_settings;

    // Where the element stands whatever it shows now, in canvas pixels:
    // an image's or icon's bitmap, a slider's bitmap without its offset, a
    // text's whole box, a needle's sweep (every point its bitmap reaches
    // as it turns about its pivot). 0 x 0 without a bitmap.
    double box_x = 0.0, box_y = 0.0, box_w = 0.0, box_h = 0.0;

    PixelRect clip;        // the placement's rectangle: nothing is drawn outside it
    PixelRect rect;        // the pixels it covers now, within clip; empty when hidden
    bool clipped = false;  // rect was cut by clip
    bool changed = false;  // it shows something else, or elsewhere, than at the last frame
    PixelRect dirty;       // changed: where it was and where it is now (within clip)
    // Changed, but only in the bitmap it shows (an icon showing another of
    // its images), in the same place and size: the bitmap it showed before.
    // -1 otherwise.
    RESOURCE_ID swapped_from = -1;

    bool Unscaled() const { return scale_x == 1.0 && scale_y == 1.0; }
};

/// A placeholder of another module's gauge, in canvas pixels.
struct FramePlaceholder {
    std::string reference;  // "Module!Name"
    PixelRect box;          // where it stands (24 x 24 at its point when unsized)
    bool sized = true;      // false: the panel file gave no size
    bool web   = false;     // a web gauge of the newer format (htmlgauge), outlined its own way
};

/// A placement at one frame: its elements, and how many placements
/// straight under it show just what it shows.
struct FramePlacement {
    std::size_t first = 0, end = 0;  // its elements: [first, end) of FrameModel::elements
    /// The placements drawn straight before it that are the same gauge at
    /// the same place and size, every element showing the same (gauges
    /// stacked on one spot): 0 for most.
    int alike_under = 0;
};

/// A window at one frame.
struct FrameModel {
    int width = 1, height = 1;     // canvas pixels, at least 1 x 1
    std::uint32_t background = 0;  // 0x00RRGGBB
    PIXPOINT origin{0, 0};         // the panel pixel at the canvas's top-left corner
    /// Drawn first with its top-left corner at (picture_x, picture_y),
    /// stretched to picture_w x picture_h: the window's picture covers the
    /// whole window, whatever its own size, as the simulator shows it.
    std::shared_ptr<const WindowPicture> background_picture;
    int picture_x = 0, picture_y = 0;
    int picture_w = 0, picture_h = 0;
    std::vector<FrameElement> elements;      // drawing order, placements one after another
    std::vector<FramePlacement> placements;  // those with elements, in drawing order
    /// Drawing order: file order, except that the mark of an unsized one,
    /// or a larger box, goes under a box it overlaps, so that no mark or
    /// outline covers the label of a placeholder drawn before it.
    std::vector<FramePlaceholder> placeholders;
    std::uint64_t frame = 0;  // 1 for the first frame of a scene, then counting
};

//-----------------------------------------------------------------------------
// [SECTION] Building it
//-----------------------------------------------------------------------------

/// Width and height of a module bitmap, {0, 0} when the module lacks it.
using BitmapSizes = std::function<std::pair<int, int>(RESOURCE_ID id)>;

/// Side of the small marked box of a placeholder without a size.
inline constexpr int kUnsizedPlaceholderPx = 24;

/// Whatever knows where a placement stands on the panel (the frame
/// builder, the renderer, the owner of the windows' pixels): what scenes
/// are made with.
class PlacementRects {
  public:
    virtual ~PlacementRects() = default;
    /// The panel rectangle a placement covers: its position and its placed
    /// size (the height following from the width and the root bitmap's
    /// proportions when the placement gives none).
    virtual PixelRect PlacementRect(const GaugeInstance& instance) const = 0;
};

class FrameBuilder : public PlacementRects {
  public:
    explicit FrameBuilder(BitmapSizes sizes);

    /// Takes a scene on. Its placements must stay alive while it is the
    /// builder's scene. At the next frame every element has changed.
    void SetScene(const Scene& scene);
    const Scene& CurrentScene() const { return scene_; }

    /// The frame as the placements show it now; what changed since the
    /// last call is marked. The model lives until the next call.
    const FrameModel& Build();
    /// The model the last Build gave.
    const FrameModel& Model() const { return model_; }

    PixelRect PlacementRect(const GaugeInstance& instance) const override;

  private:
    /// What the builder keeps of one element from frame to frame, beside
    /// its model: the work that rests on a few of the element's inputs,
    /// done again only when one of them changes. Most elements of a panel
    /// stand still, and a turning needle changes only its angle.
    struct Kept {
        bool hides_tree = false;  // its bit, or an ancestor's, hides it and all under it
        // Needle: the sweep's reach rests on the bitmap's size and pivot;
        // the turned bitmap's box on those, the angle and where it stands.
        struct Turn {
            int bitmap_w = 0, bitmap_h = 0;
            int pivot_x = 0, pivot_y = 0;  // in the bitmap
            double angle_deg = 0.0;
            double tx = 0.0, ty = 0.0;  // the placement on the canvas
            int at_x = 0, at_y = 0;     // the element's position in its gauge
            friend bool operator==(const Turn&, const Turn&) = default;
        };
        std::optional<Turn> turn;  // what reach and turned were worked out from
        double reach = 0.0;
        PixelRect turned;
        // Text: its box on the canvas rests on where it stands and its size.
        struct Box {
            double tx = 0.0, ty = 0.0;
            int at_x = 0, at_y = 0;
            int w = 0, h = 0;
            friend bool operator==(const Box&, const Box&) = default;
        };
        std::optional<Box> box;  // what text_box was worked out from
        PixelRect text_box;      // cut to the placement
    };
    /// Brings `e` up to what its placement shows now; tells whether its
    /// text or the text's settings changed.
    bool Observe(FrameElement& e, Kept& kept);
    /// Shows bitmap `id`, asking its size only when it is another bitmap
    /// than the element showed (sizes do not change while a scene lasts).
    void ShowBitmap(FrameElement& e, RESOURCE_ID id) const;
    std::pair<int, int> Size(RESOURCE_ID id) const;
    /// Whether placement `over` shows just what placement `under` does.
    bool ShowAlike(const FramePlacement& under, const FramePlacement& over) const;
    /// A gauge at its default size: its width (its header's, else its root
    /// bitmap's) and its root bitmap's size (0 x 0 without one).
    struct DefaultSize {
        double width = 0.0;
        int root_w = 0, root_h = 0;
    };
    DefaultSize DefaultSizeOf(const GaugeDef& def) const;

    BitmapSizes sizes_;
    Scene scene_;
    FrameModel model_;
    std::vector<Kept> kept_;  // by element of model_
    /// The angle a needle was last turned to, with its cosine and sine.
    struct Turned {
        double angle_deg = std::numeric_limits<double>::quiet_NaN();  // none yet
        double cos = 1.0, sin = 0.0;
    } last_turn_;
};

/// One frame of `scene` built afresh (every element changed).
FrameModel BuildFrame(const Scene& scene, BitmapSizes sizes);

/// The pixels needle `e` can cover at any angle, within its clip: its
/// rect at every turn lies within them.
PixelRect NeedleSweep(const FrameElement& e);

//-----------------------------------------------------------------------------
// [SECTION] Painting it
//-----------------------------------------------------------------------------

/// A canvas to paint on: rows of 0x00RRGGBB words (the top byte is not
/// looked at), `stride` bytes apart.
struct PixelCanvas {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // bytes
    std::uint32_t* Row(int y) const {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(pixels) +
                                                static_cast<std::ptrdiff_t>(y) * stride);
    }
    PixelRect Bounds() const { return {0, 0, width, height}; }
};

/// A back end: paints the parts of a frame model, each only inside `clip`.
class FramePainter {
  public:
    virtual ~FramePainter() = default;
    /// The background colour and the background picture over it.
    virtual void PaintBackground(const FrameModel& frame, const PixelCanvas& canvas,
                                 const PixelRect& clip) = 0;
    /// One element that is not hidden, over what is there, cut to its clip.
    virtual void PaintElement(const FrameModel& frame, const FrameElement& element,
                              const PixelCanvas& canvas, const PixelRect& clip) = 0;
    /// One placeholder, over what is there.
    virtual void PaintPlaceholder(const FrameModel& frame, const FramePlaceholder& placeholder,
                                  const PixelCanvas& canvas, const PixelRect& clip) = 0;
    /// Asked before the elements of a frame are painted: whether placement
    /// `placement` of `frame`, painted as this painter paints it, can show
    /// what it and the `under` placements alike straight under it (at most
    /// its alike_under) show together. Saying yes binds the painter, at
    /// this frame, to paint that placement for all of them; the renderer
    /// then paints none of the `under`. A placement that paints every
    /// part-transparent pixel of its own over an opaque one of its own
    /// looks the same over itself as over what lay under it. By default no.
    virtual bool PaintsAlikeUnder(const FrameModel& frame, std::size_t placement, int under);
    /// Before the elements `drawn` (indices in drawing order, those not in
    /// `base`) are painted again inside `rect` of a canvas that shows the
    /// last frame: puts back from `base` every pixel of `rect` that one of
    /// them, or a placeholder, covered then or covers now. By default the
    /// whole rectangle.
    virtual void Restore(const FrameModel& frame, const std::vector<std::size_t>& drawn,
                         const PixelCanvas& base, const PixelCanvas& canvas, const PixelRect& rect);
};

/// Copies the pixels of `rect` from `from` to `to` (canvases of one size).
void CopyPixels(const PixelCanvas& from, const PixelCanvas& to, const PixelRect& rect);

/// Copies `count` pixels from `from` to `to` (apart). A frame puts back and
/// lays many short runs (a pointer's column, a read-out's rows, a switch's
/// lever): up to sixteen pixels are moved in place, two overlapping moves
/// of a fixed size, rather than by a call that costs more than the move.
inline void CopyPixelRun(std::uint32_t* to, const std::uint32_t* from, int count) {
    auto move = [to, from](int at, std::size_t pixels) {
        std::memcpy(to + at, from + at, pixels * 4);
    };
    // The largest of 8, 4, 2 and 1 pixels not above `count`, from either
    // end (each size written out, so that each move is of a fixed size).
    if (count > 16) {
        std::memcpy(to, from, std::size_t(count) * 4);
    } else if (count >= 8) {
        move(0, 8);
        move(count - 8, 8);
    } else if (count >= 4) {
        move(0, 4);
        move(count - 4, 4);
    } else if (count >= 2) {
        move(0, 2);
        move(count - 2, 2);
    } else if (count == 1) {
        move(0, 1);
    }
}

/// Paints the part of `frame` inside `clip` from nothing: the background,
/// every element not hidden in drawing order, then the placeholders.
void PaintFrame(FramePainter& painter, const FrameModel& frame, const PixelCanvas& canvas,
                const PixelRect& clip);

}  // namespace drennomar::host
