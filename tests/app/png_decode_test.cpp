/*
 * Checks the app's PNG decoder against thirteen kinds of PNG written here with libpng, covering
 * colour types, bit depths, interlacing and transparency. encode builds each file from sample()
 * through packed_row and write_png, and expected_pixel works out on its own which RGBA each pixel
 * must decode to. decode runs app_decode_png over a whole file, and decode_bands runs
 * app_decode_png_bands with a band_collector receiving each band. with_image_data, image_data_of
 * and with_rows_past_the_end rewrite the IDAT data to make damaged or over-long files.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "decode.h"
#include "png_decode.h"

namespace {

using bytes = std::vector<uint8_t>;

struct surface_deleter {
    // Lets unique_ptr free the surfaces the decoder hands out.
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

// An odd width, so rows are no multiple of any vector width.
constexpr uint32_t kWidth = 37;
// 29 rows in bands of 5 that must also break at every 12th row give bands starting at 0, 5, 10,
// 12, 17, 22 and 24.
constexpr uint32_t kHeight = 29;

// A sample of channel `c` at (x, y): flat runs, gradients and noise side by
// side, so the encoder picks every filter somewhere.
uint16_t sample(uint32_t x, uint32_t y, uint32_t c) {
    // Every 7th row is flat, with one value per channel: 0x1234, 0x2468 and 0x369C. Their high
    // bytes, 0x12, 0x24 and 0x36, are the RGB transparent colour at 8 bits.
    if (y % 7 == 0) return static_cast<uint16_t>(0x1234 * (c + 1));
    // The 12 columns on the left hold a linear gradient wrapped to 16 bits; the other columns hold
    // hashed noise.
    if (x < 12) return static_cast<uint16_t>((x * 2000 + y * 700 + c * 9000) & 0xFFFF);
    uint32_t h = x * 73856093u ^ y * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<uint16_t>(h ^ (h >> 15));
}

// One kind of PNG a capture may come as: how its samples are written and
// what RGBA the decoder must make of each pixel.
struct png_kind {
    const char *name;
    // The colour type as libpng spells it.
    int colour_type;
    // Bits per sample, or per palette index.
    int bit_depth;
    int interlace;
    // For palettes this writes the tRNS alpha table; for RGB it writes the kKey colour.
    bool transparency;
};

// Tests pick kKinds[0], [1] and [7] by position, so these entries must stay 8-bit RGB, 8-bit RGBA
// and palette.
const png_kind kKinds[] = {
    {"8-bit RGB", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, false},
    {"8-bit RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, false},
    {"8-bit RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, true},
    {"16-bit RGB", PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE, false},
    {"16-bit RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_NONE, false},
    {"interlaced 8-bit RGB", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7, false},
    {"interlaced 8-bit RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7, false},
    {"palette", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, false},
    {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, true},
    {"2-bit palette", PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE, false},
    {"8-bit grey", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, false},
    {"8-bit grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, false},
    {"1-bit grey", PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, false},
};

// Samples per pixel; palette and grey without alpha both have 1.
int channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        default:
            return 1;
    }
}

// The stored value of channel `c` at (x, y) at the kind's depth.
uint32_t stored(const png_kind &kind, uint32_t x, uint32_t y, uint32_t c) {
    const uint16_t s = sample(x, y, c);
    // A palette index is the sample's high byte modulo the palette size: with 2 bits, 0x12 = 18
    // gives 18 % 4 = 2.
    if (kind.colour_type == PNG_COLOR_TYPE_PALETTE) return (s >> 8) % (1u << kind.bit_depth);
    // Other kinds keep the top bit_depth bits, so 1-bit grey takes s >> 15.
    return kind.bit_depth == 16 ? s : s >> (16 - kind.bit_depth);
}

uint8_t palette_entry(uint32_t index, uint32_t c) {
    // Wraps in uint8_t; for example index 2, channel 1 gives 74 + 80 = 154.
    return static_cast<uint8_t>(index * 37 + c * 80);
}

// A transparent colour that some pixels of an RGB picture do have: the flat rows.
constexpr uint16_t kKeyRed = 0x12, kKeyGreen = 0x24, kKeyBlue = 0x36;

struct rgba {
    uint8_t r, g, b, a;
    bool operator==(const rgba &) const = default;
};

// What the decoder must make of the pixel, from the format's definition:
// 16-bit samples keep their high byte, grey spreads to R, G, B, palette
// indices look up the palette and its alpha table, and a pixel of the
// transparent colour turns fully transparent.
rgba expected_pixel(const png_kind &kind, uint32_t x, uint32_t y) {
    // 16-bit samples keep their high byte, and lower depths scale to the range 0 to 255: at 2
    // bits, 1 → 85 and 3 → 255; at 8 bits the value is unchanged.
    const auto to8 = [&](uint32_t v) -> uint8_t {
        if (kind.bit_depth == 16) return static_cast<uint8_t>(v >> 8);
        return static_cast<uint8_t>(v * 255 / ((1u << kind.bit_depth) - 1));
    };
    switch (kind.colour_type) {
        case PNG_COLOR_TYPE_PALETTE: {
            const uint32_t index = stored(kind, x, y, 0);
            // 255 - index mirrors the alpha table that write_png writes.
            const uint8_t alpha = kind.transparency ? static_cast<uint8_t>(255 - index) : 255;
            return {palette_entry(index, 0), palette_entry(index, 1), palette_entry(index, 2), alpha};
        }
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA: {
            const uint8_t grey = to8(stored(kind, x, y, 0));
            const uint8_t alpha = kind.colour_type == PNG_COLOR_TYPE_GRAY ? 255 : to8(stored(kind, x, y, 1));
            return {grey, grey, grey, alpha};
        }
        default: {
            const uint32_t r = stored(kind, x, y, 0), g = stored(kind, x, y, 1), b = stored(kind, x, y, 2);
            uint8_t alpha = kind.colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? to8(stored(kind, x, y, 3)) : 255;
            // The comparison uses stored values. The only RGB kind with a key is 8-bit, where the
            // flat rows match the key exactly.
            if (kind.transparency && r == kKeyRed && g == kKeyGreen && b == kKeyBlue) alpha = 0;
            return {to8(r), to8(g), to8(b), alpha};
        }
    }
}

void SDLCALL append_to_bytes(png_structp png, png_bytep data, size_t length) {
    // libpng's write callback: the bytes vector is the io pointer set in write_png, and each chunk
    // of output is appended to it.
    auto *out = static_cast<bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void SDLCALL no_flush(png_structp) {}

// Packs the stored values of one row at the kind's depth, most significant bits first.
bytes packed_row(const png_kind &kind, uint32_t y) {
    const int channels = channels_of(kind.colour_type);
    const size_t bits = size_t{kWidth} * channels * kind.bit_depth;
    // Bits are rounded up to whole bytes: 37 pixels × 1 channel × 2 bits = 74 bits, which is 10
    // bytes.
    bytes row((bits + 7) / 8, 0);
    size_t bit = 0;
    for (uint32_t x = 0; x < kWidth; ++x) {
        for (int c = 0; c < channels; ++c, bit += kind.bit_depth) {
            const uint32_t v = stored(kind, x, y, static_cast<uint32_t>(c));
            if (kind.bit_depth == 16) {
                // 16-bit samples are written big-endian, as PNG stores them.
                row[bit / 8] = static_cast<uint8_t>(v >> 8);
                row[bit / 8 + 1] = static_cast<uint8_t>(v);
            } else {
                // Smaller samples are ORed in from the high end of the byte: at 2 bits and bit
                // offset 2, v is shifted left by 4.
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - kind.bit_depth - bit % 8));
            }
        }
    }
    return row;
}

void write_png(png_structp png, png_infop info, const png_kind &kind, bytes *out) {
    png_set_write_fn(png, out, append_to_bytes, no_flush);
    png_set_IHDR(png, info, kWidth, kHeight, kind.bit_depth, kind.colour_type, kind.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // All filters are allowed, so libpng can pick a different filter for each row and the decoder
    // meets each of them.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    // Small chunks, so the image data spans many of them.
    png_set_compression_buffer_size(png, 256);
    if (kind.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // The palette has all 2^depth entries, so every index that stored() can produce has a
        // colour.
        const int entries = 1 << kind.bit_depth;
        std::vector<png_color> palette(entries);
        std::vector<png_byte> alphas(entries);
        for (int i = 0; i < entries; ++i) {
            palette[i] = {palette_entry(i, 0), palette_entry(i, 1), palette_entry(i, 2)};
            alphas[i] = static_cast<png_byte>(255 - i);
        }
        png_set_PLTE(png, info, palette.data(), entries);
        if (kind.transparency) png_set_tRNS(png, info, alphas.data(), entries, nullptr);
    } else if (kind.transparency) {
        png_color_16 key{};
        key.red = kKeyRed;
        key.green = kKeyGreen;
        key.blue = kKeyBlue;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // The header chunks have to go out before the rows.
    png_write_info(png, info);
    std::vector<bytes> rows;
    std::vector<png_bytep> pointers;
    for (uint32_t y = 0; y < kHeight; ++y)
        rows.push_back(packed_row(kind, y));
    for (bytes &row : rows)
        pointers.push_back(row.data());
    // png_write_image makes the Adam7 passes itself for the interlaced kinds.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
}

bytes encode(const png_kind &kind) {
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors with longjmp to this point; on that path the output is emptied and the
    // failure is recorded.
    if (setjmp(png_jmpbuf(png)) == 0) {
        write_png(png, info, kind, &out);
    } else {
        ADD_FAILURE() << kind.name << ": libpng could not encode the picture";
        out.clear();
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

struct decoded {
    kestro_status status;
    surface_ptr surface;
};

// The width and height go to the decoder in the image info, and default to the true size.
decoded decode(const bytes &file, uint32_t width = kWidth, uint32_t height = kHeight) {
    SDL_IOStream *stream = SDL_IOFromConstMem(file.data(), file.size());
    const kestro_image_info info{KESTRO_IMAGE_FORMAT_PNG, width, height};
    SDL_Surface *surface = nullptr;
    const kestro_status status = app_decode_png(stream, &info, nullptr, &surface);
    SDL_CloseIO(stream);
    return {status, surface_ptr(surface)};
}

rgba pixel_at(const SDL_Surface &surface, uint32_t x, uint32_t y) {
    // Reads the bytes R, G, B, A in memory order at the row's pitch offset, the byte order that
    // SDL_PIXELFORMAT_ABGR8888 has on little-endian machines.
    const auto *p = static_cast<const uint8_t *>(surface.pixels) + size_t{y} * surface.pitch + 4 * size_t{x};
    return {p[0], p[1], p[2], p[3]};
}

TEST(PngDecode, EveryKindOfPngBecomesTheRgbaItsFormatDefines) {
    for (const png_kind &kind : kKinds) {
        const decoded d = decode(encode(kind));
        ASSERT_EQ(d.status, KESTRO_STATUS_OK) << kind.name;
        ASSERT_NE(d.surface, nullptr) << kind.name;
        // The format is checked first, because pixel_at assumes four bytes per pixel in this
        // order.
        ASSERT_EQ(d.surface->format, SDL_PIXELFORMAT_ABGR8888) << kind.name;
        size_t wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                if (!(pixel_at(*d.surface, x, y) == expected_pixel(kind, x, y)) && wrong++ == 0)
                    ADD_FAILURE() << kind.name << ": first wrong pixel at (" << x << ", " << y << ")";
        EXPECT_EQ(wrong, 0u) << kind.name << ": pixels unlike the format's definition";
    }
}

uint32_t read_be32(const bytes &b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void put_be32(bytes *b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The offset of the first IDAT chunk (its length field).
size_t first_idat(const bytes &png) {
    // Chunks start after the 8-byte signature. Each one is length, type, data and CRC, so the next
    // begins 12 + length bytes later. The result 0 means no IDAT was found.
    for (size_t at = 8; at + 8 <= png.size(); at += 12 + read_be32(png, at))
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) return at;
    return 0;
}

// A PNG whose image data is replaced by `filtered` rows in a single chunk.
bytes with_image_data(bytes png, const bytes &filtered) {
    // Everything from the first IDAT onward is dropped, including later IDATs and any chunks after
    // them; one new IDAT and an IEND are appended in their place.
    const size_t at = first_idat(png);
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    bytes compressed(size);
    compress(compressed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()));
    compressed.resize(size);
    bytes chunk(8);
    put_be32(&chunk, 0, static_cast<uint32_t>(compressed.size()));
    std::memcpy(&chunk[4], "IDAT", 4);
    chunk.insert(chunk.end(), compressed.begin(), compressed.end());
    chunk.resize(chunk.size() + 4);
    put_be32(&chunk, chunk.size() - 4,
             static_cast<uint32_t>(crc32(0, &chunk[4], static_cast<uInt>(4 + compressed.size()))));
    png.resize(at);
    png.insert(png.end(), chunk.begin(), chunk.end());
    // A complete, empty IEND chunk together with its CRC.
    const uint8_t iend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    png.insert(png.end(), iend, iend + sizeof iend);
    return png;
}

// Damage the fast path must catch as surely as libpng does; the decoder
// then hands out no surface.
TEST(PngDecode, RefusesDamagedImageDataOfTheUsualKinds) {
    // The two kinds the decoder's fast path is meant for.
    for (const png_kind &kind : {kKinds[0], kKinds[1]}) {
        const bytes good = encode(kind);
        // 37 × 3 = 111 bytes per row for RGB and 37 × 4 = 148 for RGBA; each row in the data also
        // has one filter byte before it.
        const size_t row_bytes = size_t{kWidth} * channels_of(kind.colour_type);
        bytes unknown_filter((row_bytes + 1) * kHeight, 0);
        // Row 5's filter byte becomes 5, one past PNG's highest filter type, 4.
        unknown_filter[(row_bytes + 1) * 5] = 5;
        bytes flipped = good;
        // Byte 20 of the chunk lies 12 bytes into its compressed data, after the 8-byte length and
        // type.
        flipped[first_idat(good) + 20] ^= 0x10;
        const struct {
            const char *name;
            bytes file;
            kestro_status expected = KESTRO_STATUS_CORRUPT_IMAGE;
        } cases[] = {
            {"a row names an unknown filter", with_image_data(good, unknown_filter)},
            {"the image data is one row short",
             with_image_data(good, bytes((row_bytes + 1) * (kHeight - 1), 0))},
            {"a byte of the image data is flipped", flipped},
            {"the file ends inside the image data", bytes(good.begin(), good.begin() + first_idat(good) + 40),
             KESTRO_STATUS_TRUNCATED},
        };
        for (const auto &c : cases) {
            const decoded d = decode(c.file);
            EXPECT_EQ(d.status, c.expected) << kind.name << ": " << c.name;
            EXPECT_EQ(d.surface, nullptr) << kind.name << ": " << c.name;
        }
        // Every row has filter 0 and every sample is 0: RGB decodes to opaque black and RGBA to
        // fully transparent black.
        bytes all_zero((row_bytes + 1) * kHeight, 0);
        const decoded blank = decode(with_image_data(good, all_zero));
        ASSERT_EQ(blank.status, KESTRO_STATUS_OK) << kind.name << ": a well-formed replacement is refused";
        const rgba want{0, 0, 0, static_cast<uint8_t>(kind.colour_type == PNG_COLOR_TYPE_RGB ? 255 : 0)};
        // Checks the last pixel, which only a decode that finished the whole image reaches.
        EXPECT_EQ(pixel_at(*blank.surface, kWidth - 1, kHeight - 1), want) << kind.name;
    }
}

struct collected_band {
    uint32_t first_row;
    uint32_t rows;
    std::vector<rgba> pixels;
};

struct band_collector {
    std::vector<collected_band> bands;
    // collect_band returns false once this many bands have arrived.
    size_t refuse_after = SIZE_MAX;
    // Raised once this many bands have come, as Clear or quit would raise it.
    size_t cancel_after = SIZE_MAX;
    // Handed to the decoder as its cancel flag.
    SDL_AtomicInt cancel{};
};

// Copies the band's pixels, frees the band and records it. With refuse_after 2, the second band is
// the one refused.
bool collect_band(void *context, SDL_Surface *band, uint32_t first_row) {
    auto *collector = static_cast<band_collector *>(context);
    collected_band got{first_row, static_cast<uint32_t>(band->h), {}};
    for (int y = 0; y < band->h; ++y)
        for (int x = 0; x < band->w; ++x)
            got.pixels.push_back(pixel_at(*band, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    SDL_DestroySurface(band);
    collector->bands.push_back(std::move(got));
    if (collector->bands.size() >= collector->cancel_after) SDL_SetAtomicInt(&collector->cancel, 1);
    return collector->bands.size() < collector->refuse_after;
}

kestro_status decode_bands(const bytes &file, band_collector *collector) {
    SDL_IOStream *stream = SDL_IOFromConstMem(file.data(), file.size());
    const kestro_image_info info{KESTRO_IMAGE_FORMAT_PNG, kWidth, kHeight};
    // Bands of 5 rows that must also stop at every 12th row.
    const app_png_bands out{5, 12, collect_band, collector, &collector->cancel};
    const kestro_status status = app_decode_png_bands(stream, &info, &out);
    SDL_CloseIO(stream);
    return status;
}

// Every kind but an interlaced one comes band by band, through the fast path
// or libpng's transformations, each band within the row limits, and put
// together the bands are the image; an interlaced image is left to the
// whole-image decoder untouched.
TEST(PngDecode, EveryKindButInterlacedComesInBandsThatMakeUpTheImage) {
    // A band starting at 10 would reach 14 and cross row 12, so it ends at 11; the band from 22
    // likewise ends at 23; the band from 24 to 28 closes the 29 rows.
    const uint32_t expected_starts[] = {0, 5, 10, 12, 17, 22, 24};
    for (const png_kind &kind : kKinds) {
        band_collector collector;
        const kestro_status status = decode_bands(encode(kind), &collector);
        // Interlaced files are refused as UNSUPPORTED_FORMAT before any band is handed over.
        if (kind.interlace != PNG_INTERLACE_NONE) {
            EXPECT_EQ(status, KESTRO_STATUS_UNSUPPORTED_FORMAT) << kind.name;
            EXPECT_TRUE(collector.bands.empty()) << kind.name << ": bands of an image left to libpng";
            continue;
        }
        ASSERT_EQ(status, KESTRO_STATUS_OK) << kind.name;
        ASSERT_EQ(collector.bands.size(), std::size(expected_starts)) << kind.name;
        uint32_t next = 0;
        size_t wrong = 0;
        for (size_t b = 0; b < collector.bands.size(); ++b) {
            const collected_band &band = collector.bands[b];
            EXPECT_EQ(band.first_row, expected_starts[b]) << kind.name << " band " << b;
            EXPECT_EQ(band.first_row, next) << kind.name << ": bands must follow each other";
            for (uint32_t r = 0; r < band.rows; ++r)
                for (uint32_t x = 0; x < kWidth; ++x)
                    wrong += !(band.pixels[r * kWidth + x] == expected_pixel(kind, x, band.first_row + r));
            next = band.first_row + band.rows;
        }
        EXPECT_EQ(next, kHeight) << kind.name;
        EXPECT_EQ(wrong, 0u) << kind.name << ": banded pixels unlike the format's definition";
    }
}

TEST(PngDecode, BandReceiverThatStopsOrCancelsEndsTheDecode) {
    band_collector collector;
    collector.refuse_after = 2;
    // The receiver's refusal of band 2 ends the decode with IO_ERROR.
    EXPECT_EQ(decode_bands(encode(kKinds[0]), &collector), KESTRO_STATUS_IO_ERROR);
    EXPECT_EQ(collector.bands.size(), 2u) << "no band may follow a refused one";

    // The fast path and libpng's transformations alike.
    for (const png_kind &kind : {kKinds[0], kKinds[7]}) {
        band_collector canceled;
        // Cancel is raised during the callback for the third band, so there must be exactly 3
        // bands.
        canceled.cancel_after = 3;
        EXPECT_EQ(decode_bands(encode(kind), &canceled), KESTRO_STATUS_CANCELED) << kind.name;
        EXPECT_EQ(canceled.bands.size(), 3u)
            << kind.name << ": the decode must stop at the band after the cancel";
        band_collector refused;
        refused.refuse_after = 2;
        EXPECT_EQ(decode_bands(encode(kind), &refused), KESTRO_STATUS_IO_ERROR) << kind.name;
        EXPECT_EQ(refused.bands.size(), 2u) << kind.name;
    }

    bytes unknown_filter((size_t{kWidth} * 3 + 1) * kHeight, 0);
    // Filter 9 on row 20. The bands 0–4, 5–9, 10–11 and 12–16 come before it, making 4 bands; the
    // band from 17 to 21 holds the damaged row and is never handed over.
    unknown_filter[(size_t{kWidth} * 3 + 1) * 20] = 9;
    band_collector damaged;
    EXPECT_EQ(decode_bands(with_image_data(encode(kKinds[0]), unknown_filter), &damaged),
              KESTRO_STATUS_CORRUPT_IMAGE);
    EXPECT_EQ(damaged.bands.size(), 4u) << "the bands above the damaged row are handed over, none after";
}

// The image data of a PNG: its IDAT chunks' stream, inflated.
bytes image_data_of(const bytes &png) {
    bytes stream;
    // Joins the data of consecutive IDAT chunks into one zlib stream.
    for (size_t at = first_idat(png); at + 8 <= png.size() && std::memcmp(&png[at + 4], "IDAT", 4) == 0;
         at += 12 + read_be32(png, at))
        stream.insert(stream.end(), png.begin() + static_cast<ptrdiff_t>(at + 8),
                      png.begin() + static_cast<ptrdiff_t>(at + 8 + read_be32(png, at)));
    z_stream z{};
    inflateInit(&z);
    // A 1 MiB buffer; the largest kind, 16-bit RGBA, needs (296 + 1) × 29 = 8613 bytes.
    bytes data(1 << 20);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = data.data();
    z.avail_out = static_cast<uInt>(data.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    data.resize(z.total_out);
    inflateEnd(&z);
    return data;
}

// A PNG whose image data goes on for `extra` bytes past the image: more rows
// than its header gives, as a cropping tool that rewrites only the header makes.
bytes with_rows_past_the_end(const png_kind &kind, size_t extra) {
    const bytes png = encode(kind);
    bytes data = image_data_of(png);
    for (size_t i = 0; i < extra; ++i)
        data.push_back(static_cast<uint8_t>(i % 5 == 0 ? 0 : i * 7));
    return with_image_data(png, data);
}

// libpng reads every kind up to the image's last row and ignores what follows;
// the fast path must say the same, whole and in bands.
TEST(PngDecode, ImageDataPastTheLastRowIsIgnoredInEveryKind) {
    for (const png_kind &kind : kKinds) {
        // Extra lengths running from less than one row up to many rows past the header's height.
        for (const size_t extra : {size_t{1}, size_t{40}, size_t{4000}}) {
            const bytes file = with_rows_past_the_end(kind, extra);
            const decoded d = decode(file);
            ASSERT_EQ(d.status, KESTRO_STATUS_OK) << kind.name << ", " << extra << " bytes past the image";
            size_t wrong = 0;
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x)
                    wrong += !(pixel_at(*d.surface, x, y) == expected_pixel(kind, x, y));
            EXPECT_EQ(wrong, 0u) << kind.name << ", " << extra << " bytes past the image";
            // Interlaced kinds have no banded decode, so the band checks are skipped for them.
            if (kind.interlace != PNG_INTERLACE_NONE) continue;
            band_collector collector;
            EXPECT_EQ(decode_bands(file, &collector), KESTRO_STATUS_OK) << kind.name << " in bands";
            size_t rows = 0;
            for (const collected_band &band : collector.bands)
                for (uint32_t r = 0; r < band.rows; ++r, ++rows)
                    for (uint32_t x = 0; x < kWidth; ++x)
                        wrong +=
                            !(band.pixels[r * kWidth + x] == expected_pixel(kind, x, band.first_row + r));
            // The bands must cover exactly the header's 29 rows, however much data follows.
            EXPECT_EQ(rows, kHeight) << kind.name << " in bands";
            EXPECT_EQ(wrong, 0u) << kind.name << " in bands, " << extra << " bytes past the image";
        }
    }
}

}  // namespace
