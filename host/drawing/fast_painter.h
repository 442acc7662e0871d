// The fast painter: a frame model painted with plain pixel loops, for the
// frame-by-frame drawing of the panel. Unscaled pictures (static images,
// sliders, icons) are copied through runs of opaque pixels measured once
// per bitmap; turned pictures go through the needle sampler, a turn kept
// with its picture and laid over any other canvas that shows the needle at
// the same angle (needle_sampler.h); single-line ASCII texts are put
// together from the cached pictures of their characters. Anything else
// (scaled pictures, other texts, the background, placeholders) is handed
// to the reference painter. Its pictures agree with the reference
// painter's within 4 levels per channel.
//
// Over an opaque canvas every pixel it paints is opaque (alpha 0xFF):
// pictures are copied only through their opaque pixels, needles and
// characters are premultiplied and laid OVER (which leaves an opaque pixel
// opaque), a read-out's box is filled opaque, and what the reference
// painter paints for it is made opaque after it. So the renderer hands out
// opaque pixels without a pass over what it redrew.
#pragma once

#include <cairo.h>

#include <array>
#include <compare>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/drawing/cairo_painter.h"
#include "host/drawing/needle_sampler.h"

namespace drennomar::host {

class FastPainter : public FramePainter {
  public:
    /// `bitmaps`, `text` and `reference` must outlive the painter.
    FastPainter(SurfaceCache& bitmaps, TextDrawer& text, CairoPainter& reference);

    void PaintBackground(const FrameModel& frame, const PixelCanvas& canvas,
                         const PixelRect& clip) override;
    void PaintElement(const FrameModel& frame, const FrameElement& element,
                      const PixelCanvas& canvas, const PixelRect& clip) override;
    void PaintPlaceholder(const FrameModel& frame, const FramePlaceholder& placeholder,
                          const PixelCanvas& canvas, const PixelRect& clip) override;
    /// Puts back only what the elements cover: a turned needle's ring
    /// rather than its whole rectangle (the compass card's ring is about
    /// 11,000 of its rectangle's 29,000 pixels), an unscaled picture's
    /// see-through pixels, every other element's rectangle, and where a
    /// changed element was before; nothing for a picture painted over.
    /// Each needle is looked up once a frame, before the frame paints it.
    void Restore(const FrameModel& frame, const std::vector<std::size_t>& drawn,
                 const PixelCanvas& base, const PixelCanvas& canvas,
                 const PixelRect& rect) override;
    /// Yes for a placement whose part-transparent pixels lie on opaque
    /// pixels of its own pictures that stand still, but for those of one needle
    /// where nothing else of it paints (a compass card's outer edge past
    /// its face): there the needle is laid once for each placement alike.
    bool PaintsAlikeUnder(const FrameModel& frame, std::size_t placement, int under) override;

