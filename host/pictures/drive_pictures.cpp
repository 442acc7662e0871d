// The drive's pictures: snapshots as PNG, the animation as WebP, and the
// progress line.
#include "host/pictures/drive_pictures.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/drawing/png_writer.h"

namespace drennomar::host {

namespace {

// The animation strip sets the drawn windows left to right with 8 pixels of kGapGrey between them.
constexpr int kStripGap               = 8;  // pixels between windows in the animation
constexpr std::uint32_t kGapGrey      = 0xFF141414;
// At most this many animation frames are held in memory before the first picture is written; once
// the limit is reached they go to the encoder.
constexpr std::size_t kMostFramesHeld = 8;  // while no picture is written yet

/// Copies `width` x `height` pixels of `canvas` (premultiplied ARGB) to
/// `out` (straight ARGB, `out_stride` pixels a row), opaque: what is not
/// opaque over the gap's grey.
void CopyOpaque(const PixelCanvas& canvas, int width, int height, std::uint32_t* out,
                int out_stride) {
    // Each channel becomes the premultiplied colour plus grey × (255 − alpha) / 255, rounded and
    // capped at 255, and the output is always opaque. With alpha 0 and colour 0, rest is 255 and
    // the channel is (20 × 255 + 127) / 255 = 20, the gap's grey; with alpha 255, rest is 0 and
    // the colour stays as it is.
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = canvas.Row(y);
        std::uint32_t* o         = out + static_cast<std::ptrdiff_t>(y) * out_stride;
        for (int x = 0; x < width; ++x) {
            // Premultiplied colour over the grey: c + grey * (255 - a) / 255.
            std::uint32_t p    = row[x];
            std::uint32_t rest = 255 - (p >> 24);
            // Only the grey's low byte is used, for all three channels, which matches because the
            // grey's channels are equal.
            std::uint32_t grey = (kGapGrey & 0xFF) * rest;
            auto over          = [&](int shift) {
                std::uint32_t c = ((p >> shift) & 0xFF) + (grey + 127) / 255;
                return (c > 255 ? 255 : c) << shift;
            };
            o[x] = 0xFF000000u | over(16) | over(8) | over(0);
        }
    }
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// A folder that cannot be made is kept in failure_, after which snapshots and animation frames are
// skipped; whether standard error is a terminal decides the shape of the progress line.
DrivePictures::DrivePictures(WindowPainter& painter, DrivePicturesOptions options)
    : painter_(painter), options_(std::move(options)) {
    std::error_code ec;
    std::filesystem::create_directories(options_.out_dir, ec);
    if (ec) failure_ = "cannot make " + options_.out_dir + ": " + ec.message();
    tty_ = isatty(fileno(stderr)) != 0;
}

DrivePictures::~DrivePictures() = default;

// The first file written fixes the time to the first picture, which also ends the holding back of
// animation frames.
void DrivePictures::Wrote(const std::string& path) {
    written_.push_back(path);
    if (first_picture_s_ < 0) first_picture_s_ = SecondsSince(options_.start);
}

// Names the file part "vc" or "2d" by kind, with any kind other than the virtual cockpit counted
// as 2d, and numbers it from 1 among windows of the same kind only when there is more than one.
// For example, windows [2d, vc, 2d] give "2d-1", "vc", "2d-2".
std::string DrivePictures::WindowFileName(PanelHost& panel, int window) const {
    const auto& windows = panel.Windows();
    WindowKind kind     = windows[static_cast<size_t>(window)].kind;
    std::string name    = kind == WindowKind::kVirtualCockpit ? "vc" : "2d";
    int same_before     = 0;
    int same_total      = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].kind != kind) continue;
        ++same_total;
        if (static_cast<int>(i) < window) ++same_before;
    }
    if (same_total > 1) name.append("-").append(std::to_string(same_before + 1));
    return name;
}

// Writes `<out_dir>/<label>-<name>.png` for each window the painter draws; the first write failure
// stops this snapshot and all later pictures.
void DrivePictures::Snapshot(PanelHost& panel, std::string_view label) {
    if (!failure_.empty()) return;
    for (int w = 0; w < static_cast<int>(panel.Windows().size()); ++w) {
        const WindowPixels* drawn = painter_.DrawWindow(panel, w);
        if (drawn == nullptr) continue;
        std::string path =
            options_.out_dir + "/" + std::string(label) + "-" + WindowFileName(panel, w) + ".png";
        if (!WritePng(drawn->canvas, PngAlpha::kOpaque, path, nullptr)) {
            failure_ = "cannot write " + path;
            return;
        }
        Wrote(path);
    }
}

// Takes an animation frame on the first panel frame and on every multiple of animate_every, for
// example frames 1, 36, 72 with the default 36.
void DrivePictures::AfterFrame(PanelHost& panel) {
    ++frames_;
    if (options_.animate_every > 0 && failure_.empty() &&
        (frames_ == 1 || frames_ % options_.animate_every == 0)) {
        AnimationFrame(panel);
    }
    if (options_.progress) Progress(false);
}

