/*
 * Cuts a rectangle out of a PNG screenshot, enlarges it, and has the recogniser engine read it.
 * The rectangle is scaled up threefold with linear filtering and repacked as tight RGB rows. It is
 * then passed to the engine as a one-page image with a single region covering it all. The words
 * come back as slices of one shared text buffer and are joined with single spaces. Any failure
 * before recognition gives an empty string.
 */
#include "screen_text.h"

#include <SDL3_image/SDL_image.h>

#include <memory>
#include <vector>

#include "kestro.h"
#include "recognizer.h"

namespace {

// A 13-pixel interface font becomes a 39-pixel one: well inside what the engine reads best.
constexpr int kEnlargement = 3;
// The resolution given to the engine is multiplied by the enlargement (96 × 3 = 288), so it
// matches the enlarged pixels rather than the screen's.
constexpr uint32_t kScreenDpi = 96;

// Lets every early return in `enlarged_area` free the surfaces made so far.
struct surface_deleter {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

// SDL scales smoothly only between 32-bit pixels, so the shot is widened to RGBA first.
surface_ptr enlarged_area(const std::string &png_path, const SDL_Rect &area) {
    const surface_ptr loaded(IMG_Load(png_path.c_str()));
    if (loaded == nullptr) return nullptr;
    const surface_ptr shot(SDL_ConvertSurface(loaded.get(), SDL_PIXELFORMAT_RGBA32));
    // A 100 × 20 area becomes a 300 × 60 surface.
    surface_ptr big(SDL_CreateSurface(area.w * kEnlargement, area.h * kEnlargement, SDL_PIXELFORMAT_RGBA32));
    // A failed conversion, allocation or blit all give null.
    if (shot == nullptr || big == nullptr ||
        !SDL_BlitSurfaceScaled(shot.get(), &area, big.get(), nullptr, SDL_SCALEMODE_LINEAR))
        return nullptr;
    return big;
}

// Drops the fourth byte of each RGBA32 pixel and any row padding, so the result is exactly w × h ×
// 3 bytes.
std::vector<uint8_t> packed_rgb(const SDL_Surface &rgba) {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(rgba.w) * static_cast<size_t>(rgba.h) * 3);
    for (int y = 0; y < rgba.h; ++y) {
        const uint8_t *pixel =
            static_cast<const uint8_t *>(rgba.pixels) + static_cast<size_t>(y) * rgba.pitch;
        for (int x = 0; x < rgba.w; ++x, pixel += 4)
            rgb.insert(rgb.end(), pixel, pixel + 3);
    }
    return rgb;
}

}  // namespace

std::string recognized_text(const std::string &png_path, int x, int y, int width, int height) {
    const surface_ptr area = enlarged_area(png_path, SDL_Rect{x, y, width, height});
    if (area == nullptr) return {};
    const std::vector<uint8_t> rgb = packed_rgb(*area);
    const app_recognizer_engine *engine = app_tesseract_engine();
    void *instance = nullptr;
    // Starts an English instance.
    if (engine->create("eng", &instance) != KESTRO_STATUS_OK) return {};
    kestro_pdf_page page{};
    page.width = static_cast<uint32_t>(area->w);
    page.height = static_cast<uint32_t>(area->h);
    page.rgb = rgb.data();
    const app_text_region whole{0, 0, page.width, page.height};
    kestro_pdf_text_layer layer{};
    std::string text;
    if (engine->recognize(instance, &page, kScreenDpi * kEnlargement, &whole, 1, nullptr, &layer) ==
        KESTRO_STATUS_OK) {
        for (uint64_t i = 0; i < layer.word_count; ++i) {
            if (!text.empty()) text += ' ';
            // Each word is an offset and length into `layer.text`, not a string of its own.
            text.append(layer.text + layer.words[i].text_offset, layer.words[i].text_length);
        }
    }
    // Runs whether or not recognition succeeded.
    kestro_pdf_text_layer_destroy(&layer);
    engine->destroy(instance);
    return text;
}
