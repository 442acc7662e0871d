/*
 * Parses a 32-bit Windows DLL from its file bytes into a PeImage. The headers and sections are
 * checked and copied into a buffer the size of the image. The import, export, relocation, TLS and
 * resource directories are then read out of that buffer. Every read goes through Bytes, which
 * throws a Refusal when it would run past its span. PeImage::Read catches it and turns the message
 * into the error string and an empty optional. MapAt copies the image with the recorded
 * relocations applied for a chosen base, and FileOffset maps an image address back to the file
 * through the section table.
 */
#include "host/library/pe_image.h"

#include <algorithm>
#include <cstdio>

namespace drennomar::host {

namespace {

constexpr std::uint16_t kMachineI386        = 0x014C;
constexpr std::uint16_t kCharacteristicDll  = 0x2000;
constexpr std::uint16_t kMagicPe32          = 0x010B;
// Bounds both the image buffer allocated by Read and the TLS zero fill.
constexpr std::uint32_t kMaxImageSize       = 256u << 20;
// Caps on counts read from the file, so a damaged table cannot make the reader loop or allocate
// without end. Each is checked as entries are added.
constexpr std::size_t kMaxImports           = 4096;
constexpr std::size_t kMaxExports           = 65536;
constexpr std::size_t kMaxResources         = 65536;
constexpr std::size_t kMaxTlsCallbacks      = 64;
constexpr std::size_t kMaxNameChars         = 4096;
// Indexes into the optional header's data-directory table, whose entries are eight bytes each:
// address, then size.
constexpr std::uint32_t kDirectoryExport    = 0;
constexpr std::uint32_t kDirectoryImport    = 1;
constexpr std::uint32_t kDirectoryResource  = 2;
constexpr std::uint32_t kDirectoryBaseReloc = 5;
constexpr std::uint32_t kDirectoryTls       = 9;

// Uppercase hex with a 0x prefix, e.g. 332 gives 0x14C. Used only to build refusal messages.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// A failed check: carries its message out of the reader.
struct Refusal {
    std::string what;
};

// Every failed check ends here. The throw unwinds to PeImage::Read, which turns it into the
// caller's error string.
[[noreturn]] void Refuse(std::string what) { throw Refusal{std::move(what)}; }

// Little-endian reads within a span, each checked against its end.
class Bytes {
  public:
    // truncated is the message any failed bound check refuses with, so each directory reader names
    // its own table in the error.
    Bytes(std::span<const std::uint8_t> bytes, const char* truncated)
        : bytes_(bytes), truncated_(truncated) {}
    bool Has(std::uint64_t at, std::uint64_t n) const {
        // Compares n with size - at only after checking at <= size, so at + n is never formed and
        // cannot wrap. An empty read exactly at the end passes.
        return at <= bytes_.size() && n <= bytes_.size() - at;
    }
    void Need(std::uint64_t at, std::uint64_t n) const {
        if (!Has(at, n)) Refuse(truncated_);
    }
    std::uint32_t U16(std::uint64_t at) const {
        Need(at, 2);
        return std::uint32_t(bytes_[at]) | std::uint32_t(bytes_[at + 1]) << 8;
    }
    std::uint32_t U32(std::uint64_t at) const {
        Need(at, 4);
        // Built from two U16 reads, low half first: bytes 01 02 03 04 read as 0x04030201.
        return U16(at) | U16(at + 2) << 16;
    }
    // A name running to the end of the span is refused as truncated. One reaching kMaxNameChars
    // characters without a nul is refused as well.
    std::string Text(std::uint64_t at) const {
        std::string s;
        for (std::uint64_t i = at; s.size() < kMaxNameChars; ++i) {
            Need(i, 1);
            if (bytes_[i] == 0) return s;
            s.push_back(char(bytes_[i]));
        }
        Refuse(std::string(truncated_) + " (a name without its end)");
    }
    std::span<const std::uint8_t> Span(std::uint64_t at, std::uint64_t n) const {
        Need(at, n);
        return bytes_.subspan(std::size_t(at), std::size_t(n));
    }

