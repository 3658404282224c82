// The cut profile: every row's seam quality, taken with the seam finder's own
// row kernels so that a row scores here exactly as the finder scores it.
#include "cut_profile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "seam.h"
#include "seam_kernels.h"

namespace {

// Refuses a null image, an empty one, or a stride shorter than 4 bytes a pixel. The last test
// keeps stride × height within size_t, so a row offset such as size_t{y} * stride cannot wrap for
// any y < height.
bool image_valid(const uint8_t *rgba, uint32_t width, uint32_t height, size_t stride) {
    if (rgba == nullptr || width == 0 || height == 0 || stride < size_t{4} * width) return false;
    return stride <= SIZE_MAX / height;
}

// Scales the row quality, which cut_profile.h defines as q from 0 to 1, to one byte and rounds to
// the nearest: q = 0.5 gives lround(127.5) = 128.
uint8_t quantised(seam_sums sums, uint32_t width) {
    return static_cast<uint8_t>(std::lround(seam_row_quality(sums, width) * KESTRO_CUT_PROFILE_CLEAN));
}

// The weights sum to 256, so the shift gives a weighted mean that stays within 0..255: white (255,
// 255, 255) gives 255 × 256 >> 8 = 255. Byte 3, the alpha, is not read here.
uint32_t luminance(const uint8_t *pixel) {
    return (54u * pixel[0] + 183u * pixel[1] + 19u * pixel[2]) >> 8;
}

// The rows of one band, each against the one above it, carried in the scan.
void scan_rows(kestro_cut_profile_scan *scan, seam_row_kernel kernel, const uint8_t *rows, uint32_t first_row,
               uint32_t row_count, size_t stride) {
    // After each row the two luminance buffers swap, so the buffer just handed to the kernel as
    // `luma` becomes `luma_above` for the next row. The swap carries the last row of a band over
    // to the first row of the next.
    for (uint32_t r = 0; r < row_count; ++r) {
        seam_sums sums{0, 0};
        kernel(rows + size_t{r} * stride, scan->luma_above, scan->luma, scan->width, &sums);
        const uint32_t y = first_row + r;
        // Only the image's own row 0 drops its edge, because there it was measured against the
        // zeroed buffer. The first row of any later band keeps its edge against the row carried
        // from the band before.
        if (y == 0) sums.edge = 0;
        scan->profile[y] = quantised(sums, scan->width);
        uint8_t *const above = scan->luma_above;
        scan->luma_above = scan->luma;
        scan->luma = above;
    }
}

}  // namespace

