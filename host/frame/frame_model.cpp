#include "host/frame/frame_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>
#include <type_traits>

namespace drennomar::host {

namespace {

// Beyond any canvas.
constexpr int kUnbounded = 1 << 28;
// Pixels around a turned or scaled image that filtering may reach.
constexpr int kFilterPadPx = 1;
// Slider offsets are held within this many gauge pixels.
constexpr double kMaxSliderOffset = 1e6;

PixelRect OutwardRect(double x0, double y0, double x1, double y1, int pad) {
    return {static_cast<int>(std::floor(x0)) - pad, static_cast<int>(std::floor(y0)) - pad,
            static_cast<int>(std::ceil(x1)) + pad, static_cast<int>(std::ceil(y1)) + pad};
}

/// A slider offset as the panel draws it: whole pixels, 0 for one that is
/// not finite, never -0 (which would tell a painter that keys on the sign
/// that the slider moved).
double WholeOffset(double offset) {
    if (!std::isfinite(offset)) return 0.0;
    return std::nearbyint(std::clamp(offset, -kMaxSliderOffset, kMaxSliderOffset)) + 0.0;
}

/// What an element showed at the last frame, as far as telling what
/// changed needs: kept apart rather than copying the element, text and all.
struct Shown {
    ShownKind kind;
    bool hidden, see_through;
    RESOURCE_ID bitmap;
    int bitmap_w, bitmap_h;
    double x, y, angle_deg;
    PixelRect rect, text_box;