  private:
    std::span<const std::uint8_t> bytes_;
    const char* truncated_;
};

// extent is the room the section takes in the image: its virtual size, or its raw size when the
// virtual size is zero.
struct Section {
    std::string name;
    std::uint32_t rva, extent, raw_offset, raw_size;
};

}  // namespace

class PeReader {
  public:
    // Read must run first. Every directory reader reads pe.image_, which Read fills from the
    // header and section bytes.
    static void Read(std::span<const std::uint8_t> file, PeImage& pe);

  private:
    static void Directory(const PeImage& pe, const Bytes& headers, std::uint64_t table,
                          std::uint32_t count, std::uint32_t which, const char* name,
                          std::uint32_t& rva, std::uint32_t& size);
    static void Imports(PeImage& pe, std::uint32_t rva);
    static void Exports(PeImage& pe, std::uint32_t rva);
    static void Relocations(PeImage& pe, std::uint32_t rva, std::uint32_t size);
    static void TlsDirectory(PeImage& pe, std::uint32_t rva);
    static void Resources(PeImage& pe, std::uint32_t rva, std::uint32_t size);
};

// rva and size come back zero when the header declares too few directories or the entry is empty,
// so callers test rva alone. A directory not wholly inside the image, or one with a size but no
// address, is refused.
void PeReader::Directory(const PeImage& pe, const Bytes& headers, std::uint64_t table,
                         std::uint32_t count, std::uint32_t which, const char* name,
                         std::uint32_t& rva, std::uint32_t& size) {
    rva = size = 0;
    if (which >= count) return;
    rva  = headers.U32(table + 8 * which);
    size = headers.U32(table + 8 * which + 4);
    if (rva == 0 && size == 0) return;
    if (std::uint64_t(rva) + size > pe.image_size_ || rva == 0) {
        Refuse(std::string("the ") + name + " directory lies outside the image");
    }
}

void PeReader::Read(std::span<const std::uint8_t> file, PeImage& pe) {
    const Bytes f(file, "truncated headers");
    if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') {
        Refuse("not a PE image (no MZ signature)");
    }
    if (!f.Has(0x3C, 4)) Refuse("not a PE image (no PE signature)");
    // Offset 0x3C of the MZ header holds the file offset of the PE signature.
    const std::uint64_t pe_at = f.U32(0x3C);
    if (!f.Has(pe_at, 4) || file[pe_at] != 'P' || file[pe_at + 1] != 'E' || file[pe_at + 2] != 0 ||
        file[pe_at + 3] != 0) {
        Refuse("not a PE image (no PE signature)");
    }
    const std::uint64_t coff = pe_at + 4;
    f.Need(coff, 20);
    const std::uint32_t machine = f.U16(coff);
    if (machine != kMachineI386) {
        Refuse("machine " + Hex(machine) + " is not Intel 386 (a 32-bit library is needed)");
    }
    const std::uint32_t section_count = f.U16(coff + 2);
    const std::uint32_t optional_size = f.U16(coff + 16);
    // coff + 18 is the characteristics field. An image without the DLL flag is refused.
    if ((f.U16(coff + 18) & kCharacteristicDll) == 0) Refuse("not a DLL");
    const std::uint64_t opt = coff + 20;
    // The 96 fixed bytes of the PE32 optional header must be present before any field in it is
    // read. optional_size is the size the file declares, which adds the data directories.
    f.Need(opt, 96);
    if (f.U16(opt) != kMagicPe32) Refuse("not a PE32 image (optional header magic)");
    if (optional_size < 96) Refuse("truncated headers (optional header too short)");
    pe.entry_                    = f.U32(opt + 16);
    pe.preferred_base_           = f.U32(opt + 28);
    const std::uint32_t salign   = f.U32(opt + 32);
    pe.image_size_               = f.U32(opt + 56);
    const std::uint32_t hdr_size = f.U32(opt + 60);
    std::uint32_t dir_count      = f.U32(opt + 92);
    if (pe.image_size_ == 0 || pe.image_size_ > kMaxImageSize) {
        Refuse("image size " + Hex(pe.image_size_) + " out of range");
    }
    // The preferred base must be a multiple of 0x10000.
    if (salign == 0 || (pe.preferred_base_ & 0xFFFF) != 0) Refuse("bad alignment or base");
    if (hdr_size > pe.image_size_) Refuse("headers larger than the image");
    // Only as many directories as fit in the declared optional header are used: optional_size 224
    // gives (224 - 96) / 8 = 16, whatever dir_count claims.
    dir_count                 = std::min<std::uint32_t>(dir_count, (optional_size - 96) / 8);
    const std::uint64_t table = opt + optional_size;
    f.Need(table, std::uint64_t(section_count) * 40);
    // The headers are copied verbatim into the image below, so all hdr_size bytes must be in the
    // file.
    if (!f.Has(0, hdr_size)) Refuse("truncated headers");
    if (pe.entry_ >= pe.image_size_) Refuse("entry point outside the image");

