// A 32-bit Windows library (PE32, Intel 386) read from its file as the
// Windows loader reads it: headers checked, sections laid out in an image of
// SizeOfImage bytes, base relocations, imports, exports, the TLS directory
// and the resources found. Nothing here runs the library's code
// (host/library/emulated/ does); every offset and size the file
// gives is checked before it is used, so a malformed file is refused with
// what is wrong and never read past.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/library/resource_file.h"

namespace drennomar::host {

/// One function the library imports: `dll` as the import directory spells
/// it, `name` the function's name, `slot` the RVA of its address slot in the
/// import address table, which the loader fills.
struct PeImport {
    std::string dll;
    std::string name;
    std::uint32_t slot = 0;
};

class PeImage {
  public:
    /// Reads and checks the file's bytes. On failure returns nothing and puts
    /// in `error` what is wrong, for example "not a PE image (no MZ
    /// signature)" or "section .text lies outside the image".
    static std::optional<PeImage> Read(std::span<const std::uint8_t> file, std::string* error);

    /// The image laid out at address `base` (a multiple of 64 KiB): headers
    /// and sections at their RVAs, the rest zero, every base relocation
    /// moved by `base` minus the preferred base. Import slots are left as
    /// the file has them.
    std::vector<std::uint8_t> MapAt(std::uint32_t base) const;

    std::uint32_t PreferredBase() const { return preferred_base_; }
    std::uint32_t ImageSize() const { return image_size_; }
    /// RVA of the entry point, 0 for none.
    std::uint32_t EntryPoint() const { return entry_; }
    const std::vector<PeImport>& Imports() const { return imports_; }
    /// Exported names and their RVAs.
    const std::map<std::string, std::uint32_t>& Exports() const { return exports_; }
    /// RVAs of the 32-bit words the base relocations move.
    const std::vector<std::uint32_t>& Relocations() const { return relocations_; }
    /// The resources of the resource section, numeric types and identifiers.
    const std::vector<Resource>& Resources() const { return resources_; }

    /// Where the byte at `rva` lies in the file, if it comes from the file.
    std::optional<std::uint32_t> FileOffset(std::uint32_t rva) const;

    /// The TLS directory, as RVAs (0 where the library has none).
    struct Tls {
        std::uint32_t template_start = 0;  // RVA of the initial data
        std::uint32_t template_size  = 0;
        std::uint32_t zero_fill      = 0;
        std::uint32_t index_slot     = 0;      // RVA where the loader writes the TLS index
        std::vector<std::uint32_t> callbacks;  // RVAs of the TLS callbacks
    };
    const Tls& TlsDirectory() const { return tls_; }

  private:
    std::uint32_t preferred_base_ = 0;
    std::uint32_t image_size_     = 0;
    std::uint32_t entry_          = 0;
    std::vector<std::uint8_t> image_;  // laid out at the preferred base
    std::vector<PeImport> imports_;
    std::map<std::string, std::uint32_t> exports_;
    std::vector<std::uint32_t> relocations_;
    std::vector<Resource> resources_;
    Tls tls_;
    struct Section {
        std::uint32_t rva, raw_offset, raw_size;
    };
    std::vector<Section> sections_;

    friend class PeReader;
};

/// True if the bytes begin as a Windows executable does ("MZ").
bool LooksLikePe(std::span<const std::uint8_t> file);

}  // namespace drennomar::host
