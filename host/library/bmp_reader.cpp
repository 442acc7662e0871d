/*
 * Reads uncompressed Windows bitmaps from bytes. ReadDib, ReadBmpFile and LoadBitmap take 8-bit
 * palettised data to an IndexedBitmap of palette indices, all through Decode, which differs
 * between them only in where the pixel rows start. ReadColourBmpFile takes 1, 4, 8, 24 or 32-bit
 * files to a ColourBitmap of 0x00RRGGBB words. Every failed check throws a ResourceError naming
 * the bitmap and the reason, so a caller gets either a whole bitmap or an exception. Whatever
 * order the data stores its rows in, the results hold the top row first.
 */
#include "host/library/bmp_reader.h"

#include <optional>
#include <string>

namespace drennomar::host {
namespace {

// The BMP file header, and the plain info header that starts a DIB.
constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;

// Little-endian; the caller has made sure the bytes are there. In Decode the 40-byte header check
// comes first, and in ReadColourBmpFile the 54-byte check does.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// Never returns; the message starts with the bitmap's id text, as "bitmap <id>: why".
[[noreturn]] void Fail(std::uint16_t id, const std::string& why) {
    throw ResourceError("bitmap " + ResourceIdText(id) + ": " + why);
}

[[noreturn]] void FailNamed(const std::string& name, const std::string& why) {
    throw ResourceError(name + ": " + why);
}

// Decodes header, palette and pixels; `pixels_at`, when given, is where the
// pixel rows start (a file header says so); otherwise they follow the
// palette.
IndexedBitmap Decode(std::span<const std::uint8_t> dib, std::uint16_t id,
                     std::optional<std::uint64_t> pixels_at) {
    if (dib.size() < kInfoHeaderBytes) Fail(id, "shorter than its header");
    // Only the plain 40-byte header is taken here, so the palette always starts at byte 40.
    if (U32(dib, 0) != kInfoHeaderBytes) {
        Fail(id, "header size " + std::to_string(U32(dib, 0)) + ", not 40");
    }
    const auto width  = std::int32_t(U32(dib, 4));
    const auto height = std::int32_t(U32(dib, 8));
    if (U16(dib, 12) != 1) Fail(id, "planes not 1");
    if (U16(dib, 14) != 8) Fail(id, std::to_string(U16(dib, 14)) + " bits per pixel, not 8");
    if (U32(dib, 16) != 0)
        Fail(id, "compressed (compression " + std::to_string(U32(dib, 16)) + ")");
    // A negative height would mean rows stored top-down; INT32_MIN has no
    // positive counterpart, so the side is checked before it is negated.
    if (width < 1 || width > kMaxBitmapSide) Fail(id, "width " + std::to_string(width));
    if (height == 0 || height < -kMaxBitmapSide || height > kMaxBitmapSide) {
        Fail(id, "height " + std::to_string(height));
    }
    IndexedBitmap bmp;
    bmp.width              = width;
    // The height's sign gives only the row order; the kept height is its size.
    bmp.height             = height < 0 ? -height : height;
    bmp.bottom_up          = height > 0;
    bmp.x_pixels_per_metre = std::int32_t(U32(dib, 24));
    bmp.y_pixels_per_metre = std::int32_t(U32(dib, 28));
    bmp.colours_used       = U32(dib, 32);
    if (bmp.colours_used > 256) {
        Fail(id, "palette of " + std::to_string(bmp.colours_used) + " colours");
    }
    // A colours_used of 0 means a full palette of 256. Each entry is blue, green, red and a byte
    // left unread, which are stored here as red, green, blue.
    const std::uint32_t colours     = bmp.colours_used == 0 ? 256 : bmp.colours_used;
    const std::uint64_t palette_end = kInfoHeaderBytes + 4ull * colours;
    if (palette_end > dib.size()) Fail(id, "palette runs past the data");
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = kInfoHeaderBytes + 4 * i;
        bmp.palette.push_back({dib[at + 2], dib[at + 1], dib[at]});
    }
    const std::uint64_t start  = pixels_at.value_or(palette_end);
    // Rows are padded to four bytes: a width of 5 gives a stride of 8, and a width of 8 gives 8.
    const std::uint64_t stride = (std::uint64_t(bmp.width) + 3) & ~std::uint64_t(3);
    const std::uint64_t bytes  = stride * std::uint64_t(bmp.height);
    // The rows may not start inside the palette. start is checked against the size before the size
    // is used in a subtraction, so that subtraction cannot wrap.
    if (start < palette_end || start > dib.size() || bytes > dib.size() - start) {
        Fail(id, "pixel rows run past the data");
    }
    bmp.indices.resize(std::size_t(bmp.width) * std::size_t(bmp.height));
    for (int row = 0; row < bmp.height; ++row) {
        // Bottom-up data stores the bottom row first: with a height of 3, data row 0 goes to y 2.
        const int y            = bmp.bottom_up ? bmp.height - 1 - row : row;
        const std::size_t from = std::size_t(start + stride * std::uint64_t(row));
        for (int x = 0; x < bmp.width; ++x) {
            const std::uint8_t index = dib[from + std::size_t(x)];
            // A palette shorter than 256 leaves some byte values without a colour. With 16
            // colours, a byte of 20 fails here.
            if (index >= colours) {
                Fail(id, "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") uses colour " + std::to_string(index) + " of " +
                             std::to_string(colours));
            }
            bmp.indices[std::size_t(y) * std::size_t(bmp.width) + std::size_t(x)] = index;
        }
    }
    return bmp;
}

}  // namespace

