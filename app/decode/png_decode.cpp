// PNG decoding into the application's RGBA layout. libpng reads the chunks
// before the image data (with their CRCs and its own limits) for every file.
// The typical capture, 8-bit RGB or RGBA without interlacing or a
// transparency key, then takes the fast path: its image data is inflated in
// one call and unfiltered straight into RGBA rows. Everything else is
// decoded by libpng's own transformations, row by row into the surface or
// the bands, so no second, converted copy of a long capture is ever made.
#include "png_decode.h"

#include <png.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <utility>

#include "decoded_surface.h"
#include "png_inflate.h"
#include "png_unfilter.h"
#include "source_file.h"

namespace {

constexpr size_t kRgbBytes = 3;
constexpr size_t kRgbaBytes = 4;
constexpr size_t kChunkHeaderSize = 8;
// Rows decoded between two looks at the cancel flag: a few milliseconds' work.
constexpr uint32_t kRowsBetweenCancelChecks = 256;
// Inflating into fresh memory makes the system provide it inside one call
// that cannot be canceled; below this size that takes a few milliseconds,
// and preparing the memory first would only write it twice.
constexpr size_t kPreparedFilteredSize = size_t{64} << 20;

// The whole file in memory: the fast path inflates its image data in one call.
struct file_bytes {
    uint8_t *data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    bool ran_out = false;  // a read asked for more than the file holds
};

void SDLCALL read_from_memory(png_structp png, png_bytep data, size_t length) {
    auto *file = static_cast<file_bytes *>(png_get_io_ptr(png));
    if (file->offset > file->size || file->size - file->offset < length) {
        file->ran_out = true;
        png_error(png, "truncated");
    }
    SDL_memcpy(data, file->data + file->offset, length);
    file->offset += length;
}

// libpng reports through longjmp; nothing is printed.
void SDLCALL ignore_message(png_structp, png_const_charp) {}

[[noreturn]] void SDLCALL stop_decoding(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Everything the decode allocates, released in one place whichever way it ends.
struct png_decode_state {
    png_structp png = nullptr;
    png_infop info = nullptr;
    SDL_Surface *surface = nullptr;
    png_bytep *rows = nullptr;
    file_bytes file;
    // Set when libpng has read the header and left the image data to the fast path.
    size_t fast_bytes_per_pixel = 0;
    int interlace_passes = 1;
    bool interlaced = false;
    const SDL_AtomicInt *cancel = nullptr;
    // A band-by-band decode: where its bands go, and the band being filled.
    const app_png_bands *bands = nullptr;
    SDL_Surface *band = nullptr;
    kestro_status failure = KESTRO_STATUS_CORRUPT_IMAGE;
};

void release(png_decode_state *state) {
    png_destroy_read_struct(&state->png, &state->info, nullptr);
    SDL_free(state->file.data);
    state->file = file_bytes{};
    SDL_free(state->rows);
    state->rows = nullptr;
    SDL_DestroySurface(state->surface);
    state->surface = nullptr;
    SDL_DestroySurface(state->band);
    state->band = nullptr;
}

// A damaged image whose reads ran past the end of the file was cut short.
kestro_status failure_of(const png_decode_state &state) {
    return state.failure == KESTRO_STATUS_CORRUPT_IMAGE && state.file.ran_out ? KESTRO_STATUS_TRUNCATED
                                                                              : state.failure;
}

// Expands every colour type and depth to 8-bit R, G, B, A; the number of
// passes over the rows that the image's interlacing takes.
int request_rgba_rows(png_structp png, png_infop info) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return passes;
}

// The bytes per pixel of an image the fast path decodes, or 0 for one libpng must transform.
size_t fast_path_bytes_per_pixel(png_structp png, png_infop info) {
    if (png_get_bit_depth(png, info) != 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
        png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        return 0;
    switch (png_get_color_type(png, info)) {
        case PNG_COLOR_TYPE_RGB:
            return kRgbBytes;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return kRgbaBytes;
        default:
            return 0;
    }
}

bool create_surface(png_decode_state *state, const kestro_image_info &expected) {
    state->surface = app_create_decoded_surface(expected.width, expected.height);
    if (state->surface != nullptr) return true;
    state->failure = KESTRO_STATUS_OUT_OF_MEMORY;
    return false;
}

bool cancel_seen(png_decode_state *state) {
    if (!app_cancel_requested(state->cancel)) return false;
    state->failure = KESTRO_STATUS_CANCELED;
    return true;
}

// libpng's transformations row by row, every pass of an interlaced image
// filling in more of each row, with a look at the cancel flag now and then.
bool read_transformed_rows(png_decode_state *state, uint32_t height) {
    for (int pass = 0; pass < state->interlace_passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            if (y % kRowsBetweenCancelChecks == 0 && cancel_seen(state)) return false;
            png_read_row(state->png, state->rows[y], nullptr);
        }
    }
    return true;
}

// Runs between setjmp and the last possible longjmp; it touches only `state`,
// which lives outside this frame.
bool decode_rows(png_decode_state *state, const kestro_image_info &expected) {
    png_structp png = state->png;
    png_infop info = state->info;
    png_read_info(png, info);
    if (png_get_image_width(png, info) != expected.width ||
        png_get_image_height(png, info) != expected.height)
        return false;
    state->fast_bytes_per_pixel = fast_path_bytes_per_pixel(png, info);
    if (state->fast_bytes_per_pixel != 0) return create_surface(state, expected);
    state->interlace_passes = request_rgba_rows(png, info);
    if (png_get_rowbytes(png, info) != size_t{expected.width} * 4) return false;
    if (!create_surface(state, expected)) return false;
    state->rows = static_cast<png_bytep *>(SDL_malloc(size_t{expected.height} * sizeof(png_bytep)));
    if (state->rows == nullptr) {
        state->failure = KESTRO_STATUS_OUT_OF_MEMORY;
        return false;
    }
    auto *pixels = static_cast<png_bytep>(state->surface->pixels);
    for (uint32_t y = 0; y < expected.height; ++y)
        state->rows[y] = pixels + size_t{y} * static_cast<size_t>(state->surface->pitch);
    return read_transformed_rows(state, expected.height);
}

// Where the inflated, still filtered rows go. An RGB row is smaller than its
// RGBA row, so when the surface's rows are packed the filtered rows fit at
// its tail: row y is read before RGBA row y is written, and RGBA row y ends
// before filtered row y + 1 begins. RGBA rows are one filter byte longer and
// get a buffer of their own.
uint8_t *filtered_destination(const SDL_Surface *surface, size_t filtered_size, bool *owned) {
    const size_t surface_size = static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
    *owned = static_cast<size_t>(surface->pitch) != kRgbaBytes * static_cast<size_t>(surface->w) ||
             filtered_size > surface_size;
    if (*owned) return static_cast<uint8_t *>(SDL_malloc(filtered_size));
    return static_cast<uint8_t *>(surface->pixels) + (surface_size - filtered_size);
}

// The reconstructed row above the next one to unfilter, and room for one
// more: RGB rows are reconstructed there before they are widened to RGBA.
struct unfilter_rows {
    uint8_t *above;
    uint8_t *current;
    size_t row_bytes;
};

// Reconstructs `count` rows, from the filtered row `first` on, into RGBA rows
// `pitch` bytes apart at `out`. RGBA rows are reconstructed where they end
// up, the row above them being the previous output row; `rows.above` is left
// holding the last row, for the next band.
kestro_status unfilter_band(const uint8_t *filtered, size_t bytes_per_pixel, size_t first, size_t count,
                            uint8_t *out, size_t pitch, unfilter_rows *rows) {
    const size_t row_bytes = rows->row_bytes;
    const auto bpp = static_cast<uint32_t>(bytes_per_pixel);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *source = filtered + (first + i) * (row_bytes + 1);
        uint8_t *rgba = out + i * pitch;
        if (bytes_per_pixel == kRgbaBytes) {
            const uint8_t *previous = i == 0 ? rows->above : rgba - pitch;
            if (kestro_png_unfilter_row(source[0], source + 1, previous, rgba, row_bytes, bpp) !=
                KESTRO_STATUS_OK)
                return KESTRO_STATUS_CORRUPT_IMAGE;
            continue;
        }
        if (kestro_png_unfilter_row(source[0], source + 1, rows->above, rows->current, row_bytes, bpp) !=
            KESTRO_STATUS_OK)
            return KESTRO_STATUS_CORRUPT_IMAGE;
        kestro_png_expand_rgb_to_rgba(rows->current, rgba, row_bytes / kRgbBytes);
        std::swap(rows->above, rows->current);
    }
    if (bytes_per_pixel == kRgbaBytes && count > 0)
        SDL_memcpy(rows->above, out + (count - 1) * pitch, row_bytes);
    return KESTRO_STATUS_OK;
}

