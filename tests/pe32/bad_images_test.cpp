// Malformed 32-bit Windows libraries: each is the real module with one
// thing broken, and the panel refuses it with what is wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/panel_host.h"
#include "host/library/pe_image.h"
#include "tests/pe32/image_bytes.h"

namespace drennomar::host {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;

// Reads 4 bytes in host byte order, with no bounds check, so `at + 4` must lie within b.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Offsets of the real module's headers.
struct Layout {
    // These are byte offsets of the COFF file header, the optional header and the section table.
    std::size_t coff, opt, sections;
};
// The dword at 0x3C locates the "PE\0\0" signature, and +4 skips it. The COFF header is 20 bytes,
// and its word at +16 is the optional header's size. For example, 0x80 at 0x3C and an optional
// size of 0xE0 give 0x84, 0x98 and 0x178.
Layout LayoutOf(const Bytes& b) {
    const std::size_t coff = U32(b, 0x3C) + 4;
    const std::size_t opt  = coff + 20;
    std::uint16_t optional_size;
    std::memcpy(&optional_size, b.data() + coff + 16, 2);
    return {coff, opt, opt + optional_size};
}

// Overwrites the first match in place, without inserting, so `to` must be as long as `from`. Here
// a name keeps its length in the string table.
void ReplaceText(Bytes& b, const std::string& from, const std::string& to) {
    auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
    ASSERT_NE(at, b.end()) << from;
    std::copy(to.begin(), to.end(), at);
}

// Holds a label for the trace, the change made to a copy of the module, and a substring the load
// error must contain.
struct BadImage {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* message;
};

class BadImages : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = ReadFileBytes(DRENNOMAR_PE32_MODULE);
        // A missing or empty build output fails here rather than in every case.
        ASSERT_GT(module_.size(), 4096u) << "build the windows-x86 preset first";
    }
    Bytes module_;
};

TEST_F(BadImages, EachIsRefusedWithWhatIsWrong) {
    // Section headers are 40 bytes each, and the message texts place .text first and .data second.
    // Offset +12 in a header is its virtual address.
    const BadImage cases[] = {
        {"PE signature spoilt", [](Bytes& b) { b[U32(b, 0x3C) + 1] = 'X'; },
         "not a PE image (no PE signature)"},
        {"PE header past the end", [](Bytes& b) { Put32(b, 0x3C, 0x7FFFFF00); },
         "not a PE image (no PE signature)"},
        {"x86-64 machine", [](Bytes& b) { Put16(b, LayoutOf(b).coff, 0x8664); },
         "machine 0x8664 is not Intel 386"},
        {"not a DLL",
         [](Bytes& b) { b[LayoutOf(b).coff + 19] &= static_cast<std::uint8_t>(~0x20); },
         "not a DLL"},
        {"headers cut short", [](Bytes& b) { b.resize(0x100); }, "truncated headers"},
        {"sections cut short", [](Bytes& b) { b.resize(0x2000); }, "section .text is truncated"},
        {"section outside the image",
         [](Bytes& b) { Put32(b, LayoutOf(b).sections + 40 + 12, 0x7FFF0000); },
         "section .data lies outside the image"},
        {"sections overlapping",
         [](Bytes& b) {
             const std::size_t s = LayoutOf(b).sections;
             // Starts .data 0x10 bytes into .text.
             Put32(b, s + 40 + 12, U32(b, s + 12) + 0x10);  // .data inside .text
         },
         "sections .text and .data overlap"},
        {"relocation outside the image",
         [](Bytes& b) {
             // The unspoilt image is read to locate the relocation table's file offset.
             const PeImage pe        = *PeImage::Read(b, nullptr);
             // In a 32-bit optional header the data directories begin at +96, 8 bytes each, and
             // index 5 is the base relocation table.
             const std::uint32_t dir = U32(b, LayoutOf(b).opt + 96 + 8 * 5);
             // A block's first dword is its page RVA. Setting it to the image size puts that
             // block's relocations past the end.
             Put32(b, *pe.FileOffset(dir), pe.ImageSize());  // the first block's page
         },
         "relocation at RVA"},
        {"import the host does not provide", [](Bytes& b) { ReplaceText(b, "atoi", "_foo"); },
         "imports msvcrt.dll!_foo, which the host does not provide"},
        {"no Linkage export", [](Bytes& b) { ReplaceText(b, "Linkage", "Linkagf"); },
         "does not export Linkage"},
    };
    const auto folder = std::filesystem::temp_directory_path() / "drennomar_bad_images";
    std::filesystem::create_directories(folder);
    for (const BadImage& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils a fresh copy, so no fault carries into the next case.
        Bytes image = module_;
        c.spoil(image);
        const std::string path = (folder / "Spoilt.gau").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        // A new host per case keeps a refused load from sharing state with the next one. After a
        // refusal no module may remain.
        PanelHost panel;
        std::string error;
        EXPECT_FALSE(panel.LoadModule(path, &error));
        // A substring match lets the error carry details, such as the address after "relocation at
        // RVA".
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(panel.HasModule());
    }
    std::filesystem::remove_all(folder);
}

// Mapped at another base, every relocated word moves by the difference and
// nothing else changes.
TEST_F(BadImages, TheRealModuleMapsAtAnyBase) {
    std::string error;
    auto pe = PeImage::Read(module_, &error);
    ASSERT_TRUE(pe) << error;
    ASSERT_FALSE(pe->Imports().empty());
    EXPECT_EQ(pe->Imports().back().dll, "msvcrt.dll");
    EXPECT_EQ(pe->Exports().size(), 2u);
    EXPECT_FALSE(pe->Relocations().empty());
    // The two maps differ only by a base 0x10000 higher.
    const Bytes at_home = pe->MapAt(pe->PreferredBase());
    const Bytes moved   = pe->MapAt(pe->PreferredBase() + 0x10000);
    std::size_t changed = 0;
    // Counts every byte offset whose value differs between the two maps.
    for (std::size_t i = 0; i + 4 <= moved.size(); i += 1) {
        if (at_home[i] != moved[i]) ++changed;
    }
    for (std::uint32_t site : pe->Relocations()) {
        // Unsigned subtraction wraps, so each site must hold its word moved by exactly 0x10000.
        EXPECT_EQ(U32(moved, site) - U32(at_home, site), 0x10000u);
    }
    // Each relocation changes at most 4 bytes, so more changed bytes would mean something besides
    // the relocations moved.
    EXPECT_LE(changed, pe->Relocations().size() * 4);
}

}  // namespace
}  // namespace drennomar::host