    explicit Shown(const FrameElement& e)
        : kind(e.kind),
          hidden(e.hidden),
          see_through(e.see_through),
          bitmap(e.bitmap),
          bitmap_w(e.bitmap_w),
          bitmap_h(e.bitmap_h),
          x(e.x),
          y(e.y),
          angle_deg(e.angle_deg),
          rect(e.rect),
          text_box(e.text_box) {}
};

/// Whether `b` shows something else, or elsewhere, than `a` did
/// (`text_changed`: its text or the text's settings are not the same).
bool Differs(const Shown& a, const FrameElement& b, bool text_changed) {
    return a.hidden != b.hidden || a.bitmap != b.bitmap || a.x != b.x || a.y != b.y ||
           a.angle_deg != b.angle_deg || !(a.rect == b.rect) || !(a.text_box == b.text_box) ||
           text_changed;
}

/// Sets `field` to `value`, noting in `changed` whether that changed it.
template <class T>
void Set(T& field, std::type_identity_t<T> value, bool& changed) {
    if (field == value) return;
    field   = value;
    changed = true;
}

}  // namespace

FrameBuilder::FrameBuilder(BitmapSizes sizes) : sizes_(std::move(sizes)) {}

std::pair<int, int> FrameBuilder::Size(RESOURCE_ID id) const {
    return id < 0 ? std::pair{0, 0} : sizes_(id);
}

FrameBuilder::DefaultSize FrameBuilder::DefaultSizeOf(const GaugeDef& def) const {
    DefaultSize d;
    if (!def.elements.empty()) {
        std::tie(d.root_w, d.root_h) = Size(def.elements[0].element->resource_id);
    }
    d.width = def.header->size_x_mm > 0 ? def.header->size_x_mm : d.root_w;
    return d;
}

PixelRect FrameBuilder::PlacementRect(const GaugeInstance& instance) const {
    const DefaultSize d = DefaultSizeOf(*instance.def);
    double width        = instance.width > 0 ? instance.width : d.width;
    double height       = 0.0;
    if (instance.height > 0) {
        height = instance.height;
    } else if (d.root_w > 0) {
        height = d.root_h * (width / d.root_w);
    }
    return OutwardRect(instance.position.x, instance.position.y, instance.position.x + width,
                       instance.position.y + height, 0);
}

void FrameBuilder::SetScene(const Scene& scene) {
    scene_                    = scene;
    model_                    = FrameModel{};
    model_.width              = std::max(1, scene.width);
    model_.height             = std::max(1, scene.height);
    model_.background         = scene.background & 0xFFFFFFu;
    model_.origin             = scene.origin;
    model_.background_picture = scene.background_picture;
    model_.picture_x          = -scene.origin.x;
    model_.picture_y          = -scene.origin.y;
    model_.picture_w          = model_.width;
    model_.picture_h          = model_.height;
    for (const Placeholder& p : scene.placeholders) {
        FramePlaceholder f;
        f.reference = p.reference;
        f.sized     = p.width > 0 && p.height > 0;
        int x = p.position.x - scene.origin.x, y = p.position.y - scene.origin.y;
        int w = f.sized ? p.width : kUnsizedPlaceholderPx;
        int h = f.sized ? p.height : kUnsizedPlaceholderPx;
        f.box = {x, y, x + w, y + h};
        f.web = p.web;
        model_.placeholders.push_back(std::move(f));
    }
    // Labels drawn last: a mark, or a larger box, that overlaps a
    // placeholder drawn before it goes under it instead; the rest keep
    // file order.
    auto area = [](const FramePlaceholder& f) {
        return f.sized ? static_cast<long long>(f.box.x1 - f.box.x0) * (f.box.y1 - f.box.y0) : 0;
    };
    auto goes_under = [&area](const FramePlaceholder& p, const FramePlaceholder& q) {
        return q.sized && (!p.sized || area(p) > area(q)) && p.box.Intersects(q.box);
    };
    std::vector<FramePlaceholder> ordered;
    for (FramePlaceholder& p : model_.placeholders) {
        auto under = std::find_if(ordered.begin(), ordered.end(),
                                  [&](const FramePlaceholder& q) { return goes_under(p, q); });
        ordered.insert(under, std::move(p));
    }
    model_.placeholders = std::move(ordered);

    for (GaugeInstance* instance : scene.placements) {
        const GaugeDef& def = *instance->def;
        if (def.elements.empty()) continue;
        // The placement's scale: placed size over the root bitmap's size
        // (the default width is the root bitmap's width where the header
        // gives none).
        const DefaultSize d = DefaultSizeOf(def);
        double sx = (instance->width > 0 && d.width > 0) ? instance->width / d.width : 1.0;
        double sy =
            (instance->height > 0 && d.root_h > 0) ? double(instance->height) / d.root_h : sx;
        PixelRect placement = PlacementRect(*instance);
        placement           = {placement.x0 - scene.origin.x, placement.y0 - scene.origin.y,
                               placement.x1 - scene.origin.x, placement.y1 - scene.origin.y};
        // Without a root picture the gauge has no known size: nothing is cut.
        PixelRect clip = placement.Empty()
                             ? PixelRect{-kUnbounded, -kUnbounded, kUnbounded, kUnbounded}
                             : placement;
        int first      = static_cast<int>(model_.elements.size());
        model_.placements.push_back(
            {model_.elements.size(), model_.elements.size() + def.elements.size(), 0});
        for (std::size_t i = 0; i < def.elements.size(); ++i) {
            FrameElement e;
            e.instance   = instance;
            e.index      = static_cast<int>(i);
            e.parent     = def.elements[i].parent < 0 ? -1 : first + def.elements[i].parent;
            e.definition = def.elements[i].element;
            e.is_static  = e.definition->element_type == ELEMENT_STATIC_IMAGE;
            e.scale_x    = sx;
            e.scale_y    = sy;
            e.clip       = clip;
            model_.elements.push_back(std::move(e));
        }
    }
    kept_.assign(model_.elements.size(), Kept{});
}

void FrameBuilder::ShowBitmap(FrameElement& e, RESOURCE_ID id) const {
    if (id == e.bitmap) return;  // a new element shows none yet, with size 0 x 0
    e.bitmap                         = id;
    std::tie(e.bitmap_w, e.bitmap_h) = Size(id);
}

bool FrameBuilder::Observe(FrameElement& e, Kept& kept) {
    const ElementHeader& d = *e.definition;
    const ElementState& s  = e.instance->elements[static_cast<std::size_t>(e.index)];
    // The hidden bit hides the element alone; bit 0x80000000 hides it and
    // everything under it. A parent comes before its children, so its
    // part is known.
    kept.hides_tree = (d.image_flags & IMAGE_HIDDEN_TREE) != 0 ||
                      (e.parent >= 0 && kept_[static_cast<std::size_t>(e.parent)].hides_tree);
    e.hidden      = kept.hides_tree || (d.image_flags & IMAGE_HIDDEN) != 0;
    e.see_through = (d.image_flags & IMAGE_USE_TRANSPARENCY) != 0;
    e.bilinear    = (d.image_flags & IMAGE_BILINEAR_COLOR) != 0;

    // The placement maps gauge pixels to canvas pixels.
    const double tx = e.instance->position.x - scene_.origin.x;
    const double ty = e.instance->position.y - scene_.origin.y;
    auto bitmap_at  = [&](RESOURCE_ID id, double gx, double gy) {
        ShowBitmap(e, id);
        e.x = tx + e.scale_x * gx;
        e.y = ty + e.scale_y * gy;
        if (e.bitmap_w == 0) return PixelRect{};
        return OutwardRect(e.x, e.y, e.x + e.scale_x * e.bitmap_w, e.y + e.scale_y * e.bitmap_h,
                           e.Unscaled() ? 0 : kFilterPadPx);
    };

    auto box_at = [&](double gx, double gy, double gw, double gh) {
        e.box_x = tx + e.scale_x * gx;
        e.box_y = ty + e.scale_y * gy;
        e.box_w = e.scale_x * gw;
        e.box_h = e.scale_y * gh;
    };

    bool text_changed = false;
    PixelRect rect;
    switch (d.element_type) {
        case ELEMENT_STATIC_IMAGE:
            e.kind = ShownKind::kImage;
            rect   = bitmap_at(d.resource_id, d.position.x, d.position.y);
            box_at(d.position.x, d.position.y, e.bitmap_w, e.bitmap_h);
            break;
        case ELEMENT_SLIDER:
            e.kind     = ShownKind::kSlider;
            e.offset_x = WholeOffset(s.offset_x);
            e.offset_y = WholeOffset(s.offset_y);
            rect = bitmap_at(d.resource_id, d.position.x + e.offset_x, d.position.y + e.offset_y);
            box_at(d.position.x, d.position.y, e.bitmap_w, e.bitmap_h);
            break;
        case ELEMENT_ICON: {
            // The update holds the image within the icon's images; held here
            // too, so that no state can name a bitmap past them.
            const auto& icon = reinterpret_cast<const IconElement&>(d);
            e.kind           = ShownKind::kIcon;
            e.image          = std::clamp(s.icon_index, 0, std::max(0, icon.picture_count - 1));
            rect             = bitmap_at(d.resource_id + e.image, d.position.x, d.position.y);
            box_at(d.position.x, d.position.y, e.bitmap_w, e.bitmap_h);
            break;
        }
        case ELEMENT_NEEDLE: {
            // The angle is the needle's as its last update left it: the
            // nonlinearity and the rate limit are the update's.
            const auto& needle = reinterpret_cast<const NeedleElement&>(d);
            e.kind             = ShownKind::kNeedle;
            ShowBitmap(e, d.resource_id);
            e.angle_deg       = std::isfinite(s.needle_deg) ? std::fmod(s.needle_deg, 360.0) : 0.0;
            e.pivot_in_bitmap = needle.reference;
            // The pivot pixel's centre lies on the element position's centre
            // and stays there as the bitmap turns.
            e.pivot_x = tx + e.scale_x * (d.position.x + 0.5);
            e.pivot_y = ty + e.scale_y * (d.position.y + 0.5);
            if (e.bitmap_w == 0) break;
            const Kept::Turn turn{
                e.bitmap_w, e.bitmap_h, needle.reference.x, needle.reference.y, e.angle_deg,
                tx,         ty,         d.position.x,       d.position.y};
            double px = needle.reference.x + 0.5, py = needle.reference.y + 0.5;
            double w = e.bitmap_w, h = e.bitmap_h;
            if (!kept.turn || kept.turn->bitmap_w != turn.bitmap_w ||
                kept.turn->bitmap_h != turn.bitmap_h || kept.turn->pivot_x != turn.pivot_x ||
                kept.turn->pivot_y != turn.pivot_y) {
                // The sweep: a circle about the pivot through the bitmap's
                // corner farthest from it, as the placement's scale
                // stretches it.
                kept.reach = 0.0;
                for (auto [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
                    kept.reach = std::max(kept.reach, std::hypot(cx - px, cy - py));
                }
            }
            if (kept.turn != turn) {
                // The placements of one gauge read the same variables: their
                // needles mostly stand at the angle of the last one.
                if (last_turn_.angle_deg != e.angle_deg) {
                    const double a = e.angle_deg * std::numbers::pi / 180.0;
                    last_turn_     = {e.angle_deg, std::cos(a), std::sin(a)};
                }
                const double c = last_turn_.cos, sn = last_turn_.sin;
                double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
                for (auto [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
                    double gx = d.position.x + 0.5 + c * (cx - px) - sn * (cy - py);
                    double gy = d.position.y + 0.5 + sn * (cx - px) + c * (cy - py);
                    double dx = tx + e.scale_x * gx, dy = ty + e.scale_y * gy;
                    x0 = std::min(x0, dx), y0 = std::min(y0, dy);
                    x1 = std::max(x1, dx), y1 = std::max(y1, dy);
                }
                kept.turned = OutwardRect(x0, y0, x1, y1, kFilterPadPx);
                kept.turn   = turn;
            }
            const double reach = kept.reach;
            box_at(d.position.x + 0.5 - reach, d.position.y + 0.5 - reach, 2 * reach, 2 * reach);
            rect = kept.turned;
            break;
        }
        case ELEMENT_STRING: {
            const auto& str = reinterpret_cast<const StringElement&>(d);
            e.kind          = ShownKind::kText;
            // Assigned only when they differ: most frames show the text and
            // settings of the last. Compared in place: neither the texts nor
            // the faces hold a zero before their ends, and the definition's
            // face is read no further than its room.
            const char* text = s.text ? s.text.get() : "";
            if (std::strcmp(e.text.c_str(), text) != 0) {
                e.text.assign(text);
                text_changed = true;
            }
            TextSettings& t = e.text_settings;
            if (std::strncmp(t.face.c_str(), str.font_face, kFontFaceChars - 1) != 0) {
                t.face.assign(str.font_face, strnlen(str.font_face, kFontFaceChars - 1));
                text_changed = true;
            }
            Set(t.weight, str.font_weight, text_changed);
            Set(t.size, str.font_size, text_changed);
            Set(t.flags, str.draw_text_flags, text_changed);
            Set(t.fg, str.fg_color & 0xFFFFFFu, text_changed);
            Set(t.bg, str.bg_color & 0xFFFFFFu, text_changed);
            Set(t.bg_see_through, e.see_through && t.bg == 0, text_changed);
            Set(t.char_count, str.char_count, text_changed);
            Set(t.box_w, str.box_w, text_changed);
            Set(t.box_h, str.box_h, text_changed);
            const Kept::Box box{tx, ty, d.position.x, d.position.y, str.box_w, str.box_h};
            if (kept.box != box) {
                int bx0 = static_cast<int>(std::lround(tx + e.scale_x * d.position.x));
                int by0 = static_cast<int>(std::lround(ty + e.scale_y * d.position.y));
                int bx1 =
                    static_cast<int>(std::lround(tx + e.scale_x * (d.position.x + str.box_w)));
                int by1 =
                    static_cast<int>(std::lround(ty + e.scale_y * (d.position.y + str.box_h)));
                // A box that reaches past the gauge is the part on the
                // gauge: the text is placed there, where it can be seen.
                kept.text_box = PixelRect{bx0, by0, bx1, by1}.Intersect(e.clip);
                kept.box      = box;
            }
            box_at(d.position.x, d.position.y, str.box_w, str.box_h);
            e.text_box = kept.text_box;
            rect       = e.text_box;
            break;
        }
        default:
            e.kind = ShownKind::kNothing;
            break;
    }
    PixelRect unclipped = e.hidden ? PixelRect{} : rect;
    e.rect              = unclipped.Intersect(e.clip);
    e.clipped           = !(e.rect == unclipped);
    return text_changed;
}

const FrameModel& FrameBuilder::Build() {
    bool first = model_.frame == 0;
    ++model_.frame;
    for (std::size_t i = 0; i < model_.elements.size(); ++i) {
        FrameElement& e = model_.elements[i];
        const Shown before(e);
        const bool text_changed = Observe(e, kept_[i]);
        e.changed               = first || Differs(before, e, text_changed);
        e.dirty                 = e.changed ? before.rect.Union(e.rect) : PixelRect{};
        // The placement's scale is the scene's: the same before and now.
        const bool swapped = e.changed && !first && !e.hidden && !before.hidden &&
                             before.bitmap != e.bitmap && before.bitmap >= 0 &&
                             before.kind == e.kind && before.x == e.x && before.y == e.y &&
                             before.bitmap_w == e.bitmap_w && before.bitmap_h == e.bitmap_h &&
                             before.see_through == e.see_through && before.rect == e.rect;
        e.swapped_from = swapped ? before.bitmap : -1;
    }
    for (std::size_t p = 0; p < model_.placements.size(); ++p) {
        FramePlacement& over = model_.placements[p];
        over.alike_under     = 0;
        if (p > 0 && ShowAlike(model_.placements[p - 1], over)) {
            over.alike_under = model_.placements[p - 1].alike_under + 1;
        }
    }
    return model_;
}

bool FrameBuilder::ShowAlike(const FramePlacement& under, const FramePlacement& over) const {
    if (under.end - under.first != over.end - over.first) return false;
    const FrameElement* a = &model_.elements[under.first];
    const FrameElement* b = &model_.elements[over.first];
    if (a->instance->def != b->instance->def || a->scale_x != b->scale_x ||
        a->scale_y != b->scale_y || !(a->clip == b->clip)) {
        return false;
    }
    // One gauge placed alike: what its definition sets is the same in
    // both; what the placements' states set is looked at.
    for (std::size_t i = 0; i < under.end - under.first; ++i, ++a, ++b) {
        if (a->hidden != b->hidden || a->bitmap != b->bitmap || a->x != b->x || a->y != b->y ||
            a->angle_deg != b->angle_deg || a->pivot_x != b->pivot_x || a->pivot_y != b->pivot_y ||
            a->image != b->image || !(a->rect == b->rect) || !(a->text_box == b->text_box) ||
            a->text != b->text) {
            return false;
        }
    }
    return true;
}

FrameModel BuildFrame(const Scene& scene, BitmapSizes sizes) {
    FrameBuilder builder(std::move(sizes));
    builder.SetScene(scene);
    return builder.Build();
}

PixelRect NeedleSweep(const FrameElement& e) {
    // The box about the pivot that the turned bitmap's corners keep within,
    // padded as the turned rect is.
    return OutwardRect(e.box_x, e.box_y, e.box_x + e.box_w, e.box_y + e.box_h, kFilterPadPx)
        .Intersect(e.clip);
}

void CopyPixels(const PixelCanvas& from, const PixelCanvas& to, const PixelRect& rect) {
    PixelRect r = rect.Intersect(from.Bounds()).Intersect(to.Bounds());
    for (int y = r.y0; y < r.y1; ++y) {
        CopyPixelRun(to.Row(y) + r.x0, from.Row(y) + r.x0, r.x1 - r.x0);
    }
}

bool FramePainter::PaintsAlikeUnder(const FrameModel&, std::size_t, int) { return false; }

void FramePainter::Restore(const FrameModel&, const std::vector<std::size_t>&,
                           const PixelCanvas& base, const PixelCanvas& canvas,
                           const PixelRect& rect) {
    CopyPixels(base, canvas, rect);
}

void PaintFrame(FramePainter& painter, const FrameModel& frame, const PixelCanvas& canvas,
                const PixelRect& clip) {
    PixelRect area = clip.Intersect(canvas.Bounds());
    if (area.Empty()) return;
    painter.PaintBackground(frame, canvas, area);
    for (const FrameElement& e : frame.elements) {
        if (!e.hidden && e.rect.Intersects(area)) painter.PaintElement(frame, e, canvas, area);
    }
    for (const FramePlaceholder& p : frame.placeholders) {
        if (p.box.Intersects(area)) painter.PaintPlaceholder(frame, p, canvas, area);
    }
}

}  // namespace drennomar::host