IndexedBitmap ReadDib(std::span<const std::uint8_t> dib, std::uint16_t id) {
    return Decode(dib, id, std::nullopt);
}

IndexedBitmap ReadBmpFile(std::span<const std::uint8_t> file, std::uint16_t id) {
    // Only the signature, the size field and the pixel offset of the file header are looked at.
    if (file.size() < kFileHeaderBytes) Fail(id, "shorter than a file header");
    if (file[0] != 'B' || file[1] != 'M') Fail(id, "no BM signature");
    const std::uint32_t declared = U32(file, 2);
    // The size field may be smaller than the data but not larger.
    if (declared > file.size()) Fail(id, "file size field exceeds the data");
    const std::uint32_t offset = U32(file, 10);
    if (offset < kFileHeaderBytes + kInfoHeaderBytes) Fail(id, "pixel offset inside the headers");
    // The file gives the offset from the file's start, but Decode counts from the DIB. An offset
    // of 1078 becomes 1064, which is 40 plus a 256-entry palette.
    return Decode(file.subspan(kFileHeaderBytes), id, std::uint64_t(offset) - kFileHeaderBytes);
}

IndexedBitmap LoadBitmap(const ResourceFile& resources, std::uint16_t id) {
    // A bitmap resource is a bare DIB with no file header, so its rows follow its palette.
    return ReadDib(resources.Bitmap(id), id);
}

