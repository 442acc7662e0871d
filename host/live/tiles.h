// What changed on a window's canvas since the page last saw it, as PNG
// patches of the painted frame.
//
// The canvas is cut into kTile x kTile tiles. Only the tiles that the
// renderer's changed rectangles touch are looked at; of those, a tile
// whose pixels differ from the last frame sent is changed, and runs of
// changed tiles along a row of tiles go out as one patch. Each patch is a
// PNG of those pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/drawing/panel_pixels.h"

namespace drennomar::host::live {

struct Patch {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    std::string png;
};

class TileDiff {
  public:
    static constexpr int kTile = 32;

    /// Takes the canvas as the new last frame and returns the patches that
    /// bring the last one up to it: the whole canvas at the first call or
    /// when its size changed, else what changed within `drawn.changed`.
    std::vector<Patch> Next(const WindowPixels& drawn);

    /// The whole last frame as one patch (for a page that has just come).
    Patch Whole() const;

    int Width() const { return width_; }
    int Height() const { return height_; }

    /// zlib's level for the patches: 0 (stored, the default) costs the
    /// server least and suits loopback, where bytes are free; 1 is the
    /// fastest that compresses, for a page across a network.
    void SetCompression(int level) { level_ = level; }

  private:
    Patch Encode(int x, int y, int w, int h) const;

    int width_  = 0;
    int height_ = 0;
    int stride_ = 0;
    int level_  = 0;
    std::vector<std::uint8_t> last_;
};

/// One window's frame as the page receives it (a binary WebSocket
/// message, numbers little-endian): 'F', window (u8), patch count (u16),
/// frame number (u32), canvas width and height (u16 each); then per patch
/// x, y, w, h (u16 each), the PNG's length (u32) and the PNG.
std::string FrameMessage(int window, std::uint32_t frame, int width, int height,
                         const std::vector<Patch>& patches);

}  // namespace drennomar::host::live
