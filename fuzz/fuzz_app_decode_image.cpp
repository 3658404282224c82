// Feeds arbitrary files to the whole decoder: probe, limits, budget and the
// image libraries behind them. Besides the sanitizers' checks it holds the
// decoder to its contract: success hands out an RGBA surface of exactly the
// probed size, and failure hands out nothing and leaves the info zeroed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app.h"
#include "decoded_surface.h"

namespace {

// One file per fuzzing process, rewritten for every input: the decoder reads from a path.
struct input_file {
    char path[64];
    input_file(const uint8_t *data, size_t size) {
        SDL_snprintf(path, sizeof path, "/tmp/tolvane-fuzz-decode-%d", static_cast<int>(getpid()));
        if (!SDL_SaveFile(path, data, size)) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const input_file input(data, size);
    kestro_image_info info{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    SDL_Surface *surface = reinterpret_cast<SDL_Surface *>(uintptr_t{1});
    const kestro_status status = app_decode_image(input.path, &info, &surface);
    check_decoded_surface(status, surface, info);
    if (status != KESTRO_STATUS_OK && (info.format != 0 || info.width != 0 || info.height != 0))
        __builtin_trap();
    return 0;
}