    // Sections: inside the image, after the headers, not overlapping, and
    // their bytes inside the file.
    std::vector<Section> sections;
    for (std::uint32_t i = 0; i < section_count; ++i) {
        const std::uint64_t h = table + 40ull * i;
        Section s;
        // A section name fills up to eight bytes and needs no terminating nul.
        for (int k = 0; k < 8 && file[h + k] != 0; ++k) s.name.push_back(char(file[h + k]));
        const std::uint32_t vsize = f.U32(h + 8);
        s.rva                     = f.U32(h + 12);
        s.raw_size                = f.U32(h + 16);
        s.raw_offset              = f.U32(h + 20);
        s.extent                  = vsize != 0 ? vsize : s.raw_size;
        // A section must lie after the header bytes and end inside the image.
        if (std::uint64_t(s.rva) + s.extent > pe.image_size_ || s.rva < hdr_size) {
            Refuse("section " + s.name + " lies outside the image");
        }
        // Raw bytes beyond the extent are dropped: a raw size of 0x400 with an extent of 0x300
        // copies 0x300 bytes.
        s.raw_size = std::min(s.raw_size, s.extent);
        if (s.raw_size > 0 && !f.Has(s.raw_offset, s.raw_size)) {
            Refuse("section " + s.name + " is truncated (its bytes run past the end of the file)");
        }
        sections.push_back(s);
        // pe.sections_ keeps the clamped raw size, which FileOffset relies on.
        pe.sections_.push_back({s.rva, s.raw_offset, s.raw_size});
    }
    std::vector<const Section*> by_rva;
    for (const Section& s : sections) by_rva.push_back(&s);
    std::sort(by_rva.begin(), by_rva.end(),
              [](const Section* a, const Section* b) { return a->rva < b->rva; });
    // After sorting by address, each section must end at or before the next begins. A section at
    // 0x1000 with extent 0x1000 and one at 0x1800 overlap and are refused.
    for (std::size_t i = 1; i < by_rva.size(); ++i) {
        if (std::uint64_t(by_rva[i - 1]->rva) + by_rva[i - 1]->extent > by_rva[i]->rva) {
            Refuse("sections " + by_rva[i - 1]->name + " and " + by_rva[i]->name + " overlap");
        }
    }

    // Zero-filled first, so every part of the image the file does not supply reads as zero.
    pe.image_.assign(pe.image_size_, 0);
    std::copy_n(file.begin(), hdr_size, pe.image_.begin());
    for (const Section& s : sections) {
        if (s.raw_size == 0) continue;
        auto from = file.subspan(s.raw_offset, s.raw_size);
        std::copy(from.begin(), from.end(), pe.image_.begin() + s.rva);
    }

