// Drawing the text of string elements: the font the element names (with
// the faces a Linux panel has in their place), a size that fits the box when
// the element leaves it 0, the Windows draw-text flags, the box's colours.
//
// Read-outs change every update, so laying text out anew each time would be
// the dearest part of a frame. Each font keeps the picture and advance of
// every ASCII character it has drawn; a single-line ASCII text is put
// together from those, and one asked for again and again (a read-out that
// stands still, or one shown by many placements of a gauge) is kept as one
// picture of its characters. Other texts are laid out whole.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/frame/frame_model.h"

typedef struct _PangoContext PangoContext;

namespace drennomar::host {

/// The face used for a face name an element asks for ("Arial Narrow" ->
/// "Liberation Sans Narrow"); names not in the table are passed on as they
/// stand, for fontconfig to match.
std::string SubstituteFace(const char* face);

class TextDrawer {
  public:
    TextDrawer();
    ~TextDrawer();
    TextDrawer(const TextDrawer&)            = delete;
    TextDrawer& operator=(const TextDrawer&) = delete;

    /// Draws `text` set as `settings` say into the device box (`box_x`, `box_y`,
    /// `box_w`, `box_h`): the part of the element's box, scaled by
    /// (`scale_x`, `scale_y`), that is drawn. The box is filled with the
    /// background colour first, except that black is left out under
    /// IMAGE_USE_TRANSPARENCY; the text is placed in the box by the
    /// draw-text flags, and nothing is drawn outside it.
    void Draw(cairo_t* cr, const TextSettings& settings, const char* text, int box_x, int box_y,
              int box_w, int box_h, double scale_x, double scale_y);

    /// A character's picture (ARGB32, premultiplied, in the text colour) at
    /// its device pixel, and the part of it that is not clear.
    /// Clear columns every character's picture has right of its ink.
    static constexpr int kGlyphClearColumns = 8;

    struct PlacedGlyph {
        cairo_surface_t* picture;
        int x, y;
        PixelRect ink;       // picture pixels
        PixelCanvas pixels;  // the picture's, for painting it without Cairo
    };
    /// Where the characters of a single-line ASCII `text` go in the box, as
    /// Draw places them; false (and nothing placed) for any other text.
    bool PlaceGlyphs(const TextSettings& settings, const char* text, int box_x, int box_y,
                     int box_w, int box_h, double scale_x, double scale_y,
                     std::vector<PlacedGlyph>* glyphs);

    /// A single-line ASCII text's characters put down once into one
    /// picture (premultiplied, clear past its ink to whole eights), and
    /// where it goes on the canvas.
    struct PlacedLine {
        PixelCanvas pixels;  // the ink's rows and columns
        int x = 0, y = 0;    // canvas pixel of its top-left
        int room = 0;        // pixels in each of its rows, the clear ones past the ink included
    };
    /// Where the picture of `text` goes in the box, as PlaceGlyphs would
    /// place its characters, when the same text was asked for lately a few
    /// times in the same font (a read-out shown by many placements of one
    /// gauge, or one that stands still) and no two of its characters lay ink on
    /// one pixel: laid in one go, it gives the pixels of its characters
    /// laid one by one. False otherwise, with nothing placed.
    bool PlaceLine(const TextSettings& settings, const char* text, int box_x, int box_y, int box_w,
                   int box_h, double scale_x, double scale_y, PlacedLine* line);

    /// The pixel size (line height basis) chosen at that scale: the
    /// settings' size, or when it is 0 the largest that fits.
    double FontPixelSize(const TextSettings& settings, double scale_x, double scale_y);

  private:
    struct Glyph {
        cairo_surface_t* picture = nullptr;  // the character in the text colour
        int advance              = 0;        // pixels to the next character
        PixelRect ink;                       // the picture's pixels that are not clear
        PixelCanvas pixels;                  // the picture's
    };
    // A text's characters as one picture, made once the text has been
    // asked for a few times in its font.
    struct Line {
        std::string text;
        int asked     = 0;
        bool made     = false;
        bool overlaps = false;  // two characters ink one pixel: laid one by one
        int advance   = 0;      // the text's width, for placing it in its box
        int x0 = 0, y0 = 0;     // the ink's top-left from the line's start
        int ink_w = 0, rows = 0, room = 0;
        std::vector<std::uint32_t> pixels;
    };
    struct Font {
        std::string family;
        int weight       = 400;
        double size_px   = 0.0;
        int ascent       = 0;  // pixels from the line's top to its baseline
        int line_height  = 0;  // pixels
        int pad          = 0;  // room around a character's picture for its overhang
        std::uint32_t fg = 0;  // 0x00BBGGRR
        std::array<Glyph, 128> glyphs{};
        // The texts asked for lately, by a hash of their characters.
        static constexpr std::size_t kLines = 32;
        std::array<Line, kLines> lines;
    };
    // What the fitted size depends on: face, weight, size, box, character
    // count and scale.
    using FitKey  = std::tuple<std::string, int, int, int, int, unsigned, double, double>;
    using FontKey = std::tuple<std::string, int, double, std::uint32_t>;

    Font& FontFor(const TextSettings& settings, double scale_x, double scale_y);
    Font& FontOf(const std::string& family, int weight, double size_px, std::uint32_t fg);
    void Measure(Font& font) const;
    Glyph& GlyphFor(Font& font, unsigned char c);
    void MakeLine(Font& font, Line& line);
    int Advance(Font& font, const char* text, bool* simple);

    PangoContext* Context() const;

    mutable PangoContext* context_ = nullptr;  // made at the first text
    std::map<FitKey, double> fitted_;
    std::map<FontKey, std::unique_ptr<Font>> fonts_;
    // The fonts of the last settings asked for: read-outs ask for the same
    // few every frame.
    struct RecentFont {
        TextSettings settings;
        double scale_x = 0.0, scale_y = 0.0;
        Font* font = nullptr;
    };
    std::vector<RecentFont> recent_fonts_;
    std::vector<PlacedGlyph> placed_;  // Draw's, kept for its room
};

}  // namespace drennomar::host
