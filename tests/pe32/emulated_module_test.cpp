// The 32-bit module run on either CPU (the processor in its 32-bit mode, or
// the emulator): what the mirror shows, whose arithmetic the module gets,
// and the call that faults or runs away, reported with the routine and the
// address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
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

// What each CPU says of a fault and a runaway.
struct CpuCase {
    const char* cpu;           // DRENNOMAR_PE32_CPU
    const char* fault_prefix;  // before "fault in"
    const char* budget;
};
const CpuCase kCpus[] = {
    {"processor", ": ", "2 seconds"},
    {"emulator", ": emulated ", "50000000 instructions"},
};

class EmulatedModuleTest : public ::testing::TestWithParam<CpuCase> {
  protected:
    void SetUp() override {
        module_ = ReadFileBytes(DRENNOMAR_PE32_MODULE);
        ASSERT_GT(module_.size(), 4096u) << "build the windows-x86 preset first";
        setenv("DRENNOMAR_PE32_CPU", GetParam().cpu, 1);
        std::string error;
        if (!PanelHost().LoadModule(DRENNOMAR_PE32_MODULE, &error) &&
            error.find("cannot run the module on this processor") != std::string::npos) {
            GTEST_SKIP() << error;
        }
    }
    void TearDown() override { unsetenv("DRENNOMAR_PE32_CPU"); }
    // The module with the first click handler of SwitchesReset replaced by
    // `code`, written to a file of its own. Code longer than a few bytes
    // goes where the loader's relocations do not touch it, behind a short
    // jump: the handler's own absolute addresses are moved with the image.
    std::string WithHandler(const Bytes& code) {
        Bytes image            = module_;
        const std::uint32_t at = ClickHandlerOffset(image, "SwitchesReset");
        EXPECT_NE(at, 0u);
        std::uint32_t skip = 0;
        if (code.size() > 5) {
            skip = FreeOfRelocations(at, std::uint32_t(code.size()));
            EXPECT_NE(skip, 0u) << "no room free of relocations";
            image[at]     = 0xEB;  // jmp short
            image[at + 1] = std::uint8_t(skip - 2);
        }
        std::copy(code.begin(), code.end(), image.begin() + at + skip);
        // One file a test: the tests run side by side.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        const auto path =
            std::filesystem::temp_directory_path() / ("drennomar_spoilt_handler_" + name + ".gau");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        return path.string();
    }
    // How far past the file offset `at` a run of `n` bytes starts that no
    // relocation changes (at least 2, for the jump to it); 0 if none near.
    std::uint32_t FreeOfRelocations(std::uint32_t at, std::uint32_t n) {
        auto pe = PeImage::Read(module_, nullptr);
        if (!pe) return 0;
        const Bytes one = pe->MapAt(pe->PreferredBase()), other = pe->MapAt(0x10000000);
        std::uint32_t rva = 0;
        while (rva < one.size() && pe->FileOffset(rva) != at) ++rva;
        for (std::uint32_t skip = 2; skip < 120; ++skip) {
            bool free = rva + skip + n <= one.size();
            for (std::uint32_t i = 0; free && i < n; ++i)
                free = one[rva + skip + i] == other[rva + skip + i];
            if (free) return skip;
        }
        return 0;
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

INSTANTIATE_TEST_SUITE_P(Cpus, EmulatedModuleTest, ::testing::ValuesIn(kCpus),
                         [](const auto& info) { return std::string(info.param.cpu); });

TEST_P(EmulatedModuleTest, MirrorsTheGaugesAndTheirTooltips) {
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

// The C runtime's cos is the x87's fcos. On the processor the cosine of the
// double nearest pi/2 is the x87's own 6.1230317691118863e-17, whose high
// word is 0x3C91A600; the emulator carries fcos out with the host's
// correctly rounded cos, 6.123233995736766e-17 (0x3C91A626...). A click
// handler that returns the high word shows which CPU computed it.
TEST_P(EmulatedModuleTest, TheCosineIsTheCpusOwn) {
    const Bytes code = {
        0xE8, 0x00, 0x00, 0x00, 0x00,                    // call next
        0x58,                                            // next: pop eax
        0xDD, 0x40, 0x16,                                // fld qword [eax+22]: the angle below
        0xD9, 0xFF,                                      // fcos
        0x83, 0xEC, 0x08,                                // sub esp, 8
        0xDD, 0x1C, 0x24,                                // fstp qword [esp]
        0x8B, 0x44, 0x24, 0x04,                          // mov eax, [esp+4]
        0x83, 0xC4, 0x08,                                // add esp, 8
        0xC2, 0x08, 0x00,                                // ret 8
        0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0xF9, 0x3F,  // 1.5707963267948966
    };
    PanelHost panel;
    std::string error;
    ASSERT_TRUE(panel.LoadModule(WithHandler(code), &error)) << error;
    const GaugeDef* gauge = panel.FindGauge("SwitchesReset");
    ASSERT_NE(gauge, nullptr);
    panel.Place(*gauge, {0, 0});
    // The gauge's other handlers answer its other areas.
    std::set<std::uint32_t> answers;
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 64; ++y) {
            if (auto answer = panel.Click(*gauge, {x, y})) answers.insert(std::uint32_t(*answer));
        }
    }
    const bool processor = std::string(GetParam().cpu) == "processor";
    EXPECT_EQ(answers.count(0x3C91A600u), processor ? 1u : 0u);
    EXPECT_EQ(answers.count(0x3C91A626u), processor ? 0u : 1u);
}

// The death tests' children start afresh: the processor's watchdog thread
// would not survive a fork.
TEST_P(EmulatedModuleTest, AFaultNamesTheRoutineAndTheAddress) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = WithHandler({0xA1, 0, 0, 0, 0});  // mov eax, [0]
    EXPECT_EXIT(Click(path), ::testing::ExitedWithCode(2),
                std::string(GetParam().fault_prefix) +
                    "fault in SwitchesReset's mouse handler [0-9]+ \\(routine at "
                    "0x[0-9A-F]+\\): read from unmapped address 0x00000000, at 0x[0-9A-F]+");
}

