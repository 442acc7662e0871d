// The 32-bit Windows library reader under any bytes. It either reads an
// image that keeps its promises (every relocation, import slot, TLS entry
// and section inside the image it lays out) or refuses with what is wrong;
// nothing may crash or read past the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "host/library/pe_image.h"

namespace {

[[noreturn]] void Broken(const char* what, std::uint64_t detail) {
    std::fprintf(stderr, "PE reader promise broken: %s (%llu)\n", what,
                 static_cast<unsigned long long>(detail));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string error;
    auto pe = drennomar::host::PeImage::Read(std::span<const std::uint8_t>(data, size), &error);
    if (!pe) {
        if (error.empty()) Broken("a refusal without a message", size);
        return 0;
    }
    const std::uint64_t image = pe->ImageSize();
    if (image == 0 || image > (256u << 20)) Broken("an image size out of range", image);
    if (pe->EntryPoint() >= image) Broken("an entry point outside the image", pe->EntryPoint());
    for (std::uint32_t site : pe->Relocations()) {
        if (site + 4ull > image) Broken("a relocation outside the image", site);
    }
    for (const auto& import : pe->Imports()) {
        if (import.slot + 4ull > image) Broken("an import slot outside the image", import.slot);
        if (import.name.empty() || import.dll.empty())
            Broken("an import without a name", import.slot);
    }
    const auto& tls = pe->TlsDirectory();
    for (std::uint32_t callback : tls.callbacks) {
        if (callback >= image) Broken("a TLS callback outside the image", callback);
    }
    if (tls.template_start + std::uint64_t(tls.template_size) > image) {
        Broken("TLS data outside the image", tls.template_start);
    }
    // Laid out somewhere else, as the host lays it out.
    const auto mapped = pe->MapAt(0x10000000);
    if (mapped.size() != image) Broken("a laid-out image of another size", mapped.size());
    return 0;
}