// The filtered size of the image and where its image data starts, after
// libpng has read everything before it.
kestro_status measure_image_data(const png_decode_state &state, const kestro_image_info &info,
                                 size_t *row_bytes, size_t *filtered_size, size_t *idat_offset) {
    *row_bytes = size_t{info.width} * state.fast_bytes_per_pixel;
    if (__builtin_mul_overflow(*row_bytes + 1, size_t{info.height}, filtered_size))
        return KESTRO_STATUS_TOO_LARGE;
    // libpng stops reading right after the first IDAT chunk's length and type.
    if (state.file.offset < kChunkHeaderSize) return KESTRO_STATUS_CORRUPT_IMAGE;
    *idat_offset = state.file.offset - kChunkHeaderSize;
    return KESTRO_STATUS_OK;
}

// The fast path into one surface, after libpng has read everything before the image data.
kestro_status decode_fast(const png_decode_state &state, const kestro_image_info &info) {
    SDL_Surface *surface = state.surface;
    size_t row_bytes = 0, filtered_size = 0, idat_offset = 0;
    if (kestro_status status = measure_image_data(state, info, &row_bytes, &filtered_size, &idat_offset);
        status != KESTRO_STATUS_OK)
        return status;
    bool owned = false;
    uint8_t *filtered = filtered_destination(surface, filtered_size, &owned);
    auto *scratch = static_cast<uint8_t *>(SDL_calloc(2, row_bytes));
    kestro_status status =
        filtered != nullptr && scratch != nullptr ? KESTRO_STATUS_OK : KESTRO_STATUS_OUT_OF_MEMORY;
    if (status == KESTRO_STATUS_OK && filtered_size >= kPreparedFilteredSize &&
        !app_prepare_memory(filtered, filtered_size, state.cancel))
        status = KESTRO_STATUS_CANCELED;
    if (status == KESTRO_STATUS_OK)
        status = kestro_png_inflate_image_data(state.file.data, state.file.size, idat_offset, filtered,
                                               filtered_size);
    unfilter_rows rows{scratch, scratch + row_bytes, row_bytes};
    const auto pitch = static_cast<size_t>(surface->pitch);
    for (uint32_t y = 0; status == KESTRO_STATUS_OK && y < info.height; y += kRowsBetweenCancelChecks) {
        if (app_cancel_requested(state.cancel)) {
            status = KESTRO_STATUS_CANCELED;
            break;
        }
        const uint32_t count = SDL_min(kRowsBetweenCancelChecks, info.height - y);
        status = unfilter_band(filtered, state.fast_bytes_per_pixel, y, count,
                               static_cast<uint8_t *>(surface->pixels) + y * pitch, pitch, &rows);
    }
    SDL_free(scratch);
    if (owned) SDL_free(filtered);
    return status;
}

