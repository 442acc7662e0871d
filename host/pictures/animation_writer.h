// Animated WebP of a sequence of same-sized frames, through libwebp's
// encoder and muxer (libwebpmux), encoded on a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace drennomar::host {

/// A picture in memory: rows of 0xAARRGGBB pixels, alpha straight (not
/// premultiplied; the same for an opaque picture, all alpha 255).
struct ArgbImage {
    int width                 = 0;
    int height                = 0;
    int stride                = 0;  // pixels per row
    const std::uint32_t* data = nullptr;
};

/// How the animation is encoded. The defaults were chosen by measuring the
/// default drive (docs/rendering.md, "The drive's animation").
struct AnimationSettings {
    int frame_ms  = 60;     // how long each frame shows
    bool lossless = true;   // else lossy
    float quality = 25.0f;  // lossy: 0 to 100; lossless: the effort, 0 to 100
    int method    = 1;      // libwebp's trade of time for size: 0 fastest to 6 smallest
};

class AnimationWriter {
  public:
    AnimationWriter(int width, int height, AnimationSettings settings);
    ~AnimationWriter();
    AnimationWriter(const AnimationWriter&)            = delete;
    AnimationWriter& operator=(const AnimationWriter&) = delete;

    /// Takes the next frame, which must have the writer's size; what it
    /// needs of it is copied before it returns, and it is encoded on the
    /// writer's own thread. False, with what is wrong in `error`, for a
    /// frame of another size or once encoding an earlier frame failed.
    bool AddFrame(const ArgbImage& frame, std::string* error);
    int FrameCount() const { return frames_; }

    /// Waits for every frame to be encoded, ends the animation and writes
    /// it to `path`.
    bool Finish(const std::string& path, std::string* error);

  private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    int width_;
    int height_;
    AnimationSettings settings_;
    int frames_ = 0;
};

}  // namespace drennomar::host
