// Screenshot-like pictures for the benchmarks, drawn the same way every run.
#include "screenshot.h"

namespace {

// Deterministic pseudo-random numbers so every run draws the same "screenshot".
struct Lcg {
    uint32_t state = 12345;
    uint32_t next(uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

void fill(SDL_Surface *surface, int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const SDL_Rect rect{x, y, w, h};
    SDL_FillSurfaceRect(surface, &rect, SDL_MapSurfaceRGB(surface, r, g, b));
}

}  // namespace

// A chat-like screenshot: message bubbles alternating left and right, each a few lines of glyph-sized marks.
SDL_Surface *make_screenshot(int width, int height) {
    SDL_Surface *surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    fill(surface, 0, 0, width, height, 255, 255, 255);
    Lcg random;
    bool right = false;
    for (int y = 40; y + 200 < height; right = !right) {
        const int lines = 1 + int(random.next(5));
        const int bubble_width = 300 + int(random.next(500));
        const int bubble_height = lines * 34 + 24;
        const int bubble_x = right ? width - 40 - bubble_width : 40;
        if (right)
            fill(surface, bubble_x, y, bubble_width, bubble_height, 149, 236, 105);
        else
            fill(surface, bubble_x, y, bubble_width, bubble_height, 237, 237, 237);
        for (int line = 0; line < lines; ++line) {
            const int top = y + 12 + line * 34;
            for (int x = bubble_x + 16; x + 30 < bubble_x + bubble_width;) {
                const int glyph = 8 + int(random.next(12));
                fill(surface, x, top + int(random.next(6)), glyph, 16 + int(random.next(6)), 25, 25, 25);
                x += glyph + 3 + (random.next(7) == 0 ? 14 : 0);
            }
        }
        y += bubble_height + 30 + int(random.next(60));
    }
    return surface;
}