// --- Band by band ------------------------------------------------------------

// The inflated rows of a band-by-band decode, in pages of their own: the
// pages of rows already handed over go back to the system as the decode
// moves down, so the filtered image shrinks as the textures grow. Where the
// system has large pages the rows are laid on them and go back a large page
// at a time: on 4 KiB pages, providing the inflated rows of a phone
// screenshot took a third of its decode.
struct filtered_pages {
    uint8_t *data = nullptr;
    size_t size = 0;
    size_t released = 0;
    size_t release_unit = 0;
};

#ifdef MADV_HUGEPAGE
// Maps `size` bytes (a whole number of pages) starting on a large page.
void *map_on_large_pages(size_t size) {
    const size_t mapped = size + APP_LARGE_PAGE_SIZE;
    void *data = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t aligned = (start + APP_LARGE_PAGE_SIZE - 1) & ~uintptr_t{APP_LARGE_PAGE_SIZE - 1};
    const size_t head = aligned - start;
    if (head > 0) munmap(data, head);
    munmap(reinterpret_cast<uint8_t *>(aligned) + size, mapped - head - size);
    madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}
#endif

bool map_pages(filtered_pages *pages, size_t size) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || size > SIZE_MAX - 2 * page) return false;
    const size_t whole_pages = (size + page - 1) / page * page;
#ifdef MADV_HUGEPAGE
    if (whole_pages <= SIZE_MAX - APP_LARGE_PAGE_SIZE) {
        if (void *data = map_on_large_pages(whole_pages); data != nullptr) {
            *pages = filtered_pages{static_cast<uint8_t *>(data), whole_pages, 0, APP_LARGE_PAGE_SIZE};
            return true;
        }
    }
