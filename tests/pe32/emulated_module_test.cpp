// The 32-bit module run by emulation: what the mirror shows, and the call
// that faults or runs away, reported with the routine and the address.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/panel_host.h"
#include "host/library/loader.h"
#include "host/library/module_layout32.h"
#include "host/library/pe_image.h"
#include "tests/pe32/image_bytes.h"

namespace drennomar::host {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;

template <typename T>
T At(const Bytes& image, std::uint32_t rva) {
    T v{};
    std::memcpy(&v, image.data() + rva, sizeof(T));
    return v;
}

// File offset of the first click handler of gauge `name`, found through the
// image's Linkage as the panel finds it.
std::uint32_t ClickHandlerOffset(const Bytes& file, const std::string& name) {
    auto pe = PeImage::Read(file, nullptr);
    if (!pe) return 0;
    const std::uint32_t base = pe->PreferredBase();
    const Bytes image        = pe->MapAt(base);
    const auto linkage       = At<layout32::ModuleLinkage>(image, pe->Exports().at("Linkage"));
    for (std::uint32_t gauge : linkage.gauge_table) {
        if (gauge == 0) break;
        const auto header = At<layout32::GaugeHeader>(image, gauge - base);
        if (reinterpret_cast<const char*>(image.data() + header.gauge_name - base) != name)
            continue;
        for (std::uint32_t at = header.mouse_rect - base;; at += sizeof(layout32::MouseRect)) {
            const auto entry = At<layout32::MouseRect>(image, at);
            if (entry.rect_flags == MOUSE_RECT_EOL) return 0;
            if (entry.rect_flags == MOUSE_RECT_CHILD)
                return pe->FileOffset(entry.target - base).value_or(0);
        }
    }
    return 0;
}

class EmulatedModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = ReadFileBytes(DRENNOMAR_PE32_MODULE);
        ASSERT_GT(module_.size(), 4096u) << "build the windows-x86 preset first";
    }
    // The module with the first click handler of SwitchesReset replaced by
    // `code`, written to a file of its own.
    std::string WithHandler(const Bytes& code) {
        Bytes image            = module_;
        const std::uint32_t at = ClickHandlerOffset(image, "SwitchesReset");
        EXPECT_NE(at, 0u);
        std::copy(code.begin(), code.end(), image.begin() + at);
        // One file a test: the tests run side by side.
        const auto path =
            std::filesystem::temp_directory_path() /
            (std::string("drennomar_spoilt_handler_") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".gau");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        return path.string();
    }
    static void Click(const std::string& path) {
        PanelHost panel;
        std::string error;
        if (!panel.LoadModule(path, &error)) std::exit(3);
        const GaugeDef* gauge = panel.FindGauge("SwitchesReset");
        panel.Place(*gauge, {0, 0});
        for (int x = 0; x < 64; ++x) {
            for (int y = 0; y < 64; ++y) panel.Click(*gauge, {x, y});
        }
        std::exit(0);
    }
    Bytes module_;
};

TEST_F(EmulatedModuleTest, MirrorsTheGaugesAndTheirTooltips) {
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.LoadModule(DRENNOMAR_PE32_MODULE, &error)) << error;
    EXPECT_EQ(panel.ModuleName(), "Drennomar");
    EXPECT_EQ(panel.Gauges().size(), 13u);
    const GaugeDef* compass = panel.FindGauge("HeadingCompass");
    ASSERT_NE(compass, nullptr);
    EXPECT_GT(compass->elements.size(), 3u);
    EXPECT_STREQ(panel.Tooltip(*compass, {90, 70}), "Heading Indicator to Lunar North");
    // The resources come from the image's own resource section.
    EXPECT_FALSE(panel.Library()->ResourceBytes(2, 0x1910, 0x0409).empty());
    EXPECT_FALSE(panel.Library()->ResourceBytes(16, 1, 0x0409).empty());
}

TEST_F(EmulatedModuleTest, AFaultNamesTheRoutineAndTheAddress) {
    const std::string path = WithHandler({0xA1, 0, 0, 0, 0});  // mov eax, [0]
    EXPECT_EXIT(
        Click(path), ::testing::ExitedWithCode(2),
        "emulated fault in SwitchesReset's mouse handler [0-9]+ \\(routine at 0x[0-9A-F]+\\): "
        "read from unmapped address 0x00000000, at 0x[0-9A-F]+");
}

TEST_F(EmulatedModuleTest, ARunawayStopsAtItsBudget) {
    const std::string path = WithHandler({0xEB, 0xFE});  // jmp $
    EXPECT_EXIT(Click(path), ::testing::ExitedWithCode(2),
                "SwitchesReset's mouse handler [0-9]+ \\(routine at 0x[0-9A-F]+\\) ran past its "
                "budget of 50000000 instructions");
}

}  // namespace
}  // namespace drennomar::host
