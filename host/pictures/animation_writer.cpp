// Animated WebP written frame by frame through libwebp's muxer, encoded on a
// thread of its own while the caller goes on. Each frame
// after the first is stored as the one rectangle that changed from the frame
// before (found row by row against a copy of that frame), which suits a
// panel where most pixels stand still; a frame that changed nothing only
// lengthens the one before. Lossless frames of opaque pictures carry the
// pixels of their rectangle that did not change as transparent, blended over
// the frame before, so that those pixels cost next to nothing.
#include "host/pictures/animation_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace drennomar::host {

namespace {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

/// The smallest rectangle that holds every pixel in which `now` differs from
/// `before` (both `width` pixels a row, `now` `stride`); empty if none does.
Rect ChangedRect(const std::uint32_t* before, const std::uint32_t* now, int stride, int width,
                 int height) {
    auto row_before        = [&](int y) { return before + static_cast<std::ptrdiff_t>(y) * width; };
    auto row_now           = [&](int y) { return now + static_cast<std::ptrdiff_t>(y) * stride; };
    const size_t row_bytes = static_cast<size_t>(width) * sizeof(std::uint32_t);
    int top                = 0;
    while (top < height && std::memcmp(row_before(top), row_now(top), row_bytes) == 0) ++top;
    if (top == height) return {};
    int bottom = height - 1;
    while (std::memcmp(row_before(bottom), row_now(bottom), row_bytes) == 0) --bottom;
    int left  = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* b = row_before(y);
        const std::uint32_t* n = row_now(y);
        int x                  = 0;
        while (x < left && b[x] == n[x]) ++x;
        left = std::min(left, x);
        if (x == width) continue;  // an unchanged row between changed ones
        int r = width - 1;
        while (r > right && b[r] == n[r]) --r;
        right = std::max(right, r);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

// One frame for the encoding thread: a rectangle to encode at its place, or
// (no pixels) more time for the frame before.
struct Job {
    std::vector<std::uint32_t> patch;
    Rect rect;
    bool blend   = false;
    int extra_ms = 0;
};

struct AnimationWriter::Encoder {
    // The caller's side.
    std::vector<std::uint32_t> shown;  // the last frame as the animation shows it

    // Shared, under `lock`.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::vector<std::vector<std::uint32_t>> spare;  // patches done with, for reuse
    bool ending = false;
    std::string failure;  // the encoding thread's first failure

    // The encoding thread's side (the caller's again once it has ended).
    WebPMux* mux = nullptr;
    WebPConfig config{};
    bool config_ok = false;
    int frame_ms   = 0;
    WebPMuxFrameInfo pending{};  // the last frame, its duration still growing
    WebPMemoryWriter pending_data{};
    bool has_pending = false;
    std::thread worker;

    ~Encoder() {
        End();
        WebPMemoryWriterClear(&pending_data);
        if (mux != nullptr) WebPMuxDelete(mux);
    }

    void End() {
        {
            std::lock_guard<std::mutex> hold(lock);
            ending = true;
        }
        changed.notify_all();
        if (worker.joinable()) worker.join();
    }

    /// Hands a job over, waiting while a few are still to do. False, with
    /// the reason, once the encoding thread has failed.
    bool Hand(Job job, std::string* error) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return jobs.size() < kMostJobs || !failure.empty(); });
        if (!failure.empty()) {
            *error = failure;
            return false;
        }
        jobs.push_back(std::move(job));
        hold.unlock();
        changed.notify_all();
        return true;
    }

    std::vector<std::uint32_t> SparePatch() {
        std::lock_guard<std::mutex> hold(lock);
        if (spare.empty()) return {};
        std::vector<std::uint32_t> patch = std::move(spare.back());
        spare.pop_back();
        return patch;
    }

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return !jobs.empty() || ending; });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            std::string error;
            bool ok = Do(job, &error);
            {
                std::lock_guard<std::mutex> hold(lock);
                if (!ok && failure.empty()) failure = error;
                if (!job.patch.empty()) spare.push_back(std::move(job.patch));
            }
            changed.notify_all();
        }
    }

    bool Do(const Job& job, std::string* error) {
        if (job.patch.empty()) {
            pending.duration += job.extra_ms;
            return true;
        }
        if (!PushPending(error)) return false;
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) {
            *error = "libwebp version mismatch";
            return false;
        }
        picture.use_argb    = 1;
        picture.width       = job.rect.width;
        picture.height      = job.rect.height;
        picture.argb        = const_cast<std::uint32_t*>(job.patch.data());
        picture.argb_stride = job.rect.width;
        picture.writer      = WebPMemoryWrite;
        picture.custom_ptr  = &pending_data;
        bool ok             = WebPEncode(&config, &picture) != 0;
        if (!ok) *error = "the WebP encoder failed (" + std::to_string(picture.error_code) + ")";
        WebPPictureFree(&picture);  // what the encoder made of it; the patch is ours
        if (!ok) return false;
        pending                = {};
        pending.x_offset       = job.rect.x;
        pending.y_offset       = job.rect.y;
        pending.duration       = frame_ms;
        pending.id             = WEBP_CHUNK_ANMF;
        pending.dispose_method = WEBP_MUX_DISPOSE_NONE;
        pending.blend_method   = job.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        has_pending            = true;
        return true;
    }

    bool PushPending(std::string* error) {
        if (!has_pending) return true;
        pending.bitstream   = {pending_data.mem, pending_data.size};
        WebPMuxError status = WebPMuxPushFrame(mux, &pending, 1);
        WebPMemoryWriterClear(&pending_data);
        has_pending = false;
        if (status != WEBP_MUX_OK) {
            *error = "the muxer refused a frame (" + std::to_string(status) + ")";
            return false;
        }
        return true;
    }

    static constexpr std::size_t kMostJobs = 4;
};

