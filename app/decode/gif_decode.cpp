// The first frame of a GIF, decoded here rather than by the image library.
// Its LZW decoder follows code-table chains onto a fixed stack without a
// bound, so a crafted file overruns the stack and corrupts the heap. Here
// every table entry points only at an older one, so no chain can be longer
// than the table, and the output never leaves the frame.
#include "gif_decode.h"

#include <memory>
#include <new>

namespace {

constexpr uint8_t kExtensionIntroducer = '!';
constexpr uint8_t kImageIntroducer = ',';
constexpr uint8_t kTrailer = ';';
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kHasPalette = 0x80;
constexpr uint8_t kInterlaced = 0x40;
constexpr uint8_t kHasTransparency = 0x01;
constexpr int kLargestCodeSize = 12;
constexpr int kTableSize = 1 << kLargestCodeSize;

struct rgba {
    uint8_t r, g, b, a;
};

struct colour_table {
    uint8_t rgb[256][3];
    int count;
};

struct frame_header {
    uint32_t width, height;
    bool interlaced;
    int code_size;
    const colour_table *colours;
};

bool read_bytes(SDL_IOStream *stream, void *buffer, size_t size) {
    return SDL_ReadIO(stream, buffer, size) == size;
}

bool read_colour_table(SDL_IOStream *stream, uint8_t flags, colour_table *table) {
    table->count = 2 << (flags & 7);
    return read_bytes(stream, table->rgb, 3 * static_cast<size_t>(table->count));
}

// One length-prefixed data sub-block; its length, or -1 at the end of the file.
int read_sub_block(SDL_IOStream *stream, uint8_t (&block)[255]) {
    uint8_t length = 0;
    if (!read_bytes(stream, &length, 1) || !read_bytes(stream, block, length)) return -1;
    return length;
}

// Reads an extension after its introducer. A graphic control block's first
// sub-block is taken whole, even an empty one, as the image library takes it.
bool read_extension(SDL_IOStream *stream, int *transparent_index) {
    uint8_t label = 0;
    uint8_t block[255];
    if (!read_bytes(stream, &label, 1)) return false;
    if (label == kGraphicControlLabel) {
        const int length = read_sub_block(stream, block);
        if (length >= 4 && (block[0] & kHasTransparency) != 0) *transparent_index = block[3];
    }
    int length = 0;
    while ((length = read_sub_block(stream, block)) > 0) {
    }
    return length == 0;
}

// Walks the blocks up to the first frame with a usable code size, stepping
// over stray bytes and over frames whose code size no decoder can use, as the
// image library does, so both take the same frame of a file.
bool find_first_frame(SDL_IOStream *stream, colour_table *global, colour_table *local, int *transparent_index,
                      frame_header *out) {
    uint8_t screen[13];
    if (!read_bytes(stream, screen, sizeof screen)) return false;
    // Without a global table the library reads every index as black.
    *global = colour_table{};
    global->count = 2 << (screen[10] & 7);
    if ((screen[10] & kHasPalette) != 0 && !read_colour_table(stream, screen[10], global)) return false;
    for (;;) {
        uint8_t introducer = 0;
        if (!read_bytes(stream, &introducer, 1) || introducer == kTrailer) return false;
        if (introducer == kExtensionIntroducer) {
            if (!read_extension(stream, transparent_index)) return false;
            continue;
        }
        if (introducer != kImageIntroducer) continue;
        uint8_t descriptor[9];
        uint8_t code_size = 0;
        if (!read_bytes(stream, descriptor, sizeof descriptor)) return false;
        const bool has_local = (descriptor[8] & kHasPalette) != 0;
        if (has_local && !read_colour_table(stream, descriptor[8], local)) return false;
        if (!read_bytes(stream, &code_size, 1)) return false;
        if (code_size > kLargestCodeSize) continue;
        *out = frame_header{descriptor[4] | uint32_t{descriptor[5]} << 8,
                            descriptor[6] | uint32_t{descriptor[7]} << 8, (descriptor[8] & kInterlaced) != 0,
                            code_size, has_local ? local : global};
        return true;
    }
}

// The frame's data sub-blocks as one stream of codes, least significant bit first.
class code_reader {
  public:
    explicit code_reader(SDL_IOStream *stream) : stream_(stream) {}

