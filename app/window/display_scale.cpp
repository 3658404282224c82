// Display density. The interface is laid out, hit-tested and dragged in
// logical units (what a 1x screen shows as pixels); the window's display
// scale is the one number that turns them into device pixels. It is applied
// only where drawing starts: as the renderer's scale, and as the size text is
// rasterised at. Nothing else in the application multiplies by it.
#include <cmath>

#include "window.h"

namespace {

// Below 1x the interface would be cramped and its text unreadable; above 4x
// no display made today needs it.
constexpr float kSmallestScale = 1.0f;
constexpr float kLargestScale = 4.0f;

float clamped_scale(float scale) {
    if (!(scale > 0.0f)) return 1.0f;
    return SDL_clamp(scale, kSmallestScale, kLargestScale);
}

// The renderer scale of the window itself, whatever target is bound: events
// are converted to logical units by it.
void scale_window_view(SDL_Renderer *renderer, float scale) {
    SDL_Texture *target = SDL_GetRenderTarget(renderer);
    if (target != nullptr) SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderScale(renderer, scale, scale);
    if (target != nullptr) SDL_SetRenderTarget(renderer, target);
}

}  // namespace

float app_window_display_scale(SDL_Window *window) {
    return window != nullptr ? clamped_scale(SDL_GetWindowDisplayScale(window)) : 1.0f;
}

void app_set_display_scale(App *app, float scale) {
    if (app == nullptr) return;
    scale = clamped_scale(scale);
    if (scale == app->view.display_scale) return;
    app->view.display_scale = scale;
    // Every cached text was rasterised for the old density.
    app_text_cache_flush(app);
    if (app->view.renderer != nullptr) scale_window_view(app->view.renderer, scale);
    app_request_frame(app);
}

void app_follow_display_scale(App *app) {
    if (app == nullptr) return;
    app_set_display_scale(app, app_window_display_scale(app->view.window));
    // The minimum is logical: on a screen of another density it is another number of window units.
    app_apply_minimum_window_size(app);
}

void app_begin_scaled_drawing(const App *app) {
    SDL_SetRenderScale(app->view.renderer, app->view.display_scale, app->view.display_scale);
}

float app_primary_display_units_per_logical(void) {
    // A display's content scale is what window coordinates are scaled by: the density on X11, 1 where
    // the window system counts in points and scales the pixels itself.
    return clamped_scale(SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay()));
}

float app_snap_to_device_pixel(const App *app, float logical) {
    const float scale = app->view.display_scale > 0.0f ? app->view.display_scale : 1.0f;
    return std::round(logical * scale) / scale;
}

bool app_output_size(const App *app, float *out_width, float *out_height) {
    int width = 0, height = 0;
    if (app->view.renderer == nullptr || !SDL_GetCurrentRenderOutputSize(app->view.renderer, &width, &height))
        return false;
    // In logical units: the renderer's scale stretches them over the device pixels.
    const float scale = app->view.display_scale > 0.0f ? app->view.display_scale : 1.0f;
    *out_width = static_cast<float>(width) / scale;
    *out_height = static_cast<float>(height) / scale;
    return true;
}