void DrivePictures::AnimationFrame(PanelHost& panel) {
    const int count = static_cast<int>(panel.Windows().size());
    std::vector<PixelCanvas> drawn;
    int width  = 0;
    int height = 0;
    for (int w = 0; w < count; ++w) {
        const WindowPixels* pixels = painter_.DrawWindow(panel, w);
        if (pixels == nullptr) continue;
        drawn.push_back(pixels->canvas);
        // Widths add up with a gap between windows, for example windows 800 and 600 wide give 800
        // + 8 + 600 = 1408.
        width += (width > 0 ? kStripGap : 0) + pixels->canvas.width;
        height = std::max(height, pixels->canvas.height);
    }
    if (drawn.empty()) return;
    // A window that is absent from the first frame and drawn later can shift the windows after it
    // and be cut at the right edge.
    if (strip_.empty()) {
        // The strip's size is fixed by the first frame: windows that come
        // or grow later are cut to it.
        strip_width_  = width;
        strip_height_ = height;
        strip_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kGapGrey);
    }
    // The windows, copied in their places; the gaps and whatever the
    // windows leave keep the grey the strip was filled with, as windows
    // stay where they are.
    int x = 0;
    for (const PixelCanvas& canvas : drawn) {
        if (x >= strip_width_) break;
        int w = std::min(canvas.width, strip_width_ - x);
        int h = std::min(canvas.height, strip_height_);
        CopyOpaque(canvas, w, h, strip_.data() + x, strip_width_);
        // x advances by the full canvas width, so a window wider than before pushes the later
        // windows right rather than overlapping them.
        x += canvas.width + kStripGap;
    }
    // Until the first picture is written, frames are held up to the limit; after that, the held
    // frames are encoded before the current one, which keeps the animation in order.
    if (first_picture_s_ < 0 && held_.size() < kMostFramesHeld) {
        held_.push_back(strip_);
        return;
    }
    for (const auto& frame : held_) Encode(frame);
    held_.clear();
    Encode(strip_);
}

// The writer is made on the first frame with the fixed strip size, and the first failure it
// reports stops all later encoding.
void DrivePictures::Encode(const std::vector<std::uint32_t>& strip) {
    if (!failure_.empty()) return;
    if (animation_ == nullptr) {
        animation_ =
            std::make_unique<AnimationWriter>(strip_width_, strip_height_, options_.animation);
    }
    ArgbImage image{strip_width_, strip_height_, strip_width_, strip.data()};
    std::string error;
    if (!animation_->AddFrame(image, &error)) failure_ = "animation: " + error;
}

// Percent is −1 when the total is unknown, for example 250 of 1000 frames gives 25. On a terminal
// the line is redrawn in place at most every 100 ms; into a file or pipe a new line is printed
// only when the tenth changes.
void DrivePictures::Progress(bool final) {
    auto now = std::chrono::steady_clock::now();
    int percent =
        options_.total_frames > 0
            ? static_cast<int>(std::min<std::uint64_t>(100, frames_ * 100 / options_.total_frames))
            : -1;
    // Into a file or pipe the last tenth's line may already say it all.
    if (final && !tty_ && printed_frames_ == frames_) return;
    if (!final) {
        if (tty_) {
            if (now - last_progress_ < std::chrono::milliseconds(100)) return;
        } else if (percent < 0 || percent / 10 == last_percent_ / 10) {
            return;  // into a file or pipe: one line per tenth
        }
    }
    last_progress_     = now;
    last_percent_      = percent;
    printed_frames_    = frames_;
    // Counts 18 panel frames as one simulated second, so 1350 frames show as 01:15.
    std::uint64_t secs = frames_ / 18;
    char line[160];
    std::snprintf(line, sizeof line, "drive: frame %llu", static_cast<unsigned long long>(frames_));
    std::string text = line;
    if (options_.total_frames > 0) {
        std::snprintf(line, sizeof line, " of %llu (%d%%)",
                      static_cast<unsigned long long>(options_.total_frames), percent);
        text += line;
    }
    std::snprintf(line, sizeof line, ", %02llu:%02llu simulated, %d animation frames, %.1f s",
                  static_cast<unsigned long long>(secs / 60),
                  static_cast<unsigned long long>(secs % 60),
                  (animation_ ? animation_->FrameCount() : 0) + static_cast<int>(held_.size()),
                  SecondsSince(options_.start));
    text += line;
    if (tty_) {
        std::fprintf(stderr, "\r%s\033[K%s", text.c_str(), final ? "\n" : "");
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

// Held frames are encoded first so that they reach the animation. The file drive.webp is written
// only when frames were taken and nothing failed, and the result and error come from failure_.
bool DrivePictures::Finish(std::string* error) {
    for (const auto& frame : held_) Encode(frame);
    held_.clear();
    if (options_.progress) Progress(true);
    if (failure_.empty() && animation_ != nullptr && animation_->FrameCount() > 0) {
        std::string path = options_.out_dir + "/drive.webp";
        std::string why;
        if (options_.progress) {
            std::fprintf(stderr, "encoding %d animation frames...\n", animation_->FrameCount());
        }
        if (animation_->Finish(path, &why)) {
            Wrote(path);
        } else {
            failure_ = "animation: " + why;
        }
    }
    if (!failure_.empty()) *error = failure_;
    return failure_.empty();
}

}  // namespace drennomar::host
