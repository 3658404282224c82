// Feeds arbitrary bytes to the PNG fast path's two stages, past the CRC
// checks that would stop most mutations at the file level: the bytes become
// the data of IDAT chunks with correct CRCs, inflated into a buffer of a size
// the first bytes choose, and every inflated row is unfiltered by every
// kernel. Besides the sanitizers' checks it holds the kernels to the
// portable reference, byte for byte.
#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "png_inflate.h"
#include "png_unfilter_kernels.h"

namespace {

void put_be32(std::vector<uint8_t> *out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(value >> shift));
}

void put_chunk_crc(std::vector<uint8_t> *out, size_t type_at) {
    put_be32(out, libdeflate_crc32(0, out->data() + type_at, out->size() - type_at));
}

// The stream cut into chunks of `chunk_size`, each with its CRC, and the IEND
// that follows them in a whole file.
std::vector<uint8_t> as_idat_chunks(const uint8_t *data, size_t size, size_t chunk_size) {
    std::vector<uint8_t> file;
    for (size_t at = 0; at < size || at == 0; at += chunk_size) {
        const size_t length = size - at < chunk_size ? size - at : chunk_size;
        put_be32(&file, static_cast<uint32_t>(length));
        const size_t type_at = file.size();
        file.insert(file.end(), {'I', 'D', 'A', 'T'});
        file.insert(file.end(), data + at, data + at + length);
        put_chunk_crc(&file, type_at);
        if (size == 0) break;
    }
    put_be32(&file, 0);
    const size_t end_at = file.size();
    file.insert(file.end(), {'I', 'E', 'N', 'D'});
    put_chunk_crc(&file, end_at);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    // Rows of 1 to 64 pixels of 1 to 8 bytes, 1 to 64 of them, and chunks of 1 to 256 bytes.
    const uint32_t bpp = 1 + data[0] % 8;
    const size_t pixels = 1 + data[1] % 64;
    const size_t rows = 1 + data[2] % 64;
    const size_t chunk_size = 1 + data[3];
    data += 4;
    size -= 4;
    const size_t row_bytes = pixels * bpp;
    std::vector<uint8_t> filtered((row_bytes + 1) * rows);
    const std::vector<uint8_t> file = as_idat_chunks(data, size, chunk_size);
    const kestro_status status =
        kestro_png_inflate_image_data(file.data(), file.size(), 0, filtered.data(), filtered.size());
    if (status != KESTRO_STATUS_OK && status != KESTRO_STATUS_CORRUPT_IMAGE) __builtin_trap();
    // Damaged streams still unfilter whatever the buffer holds.

    png_named_unfilter kernels[4];
    const size_t count = png_available_unfilters(kernels, 4);
    std::vector<uint8_t> reference_above(row_bytes, 0), reference(row_bytes), above(row_bytes),
        row(row_bytes);
    std::vector<std::vector<uint8_t>> kernel_above(count, std::vector<uint8_t>(row_bytes, 0));
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t *source = filtered.data() + y * (row_bytes + 1);
        const uint8_t filter = source[0] % 5;
        png_unfilter_portable(filter, source + 1, reference_above.data(), reference.data(), row_bytes, bpp);
        for (size_t k = 0; k < count; ++k) {
            kernels[k].kernel(filter, source + 1, kernel_above[k].data(), row.data(), row_bytes, bpp);
            if (std::memcmp(row.data(), reference.data(), row_bytes) != 0) __builtin_trap();
            // In place too.
            std::vector<uint8_t> in_place(source + 1, source + 1 + row_bytes);
            kernels[k].kernel(filter, in_place.data(), kernel_above[k].data(), in_place.data(), row_bytes,
                              bpp);
            if (std::memcmp(in_place.data(), reference.data(), row_bytes) != 0) __builtin_trap();
            kernel_above[k] = row;
        }
        reference_above = reference;
    }
    return 0;
}