  private:
    /// A bitmap's opaque pixels as runs, row by row (see-through pixels
    /// are left out; every pixel of an opaque bitmap is one run a row).
    struct OpaqueRuns {
        const std::uint32_t* pixels = nullptr;
        int width = 0, height = 0;
        int stride = 0;                         // bytes
        std::vector<int> row_first;             // index of a row's first run; height + 1
        std::vector<std::pair<int, int>> runs;  // [x0, x1) within the row
    };
    const OpaqueRuns* RunsOf(RESOURCE_ID id, bool see_through);
    /// Whether `e`, an element of `frame`, is wholly painted over by a
    /// static picture later in the frame, so that painting it shows nothing.
    bool Covered(const FrameModel& frame, const FrameElement& e);
    /// The nearest static picture painted over needle `e` later in the
    /// frame whose box holds all of the needle's, or null.
    const FrameElement* LaidUnder(const FrameModel& frame, const FrameElement& e);
    /// Whether every pixel of `box` is opaque in one of the pictures of
    /// placement `p` that stand still (static images, icons).
    bool OnOwnPicture(const FrameModel& frame, const FramePlacement& p, const PixelRect& box);
    /// The box of the pixels of needle `e`'s ring, within its clip, that
    /// picture `cover` (null: none; as it shows now) leaves see-through;
    /// empty if none.
    PixelRect UncoveredRing(const FrameElement& e, const NeedleRing& ring,
                            const FrameElement* cover);
    /// The box that text `e` can lay characters in, as it stands now.
    PixelRect InkBox(const FrameElement& e);
    /// The runs an element is copied through: an unscaled picture on whole
    /// pixels; null for any other element.
    const OpaqueRuns* BlittedRuns(const FrameElement& e);
    void Blit(const OpaqueRuns& runs, int x, int y, const PixelCanvas& canvas,
              const PixelRect& area);
    /// Puts back from `base` the pixels of `area` that the picture with
    /// `runs` at (x, y) leaves see-through.
    /// Whether the picture with `runs` at (x, y) is opaque at every pixel
    /// of `area`.
    static bool OpaqueOver(const OpaqueRuns& runs, int x, int y, const PixelRect& area);
    static void RestoreSeeThrough(const OpaqueRuns& runs, int x, int y, const PixelCanvas& base,
                                  const PixelCanvas& canvas, const PixelRect& area);
    /// Lays text element `e`'s characters (on its ground) inside `area`;
    /// `inked` becomes the box of the pixels it painted, its ground's
    /// included. False, with nothing painted, for a text only Cairo lays
    /// out.
    bool PaintText(const FrameElement& e, const PixelCanvas& canvas, const PixelRect& area,
                   PixelRect* inked);
    /// Notes that text `e` of `frame` has laid characters in `inked` now.
    void NoteInk(const FrameModel& frame, const FrameElement& e, const PixelRect& inked);
    void PaintNeedle(const FrameModel& frame, const FrameElement& e, const PixelCanvas& canvas,
                     const PixelRect& area);
    /// Whether needle `e` is laid again later in the frame by another
    /// needle of the same box: the same picture at the same angle, pivot
    /// and scale, in a clip holding this one's. Looked at once a frame.
    bool LaidAgainAbove(const FrameModel& frame, const FrameElement& e);
    /// Lays `layer` along `ring` inside `area`, but for the pixels that
    /// `left_out` leaves out and, when `again`, those where the turn is
    /// opaque: along runs found once for a stack of such lays.
    void LayLeavingOut(const PixelCanvas& canvas, const PixelRect& area, const NeedleRing& ring,
                       const TurnedLayer& layer, const LeftOutRuns* left_out, bool again);
    /// The opaque pixels of `picture` (one BlittedRuns copies) on
    /// `canvas`, as the pixels a needle under it is not laid on.
    LeftOutRuns OpaquePartOf(const FrameElement& picture, const PixelCanvas& canvas);
    /// The ring of a needle as `e` places it, set up at its first frame.
    const NeedleRing* RingOf(const FrameElement& e, cairo_surface_t* picture);
    /// Whether needle `index` of `drawn`, along `ring`, may be laid straight
    /// over the base in `area` rather than over its ring put back first:
    /// nothing painted before it reaches its ring there, it is painted
    /// there whole, and it is not laid with pixels left out.
    bool LaidOverTheBase(const FrameModel& frame, const std::vector<std::size_t>& drawn,
                         std::size_t index, const NeedleRing& ring, const PixelRect& area);

    SurfaceCache& bitmaps_;
    TextDrawer& text_;
    CairoPainter& reference_;
    // By bitmap identifier and see-through black: id * 2 + see_through.
    std::unordered_map<std::uint64_t, OpaqueRuns> runs_;
    struct RecentRuns {
        std::uint64_t key      = ~std::uint64_t{0};
        const OpaqueRuns* runs = nullptr;
    };
    std::array<RecentRuns, 32> recent_runs_;  // by key, hashed to 5 bits
    std::map<std::tuple<cairo_surface_t*, int, int>, NeedleReach> reaches_;
    // By picture, pivot pixel, canvas pivot and scale.
    std::map<std::tuple<cairo_surface_t*, int, int, double, double, double, double>, NeedleRing>
        rings_;
    // What the painter keeps of each element from frame to frame, by its
    // place in the frame, with its placement and element: a frame of
    // another scene may hold another element there.
    template <class T>
    class ByPlace {
      public:
        /// What was kept for `e`, element `at` of its frame; null if none.
        T* Find(std::size_t at, const FrameElement& e) {
            if (at >= kept_.size() || kept_[at].instance != e.instance ||
                kept_[at].index != e.index) {
                return nullptr;
            }
            return &kept_[at].value;
        }
        /// What is kept for `e`, element `at` of a frame of `count`: begun
        /// as `fresh` when nothing was kept for it.
        T& For(std::size_t at, std::size_t count, const FrameElement& e, const T& fresh) {
            if (kept_.size() < count) kept_.resize(count);
            if (T* kept = Find(at, e)) return *kept;
            kept_[at] = {e.instance, e.index, fresh};
            return kept_[at].value;
        }

