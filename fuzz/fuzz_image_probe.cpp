// Feeds arbitrary bytes to the header probe. Besides the sanitizers' checks it
// holds the probe to its contract: success names a format and a size with no
// zero in it, and failure leaves the info zeroed.
#include <cstddef>
#include <cstdint>

#include "kestro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kestro_image_info info{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const kestro_status status = kestro_image_probe_memory(data, size, &info);
    if (status == KESTRO_STATUS_OK) {
        if (info.format < KESTRO_IMAGE_FORMAT_PNG || info.format > KESTRO_IMAGE_FORMAT_WEBP) __builtin_trap();
        if (info.width == 0 || info.height == 0) __builtin_trap();
    } else {
        if (info.format != 0 || info.width != 0 || info.height != 0) __builtin_trap();
        if (status != KESTRO_STATUS_UNSUPPORTED_FORMAT && status != KESTRO_STATUS_CORRUPT_IMAGE &&
            status != KESTRO_STATUS_IO_ERROR) {
            __builtin_trap();
        }
    }
    return 0;
}