#endif
    void *data = mmap(nullptr, whole_pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return false;
    *pages = filtered_pages{static_cast<uint8_t *>(data), whole_pages, 0, page};
    return true;
}

void release_pages_before(filtered_pages *pages, size_t offset) {
    const size_t end = offset / pages->release_unit * pages->release_unit;
    if (end <= pages->released) return;
    madvise(pages->data + pages->released, end - pages->released, MADV_DONTNEED);
    pages->released = end;
}

void unmap_pages(filtered_pages *pages) {
    if (pages->data != nullptr) munmap(pages->data, pages->size);
    *pages = filtered_pages{};
}

// The row after the band that starts at `y`: bands never cross a multiple of `span_rows`.
uint32_t band_end(uint32_t y, uint32_t height, uint32_t band_rows, uint32_t span_rows) {
    const uint64_t span_end = (uint64_t{y} / span_rows + 1) * span_rows;
    return static_cast<uint32_t>(std::min({uint64_t{y} + band_rows, span_end, uint64_t{height}}));
}

kestro_status deliver_bands(const filtered_pages &pages, size_t bytes_per_pixel,
                            const kestro_image_info &info, const app_png_bands &out, filtered_pages *release,
                            unfilter_rows *rows) {
    for (uint32_t y = 0; y < info.height;) {
        if (app_cancel_requested(out.cancel)) return KESTRO_STATUS_CANCELED;
        const uint32_t end = band_end(y, info.height, out.band_rows, out.span_rows);
        SDL_Surface *band = app_create_decoded_surface(info.width, end - y);
        if (band == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
        const kestro_status status =
            unfilter_band(pages.data, bytes_per_pixel, y, end - y, static_cast<uint8_t *>(band->pixels),
                          static_cast<size_t>(band->pitch), rows);
        if (status != KESTRO_STATUS_OK) {
            SDL_DestroySurface(band);
            return status;
        }
        if (!out.deliver(out.context, band, y)) return KESTRO_STATUS_IO_ERROR;
        release_pages_before(release, size_t{end} * (rows->row_bytes + 1));
        y = end;
    }
    return KESTRO_STATUS_OK;
}

kestro_status decode_fast_bands(png_decode_state *decode, const kestro_image_info &info,
                                const app_png_bands &out) {
    const png_decode_state &state = *decode;
    size_t row_bytes = 0, filtered_size = 0, idat_offset = 0;
    if (kestro_status status = measure_image_data(state, info, &row_bytes, &filtered_size, &idat_offset);
        status != KESTRO_STATUS_OK)
        return status;
    filtered_pages pages;
    auto *scratch = static_cast<uint8_t *>(SDL_calloc(2, row_bytes));
    kestro_status status = scratch != nullptr && map_pages(&pages, filtered_size)
                               ? KESTRO_STATUS_OK
                               : KESTRO_STATUS_OUT_OF_MEMORY;
    if (status == KESTRO_STATUS_OK && filtered_size >= kPreparedFilteredSize &&
        !app_prepare_memory(pages.data, filtered_size, out.cancel))
        status = KESTRO_STATUS_CANCELED;
    if (status == KESTRO_STATUS_OK)
        status = kestro_png_inflate_image_data(state.file.data, state.file.size, idat_offset, pages.data,
                                               filtered_size);
    // The compressed file is not read again: its memory goes before the textures fill up.
    SDL_free(decode->file.data);
    decode->file = file_bytes{};
    unfilter_rows rows{scratch, scratch + row_bytes, row_bytes};
    if (status == KESTRO_STATUS_OK)
        status = deliver_bands(pages, state.fast_bytes_per_pixel, info, out, &pages, &rows);
    unmap_pages(&pages);
    SDL_free(scratch);
    return status;
}

// Reads everything before the image data and decides whether the fast path
// can take the image. Runs between setjmp and the last possible longjmp.
bool read_header_for_bands(png_decode_state *state, const kestro_image_info &expected) {
    png_read_info(state->png, state->info);
    if (png_get_image_width(state->png, state->info) != expected.width ||
        png_get_image_height(state->png, state->info) != expected.height)
        return false;
    state->fast_bytes_per_pixel = fast_path_bytes_per_pixel(state->png, state->info);
    state->interlaced = png_get_interlace_type(state->png, state->info) != PNG_INTERLACE_NONE;
    return true;
}

// libpng's transformations band by band, for the kinds of image the fast
// path leaves to it (palettes, grey levels, 16-bit samples, transparency
// keys). Runs between setjmp and the last possible longjmp; the band being
// filled lives in `state`, so nothing leaks when libpng gives up.
bool read_transformed_bands(png_decode_state *state, const kestro_image_info &expected) {
    request_rgba_rows(state->png, state->info);
    if (png_get_rowbytes(state->png, state->info) != size_t{expected.width} * kRgbaBytes) return false;
    const app_png_bands &out = *state->bands;
    for (uint32_t y = 0; y < expected.height;) {
        if (cancel_seen(state)) return false;
        const uint32_t end = band_end(y, expected.height, out.band_rows, out.span_rows);
        state->band = app_create_decoded_surface(expected.width, end - y);
        if (state->band == nullptr) {
            state->failure = KESTRO_STATUS_OUT_OF_MEMORY;
            return false;
        }
        auto *pixels = static_cast<png_bytep>(state->band->pixels);
        for (uint32_t row = y; row < end; ++row)
            png_read_row(state->png, pixels + size_t{row - y} * static_cast<size_t>(state->band->pitch),
                         nullptr);
        SDL_Surface *band = state->band;
        state->band = nullptr;
        if (!out.deliver(out.context, band, y)) {
            state->failure = KESTRO_STATUS_IO_ERROR;
            return false;
        }
        y = end;
    }
    return true;
}

using guarded_step = bool (*)(png_decode_state *, const kestro_image_info &);

// Runs a step that calls libpng, turning its longjmp into false.
bool run_guarded(png_decode_state *state, guarded_step step, const kestro_image_info &info) {
    if (setjmp(png_jmpbuf(state->png)) != 0) return false;
    return step(state, info);
}

// Creates libpng's structures and reads the whole file into memory.
kestro_status begin_decode(SDL_IOStream *stream, png_decode_state *state) {
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_decoding, ignore_message);
    if (state->png != nullptr) state->info = png_create_info_struct(state->png);
    if (state->png == nullptr || state->info == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    state->file.data = static_cast<uint8_t *>(SDL_LoadFile_IO(stream, &state->file.size, false));
    if (state->file.data == nullptr) return KESTRO_STATUS_CORRUPT_IMAGE;
    // The probe has measured the image already; libpng's own limits stay in place for everything else.
    png_set_read_fn(state->png, &state->file, read_from_memory);
    return KESTRO_STATUS_OK;
}

}  // namespace

