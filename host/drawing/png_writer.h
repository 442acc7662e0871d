// Pixels written as a PNG file: the one place the host turns a canvas
// into a picture on disk (render, snapshot, bitmap, the drive's captures).
#pragma once

#include <string>

#include "host/frame/frame_model.h"

namespace drennomar::host {

/// What the PNG keeps of the canvas's alpha.
enum class PngAlpha {
    kOpaque,  // an RGB picture: the canvas is opaque (its alpha is not looked at)
    kKept,    // an RGBA picture of the canvas's premultiplied ARGB
};

/// Writes `canvas` to `path`. False, with why in `error`, when it cannot.
bool WritePng(const PixelCanvas& canvas, PngAlpha alpha, const std::string& path,
              std::string* error);

}  // namespace drennomar::host
