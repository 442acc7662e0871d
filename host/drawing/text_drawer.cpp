#include "host/drawing/text_drawer.h"

#include <pango/pangocairo.h>

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace drennomar::host {

namespace {

struct FaceSubstitute {
    const char* asked;
    const char* used;
};

// The Windows faces a gauge may name, and the metric-compatible faces of the
// Liberation family that stand in for them.
constexpr FaceSubstitute kFaceSubstitutes[] = {
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

// Windows draw-text flags beyond those of panel/gauge_types.h.
constexpr UINT32 kDtRight  = 0x2;
constexpr UINT32 kDtBottom = 0x8;

/// Where a line `width` wide starts in its box, by the draw-text flags.
int AlignedX(UINT32 flags, int box_x, int box_w, int width) {
    if ((flags & DT_CENTER) != 0) return box_x + (box_w - width) / 2;
    if ((flags & kDtRight) != 0) return box_x + box_w - width;
    return box_x;
}

/// Where a line `height` high starts in its box: centred or at the bottom
/// only for a single line, as the flags ask; else at the top.
int AlignedY(UINT32 flags, int box_y, int box_h, int height) {
    if ((flags & DT_SINGLELINE) == 0) return box_y;
    if ((flags & DT_VCENTER) != 0) return box_y + (box_h - height) / 2;
    if ((flags & kDtBottom) != 0) return box_y + box_h - height;
    return box_y;
}

// How often a text is asked for in one font before its characters are
// put together into one picture.
constexpr int kAskedBeforeMade = 3;

// Smallest size tried when fitting; a box smaller than this still gets it.
constexpr double kMinFontPixels = 4.0;
// Step by which the fitted size goes down until the text fits.
constexpr double kFitStepPixels = 0.25;

void SetColour(cairo_t* cr, std::uint32_t colorref) {
    cairo_set_source_rgb(cr, (colorref & 0xFF) / 255.0, ((colorref >> 8) & 0xFF) / 255.0,
                         ((colorref >> 16) & 0xFF) / 255.0);
}

PangoLayout* NewLayout(PangoContext* context, const std::string& family, int weight, double size_px,
                       const char* text, int length) {
    PangoLayout* layout        = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_weight(desc,
                                      static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_absolute_size(desc, size_px * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text, length);
    return layout;
}

bool IsSingleLineAscii(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string SubstituteFace(const char* face) {
    std::string asked(face, strnlen(face, kFontFaceChars - 1));
    for (const FaceSubstitute& s : kFaceSubstitutes) {
        if (strcasecmp(asked.c_str(), s.asked) == 0) return s.used;
    }
    return asked.empty() ? "Liberation Sans" : asked;
}

TextDrawer::TextDrawer() = default;

PangoContext* TextDrawer::Context() const {
    if (context_ != nullptr) return context_;
    // Made at the first text: a panel that never draws one never starts
    // the font libraries. The default font map is the process's one; the
    // context is ours.
    context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* option = cairo_font_options_create();
    cairo_font_options_set_antialias(option, CAIRO_ANTIALIAS_GRAY);
    // Whole-pixel advances: characters pieced together from the cache land
    // where a laid-out line would put them.
    cairo_font_options_set_hint_metrics(option, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(option, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(context_, option);
    cairo_font_options_destroy(option);
    return context_;
}

TextDrawer::~TextDrawer() {
    for (auto& [key, font] : fonts_) {
        for (Glyph& g : font->glyphs) {
            if (g.picture != nullptr) cairo_surface_destroy(g.picture);
        }
    }
    if (context_ != nullptr) g_object_unref(context_);
}

void TextDrawer::Measure(Font& font) const {
    PangoLayout* layout = NewLayout(Context(), font.family, font.weight, font.size_px, "0", -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    font.line_height = std::max(1, logical.height);
    font.ascent      = pango_layout_get_baseline(layout) / PANGO_SCALE;
    font.pad         = static_cast<int>(std::ceil(font.size_px / 3.0)) + 1;
    g_object_unref(layout);
}

TextDrawer::Font& TextDrawer::FontOf(const std::string& family, int weight, double size_px,
                                     std::uint32_t fg) {
    auto& slot = fonts_[FontKey{family, weight, size_px, fg}];
    if (!slot) {
        slot          = std::make_unique<Font>();
        slot->family  = family;
        slot->weight  = weight;
        slot->size_px = size_px;
        slot->fg      = fg;
        Measure(*slot);
    }
    return *slot;
}

TextDrawer::Glyph& TextDrawer::GlyphFor(Font& font, unsigned char c) {
    Glyph& g = font.glyphs[c & 0x7F];
    if (g.picture != nullptr) return g;
    char text[2]        = {static_cast<char>(c), '\0'};
    PangoLayout* layout = NewLayout(Context(), font.family, font.weight, font.size_px, text, 1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g.advance = logical.width;
    // Clear columns past the character, so that its rows can be laid eight
    // pixels at a time, with no masks at their ends.
    g.picture   = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                             logical.width + 2 * font.pad + kGlyphClearColumns,
                                             font.line_height + 2 * font.pad);
    cairo_t* cr = cairo_create(g.picture);
    SetColour(cr, font.fg);
    cairo_move_to(cr, font.pad, font.pad);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    g_object_unref(layout);
    // Where the character has ink, so that putting it down skips the rest.
    cairo_surface_flush(g.picture);
    const unsigned char* data = cairo_image_surface_get_data(g.picture);
    int stride                = cairo_image_surface_get_stride(g.picture);
    int w = cairo_image_surface_get_width(g.picture), h = cairo_image_surface_get_height(g.picture);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            if (row[x] != 0) g.ink = g.ink.Union({x, y, x + 1, y + 1});
        }
    }
    g.pixels = {reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(g.picture)), w, h,
                stride};
    return g;
}

int TextDrawer::Advance(Font& font, const char* text, bool* simple) {
    *simple = IsSingleLineAscii(text);
    if (*simple) {
        int width = 0;
        for (const char* p = text; *p != '\0'; ++p) {
            width += GlyphFor(font, static_cast<unsigned char>(*p)).advance;
        }
        return width;
    }
    PangoLayout* layout = NewLayout(Context(), font.family, font.weight, font.size_px, text, -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width;
}

double TextDrawer::FontPixelSize(const TextSettings& element, double scale_x, double scale_y) {
    std::string family = SubstituteFace(element.face.c_str());
    FitKey key{family,        element.weight,     element.size, element.box_w,
               element.box_h, element.char_count, scale_x,      scale_y};
    auto it = fitted_.find(key);
    if (it != fitted_.end()) return it->second;

    double size = 0.0;
    if (element.size > 0) {
        size = element.size * scale_y;
    } else {
        // The largest size at which a line fits the box's height and as
        // many widest digits as the text buffer holds fit its width.
        double box_w = element.box_w * scale_x;
        double box_h = element.box_h * scale_y;
        std::string sample(std::min<std::size_t>(element.char_count, 64), '0');
        for (size = std::max(box_h, kMinFontPixels); size > kMinFontPixels;
             size -= kFitStepPixels) {
            PangoLayout* layout =
                NewLayout(Context(), family, element.weight, size, sample.c_str(), -1);
            PangoRectangle logical;
            pango_layout_get_pixel_extents(layout, nullptr, &logical);
            g_object_unref(layout);
            if (logical.height <= box_h && (sample.empty() || logical.width <= box_w)) break;
        }
    }
    fitted_[key] = size;
    return size;
}

TextDrawer::Font& TextDrawer::FontFor(const TextSettings& element, double scale_x, double scale_y) {
    for (const RecentFont& r : recent_fonts_) {
        if (r.scale_x == scale_x && r.scale_y == scale_y && r.settings == element) return *r.font;
    }
    Font& font = FontOf(SubstituteFace(element.face.c_str()), element.weight,
                        FontPixelSize(element, scale_x, scale_y), element.fg);
    constexpr std::size_t kRecentFonts = 16;
    if (recent_fonts_.size() == kRecentFonts) recent_fonts_.erase(recent_fonts_.begin());
    recent_fonts_.push_back({element, scale_x, scale_y, &font});
    return font;
}

bool TextDrawer::PlaceGlyphs(const TextSettings& settings, const char* text, int box_x, int box_y,
                             int box_w, int box_h, double scale_x, double scale_y,
                             std::vector<PlacedGlyph>* glyphs) {
    glyphs->clear();
    if (text == nullptr || !IsSingleLineAscii(text)) return false;
    if (text[0] == '\0' || box_w <= 0 || box_h <= 0) return true;
    UINT32 flags = settings.flags;
    Font& font   = FontFor(settings, scale_x, scale_y);
    int width    = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        width += GlyphFor(font, static_cast<unsigned char>(*p)).advance;
    }
    int x = AlignedX(flags, box_x, box_w, width);
    int y = AlignedY(flags, box_y, box_h, font.line_height);
    for (const char* p = text; *p != '\0'; ++p) {
        Glyph& g = GlyphFor(font, static_cast<unsigned char>(*p));
        glyphs->push_back({g.picture, x - font.pad, y - font.pad, g.ink, g.pixels});
        x += g.advance;
    }
    return true;
}

bool TextDrawer::PlaceLine(const TextSettings& settings, const char* text, int box_x, int box_y,
                           int box_w, int box_h, double scale_x, double scale_y,
                           PlacedLine* placed) {
    if (text == nullptr || text[0] == '\0' || box_w <= 0 || box_h <= 0) return false;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    std::size_t length = 0;
    for (const char* p = text; *p != '\0'; ++p, ++length) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7F) return false;
        hash = (hash ^ c) * 16777619u;
    }
    Font& font = FontFor(settings, scale_x, scale_y);
    Line& line = font.lines[hash % Font::kLines];
    if (line.text.size() != length || std::memcmp(line.text.data(), text, length) != 0) {
        // Asked for the first time lately: placed character by character,
        // as a text shown once is best.
        line.text.assign(text, length);
        line.asked    = 1;
        line.made     = false;
        line.overlaps = false;
        return false;
    }
    // Made when asked for a third time: a read-out shown in two windows
    // that changes every frame is laid character by character in both.
    if (!line.made && ++line.asked < kAskedBeforeMade) return false;
    if (!line.made) MakeLine(font, line);
    if (line.overlaps) return false;
    placed->x      = AlignedX(settings.flags, box_x, box_w, line.advance) + line.x0;
    placed->y      = AlignedY(settings.flags, box_y, box_h, font.line_height) + line.y0;
    placed->room   = line.room;
    placed->pixels = {line.pixels.data(), line.ink_w, line.rows, line.room * 4};
    return true;
}

void TextDrawer::MakeLine(Font& font, Line& line) {
    line.made = true;
    // Where each character's ink lies from the line's start, as PlaceGlyphs
    // puts the characters down.
    PixelRect ink;
    int pen = 0;
    for (char c : line.text) {
        const Glyph& g = GlyphFor(font, static_cast<unsigned char>(c));
        const int x = pen - font.pad, y = -font.pad;
        if (!g.ink.Empty()) {
            ink = ink.Union({x + g.ink.x0, y + g.ink.y0, x + g.ink.x1, y + g.ink.y1});
        }
        pen += g.advance;
    }
    line.advance = pen;
    line.x0      = ink.x0;
    line.y0      = ink.y0;
    line.ink_w   = ink.x1 - ink.x0;
    line.rows    = ink.y1 - ink.y0;
    line.room    = (line.ink_w + 7) & ~7;
    line.pixels.assign(std::size_t(line.room) * std::size_t(std::max(0, line.rows)), 0u);
    pen = 0;
    for (char c : line.text) {
        const Glyph& g = GlyphFor(font, static_cast<unsigned char>(c));
        const int x = pen - font.pad - ink.x0, y = -font.pad - ink.y0;
        pen += g.advance;
        for (int gy = g.ink.y0; gy < g.ink.y1; ++gy) {
            const std::uint32_t* from = g.pixels.Row(gy);
            std::uint32_t* to         = line.pixels.data() + std::size_t(y + gy) * line.room + x;
            for (int gx = g.ink.x0; gx < g.ink.x1; ++gx) {
                if (from[gx] == 0) continue;
                // Two characters' ink on one pixel would be laid one over
                // the other: one picture of both would not give those bits.
                if (to[gx] != 0) {
                    line.overlaps = true;
                    line.pixels.clear();
                    return;
                }
                to[gx] = from[gx];
            }
        }
    }
}

void TextDrawer::Draw(cairo_t* cr, const TextSettings& settings, const char* text, int box_x,
                      int box_y, int box_w, int box_h, double scale_x, double scale_y) {
    if (box_w <= 0 || box_h <= 0) return;
    UINT32 flags = settings.flags;

    cairo_save(cr);
    cairo_identity_matrix(cr);  // boxes and the font are in device pixels
    // Text stays in its box whatever the flags say (DT_NOCLIP included).
    cairo_rectangle(cr, box_x, box_y, box_w, box_h);
    cairo_clip(cr);
    if (!settings.bg_see_through) {
        SetColour(cr, settings.bg);
        cairo_rectangle(cr, box_x, box_y, box_w, box_h);
        cairo_fill(cr);
    }
    if (text == nullptr || text[0] == '\0') {
        cairo_restore(cr);
        return;
    }

    if (PlaceGlyphs(settings, text, box_x, box_y, box_w, box_h, scale_x, scale_y, &placed_)) {
        for (const PlacedGlyph& g : placed_) {
            cairo_set_source_surface(cr, g.picture, g.x, g.y);
            cairo_paint(cr);
        }
    } else {
        // Texts the cache does not piece together: laid out whole. Without
        // DT_SINGLELINE a line break starts a new line.
        Font& font        = FontFor(settings, scale_x, scale_y);
        bool simple       = false;
        int width         = Advance(font, text, &simple);
        bool single       = (flags & DT_SINGLELINE) != 0;
        int x             = AlignedX(flags, box_x, box_w, width);
        std::string shown = text;
        if (single) std::replace(shown.begin(), shown.end(), '\n', ' ');
        PangoLayout* layout =
            NewLayout(Context(), font.family, font.weight, font.size_px, shown.c_str(), -1);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        int y = AlignedY(flags, box_y, box_h, logical.height);
        SetColour(cr, font.fg);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    cairo_restore(cr);
}

}  // namespace drennomar::host

#if defined(__SANITIZE_ADDRESS__)
#define DRENNOMAR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRENNOMAR_LEAK_CHECKED 1
#endif
#endif
#if defined(DRENNOMAR_LEAK_CHECKED)
// The font libraries keep caches for the life of the process; they are
// not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libglib\nleak:libgobject\n"
           "leak:libcairo\nleak:libharfbuzz\nleak:libpixman\nleak:libfreetype\n";
}
// Those suppressions are expected: no report of them on standard error,
// which the script tests compare.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