    // Whether the file ended inside the frame's data, before its closing empty block.
    bool ran_out() const { return ran_out_; }

    // The next code of `width` bits, or -1 once the data ends.
    int next(int width) {
        while (bit_count_ < width) {
            uint8_t byte = 0;
            if (!next_byte(&byte)) return -1;
            bits_ |= uint32_t{byte} << bit_count_;
            bit_count_ += 8;
        }
        const int code = static_cast<int>(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        bit_count_ -= width;
        return code;
    }

  private:
    bool next_byte(uint8_t *byte) {
        if (position_ == length_) {
            uint8_t length = 0;
            if (ended_) return false;
            const bool has_length = read_bytes(stream_, &length, 1);
            if (!has_length || length == 0 || !read_bytes(stream_, block_, length)) {
                ran_out_ = !has_length || length != 0;
                ended_ = true;
                return false;
            }
            length_ = length;
            position_ = 0;
        }
        *byte = block_[position_++];
        return true;
    }

    SDL_IOStream *stream_;
    uint8_t block_[255];
    size_t length_ = 0;
    size_t position_ = 0;
    bool ended_ = false;
    bool ran_out_ = false;
    uint32_t bits_ = 0;
    int bit_count_ = 0;
};

// Places decoded pixels in row order, or in the four passes of an interlaced frame.
class pixel_writer {
  public:
    pixel_writer(SDL_Surface *surface, bool interlaced) : surface_(surface), interlaced_(interlaced) {}

    bool full() const { return full_; }

    // Gives every pixel not yet written the colour: the end of the current row,
    // then each later row, a copy of the first one filled.
    void fill_rest(const rgba &colour) {
        if (full_) return;
        fill_row_from(x_, y_, colour);
        int filled = -1;
        for (int y = 0; y < surface_->h; ++y) {
            if (y == y_ || row_written(y)) continue;
            if (filled < 0) {
                fill_row_from(0, y, colour);
                filled = y;
            } else {
                SDL_memcpy(pixel(0, y), pixel(0, filled), 4 * static_cast<size_t>(surface_->w));
            }
        }
        full_ = true;
    }

    void put(const rgba &colour) {
        SDL_memcpy(pixel(x_, y_), &colour, 4);
        if (++x_ < surface_->w) return;
        x_ = 0;
        next_row();
    }

  private:
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};

    // Whether row y comes before the current row in the order rows are written.
    bool row_written(int y) const {
        if (!interlaced_) return y < y_;
        const int pass = y % 8 == 0 ? 0 : y % 8 == 4 ? 1 : y % 4 == 2 ? 2 : 3;
        return pass < pass_ || (pass == pass_ && y < y_);
    }

    void fill_row_from(int first_x, int y, const rgba &colour) {
        for (int x = first_x; x < surface_->w; ++x)
            SDL_memcpy(pixel(x, y), &colour, 4);
    }

    uint8_t *pixel(int x, int y) const {
        return static_cast<uint8_t *>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch +
               4 * static_cast<size_t>(x);
    }
    void next_row() {
        if (!interlaced_) {
            full_ = ++y_ >= surface_->h;
            return;
        }
        // Passes that start below a short frame hold no rows and are skipped.
        y_ += kPassStep[pass_];
        while (y_ >= surface_->h) {
            if (++pass_ == 4) {
                full_ = true;
                return;
            }
            y_ = kPassStart[pass_];
        }
    }