    // Each directory is read from the assembled image, not the file. The first refusal stops the
    // rest.
    std::uint32_t rva = 0, size = 0;
    Directory(pe, f, opt + 96, dir_count, kDirectoryImport, "import", rva, size);
    if (rva != 0) Imports(pe, rva);
    Directory(pe, f, opt + 96, dir_count, kDirectoryExport, "export", rva, size);
    if (rva != 0) Exports(pe, rva);
    Directory(pe, f, opt + 96, dir_count, kDirectoryBaseReloc, "relocation", rva, size);
    if (rva != 0) Relocations(pe, rva, size);
    Directory(pe, f, opt + 96, dir_count, kDirectoryTls, "TLS", rva, size);
    if (rva != 0) TlsDirectory(pe, rva);
    Directory(pe, f, opt + 96, dir_count, kDirectoryResource, "resource", rva, size);
    if (rva != 0) Resources(pe, rva, size);
}

void PeReader::Imports(PeImage& pe, std::uint32_t rva) {
    const Bytes m(pe.image_, "import directory runs outside the image");
    // Descriptors are 20 bytes: lookup table at +0, library name at +12, address table at +16. The
    // list ends at a descriptor whose three fields are all zero.
    for (std::uint64_t d = rva;; d += 20) {
        const std::uint32_t lookup = m.U32(d), name = m.U32(d + 12), slots = m.U32(d + 16);
        if (lookup == 0 && name == 0 && slots == 0) break;
        const std::string dll = m.Text(name);
        if (dll.empty()) Refuse("an import directory entry without a library name");
        // A descriptor without a lookup table is walked through its address table instead.
        const std::uint32_t walk = lookup != 0 ? lookup : slots;
        for (std::uint64_t i = 0;; ++i) {
            // The cap counts imports from all libraries together.
            if (pe.imports_.size() >= kMaxImports) Refuse("more than 4096 imports");
            const std::uint32_t entry = m.U32(walk + 4 * i);
            if (entry == 0) break;
            m.Need(slots + 4 * i, 4);
            // The recorded slot is the address-table entry, 4 bytes per import, that receives the
            // resolved address. An entry with the top bit set imports by ordinal and is named "#"
            // plus its low 16 bits, e.g. 0x80000005 becomes "#5". Any other entry points to a
            // two-byte hint followed by the name.
            PeImport import{dll, "", std::uint32_t(slots + 4 * i)};
            import.name = (entry & 0x80000000u) != 0 ? "#" + std::to_string(entry & 0xFFFF)
                                                     : m.Text(std::uint64_t(entry) + 2);
            if (import.name.empty()) Refuse("an import from " + dll + " without a name");
            pe.imports_.push_back(std::move(import));
        }
    }
}

void PeReader::Exports(PeImage& pe, std::uint32_t rva) {
    const Bytes m(pe.image_, "export directory runs outside the image");
    const std::uint32_t functions = m.U32(rva + 20), names = m.U32(rva + 24);
    const std::uint32_t addresses = m.U32(rva + 28), name_table = m.U32(rva + 32);
    const std::uint32_t ordinals = m.U32(rva + 36);
    if (names > kMaxExports || functions > kMaxExports) Refuse("too many exports");
    // Only named exports are kept. The name's position picks an index from the ordinal table, and
    // that index picks the address. A repeated name keeps the last address read.
    for (std::uint32_t i = 0; i < names; ++i) {
        const std::string name      = m.Text(m.U32(name_table + 4ull * i));
        const std::uint32_t ordinal = m.U16(ordinals + 2ull * i);
        if (ordinal >= functions) Refuse("export " + name + " has no address");
        pe.exports_[name] = m.U32(addresses + 4ull * ordinal);
    }
}

