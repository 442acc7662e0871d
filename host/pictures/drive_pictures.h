// The drive's pictures: a PNG of every window at each `capture`, and an
// animated WebP of the whole drive with the windows side by side, one
// animation frame every so many panel frames. Drawing itself is the
// painter's: this file only asks it for canvases and writes what it drew.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/panel_host.h"
#include "host/core/panel_pictures.h"
#include "host/drawing/panel_pixels.h"
#include "host/pictures/animation_writer.h"

namespace drennomar::host {

/// Draws the windows of a panel (the renderer, seen from here).
class WindowPainter {
  public:
    virtual ~WindowPainter() = default;
    /// Window `window` as the panel shows it now: pixels owned by the
    /// painter, valid until its next call for that window; null if there
    /// is nothing to draw.
    virtual const WindowPixels* DrawWindow(PanelHost& panel, int window) = 0;
};

struct DrivePicturesOptions {
    std::string out_dir         = "out";
    std::uint64_t animate_every = 36;  // panel frames per animation frame; 0: no animation
    AnimationSettings animation;       // how the animation is encoded
    std::uint64_t total_frames                  = 0;     // for the progress line; 0: unknown
    bool progress                               = true;  // a progress line on standard error
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

class DrivePictures : public PanelPictures {
  public:
    DrivePictures(WindowPainter& painter, DrivePicturesOptions options);
    ~DrivePictures() override;

    void Snapshot(PanelHost& panel, std::string_view label) override;
    void AfterFrame(PanelHost& panel) override;

    /// Writes the animation (if any frames were taken) and ends the
    /// progress line. False, with the reason in `error`, on a failure.
    bool Finish(std::string* error);

    /// Every file written so far, in order.
    const std::vector<std::string>& Written() const { return written_; }
    /// Seconds from the options' start to the first picture written; < 0
    /// while none is.
    double SecondsToFirstPicture() const { return first_picture_s_; }

  private:
    std::string WindowFileName(PanelHost& panel, int window) const;
    void AnimationFrame(PanelHost& panel);
    void Encode(const std::vector<std::uint32_t>& strip);
    void Progress(bool final);
    void Wrote(const std::string& path);

    WindowPainter& painter_;
    DrivePicturesOptions options_;
    std::uint64_t frames_ = 0;
    std::unique_ptr<AnimationWriter> animation_;
    int strip_width_  = 0;  // the animation's size, fixed by its first frame
    int strip_height_ = 0;
    std::vector<std::uint32_t> strip_;  // the windows side by side, opaque
    /// Animation frames drawn before the first picture was written, held
    /// back so that encoding them does not keep the first picture waiting.
    std::vector<std::vector<std::uint32_t>> held_;
    std::vector<std::string> written_;
    double first_picture_s_ = -1.0;
    std::string failure_;
    std::chrono::steady_clock::time_point last_progress_;
    int last_percent_             = -1;
    std::uint64_t printed_frames_ = UINT64_MAX;  // frames_ at the last line printed
    bool tty_                     = false;
};

}  // namespace drennomar::host
