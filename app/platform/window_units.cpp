// Window coordinates and logical units: what the system counts a window's
// size and position in, against what the interface is laid out in.
#include <cmath>

#include "platform.h"

float app_window_units_per_logical(SDL_Window *window, float display_scale) {
    // Window coordinates are device pixels on X11 and points on Wayland and
    // macOS; the pixel density is the difference between the two.
    const float density = window != nullptr ? SDL_GetWindowPixelDensity(window) : 0.0f;
    const float units = display_scale / (density > 0.0f ? density : 1.0f);
    return units > 0.0f ? units : 1.0f;
}

int app_logical_to_window_units(SDL_Window *window, float display_scale, int logical) {
    return static_cast<int>(
        std::lround(static_cast<float>(logical) * app_window_units_per_logical(window, display_scale)));
}

int app_window_units_to_logical(SDL_Window *window, float display_scale, int window_units) {
    return static_cast<int>(
        std::lround(static_cast<float>(window_units) / app_window_units_per_logical(window, display_scale)));
}
