// Turned needles drawn straight onto the canvas: the frame-by-frame path's
// answer to the compass card, a 170-pixel picture that turns on every
// update. Only the canvas pixels that the needle's visible part can reach
// are visited (a ring around the pivot, from the nearest to the farthest
// non-transparent pixel of the picture), each sampled bilinearly (or
// nearest) from the premultiplied picture and laid over the canvas.
// Drawing the same needle with Cairo gives the same picture within a level
// or two per channel.
//
// The ring depends on where the needle turns, its scale and its picture,
// never on the angle or on what is clipped: it is set up once per placement
// (NeedleRing) and walked at every angle. The pixels sampled at one angle
// can be kept (TurnedLayer) and laid over another canvas showing the same
// needle at the same angle, at about a third of the cost of turning it
// again, with the same bits.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "host/drawing/pixel_rect.h"
#include "host/drawing/turned_spans.h"
#include "host/frame/frame_model.h"
#include "panel/panel_types.h"

namespace drennomar::host {

/// How far from the pivot pixel's centre the needle's non-transparent
/// pixels lie, in the picture's pixels.
struct NeedleReach {
    double nearest  = 0.0;
    double farthest = 0.0;
    bool empty      = true;  // the picture has no pixel that shows
    friend bool operator==(const NeedleReach&, const NeedleReach&) = default;
};

/// Measures `picture` (ARGB32, premultiplied) turning about pixel `pivot`.
NeedleReach MeasureNeedle(cairo_surface_t* picture, PIXPOINT pivot);

/// Where and how a needle is drawn: the canvas point of its pivot pixel's
/// centre, the placement's scale, its angle (degrees clockwise) and the
/// pivot pixel in the picture.
struct NeedlePose {
    double pivot_x = 0.0, pivot_y = 0.0;
    double scale_x = 1.0, scale_y = 1.0;
    double angle_deg = 0.0;
    PIXPOINT reference{0, 0};
};

/// The canvas pixels a needle can cover at any angle, row by row: one span
/// through the middle of a row, or two either side of the ring's hole.
class NeedleRing {
  public:
    struct Span {
        int y = 0, x0 = 0, x1 = 0;  // canvas pixels [x0, x1) of row y
        // Where the row's steps through the picture start: pixel `origin`,
        // whose centre lies (cx, dy) from the pivot. A pixel's sample
        // depends on how many steps it lies from there, so this stays
        // where it was when the spans were drawn wider.
        int origin = 0;
        double cx = 0.0, dy = 0.0;
    };

    NeedleRing() = default;
    NeedleRing(const NeedleReach& reach, const NeedlePose& pose);

    /// Whether this ring is the one of `reach` turning as `pose` places it
    /// (its angle aside).
    bool Fits(const NeedleReach& reach, const NeedlePose& pose) const;

    const NeedleReach& Reach() const { return reach_; }
    const std::vector<Span>& Spans() const { return spans_; }
    /// The spans of rows y0 to y1 - 1: [first, last).
    std::pair<const Span*, const Span*> SpansOfRows(int y0, int y1) const;
    /// The spans' bounding box, empty for a needle that draws nothing.
    const PixelRect& Bounds() const { return bounds_; }