    SDL_Surface *surface_;
    bool interlaced_;
    int x_ = 0;
    int y_ = 0;
    int pass_ = 0;
    bool full_ = false;
};

struct lzw_table {
    uint16_t prefix[kTableSize];
    uint8_t suffix[kTableSize];
    uint8_t expansion[kTableSize + 1];
};

// Decodes codes until the end code, the end of the data, a code that names no
// entry yet, or a full frame.
void decode_codes(code_reader *codes, int code_size, const rgba (&colours)[256], pixel_writer *pixels,
                  lzw_table *table) {
    const int clear = 1 << code_size;
    const int end = clear + 1;
    int width = code_size + 1;
    int next_free = clear + 2;
    int previous = -1;
    uint8_t first = 0;
    while (!pixels->full()) {
        int code = codes->next(width);
        if (code < 0 || code == end) return;
        if (code == clear) {
            width = code_size + 1;
            next_free = clear + 2;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code > clear) return;
            first = static_cast<uint8_t>(code);
            pixels->put(colours[first]);
            previous = code;
            continue;
        }
        if (code > next_free) return;
        const int incoming = code;
        int length = 0;
        if (code == next_free) {
            table->expansion[length++] = first;
            code = previous;
        }
        // Every entry's prefix is older than the entry, so this walk ends within the table.
        while (code > end) {
            table->expansion[length++] = table->suffix[code];
            code = table->prefix[code];
        }
        first = static_cast<uint8_t>(code);
        table->expansion[length++] = first;
        if (next_free < kTableSize) {
            table->prefix[next_free] = static_cast<uint16_t>(previous);
            table->suffix[next_free] = first;
            if (++next_free >= 1 << width && width < kLargestCodeSize) ++width;
        }
        previous = incoming;
        while (length > 0 && !pixels->full())
            pixels->put(colours[table->expansion[--length]]);
    }
}

struct surface_deleter {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};

}  // namespace

kestro_status app_decode_gif_frame(SDL_IOStream *stream, const kestro_image_info *info,
                                   SDL_Surface **out_surface) {
    if (out_surface != nullptr) *out_surface = nullptr;
    if (stream == nullptr || info == nullptr || out_surface == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;

    struct workspace {
        colour_table global, local;
        lzw_table table;
    };
    const std::unique_ptr<workspace> space(new (std::nothrow) workspace);
    if (space == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    int transparent_index = -1;
    frame_header frame{};
    if (!find_first_frame(stream, &space->global, &space->local, &transparent_index, &frame))
        return KESTRO_STATUS_CORRUPT_IMAGE;
    // The frame is decoded at its own size, so only one the size of the screen
    // the probe measured and the budget allowed is taken.
    if (frame.width != info->width || frame.height != info->height) return KESTRO_STATUS_CORRUPT_IMAGE;

    // Indices beyond the frame's table read as opaque black.
    rgba colours[256]{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t *rgb = frame.colours->rgb[i];
        colours[i] = i < frame.colours->count ? rgba{rgb[0], rgb[1], rgb[2], 255} : rgba{0, 0, 0, 255};
    }
    if (transparent_index >= 0) colours[transparent_index].a = 0;

    std::unique_ptr<SDL_Surface, surface_deleter> surface(SDL_CreateSurface(
        static_cast<int>(frame.width), static_cast<int>(frame.height), SDL_PIXELFORMAT_ABGR8888));
    if (surface == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    code_reader codes(stream);
    pixel_writer pixels(surface.get(), frame.interlaced);
    decode_codes(&codes, frame.code_size, colours, &pixels, &space->table);
    // A file cut short inside the frame would show a block of one colour where
    // the rest of the picture was: refused. A frame whose codes end early in a
    // complete file shows the first colour where they stop, as the image
    // library's zeroed indices did.
    if (!pixels.full() && codes.ran_out()) return KESTRO_STATUS_TRUNCATED;
    pixels.fill_rest(colours[0]);
    *out_surface = surface.release();
    return KESTRO_STATUS_OK;
}