ColourBitmap ReadColourBmpFile(std::span<const std::uint8_t> file, const std::string& name) {
    auto fail = [&name](const std::string& why) { FailNamed(name, why); };
    // Both headers are needed before any field is read.
    if (file.size() < kFileHeaderBytes + kInfoHeaderBytes) fail("shorter than its headers");
    if (file[0] != 'B' || file[1] != 'M') fail("not a bitmap (no BM signature)");
    const std::uint32_t offset = U32(file, 10);
    const auto dib             = file.subspan(kFileHeaderBytes);
    // The 40-byte header, or a longer one (the 52, 56, 108 and 124-byte
    // versions paint programs write) that begins the same way.
    const std::uint32_t header = U32(dib, 0);
    // Longer headers are taken, but only their first 40 bytes are read. The palette follows the
    // whole header.
    if (header < kInfoHeaderBytes || header > 124) {
        fail("header size " + std::to_string(header) + " is not a bitmap's");
    }
    if (header > dib.size()) fail("shorter than its headers");
    const auto width       = std::int32_t(U32(dib, 4));
    const auto height      = std::int32_t(U32(dib, 8));
    const unsigned bits    = U16(dib, 14);
    const std::uint32_t cm = U32(dib, 16);
    if (U16(dib, 12) != 1) fail("planes not 1");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        fail(std::to_string(bits) + " bits per pixel (1, 4, 8, 24 or 32 are read)");
    }
    if (cm != 0) fail("compressed (compression " + std::to_string(cm) + ")");
    if (width < 1 || width > kMaxBitmapSide) fail("width " + std::to_string(width));
    if (height == 0 || height < -kMaxBitmapSide || height > kMaxBitmapSide) {
        fail("height " + std::to_string(height));
    }
    ColourBitmap bmp;
    bmp.width            = width;
    bmp.height           = height < 0 ? -height : height;
    const bool bottom_up = height > 0;

    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        const std::uint32_t used    = U32(dib, 32);
        // Without a count, a 1-bit bitmap has 2 colours, a 4-bit one 16 and an 8-bit one 256.
        // Giving more than that fails.
        const std::uint32_t most    = 1u << bits;
        const std::uint32_t colours = used == 0 ? most : used;
        if (colours > most) fail("palette of " + std::to_string(used) + " colours");
        const std::uint64_t palette_end = std::uint64_t(header) + 4ull * colours;
        if (palette_end > dib.size()) fail("palette runs past the data");
        for (std::uint32_t i = 0; i < colours; ++i) {
            const std::size_t at = header + 4 * i;
            palette.push_back(std::uint32_t(dib[at + 2]) << 16 | std::uint32_t(dib[at + 1]) << 8 |
                              dib[at]);
        }
    }
    // Bits per row rounded up to 32-bit words: width 5 at 4 bits is 20 bits, so 4 bytes; at 24
    // bits it is 120 bits, so 16 bytes.
    const std::uint64_t stride = ((std::uint64_t(bmp.width) * bits + 31) / 32) * 4;
    const std::uint64_t bytes  = stride * std::uint64_t(bmp.height);
    // Here the offset counts from the file's start, so it must lie past both headers.
    if (offset < kFileHeaderBytes + header || offset > file.size() ||
        bytes > file.size() - offset) {
        fail("pixel rows run past the data");
    }
    bmp.rgb.resize(std::size_t(bmp.width) * std::size_t(bmp.height));
    for (int row = 0; row < bmp.height; ++row) {
        const int y        = bottom_up ? bmp.height - 1 - row : row;
        const auto* pixels = file.data() + offset + stride * std::uint64_t(row);
        std::uint32_t* out = bmp.rgb.data() + std::size_t(y) * std::size_t(bmp.width);
        for (int x = 0; x < bmp.width; ++x) {
            // Each pixel is stored blue, green, red; a 32-bit pixel's fourth byte is skipped.
            if (bits >= 24) {
                const auto* p = pixels + std::size_t(x) * (bits / 8);
                out[x]        = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                continue;
            }
            // Palettised: the leftmost pixel in the highest bits of its byte.
            const std::size_t bit = std::size_t(x) * bits;
            // For 4 bits, x 0 takes the high nibble (shift 4) and x 1 the low one (shift 0). For 1
            // bit, x 3 shifts by 4.
            const unsigned shift  = 8 - bits - unsigned(bit % 8);
            const unsigned index  = (pixels[bit / 8] >> shift) & ((1u << bits) - 1);
            // A palette given fewer colours than its bit depth allows can leave an index without a
            // colour.
            if (index >= palette.size()) {
                fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses colour " +
                     std::to_string(index) + " of " + std::to_string(palette.size()));
            }
            out[x] = palette[index];
        }
    }
    return bmp;
}

}  // namespace drennomar::host
