// Lightness inversion that keeps hues, the dark-background test on row
// prints, and blacking out rectangles of an RGBA image.
#include "light_paper.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Rows looked at to judge a background: enough for a stable answer, few
// enough that a capture of a hundred thousand rows costs nothing.
constexpr size_t kSampledRows = 4096;

}  // namespace

void kestro_lightness_invert_pixel(uint8_t *rgb) {
    if (rgb == nullptr) return;
    const int high = std::max({rgb[0], rgb[1], rgb[2]});
    const int low = std::min({rgb[0], rgb[1], rgb[2]});
    // Every channel lies in [low, high], so the result lies in [255 - high, 255 - low].
    const int shift = 255 - high - low;
    for (int channel = 0; channel < 3; ++channel)
        rgb[channel] = static_cast<uint8_t>(rgb[channel] + shift);
}

void kestro_lightness_invert_rgba(uint8_t *rgba, uint32_t width, uint32_t rows, size_t pitch) {
    if (rgba == nullptr) return;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t *pixel = rgba + y * pitch;
        for (uint32_t x = 0; x < width; ++x, pixel += 4)
            kestro_lightness_invert_pixel(pixel);
    }
}

bool kestro_row_prints_dark(const kestro_row_print *prints, size_t count) {
    if (prints == nullptr || count == 0) return false;
    uint64_t histogram[256] = {};
    const size_t step = std::max<size_t>(1, count / kSampledRows);
    for (size_t row = 0; row < count; row += step)
        for (uint8_t cell : prints[row].cells)
            ++histogram[cell];
    const auto most_common = std::max_element(std::begin(histogram), std::end(histogram));
    return most_common - std::begin(histogram) < KESTRO_DARK_BACKGROUND_LUMA;
}

void kestro_black_out_rgba(uint8_t *rgba, uint32_t width, uint32_t height, size_t pitch,
                           const kestro_black_out *areas, size_t count) {
    if (rgba == nullptr || areas == nullptr) return;
    constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
    for (size_t k = 0; k < count; ++k) {
        const kestro_black_out &area = areas[k];
        if (area.x >= width || area.y >= height) continue;
        const uint32_t across = std::min(area.width, width - area.x);
        const uint32_t down = std::min(area.height, height - area.y);
        for (uint32_t y = area.y; y < area.y + down; ++y) {
            uint8_t *pixel = rgba + y * pitch + size_t{area.x} * 4;
            for (uint32_t x = 0; x < across; ++x, pixel += 4)
                std::memcpy(pixel, kBlack, sizeof kBlack);
        }
    }
}
