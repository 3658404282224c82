// Feeds arbitrary bytes that pass the header probe as a GIF to the GIF reader,
// straight from memory. Besides the sanitizers' checks it holds the reader to
// its contract: success hands out an RGBA surface of the probed size, failure
// hands out nothing.
#include <cstddef>
#include <cstdint>

#include "decode.h"
#include "decoder_contract.h"
#include "gif_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kestro_image_info info{};
    if (kestro_image_probe_memory(data, size, &info) != KESTRO_STATUS_OK ||
        info.format != KESTRO_IMAGE_FORMAT_GIF)
        return 0;
    // Keeps each run small; the size limits and the memory budget come before the reader.
    if (uint64_t{info.width} * info.height > 4096 * 4096) return 0;
    SDL_IOStream *stream = SDL_IOFromConstMem(data, size);
    if (stream == nullptr) return 0;
    SDL_Surface *surface = reinterpret_cast<SDL_Surface *>(uintptr_t{1});
    const kestro_status status = app_decode_gif_frame(stream, &info, &surface);
    SDL_CloseIO(stream);
    check_decoded_surface(status, surface, info);
    return 0;
}
