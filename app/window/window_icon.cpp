// The window's icon: the application icon's PNG, carried inside the program so
// that the window has it from the build tree and from any installed place.
#include <SDL3_image/SDL_image.h>

#include "window.h"

// Generated at build time from packaging/app.tolvane.Tolvane.png.
extern const unsigned char app_icon_png[];
extern const size_t app_icon_png_size;

bool app_set_window_icon(SDL_Window *window) {
    SDL_IOStream *stream = SDL_IOFromConstMem(app_icon_png, app_icon_png_size);
    if (stream == nullptr) return false;
    SDL_Surface *icon = IMG_Load_IO(stream, true);
    if (icon == nullptr) return false;
    const bool set = SDL_SetWindowIcon(window, icon);
    SDL_DestroySurface(icon);
    return set;
}