      private:
        struct Kept {
            const GaugeInstance* instance = nullptr;
            int index                     = -1;
            T value{};
        };
        std::vector<Kept> kept_;
    };
    // The ring each needle was last painted along: where it lies on the
    // canvas now.
    ByPlace<const NeedleRing*> painted_rings_;
    // Where each text has painted the canvas (characters, and an opaque
    // ground) since that part was last put back: only that part of its box
    // differs from what lies under it.
    ByPlace<PixelRect> inked_texts_;
    std::vector<TextDrawer::PlacedGlyph> glyphs_;
    // Restore's look at each needle of the frame: the ring it turns along
    // now, and whether it was painted along that ring before.
    struct RestoreRing {
        bool looked_up = false, same = false;
        const NeedleRing* now = nullptr;
    };
    std::vector<RestoreRing> restore_rings_;
    std::vector<const NeedleRing*> restored_rings_;  // by one Restore, in its rectangle
    std::vector<PixelRect> restored_inks_;           // the same, of the texts' inked boxes
    // The needles whose rings the last Restore left for them to put back
    // as they are laid over the base, in its rectangle of that frame.
    std::vector<std::size_t> over_base_;
    PixelCanvas over_base_from_;
    PixelRect over_base_rect_;
    const FrameModel* over_base_frame_    = nullptr;
    std::uint64_t over_base_frame_number_ = 0;
    const FrameModel* restore_frame_      = nullptr;
    std::uint64_t restore_frame_number_   = 0;
    // By element of the frame last looked at: painted over by a later
    // static picture.
    std::vector<char> covered_;
    // By element: 1 + the index of the picture a needle lies under, or 0.
    std::vector<std::size_t> laid_under_;
    const FrameModel* covered_frame_    = nullptr;
    std::uint64_t covered_frame_number_ = 0;
    // By element of the frame last looked at: laid again by a needle later
    // in it (angles change every frame: looked at again each frame).
    std::vector<char> again_;
    // Scratch: the frame's needles by box, then drawing order.
    struct Boxed {
        int y0 = 0, x0 = 0, y1 = 0, x1 = 0;
        std::size_t index = 0;
        bool SameBox(const Boxed& o) const {
            return y0 == o.y0 && x0 == o.x0 && y1 == o.y1 && x1 == o.x1;
        }
        friend auto operator<=>(const Boxed&, const Boxed&) = default;
    };
    std::vector<Boxed> boxed_;
    const FrameModel* again_frame_    = nullptr;
    std::uint64_t again_frame_number_ = 0;
    // The runs of the last lay that left pixels out, and what they were
    // found for: the lower needles of a stack lay one turn at one place
    // under one face, each along the same runs.
    struct LaidRunsFor {
        std::uint64_t turn     = 0;  // TurnedLayer::turn; 0: none yet
        const NeedleRing* ring = nullptr;
        PixelRect area;
        const std::pair<int, int>* left_out = nullptr;  // LeftOutRuns::runs
        int left_out_x = 0, left_out_y = 0;
        PixelRect left_out_within;
        bool again                                                     = false;
        friend bool operator==(const LaidRunsFor&, const LaidRunsFor&) = default;
    };
    LaidRunsFor laid_runs_for_;
    std::vector<LaidRun> laid_runs_;
    // The needles that this frame lays for placements alike under theirs,
    // where the picture over them in their own placement (null: none)
    // leaves them see-through.
    struct LaidForAlike {
        std::size_t needle        = 0;
        int under                 = 0;
        const FrameElement* cover = nullptr;
    };
    std::vector<LaidForAlike> laid_for_alike_;
    const FrameModel* alike_frame_    = nullptr;
    std::uint64_t alike_frame_number_ = 0;
    // UncoveredRing's answers, by ring, the cover's runs, where it stands
    // and the clip.
    std::map<std::tuple<const NeedleRing*, const OpaqueRuns*, int, int, int, int, int, int>,
             PixelRect>
        uncovered_;
    std::vector<LaidRun> alike_runs_;
};

}  // namespace drennomar::host