  private:
    NeedleReach reach_;
    double pivot_x_ = 0.0, pivot_y_ = 0.0, scale_x_ = 0.0, scale_y_ = 0.0;
    std::vector<Span> spans_;
    PixelRect bounds_;
};

/// The pixels of one needle sampled at one angle, as DrawTurnedNeedle left
/// them for laying over other canvases. Which needle and angle they are is
/// the key, the caller's to compare; `kept` is the part of the ring that
/// was sampled, in pixels from the ring's bounds' top-left corner.
struct TurnedLayer {
    struct Key {
        const unsigned char* picture = nullptr;
        int reference_x = 0, reference_y = 0;  // the pivot pixel in the picture
        double angle_deg = 0.0, scale_x = 0.0, scale_y = 0.0;
        double pivot_fraction_x = 0.0, pivot_fraction_y = 0.0;  // of the canvas pivot
        bool bilinear = false;
        NeedleReach reach;
        friend bool operator==(const Key&, const Key&) = default;
        /// Whether the two are rings of one shape, whatever their angles.
        bool SameShape(const Key& o) const {
            return picture == o.picture && reference_x == o.reference_x &&
                   reference_y == o.reference_y && scale_x == o.scale_x && scale_y == o.scale_y &&
                   pivot_fraction_x == o.pivot_fraction_x &&
                   pivot_fraction_y == o.pivot_fraction_y && reach == o.reach;
        }
    };
    Key key;
    PixelRect kept;
    int width = 0, height = 0;          // the ring's bounds
    std::vector<std::uint32_t> pixels;  // premultiplied; width x height
    // Which turn the pixels hold: new, and never given before, at every
    // DrawTurnedNeedle that keeps into the layer.
    std::uint64_t turn = 0;
};

/// The key of `picture` turned as `pose` says.
TurnedLayer::Key LayerKey(const SpanPicture& picture, const NeedleReach& reach,
                          const NeedlePose& pose, bool bilinear);

/// Draws the turned picture over `canvas` (its fourth byte blended like the
/// others, so RGB24 and ARGB32 alike), only inside `clip`, along `ring`,
/// which must fit the pose. Bilinear filtering when `bilinear`, else the
/// nearest pixel. With `keep`, the sampled pixels are also written there
/// and `kept` set to the clipped part of the ring; its pixels outside the
/// ring's spans are left as they were, so a layer that held another shape
/// must be cleared first (its pixels emptied). Its key is the caller's.
/// With `under` (of the canvas's size), the ring's pixels in `clip` are
/// laid over under's rather than the canvas's, and every one written: the
/// canvas need not be put back along the ring first.
/// Without `lay` (and with `keep`), the turn is only kept, the canvas left
/// as it is.
void DrawTurnedNeedle(const PixelCanvas& canvas, const PixelRect& clip, const SpanPicture& picture,
                      const NeedleRing& ring, const NeedlePose& pose, bool bilinear,
                      TurnedLayer* keep = nullptr, const PixelCanvas* under = nullptr,
                      bool lay = true);

/// Whether `layer` holds every pixel of `ring` inside `clip`.
bool LayerCovers(const TurnedLayer& layer, const NeedleRing& ring, const PixelRect& clip);

/// Canvas pixels that a needle need not be laid on, as runs row by row:
/// the opaque pixels of a picture that is painted over it later in the
/// frame. Row r of the runs is canvas row y + r; a run [x0, x1) is canvas
/// pixels [x + x0, x + x1), and only those inside `within` count.
struct LeftOutRuns {
    const int* row_first            = nullptr;  // index of a row's first run; rows + 1
    const std::pair<int, int>* runs = nullptr;  // in order along each row
    int x = 0, y = 0, rows = 0;
    PixelRect within;
};

/// Lays `layer`, kept from a ring of the same shape, over `canvas` along
/// `ring`, inside `clip`: the pixels DrawTurnedNeedle would draw there.
/// With `left_out`, its pixels are not laid (they are painted over later).
/// With `under` (and no `left_out`), as DrawTurnedNeedle lays with it.
void LayTurnedNeedle(const PixelCanvas& canvas, const PixelRect& clip, const NeedleRing& ring,
                     const TurnedLayer& layer, const LeftOutRuns* left_out = nullptr,
                     const PixelCanvas* under = nullptr);

/// Canvas pixels [x0, x1) of row y.
struct LaidRun {
    int y = 0, x0 = 0, x1 = 0;
    friend bool operator==(const LaidRun&, const LaidRun&) = default;
};

/// The pixels of `canvas` that LayTurnedNeedle(canvas, clip, ring, layer,
/// left_out) changes, as runs row by row into `runs` (cleared first): its
/// pixels where the kept turn shows (alpha not 0). With `laid_again_above`
/// the caller promises that the same turn is laid again along the same
/// ring later in the frame, over every pixel of this lay (where it is not
/// itself painted over by something opaque): the pixels where the turn is
/// opaque (alpha 0xFF) are left out too, since that later lay gives each
/// of them its own value exactly, whatever lies under it. What is left is
/// the turn's part-transparent pixels, whose blends the later lay builds
/// on. The runs depend only on the turn's pixels, the ring, the clip and
/// what is left out, so a stack of lays of one turn finds them once and
/// lays each along them.
void FindLaidRuns(const PixelCanvas& canvas, const PixelRect& clip, const NeedleRing& ring,
                  const TurnedLayer& layer, const LeftOutRuns* left_out, bool laid_again_above,
                  std::vector<LaidRun>* runs);

/// Lays `layer` over `canvas` along `runs`, found by FindLaidRuns for this
/// layer's turn and `ring` (or a ring of the same place and shape).
void LayTurnedRuns(const PixelCanvas& canvas, const NeedleRing& ring, const TurnedLayer& layer,
                   const std::vector<LaidRun>& runs);

/// The whole turn at once, the ring set up for this call: for a single
/// drawing (tests, benchmarks) over an RGB24 or ARGB32 image surface.
void DrawTurnedNeedle(cairo_surface_t* canvas, const PixelRect& clip, cairo_surface_t* picture,
                      const NeedleReach& reach, const NeedlePose& pose, bool bilinear);

}  // namespace drennomar::host