// The scan is cleared before width and height are checked, so even a refused scan can be passed to
// kestro_cut_profile_scan_end.
kestro_status kestro_cut_profile_scan_begin(kestro_cut_profile_scan *scan, uint32_t width, uint32_t height) {
    if (scan == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *scan = kestro_cut_profile_scan{};
    if (width == 0 || height == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    scan->width = width;
    scan->height = height;
    // Zeroed, so that row 0 reads a defined row above, whose edge is then dropped.
    scan->luma_above = static_cast<uint8_t *>(std::calloc(width, 1));
    scan->luma = static_cast<uint8_t *>(std::malloc(width));
    scan->profile = static_cast<uint8_t *>(std::malloc(height));
    // kestro_cut_profile_scan_end frees whichever buffers were allocated and clears the scan
    // again, so a failed begin leaves nothing to release.
    if (scan->luma_above == nullptr || scan->luma == nullptr || scan->profile == nullptr) {
        kestro_cut_profile_scan_end(scan);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    return KESTRO_STATUS_OK;
}

kestro_status kestro_cut_profile_scan_feed(kestro_cut_profile_scan *scan, const uint8_t *rows,
                                           uint32_t first_row, uint32_t row_count, size_t stride) {
    // A null profile means the scan was never begun or was already committed. first_row must equal
    // rows_seen, so bands arrive contiguous and in order. Because rows_seen never exceeds height,
    // the subtraction cannot underflow, and it avoids a sum that could wrap. A band of zero rows
    // is accepted and changes nothing.
    if (scan == nullptr || scan->profile == nullptr || rows == nullptr || first_row != scan->rows_seen ||
        row_count > scan->height - first_row || stride < size_t{4} * scan->width)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    scan_rows(scan, seam_fastest_kernel(), rows, first_row, row_count, stride);
    scan->rows_seen = first_row + row_count;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_cut_profile_scan_commit(kestro_cut_profile_scan *scan, kestro_document *document,
                                             size_t index) {
    // Only a scan fed down to its last row may commit.
    if (scan == nullptr || scan->profile == nullptr || scan->rows_seen != scan->height)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_status status =
        kestro_document_set_cut_profile(document, index, scan->profile, scan->height);
    // On success the document owns the profile. Clearing the pointer keeps
    // kestro_cut_profile_scan_end from freeing it and makes any later feed or commit invalid. On
    // failure the scan still owns it, and end frees it.
    if (status == KESTRO_STATUS_OK) scan->profile = nullptr;
    return status;
}

void kestro_cut_profile_scan_end(kestro_cut_profile_scan *scan) {
    if (scan == nullptr) return;
    std::free(scan->luma_above);
    std::free(scan->luma);
    std::free(scan->profile);
    *scan = kestro_cut_profile_scan{};
}

// The whole image goes in as one band starting at row 0. `out_profile` must hold `height` bytes;
// it is written only on success.
kestro_status kestro_cut_profile_compute(const uint8_t *rgba, uint32_t width, uint32_t height, size_t stride,
                                         uint8_t *out_profile) {
    if (out_profile == nullptr || !image_valid(rgba, width, height, stride))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_cut_profile_scan scan{};
    if (kestro_status status = kestro_cut_profile_scan_begin(&scan, width, height);
        status != KESTRO_STATUS_OK)
        return status;
    const kestro_status status = kestro_cut_profile_scan_feed(&scan, rgba, 0, height, stride);
    if (status == KESTRO_STATUS_OK) std::memcpy(out_profile, scan.profile, height);
    kestro_cut_profile_scan_end(&scan);
    return status;
}

// Darkness and edge are weighted by the pixel's own alpha and divided down in integers. An opaque
// black pixel adds 255 × 255 / 255 = 255 ink. A black pixel at alpha 128 adds 128 × 255 / 255 =
// 128. `pixel - stride` is the same column in the row above, which row 0 skips.
kestro_status kestro_cut_profile_compute_reference(const uint8_t *rgba, uint32_t width, uint32_t height,
                                                   size_t stride, uint8_t *out_profile) {
    if (out_profile == nullptr || !image_valid(rgba, width, height, stride))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *row = rgba + size_t{y} * stride;
        seam_sums sums{0, 0};
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *pixel = row + 4 * size_t{x};
            const int l = static_cast<int>(luminance(pixel));
            const int alpha = pixel[3];
            sums.ink += static_cast<uint64_t>(alpha * (255 - l) / 255);
            if (y == 0) continue;
            const int l_above = static_cast<int>(luminance(pixel - stride));
            sums.edge += static_cast<uint64_t>(alpha * std::abs(l - l_above) / 255);
        }
        out_profile[y] = quantised(sums, width);
    }
    return KESTRO_STATUS_OK;
}

// The image is checked against the source's recorded size. A failure at begin, feed or commit all
// end at kestro_cut_profile_scan_end, which frees whatever the scan still owns. After a successful
// commit the profile belongs to the document.
kestro_status kestro_cut_profile_attach(kestro_document *document, size_t index, const uint8_t *rgba,
                                        size_t stride) {
    if (document == nullptr || index >= document->source_count) return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_source &source = document->sources[index];
    if (!image_valid(rgba, source.width, source.height, stride)) return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_cut_profile_scan scan{};
    kestro_status status = kestro_cut_profile_scan_begin(&scan, source.width, source.height);
    if (status == KESTRO_STATUS_OK)
        status = kestro_cut_profile_scan_feed(&scan, rgba, 0, source.height, stride);
    if (status == KESTRO_STATUS_OK) status = kestro_cut_profile_scan_commit(&scan, document, index);
    kestro_cut_profile_scan_end(&scan);
    return status;
}
