/*
 * Writes a PNG in which every 100 rows hold 80 rows of the given colour followed by 20 white ones.
 */
#include "banded_image.h"

#include <SDL3_image/SDL_image.h>

bool write_banded_png(const std::string &path, int width, int height, Colour colour) {
    SDL_Surface *surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return false;
    for (int y = 0; y < height; ++y) {
        // Rows 80 to 99 of each hundred are white, as are 180 to 199.
        const bool band = y % 100 >= 80;
        SDL_Rect row{0, y, width, 1};
        SDL_FillSurfaceRect(surface, &row,
                            band ? SDL_MapSurfaceRGB(surface, 255, 255, 255)
                                 : SDL_MapSurfaceRGB(surface, colour.r, colour.g, colour.b));
    }
    const bool saved = IMG_SavePNG(surface, path.c_str());
    SDL_DestroySurface(surface);
    return saved;
}
