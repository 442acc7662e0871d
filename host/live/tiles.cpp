// Tiles of a canvas compared with the last frame sent, and their PNGs.
#include "host/live/tiles.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace drennomar::host::live {
namespace {

// Writes the low 16 bits of v, low byte first, as the frame format wants. For example, 300 becomes
// the bytes 0x2C, 0x01.
void Put16(std::string& out, int v) {
    auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

// Writes four bytes, least significant first. For example, 0x01020304 becomes 04 03 02 01.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<Patch> TileDiff::Next(const WindowPixels& drawn) {
    const PixelCanvas& canvas = drawn.canvas;
    const int w = canvas.width, h = canvas.height;
    std::vector<Patch> patches;
    // A canvas with no pixels or no area gives no patches and leaves the last frame and its size
    // as they were.
    if (canvas.pixels == nullptr || w <= 0 || h <= 0) return patches;
    const auto row_bytes = static_cast<std::size_t>(w) * 4;
    auto source          = [&](int x, int y) {
        return reinterpret_cast<const std::uint8_t*>(canvas.Row(y) + x);
    };
    // last_ holds rows packed at row_bytes each, with no padding, so a pixel's offset is y *
    // row_bytes + x * 4. The canvas is read only through Row.
    auto kept = [&](int x, int y) {
        return &last_[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) * 4];
    };
    // width_ and height_ start at 0 and w and h are positive here, so the first call always takes
    // this branch.
    if (w != width_ || h != height_) {
        width_  = w;
        height_ = h;
        stride_ = static_cast<int>(row_bytes);
        last_.resize(row_bytes * static_cast<std::size_t>(h));
        // The copy must come before Encode, which reads from last_ and not from the canvas.
        for (int y = 0; y < h; ++y) std::memcpy(kept(0, y), source(0, y), row_bytes);
        patches.push_back(Encode(0, 0, w, h));
        return patches;
    }
    // The tiles the renderer painted, by row of tiles.
    const int columns = (w + kTile - 1) / kTile, rows = (h + kTile - 1) / kTile;
    // One flag per tile, row by row. For example, w = 100 gives 4 columns of widths 32, 32, 32 and
    // 4.
    std::vector<char> painted(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (const PixelRect& changed : drawn.changed) {
        // Each rectangle is clipped to the canvas and its end is taken as exclusive. For example,
        // x0 = 30 and x1 = 70 marks tile columns 0 to 2, since 69 / 32 = 2.
        PixelRect r = changed.Intersect({0, 0, w, h});
        if (r.Empty()) continue;
        for (int ty = r.y0 / kTile; ty <= (r.y1 - 1) / kTile; ++ty) {
            for (int tx = r.x0 / kTile; tx <= (r.x1 - 1) / kTile; ++tx) {
                painted[static_cast<std::size_t>(ty) * static_cast<std::size_t>(columns) +
                        static_cast<std::size_t>(tx)] = 1;
            }
        }
    }
    for (int row = 0; row < rows; ++row) {
        // th is less than kTile only in the last row of tiles, where the canvas ends.
        const int ty = row * kTile, th = std::min(kTile, h - ty);
        int run_x   = -1;  // start of the run of changed tiles along this row
        // Closes the open run: it copies the run's pixels into last_ for every line of the tile
        // row, then encodes them from last_. Copying first is what lets Encode see the new pixels.
        auto finish = [&](int end_x) {
            if (run_x < 0) return;
            for (int y = ty; y < ty + th; ++y) {
                std::memcpy(kept(run_x, y), source(run_x, y),
                            static_cast<std::size_t>(end_x - run_x) * 4);
            }
            patches.push_back(Encode(run_x, ty, end_x - run_x, th));
            run_x = -1;
        };
        for (int column = 0; column < columns; ++column) {
            const int tx = column * kTile, tw = std::min(kTile, w - tx);
            bool changed = false;
            // A painted tile may still show what it showed: it is sent only
            // when its pixels differ.
            if (painted[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                        static_cast<std::size_t>(column)]) {
                // The loop stops at the first line that differs.
                for (int y = ty; y < ty + th && !changed; ++y) {
                    changed = std::memcmp(kept(tx, y), source(tx, y),
                                          static_cast<std::size_t>(tw) * 4) != 0;
                }
            }
            // A run starts at the first changed tile and ends at the next unchanged one. For
            // example, if tiles 1 and 2 of a row changed and tile 3 did not, the patch is x = 32,
            // w = 64.
            if (changed && run_x < 0) run_x = tx;
            if (!changed) finish(tx);
        }
        // Closes a run that reaches the right edge, including a narrower last tile.
        finish(w);
    }
    return patches;
}

// Before any frame, width_ and height_ are 0, so this gives an empty patch with no PNG.
Patch TileDiff::Whole() const { return Encode(0, 0, width_, height_); }

// Encodes the rectangle from last_, so callers must bring last_ up to date before calling it.
Patch TileDiff::Encode(int x, int y, int w, int h) const {
    Patch patch{x, y, w, h, {}};
    if (w <= 0 || h <= 0) return patch;
    // A patch is sent once, so encoding time counts far more than its size:
    // stored over loopback, zlib's fastest level with the Sub filter across
    // a network.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info  = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on an error. The structs are then freed and the patch goes out with
    // an empty png, so an empty png with a positive size means the encoding failed.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        patch.png.clear();
        return patch;
    }
    // Every chunk libpng produces is appended to patch.png; no flush function is given.
    png_set_write_fn(
        png, &patch.png,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    // 8-bit RGB without alpha, since every pixel is opaque.
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level_);
    // Level 0 with no filter writes stored data. Any other level uses the Sub filter.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, level_ == 0 ? PNG_FILTER_NONE : PNG_FILTER_SUB);
    png_write_info(png, info);
    // A pixel is one native 32-bit word 0xAARRGGBB, opaque.
    std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
    for (int yy = 0; yy < h; ++yy) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(
            last_.data() + static_cast<std::size_t>(y + yy) * static_cast<std::size_t>(stride_) +
            static_cast<std::size_t>(x) * 4);
        for (int xx = 0; xx < w; ++xx) {
            // For example, 0xFF102030 becomes the bytes 0x10, 0x20, 0x30.
            std::uint32_t p                           = src[xx];
            row[static_cast<std::size_t>(xx) * 3]     = static_cast<png_byte>(p >> 16);
            row[static_cast<std::size_t>(xx) * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<std::size_t>(xx) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return patch;
}

std::string FrameMessage(int window, std::uint32_t frame, int width, int height,
                         const std::vector<Patch>& patches) {
    std::string out;
    // 14 header bytes: 'F', window, count (2), frame (4), width (2) and height (2). Each patch
    // adds 12 bytes plus its PNG, so two PNGs of 100 and 200 bytes give 338 bytes in all.
    std::size_t size = 14;
    for (const Patch& p : patches) size += 12 + p.png.size();
    out.reserve(size);
    out.push_back('F');
    // Only the low 8 bits of the window number are kept.
    out.push_back(static_cast<char>(window & 0xFF));
    Put16(out, static_cast<int>(patches.size()));
    Put32(out, frame);
    Put16(out, width);
    Put16(out, height);
    for (const Patch& p : patches) {
        Put16(out, p.x);
        Put16(out, p.y);
        Put16(out, p.w);
        Put16(out, p.h);
        Put32(out, static_cast<std::uint32_t>(p.png.size()));
        out += p.png;
    }
    return out;
}

}  // namespace drennomar::host::live