kestro_status app_decode_png(SDL_IOStream *stream, const kestro_image_info *info, const SDL_AtomicInt *cancel,
                             SDL_Surface **out_surface) {
    if (out_surface != nullptr) *out_surface = nullptr;
    if (stream == nullptr || info == nullptr || out_surface == nullptr || info->width == 0 ||
        info->height == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    png_decode_state state;
    state.cancel = cancel;
    if (kestro_status status = begin_decode(stream, &state); status != KESTRO_STATUS_OK) {
        release(&state);
        return status;
    }
    bool decoded = run_guarded(&state, decode_rows, *info);
    if (decoded && state.fast_bytes_per_pixel != 0) {
        state.failure = decode_fast(state, *info);
        decoded = state.failure == KESTRO_STATUS_OK;
    }
    if (!decoded) {
        const kestro_status failure = failure_of(state);
        release(&state);
        return failure;
    }
    *out_surface = state.surface;
    state.surface = nullptr;
    release(&state);
    return KESTRO_STATUS_OK;
}

kestro_status app_decode_png_bands(SDL_IOStream *stream, const kestro_image_info *info,
                                   const app_png_bands *out) {
    if (stream == nullptr || info == nullptr || out == nullptr || out->deliver == nullptr ||
        info->width == 0 || info->height == 0 || out->band_rows == 0 || out->span_rows == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    png_decode_state state;
    state.cancel = out->cancel;
    state.bands = out;
    kestro_status status = begin_decode(stream, &state);
    if (status == KESTRO_STATUS_OK && !run_guarded(&state, read_header_for_bands, *info))
        status = KESTRO_STATUS_CORRUPT_IMAGE;
    if (status == KESTRO_STATUS_OK) {
        if (state.fast_bytes_per_pixel != 0)
            status = decode_fast_bands(&state, *info, *out);
        else if (state.interlaced)
            status = KESTRO_STATUS_UNSUPPORTED_FORMAT;
        else if (!run_guarded(&state, read_transformed_bands, *info))
            status = failure_of(state);
    }
    release(&state);
    return status;
}
