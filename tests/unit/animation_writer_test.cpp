// The drive's animation writer: what a decoder shows, frame by frame, is
// what was handed in (exactly, lossless), however little or much changed,
// wherever the change sits (odd places included), with frames that change
// nothing folded into the one before, and with transparent pixels.
#include <gtest/gtest.h>

#if defined(DRENNOMAR_TEST_PICTURES)

#include <unistd.h>
#include <webp/demux.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/pictures/animation_writer.h"

namespace drennomar::host {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth  = 37;
constexpr int kHeight = 23;

using Frame = std::vector<std::uint32_t>;

struct Decoded {
    std::vector<Frame> frames;
    std::vector<int> end_ms;  // when each frame stops showing
};

Decoded Decode(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    Decoded d;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return d;
    options.color_mode = MODE_BGRA;  // 0xAARRGGBB in memory on this machine
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) return d;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* pixels = nullptr;
        int timestamp        = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        const auto* p = reinterpret_cast<const std::uint32_t*>(pixels);
        d.frames.emplace_back(p, p + kWidth * kHeight);
        d.end_ms.push_back(timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    return d;
}

class AnimationWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = fs::temp_directory_path() /
               ("drennomar-animation-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".webp");
    }
    void TearDown() override { fs::remove(path); }

    /// Writes `frames` with `settings` and decodes the file.
    Decoded WriteAndDecode(const std::vector<Frame>& frames, AnimationSettings settings) {
        AnimationWriter writer(kWidth, kHeight, settings);
        std::string error;
        for (const Frame& f : frames) {
            EXPECT_TRUE(writer.AddFrame({kWidth, kHeight, kWidth, f.data()}, &error)) << error;
        }
        EXPECT_TRUE(writer.Finish(path.string(), &error)) << error;
        return Decode(path);
    }

    fs::path path;
};

/// Opaque pixels that differ from each neighbour, so that no change is
/// hidden by a run of alike pixels.
Frame Pattern() {
    Frame f(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        f[static_cast<size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    }
    return f;
}

std::uint32_t& At(Frame& f, int x, int y) { return f[static_cast<size_t>(y * kWidth + x)]; }

TEST_F(AnimationWriterTest, LosslessFramesDecodeToWhatWasHandedIn) {
    std::vector<Frame> in;
    in.push_back(Pattern());
    in.push_back(in.back());
    At(in.back(), 5, 7) = 0xFF123456;  // one pixel at an odd place
    in.push_back(in.back());           // no change: folded into the frame before
    in.push_back(in.back());
    At(in.back(), 0, 0)                    = 0xFF000000;  // corners far apart, the
    At(in.back(), kWidth - 1, kHeight - 1) = 0xFFFFFFFF;  // pixels between unchanged
    in.push_back(in.back());
    for (int x = 10; x < 20; ++x) At(in.back(), x, 3) = 0xFF00FF00;  // a row
    in.push_back(Pattern());  // back to the first picture: every changed pixel back

    Decoded out                    = WriteAndDecode(in, AnimationSettings{});
    const std::vector<Frame> shown = {in[0], in[1], in[3], in[4], in[5]};
    ASSERT_EQ(out.frames.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(out.frames[i] == shown[i]);
    }
    EXPECT_EQ(out.end_ms, (std::vector<int>{60, 180, 240, 300, 360}));
}

TEST_F(AnimationWriterTest, TransparentPixelsShowAsTransparent) {
    std::vector<Frame> in;
    in.push_back(Pattern());
    in.push_back(in.back());
    At(in.back(), 8, 8) = 0x00000000;  // a hole
    At(in.back(), 9, 8) = 0x80402010;  // half see-through
    in.push_back(in.back());
    At(in.back(), 8, 8) = 0xFFABCDEF;  // filled again

    Decoded out = WriteAndDecode(in, AnimationSettings{});
    ASSERT_EQ(out.frames.size(), 3u);
    EXPECT_EQ(At(out.frames[1], 8, 8) >> 24, 0u);
    EXPECT_EQ(At(out.frames[1], 9, 8), 0x80402010u);
    EXPECT_EQ(At(out.frames[2], 8, 8), 0xFFABCDEFu);
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (At(in[i], x, y) >> 24 == 0) continue;  // a hole's colour is not kept
                ASSERT_EQ(At(out.frames[i], x, y), At(in[i], x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(AnimationWriterTest, LossyFramesKeepTheirPlacesAndTimes) {
    Frame smooth(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            auto v                 = static_cast<std::uint32_t>(x * 6);
            smooth[y * kWidth + x] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    }
    std::vector<Frame> in = {smooth, smooth, smooth};
    for (int y = 11; y < 17; ++y) {
        for (int x = 21; x < 29; ++x) At(in[1], x, y) = 0xFFFFFFFF;  // a white block
    }
    AnimationSettings lossy;
    lossy.lossless = false;
    lossy.quality  = 90.0f;
    Decoded out    = WriteAndDecode(in, lossy);
    ASSERT_EQ(out.frames.size(), 3u);
    EXPECT_EQ(out.end_ms, (std::vector<int>{60, 120, 180}));
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16, 24}) {
            int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d > 24 || d < -24) return false;
        }
        return true;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_TRUE(near(At(out.frames[i], x, y), At(in[i], x, y))) << x << "," << y;
            }
        }
    }
}

TEST_F(AnimationWriterTest, RefusesAFrameOfAnotherSize) {
    AnimationWriter writer(kWidth, kHeight, AnimationSettings{});
    Frame small(10 * 10, 0xFF000000);
    std::string error;
    EXPECT_FALSE(writer.AddFrame({10, 10, 10, small.data()}, &error));
    EXPECT_EQ(error, "a frame of another size");
}

}  // namespace
}  // namespace drennomar::host

#else

TEST(AnimationWriterTest, NeedsThePicturesSide) {
    GTEST_SKIP() << "built without libwebp (libwebp-dev): the drive's pictures are left out";
}

#endif  // DRENNOMAR_TEST_PICTURES
