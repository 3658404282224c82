// JPEG decoding with libjpeg-turbo itself rather than the image library's
// loader, which shows a truncated file as complete (libjpeg pads the missing
// data grey and only warns) and reads CMYK ink as if it were RGB.
#include "jpeg_decode.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>

#include "decoded_surface.h"
#include "source_file.h"

namespace {

// Rows handed to libjpeg per read; it also sizes the ink buffer (width × 4 × 16 bytes) and sets
// how often cancel is checked between batches.
constexpr int kRowsPerRead = 16;
constexpr int kMaxSample = 255;

// Everything one decode owns, kept outside decode_rows so a longjmp leaves it intact for release.
// `failure` starts as corrupt, so any libjpeg error that jumps out is reported that way unless
// cancel or truncation says otherwise.
struct jpeg_decode_state {
    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf escape{};
    const SDL_AtomicInt *cancel = nullptr;
    bool created = false;
    bool truncated = false;
    kestro_status failure = KESTRO_STATUS_CORRUPT_IMAGE;
    SDL_Surface *surface = nullptr;
    uint8_t *ink_rows = nullptr;
};

// client_data is pointed at the state in app_decode_jpeg before any callback can run.
jpeg_decode_state *state_of(j_common_ptr common) {
    return static_cast<jpeg_decode_state *>(common->client_data);
}

// Replaces libjpeg's error_exit, which must not return, by jumping back to the setjmp in
// app_decode_jpeg.
[[noreturn]] void stop_decoding(j_common_ptr common) {
    std::longjmp(state_of(common)->escape, 1);
}

// libjpeg meets the end of the data by inventing an end-of-image marker and
// warning; the warning is the only sign that the picture is incomplete.
void note_message(j_common_ptr common, int level) {
    // Negative levels are warnings. Only the end-of-data warning is recorded, and no message is
    // ever printed.
    if (level < 0 && common->err->msg_code == JWRN_JPEG_EOF) state_of(common)->truncated = true;
}

// Called throughout decoding, also while a progressive file is read whole
// before its first row comes out.
void check_cancel(j_common_ptr common) {
    jpeg_decode_state *state = state_of(common);
    if (!app_cancel_requested(state->cancel)) return;
    // Recorded before jumping so the caller reports cancellation ahead of truncation.
    state->failure = KESTRO_STATUS_CANCELED;
    std::longjmp(state->escape, 1);
}

void release(jpeg_decode_state *state) {
    // `created` guards against destroying a decompressor whose creation never finished.
    if (state->created) jpeg_destroy_decompress(&state->decompress);
    state->created = false;
    SDL_free(state->ink_rows);
    state->ink_rows = nullptr;
    SDL_DestroySurface(state->surface);
    state->surface = nullptr;
}

bool is_ink(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

// Scales one 0–255 value by another with rounding: 255 and 128 give (32640 + 127) / 255 = 128.
uint8_t ink_to_light(uint32_t ink, uint32_t black) {
    return static_cast<uint8_t>((ink * black + kMaxSample / 2) / kMaxSample);
}

// Adobe writes ink inverted (0 is full ink); other writers store it plain.
void ink_row_to_rgba(const uint8_t *ink, uint32_t width, bool inverted, uint8_t *rgba) {
    for (uint32_t x = 0; x < width; ++x, ink += 4, rgba += 4) {
        // c, m, y and k hold light rather than ink here (255 is no ink), so plain C=K=0 gives 255
        // and 255, which is white.
        const uint32_t c = inverted ? ink[0] : kMaxSample - ink[0];
        const uint32_t m = inverted ? ink[1] : kMaxSample - ink[1];
        const uint32_t y = inverted ? ink[2] : kMaxSample - ink[2];
        const uint32_t k = inverted ? ink[3] : kMaxSample - ink[3];
        rgba[0] = ink_to_light(c, k);
        rgba[1] = ink_to_light(m, k);
        rgba[2] = ink_to_light(y, k);
        rgba[3] = kMaxSample;
    }
}

uint8_t *surface_row(const SDL_Surface *surface, JDIMENSION y) {
    // Rows are addressed by pitch, which may exceed width × 4. The product is taken in size_t so
    // tall surfaces do not overflow int.
    return static_cast<uint8_t *>(surface->pixels) + size_t{y} * static_cast<size_t>(surface->pitch);
}

void read_rgba_rows(jpeg_decode_state *state) {
    j_decompress_ptr decompress = &state->decompress;
    JSAMPROW rows[kRowsPerRead];
    while (decompress->output_scanline < decompress->output_height) {
        const JDIMENSION first = decompress->output_scanline;
        // The last batch may be short: a height of 40 reads 16, 16, then 8.
        const JDIMENSION wanted = SDL_min(decompress->output_height - first, JDIMENSION{kRowsPerRead});
        for (JDIMENSION i = 0; i < wanted; ++i)
            rows[i] = surface_row(state->surface, first + i);
        // With JCS_EXT_RGBA output, libjpeg writes straight into the surface rows.
        jpeg_read_scanlines(decompress, rows, wanted);
        check_cancel(reinterpret_cast<j_common_ptr>(decompress));
    }
}

void read_ink_rows(jpeg_decode_state *state) {
    j_decompress_ptr decompress = &state->decompress;
    // The Adobe marker decides whether the stored ink is inverted.
    const bool inverted = decompress->saw_Adobe_marker != 0;
    const size_t row_bytes = size_t{decompress->output_width} * 4;
    JSAMPROW rows[kRowsPerRead];
    // The 16 slots of ink_rows are reused for every batch.
    for (int i = 0; i < kRowsPerRead; ++i)
        rows[i] = state->ink_rows + size_t(i) * row_bytes;
    while (decompress->output_scanline < decompress->output_height) {
        const JDIMENSION first = decompress->output_scanline;
        const JDIMENSION wanted = SDL_min(decompress->output_height - first, JDIMENSION{kRowsPerRead});
        // Only the rows libjpeg actually produced are converted.
        const JDIMENSION got = jpeg_read_scanlines(decompress, rows, wanted);
        for (JDIMENSION i = 0; i < got; ++i)
            ink_row_to_rgba(rows[i], decompress->output_width, inverted,
                            surface_row(state->surface, first + i));
        check_cancel(reinterpret_cast<j_common_ptr>(decompress));
    }
}

// Runs between setjmp and the last possible longjmp; it touches only `state`.
bool decode_rows(jpeg_decode_state *state, const uint8_t *data, size_t size,
                 const kestro_image_info &expected) {
    j_decompress_ptr decompress = &state->decompress;
    jpeg_mem_src(decompress, data, static_cast<unsigned long>(size));
    // Any header error jumps out through stop_decoding.
    jpeg_read_header(decompress, TRUE);
    if (decompress->image_width != expected.width || decompress->image_height != expected.height)
        return false;
    const bool ink = is_ink(decompress->jpeg_color_space);
    // Ink images are read as CMYK and converted here; everything else comes out of libjpeg already
    // as RGBA.
    decompress->out_color_space = ink ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(decompress);
    // Rows are read at the output size, so that size is checked as well before any row is read.
    if (decompress->output_width != expected.width || decompress->output_height != expected.height)
        return false;
    // The surface is stored in the state at once, so a later longjmp still leaves it for release.
    state->surface = app_create_decoded_surface(expected.width, expected.height);
    if (ink) state->ink_rows = static_cast<uint8_t *>(SDL_malloc(size_t{expected.width} * 4 * kRowsPerRead));
    // A non-positive pitch is refused because surface_row casts it to size_t.
    if (state->surface == nullptr || state->surface->pitch <= 0 || (ink && state->ink_rows == nullptr)) {
        state->failure = KESTRO_STATUS_OUT_OF_MEMORY;
        return false;
    }
    if (ink)
        read_ink_rows(state);
    else
        read_rgba_rows(state);
    // A truncated image is discarded whole; the caller turns the flag into
    // KESTRO_STATUS_TRUNCATED.
    return !state->truncated;
}

}  // namespace

kestro_status app_decode_jpeg(const uint8_t *data, size_t size, const kestro_image_info *info,
                              const SDL_AtomicInt *cancel, SDL_Surface **out_surface) {
    // Cleared first, so every failure leaves the output null.
    if (out_surface != nullptr) *out_surface = nullptr;
    if (data == nullptr || info == nullptr || out_surface == nullptr || info->width == 0 || info->height == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    jpeg_decode_state state;
    state.cancel = cancel;
    // The error hooks are installed before jpeg_create_decompress, so a failure during creation
    // also jumps to the setjmp.
    state.decompress.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = stop_decoding;
    state.errors.emit_message = note_message;
    state.decompress.client_data = &state;
    state.progress.progress_monitor = check_cancel;
    bool decoded = false;
    // setjmp returns 0 on the first pass and non-zero after a longjmp, which leaves `decoded`
    // false.
    if (setjmp(state.escape) == 0) {
        jpeg_create_decompress(&state.decompress);
        state.created = true;
        // Set after creation because jpeg_create_decompress resets the struct's fields other than
        // err and client_data.
        state.decompress.progress = &state.progress;
        decoded = decode_rows(&state, data, size, *info);
    }
    if (!decoded) {
        // Cancellation wins, then truncation, then whatever failure was recorded.
        const kestro_status failure = state.failure == KESTRO_STATUS_CANCELED ? state.failure
                                      : state.truncated                       ? KESTRO_STATUS_TRUNCATED
                                                                              : state.failure;
        release(&state);
        return failure;
    }
    *out_surface = state.surface;
    // Ownership passes to the caller; nulling it keeps release from destroying the surface.
    state.surface = nullptr;
    release(&state);
    return KESTRO_STATUS_OK;
}