void PeReader::Relocations(PeImage& pe, std::uint32_t rva, std::uint32_t size) {
    const Bytes m(pe.image_, "relocation directory runs outside the image");
    constexpr std::uint32_t kAbsolute = 0, kHighLow = 3;
    std::uint64_t at        = rva;
    const std::uint64_t end = std::uint64_t(rva) + size;
    // Each block has an 8-byte header (page address, then block size including the header)
    // followed by 2-byte entries. The top four bits of an entry are the type and the low twelve
    // the offset in the page: page 0x2000 with entry 0x3010 gives a high-low site at 0x2010.
    while (at + 8 <= end) {
        const std::uint32_t page = m.U32(at), block = m.U32(at + 4);
        if (block < 8 || at + block > end) Refuse("malformed relocation block at " + Hex(at));
        for (std::uint64_t e = at + 8; e + 2 <= at + block; e += 2) {
            const std::uint32_t entry = m.U16(e);
            const std::uint32_t type = entry >> 12, site = page + (entry & 0xFFF);
            // Absolute entries are padding and are skipped.
            if (type == kAbsolute) continue;
            if (type != kHighLow) Refuse("relocation of unsupported type " + std::to_string(type));
            // All four bytes of the site must lie inside the image, since MapAt rewrites them with
            // no further check.
            if (std::uint64_t(page) + (entry & 0xFFF) + 4 > pe.image_size_) {
                Refuse("relocation at RVA " + Hex(std::uint64_t(page) + (entry & 0xFFF)) +
                       " outside the image");
            }
            pe.relocations_.push_back(site);
        }
        // block is at least 8 here, so the loop always advances.
        at += block;
    }
}

void PeReader::TlsDirectory(PeImage& pe, std::uint32_t rva) {
    const Bytes m(pe.image_, "TLS directory runs outside the image");
    // TLS fields hold addresses at the preferred base, not RVAs. This subtracts the base, checks
    // that n bytes fit in the image, and leaves zero as zero: with base 0x10000000, 0x10003000
    // becomes 0x3000.
    auto to_rva = [&](std::uint32_t va, std::uint64_t n, const char* what) {
        if (va == 0) return std::uint32_t(0);
        const std::uint64_t r = std::uint64_t(va) - pe.preferred_base_;
        if (va < pe.preferred_base_ || r + n > pe.image_size_) {
            Refuse(std::string("TLS ") + what + " lies outside the image");
        }
        return std::uint32_t(r);
    };
    // Data start at +0, data end at +4, index at +8, callback list at +12, zero fill at +16.
    const std::uint32_t start = m.U32(rva), stop = m.U32(rva + 4);
    if (stop < start) Refuse("TLS data ends before it starts");
    pe.tls_.template_start = to_rva(start, stop - start, "data");
    pe.tls_.template_size  = stop - start;
    pe.tls_.index_slot     = to_rva(m.U32(rva + 8), 4, "index");
    pe.tls_.zero_fill      = m.U32(rva + 16);
    if (pe.tls_.zero_fill > kMaxImageSize) Refuse("TLS zero fill out of range");
    const std::uint32_t callbacks = to_rva(m.U32(rva + 12), 4, "callback list");
    if (callbacks == 0) return;
    // The callbacks form a zero-terminated array of addresses. kMaxTlsCallbacks entries without
    // the terminator are refused.
    for (std::uint32_t i = 0;; ++i) {
        if (i == kMaxTlsCallbacks) Refuse("TLS callback list has no end");
        const std::uint32_t va = m.U32(callbacks + 4ull * i);
        if (va == 0) break;
        pe.tls_.callbacks.push_back(to_rva(va, 1, "callback"));
    }
}

