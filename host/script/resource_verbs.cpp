/*
 * Adds the `resource` verb, whose first word chooses a bitmap line or a version line. Both lines
 * fetch raw bytes through Lookup, which turns a missing library, a ResourceError or an absent
 * resource into a script failure. A version block is decoded by scanning for the fixed part's
 * signature and reading little-endian 32-bit words after it. ModuleVersionText reads the same
 * block outside any script and throws ResourceError instead.
 */
#include "host/script/resource_verbs.h"

#include <cstdint>
#include <span>
#include <string>

#include "host/library/bmp_reader.h"
#include "host/library/loader.h"
#include "host/library/resource_file.h"
#include "host/script/script.h"

namespace drennomar::host {

namespace {

// The version block's fixed part (VS_FIXEDFILEINFO) opens with this
// signature; its fields follow as 32-bit words.
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
// Thirteen words make up the whole fixed part, so a match needs that many bytes ahead before
// fields up to index 12 are read.
constexpr std::size_t kFixedInfoWords       = 13;

// Reads four bytes least significant first: 01 02 03 04 give 0x04030201.
std::uint32_t Word32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

std::string FourPartVersion(std::uint32_t high, std::uint32_t low) {
    return Format("%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
}

/// The resource the verb names, looked up in the loaded library.
std::span<const std::uint8_t> Lookup(VerbCall& call, std::uint16_t type, std::uint16_t id,
                                     std::uint16_t language, const char* what) {
    // Fail throws, so past this line library is non-null.
    const ModuleLibrary* library = call.Panel().Library();
    if (library == nullptr) call.Fail("no module library is loaded to take resources from");
    std::span<const std::uint8_t> bytes;
    try {
        bytes = library->ResourceBytes(type, id, language);
    } catch (const ResourceError& e) {
        call.Fail(e.what());
    }
    // An empty span means the library has no such resource in that language.
    if (bytes.empty()) {
        call.Fail(Format("%s %s: not among the library's resources in language 0x%04X", what,
                         ResourceIdText(id).c_str(), unsigned(language)));
    }
    return bytes;
}

void BitmapLine(VerbCall& call) {
    call.AtMost(3);
    // Argument 0 is the word `bitmap` itself. The range check keeps the 16-bit cast from cutting
    // the value.
    const auto id = std::uint16_t(call.Integer(1, "bitmap identifier", 0, 0xFFFF));
    const auto language =
        std::uint16_t(call.Has(2) ? call.Integer(2, "language", 0, 0xFFFF) : kLanguageEnglishUs);
    const std::span<const std::uint8_t> dib =
        Lookup(call, kResourceTypeBitmap, id, language, "bitmap");
    try {
        const IndexedBitmap bitmap = ReadDib(dib, id);
        call.Print(Format("bitmap %s: %d x %d, %zu colours, %s, %d x %d pixels per metre",
                          ResourceIdText(id).c_str(), bitmap.width, bitmap.height,
                          bitmap.palette.size(), bitmap.bottom_up ? "bottom-up" : "top-down",
                          int(bitmap.x_pixels_per_metre), int(bitmap.y_pixels_per_metre)));
    } catch (const ResourceError& e) {
        call.Fail(e.what());
    }
}

void VersionLine(VerbCall& call) {
    call.AtMost(3);
    // Without an id the version block is 1, as in ModuleVersionText.
    const auto id =
        std::uint16_t(call.Has(1) ? call.Integer(1, "version identifier", 0, 0xFFFF) : 1);
    const auto language =
        std::uint16_t(call.Has(2) ? call.Integer(2, "language", 0, 0xFFFF) : kLanguageEnglishUs);
    const std::span<const std::uint8_t> block =
        Lookup(call, kResourceTypeVersion, id, language, "version");
    const std::string text = FixedVersionText(block);
    if (text.empty()) {
        call.Fail(Format("version %u: no fixed file information in its %zu bytes", unsigned(id),
                         block.size()));
    }
    call.Print(Format("version %u: %s", unsigned(id), text.c_str()));
}

}  // namespace

std::string FixedVersionText(std::span<const std::uint8_t> block) {
    // The fixed part sits after the block's header and its key, aligned to
    // 32 bits; finding it by its signature needs no walk of the header.
    for (std::size_t at = 0; at + 4 * kFixedInfoWords <= block.size(); at += 4) {
        // Only 4-byte aligned offsets are tried, and the first match wins. After the signature,
        // words 2 and 3 are the file version, 4 and 5 the product version, 8 the os and 9 the
        // type. An empty or short block skips the loop.
        if (Word32(block, at) != kFixedInfoSignature) continue;
        auto field = [&](std::size_t i) { return Word32(block, at + 4 * i); };
        return Format(
            "file %s, product %s, type %u, os 0x%08X", FourPartVersion(field(2), field(3)).c_str(),
            FourPartVersion(field(4), field(5)).c_str(), unsigned(field(9)), unsigned(field(8)));
    }
    return "";
}

std::string ModuleVersionText(const ModuleLibrary& library) {
    const std::span<const std::uint8_t> block =
        library.ResourceBytes(kResourceTypeVersion, 1, kLanguageEnglishUs);
    // Throws ResourceError rather than failing a script, for callers that run outside one.
    if (block.empty()) throw ResourceError("the library has no version block");
    std::string text = FixedVersionText(block);
    if (text.empty()) throw ResourceError("its version block holds no fixed file information");
    return text;
}

void AddResourceVerbs(ScriptInterpreter& interpreter) {
    interpreter.AddVerb("resource", [](VerbCall& call) {
        const std::string_view kind = call.Word(0, "resource kind (bitmap or version)");
        if (kind == "bitmap") {
            BitmapLine(call);
        } else if (kind == "version") {
            VersionLine(call);
        } else {
            call.Fail(Format("resource takes bitmap or version, not '%.*s'", QuotedWidth(kind),
                             kind.data()));
        }
    });
}

}  // namespace drennomar::host