AnimationWriter::AnimationWriter(int width, int height, AnimationSettings settings)
    : encoder_(std::make_unique<Encoder>()), width_(width), height_(height), settings_(settings) {
    Encoder& e = *encoder_;
    e.mux      = WebPMuxNew();
    e.frame_ms = settings_.frame_ms;
    if (WebPConfigInit(&e.config)) {
        e.config.lossless = settings_.lossless ? 1 : 0;
        e.config.quality  = settings_.quality;
        e.config.method   = settings_.method;
        // Transparent pixels keep their colour values out of the picture.
        e.config.exact = 0;
        e.config_ok    = WebPValidateConfig(&e.config) != 0;
    }
    WebPMemoryWriterInit(&e.pending_data);
    // Frames are encoded on a thread of their own while the panel goes on.
    if (e.mux != nullptr && e.config_ok) e.worker = std::thread([&e] { e.Work(); });
}

AnimationWriter::~AnimationWriter() = default;

bool AnimationWriter::AddFrame(const ArgbImage& frame, std::string* error) {
    Encoder& e = *encoder_;
    if (!e.worker.joinable()) {
        *error = "the WebP encoder could not be set up";
        return false;
    }
    if (frame.width != width_ || frame.height != height_ || frame.stride < frame.width) {
        *error = "a frame of another size";
        return false;
    }
    ++frames_;
    Rect rect;
    bool first = e.shown.empty();
    if (first) {
        e.shown.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        rect = {0, 0, width_, height_};
    } else {
        rect = ChangedRect(e.shown.data(), frame.data, frame.stride, width_, height_);
        if (rect.width == 0) {
            // Nothing changed: the frame before shows longer.
            return e.Hand(Job{{}, {}, false, settings_.frame_ms}, error);
        }
        // Frames sit at even places; the rectangle grows to the even place before.
        rect.width += rect.x & 1;
        rect.height += rect.y & 1;
        rect.x &= ~1;
        rect.y &= ~1;
    }
    // The rectangle's pixels: for a lossless frame after the first, those
    // that stand still as transparent, as long as every new pixel is opaque
    // (a transparent one could not be told from them).
    Job job{e.SparePatch(), rect, !first && settings_.lossless, 0};
    job.patch.resize(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height));
    for (int y = 0; y < rect.height && job.blend; ++y) {
        const std::uint32_t* n =
            frame.data + static_cast<std::ptrdiff_t>(rect.y + y) * frame.stride;
        for (int x = 0; x < rect.width; ++x) {
            if ((n[rect.x + x] >> 24) != 0xFF) {
                job.blend = false;
                break;
            }
        }
    }
    for (int y = 0; y < rect.height; ++y) {
        const std::uint32_t* n =
            frame.data + static_cast<std::ptrdiff_t>(rect.y + y) * frame.stride;
        std::uint32_t* s = e.shown.data() + static_cast<std::ptrdiff_t>(rect.y + y) * width_;
        std::uint32_t* p = job.patch.data() + static_cast<std::ptrdiff_t>(y) * rect.width;
        if (job.blend) {
            for (int x = 0; x < rect.width; ++x) {
                p[x] = n[rect.x + x] == s[rect.x + x] ? 0u : n[rect.x + x];
            }
        } else {
            std::memcpy(p, n + rect.x, static_cast<size_t>(rect.width) * sizeof(std::uint32_t));
        }
        std::memcpy(s + rect.x, n + rect.x,
                    static_cast<size_t>(rect.width) * sizeof(std::uint32_t));
    }
    return e.Hand(std::move(job), error);
}

bool AnimationWriter::Finish(const std::string& path, std::string* error) {
    Encoder& e = *encoder_;
    if (e.mux == nullptr) {
        *error = "the WebP muxer could not be made";
        return false;
    }
    e.End();  // every frame handed over is encoded
    if (!e.failure.empty()) {
        *error = e.failure;
        return false;
    }
    if (!e.PushPending(error)) return false;
    WebPMuxAnimParams params{};
    params.bgcolor    = 0xFFFFFFFF;
    params.loop_count = 0;  // loop for ever
    if (WebPMuxSetAnimationParams(e.mux, &params) != WEBP_MUX_OK ||
        WebPMuxSetCanvasSize(e.mux, width_, height_) != WEBP_MUX_OK) {
        *error = "the muxer refused the animation's settings";
        return false;
    }
    WebPData data;
    WebPDataInit(&data);
    if (WebPMuxAssemble(e.mux, &data) != WEBP_MUX_OK) {
        *error = "the muxer could not assemble the animation";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok      = f != nullptr && std::fwrite(data.bytes, 1, data.size, f) == data.size;
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    WebPDataClear(&data);
    if (!ok) *error = "cannot write " + path;
    return ok;
}

}  // namespace drennomar::host