void PeReader::Resources(PeImage& pe, std::uint32_t rva, std::uint32_t size) {
    // dir covers only the resource directory's bytes, and offsets in the tree count from its
    // start. Data entries hold image addresses, so they are read through m, which spans the whole
    // image.
    const Bytes dir(std::span<const std::uint8_t>(pe.image_).subspan(rva, size),
                    "resource directory runs outside its section");
    const Bytes m(pe.image_, "resource data lies outside the image");
    // Each level's entries: (name or id, offset); named entries' names read.
    struct Entry {
        std::uint16_t id = 0;
        std::u16string name;
        std::uint32_t offset = 0;
        bool directory       = false;
    };
    // One budget counts entries over every level and every subtree together.
    std::size_t budget = kMaxResources;
    auto level         = [&](std::uint32_t at) {
        std::vector<Entry> entries;
        // Named entries are counted at +12 and numbered ones at +14. The entries follow the
        // 16-byte header, 8 bytes each.
        const std::uint32_t n = dir.U16(at + 12) + dir.U16(at + 14);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (budget-- == 0) Refuse("too many resources");
            const std::uint64_t e   = at + 16ull + 8ull * i;
            const std::uint32_t key = dir.U32(e), value = dir.U32(e + 4);
            Entry entry;
            // The high bit of the value marks a subdirectory. The high bit of the key marks a
            // name, stored as a 16-bit length followed by that many UTF-16 units.
            entry.directory = (value & 0x80000000u) != 0;
            entry.offset    = value & 0x7FFFFFFFu;
            if ((key & 0x80000000u) != 0) {
                const std::uint32_t s = key & 0x7FFFFFFFu, chars = dir.U16(s);
                for (std::uint32_t c = 0; c < chars; ++c) {
                    entry.name.push_back(char16_t(dir.U16(s + 2ull + 2ull * c)));
                }
            } else {
                entry.id = std::uint16_t(key);
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    };
    // The tree must be three levels deep: type, then id, then language. The first two levels hold
    // directories and the third holds data entries, so one Resource is recorded per language.
    for (const Entry& type : level(0)) {
        if (!type.directory) Refuse("malformed resource directory");
        for (const Entry& id : level(type.offset)) {
            if (!id.directory) Refuse("malformed resource directory");
            for (const Entry& language : level(id.offset)) {
                if (language.directory) Refuse("malformed resource directory");
                Resource r;
                r.type                   = type.id;
                r.type_name              = type.name;
                r.id                     = id.id;
                r.id_name                = id.name;
                r.language               = language.id;
                // A data entry holds the data's image address, then its size.
                const std::uint32_t data = dir.U32(language.offset);
                const std::uint32_t n    = dir.U32(language.offset + 4);
                auto bytes               = m.Span(data, n);
                // The bytes are copied, so resources_ does not point into image_.
                r.data.assign(bytes.begin(), bytes.end());
                pe.resources_.push_back(std::move(r));
            }
        }
    }
}

std::optional<PeImage> PeImage::Read(std::span<const std::uint8_t> file, std::string* error) {
    PeImage pe;
    try {
        PeReader::Read(file, pe);
    } catch (const Refusal& refusal) {
        if (error != nullptr) *error = refusal.what;
        return std::nullopt;
    }
    return pe;
}

std::vector<std::uint8_t> PeImage::MapAt(std::uint32_t base) const {
    std::vector<std::uint8_t> image = image_;
    // Unsigned wraparound handles a lower base too: preferred 0x10000000 mapped at 0x00400000
    // gives a delta that, added modulo 2^32, moves each address down by 0x0FC00000.
    const std::uint32_t delta       = base - preferred_base_;
    // Each site holds a 32-bit little-endian address that is read, shifted by delta and written
    // back. image_ itself is untouched, so MapAt can be called for any number of bases.
    for (std::uint32_t site : relocations_) {
        std::uint32_t v = std::uint32_t(image[site]) | std::uint32_t(image[site + 1]) << 8 |
                          std::uint32_t(image[site + 2]) << 16 |
                          std::uint32_t(image[site + 3]) << 24;
        v += delta;
        for (int k = 0; k < 4; ++k) image[site + k] = std::uint8_t(v >> (8 * k));
    }
    return image;
}

std::optional<std::uint32_t> PeImage::FileOffset(std::uint32_t rva) const {
    for (const Section& s : sections_) {
        // Only file-backed bytes map. With a section at 0x1000 and raw_offset 0x400, address
        // 0x1010 gives 0x410, while an address in the section's zero-filled tail gives nullopt.
        if (rva >= s.rva && rva - s.rva < s.raw_size) return s.raw_offset + (rva - s.rva);
    }
    return std::nullopt;
}

bool LooksLikePe(std::span<const std::uint8_t> file) {
    // Checks only the two signature bytes. Read does the full validation.
    return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

}  // namespace drennomar::host