TEST_P(EmulatedModuleTest, ARunawayStopsAtItsBudget) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = WithHandler({0xEB, 0xFE});  // jmp $
    EXPECT_EXIT(Click(path), ::testing::ExitedWithCode(2),
                std::string("SwitchesReset's mouse handler [0-9]+ \\(routine at 0x[0-9A-F]+\\) "
                            "ran past its budget of ") +
                    GetParam().budget);
}

// On the processor each kind of fault comes back to the host as a signal of
// its own; a call that runs out of stack is stopped on the handler's own.
struct FaultCase {
    const char* name;
    Bytes code;
    const char* says;
};

class ProcessorTest : public EmulatedModuleTest {};
INSTANTIATE_TEST_SUITE_P(Processor, ProcessorTest, ::testing::Values(kCpus[0]),
                         [](const auto& info) { return std::string(info.param.cpu); });

TEST_P(ProcessorTest, EachFaultSaysWhatHappened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FaultCase cases[] = {
        {"write", {0xA3, 0x10, 0, 0, 0}, "write to unmapped address 0x00000010"},
        {"jump", {0xB8, 0x20, 0, 0, 0, 0xFF, 0xE0}, "jump to unmapped address 0x00000020"},
        {"division", {0x31, 0xC9, 0xF7, 0xF1}, "integer division fault"},  // div ecx, ecx 0
        {"ud2", {0x0F, 0x0B}, "illegal instruction"},
        {"int3", {0xCC}, "breakpoint"},
        {"stack", {0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, "write to unmapped address 0x001FFFFC"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WithHandler(c.code);
        EXPECT_EXIT(Click(path), ::testing::ExitedWithCode(2),
                    std::string(": fault in SwitchesReset's mouse handler [0-9]+ \\(routine at "
                                "0x[0-9A-F]+\\): ") +
                        c.says);
    }
}

}  // namespace
}  // namespace drennomar::host
