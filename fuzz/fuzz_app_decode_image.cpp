// Feeds arbitrary files to the whole decoder: probe, limits, budget and the
// image libraries behind them. Besides the sanitizers' checks it holds the
// decoder to its contract: success hands out an RGBA surface of exactly the
// probed size, and failure hands out nothing and leaves the info zeroed (but
// for the size an image over the memory budget claims). A PNG is decoded
// band by band as well, and the bands must put together the whole decode's
// image, or fail where it fails.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decode.h"
#include "decoder_contract.h"
#include "png_decode.h"

namespace {

// One file per fuzzing process, rewritten for every input: the decoder reads from a path.
struct input_file {
    char path[64];
    input_file(const uint8_t *data, size_t size) {
        SDL_snprintf(path, sizeof path, "/tmp/tolvane-fuzz-decode-%d", static_cast<int>(getpid()));
        if (!SDL_SaveFile(path, data, size)) std::abort();
    }
};

// Bands of 7 rows that must also stop at every 16th row.
constexpr uint32_t kBandRows = 7;
constexpr uint32_t kSpanRows = 16;

struct band_check {
    const SDL_Surface *whole;
    uint32_t next_row = 0;
};

bool check_band(void *context, SDL_Surface *band, uint32_t first_row) {
    auto *check = static_cast<band_check *>(context);
    const bool in_order = band != nullptr && first_row == check->next_row && band->h > 0 &&
                          static_cast<uint32_t>(band->h) <= kBandRows &&
                          (first_row / kSpanRows) == (first_row + band->h - 1) / kSpanRows;
    if (!in_order) __builtin_trap();
    const size_t row_bytes = static_cast<size_t>(band->w) * 4;
    for (int y = 0; y < band->h; ++y) {
        const auto *got = static_cast<const uint8_t *>(band->pixels) + static_cast<size_t>(y) * band->pitch;
        const auto *want = static_cast<const uint8_t *>(check->whole->pixels) +
                           static_cast<size_t>(first_row + y) * check->whole->pitch;
        if (band->w != check->whole->w || first_row + y >= static_cast<uint32_t>(check->whole->h) ||
            SDL_memcmp(got, want, row_bytes) != 0)
            __builtin_trap();
    }
    check->next_row = first_row + static_cast<uint32_t>(band->h);
    SDL_DestroySurface(band);
    return true;
}

// Run after a whole decode that succeeded.
void check_bands_against(const uint8_t *data, size_t size, const kestro_image_info &info,
                         const SDL_Surface *whole) {
    if (info.format != KESTRO_IMAGE_FORMAT_PNG) return;
    band_check check{whole};
    SDL_IOStream *stream = SDL_IOFromConstMem(data, size);
    if (stream == nullptr) return;
    const app_png_bands out{kBandRows, kSpanRows, check_band, &check, nullptr};
    const kestro_status banded = app_decode_png_bands(stream, &info, &out);
    SDL_CloseIO(stream);
    if (banded == KESTRO_STATUS_UNSUPPORTED_FORMAT && check.next_row == 0) return;  // interlaced
    if (banded != KESTRO_STATUS_OK || check.next_row != info.height) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const input_file input(data, size);
    kestro_image_info info{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    SDL_Surface *surface = reinterpret_cast<SDL_Surface *>(uintptr_t{1});
    const kestro_status status = app_decode_image(input.path, &info, &surface);
    if (status == KESTRO_STATUS_OK) check_bands_against(data, size, info, surface);
    check_decoded_surface(status, surface, info);
    if (status != KESTRO_STATUS_OK && status != KESTRO_STATUS_OVER_MEMORY_BUDGET &&
        (info.format != 0 || info.width != 0 || info.height != 0))
        __builtin_trap();
    return 0;
}
