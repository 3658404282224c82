// When the loop draws. A frame is drawn only when the picture can have
// changed since the last one: something asked for it (a routed event, a new
// status, a result picked up, an import's progress), a drag is in progress,
// or the pointer has moved onto or off something that lights up. Otherwise the
// loop sleeps until the next event, so a window left alone costs nothing.
#include "window.h"

namespace {

// Between frames while the picture keeps changing on its own.
constexpr int32_t kFrameIntervalMs = 8;
// The longest idle wait. Results whose event could not be posted wake nothing,
// so the loop looks for them at least this often.
constexpr int32_t kIdleWaitMs = 100;

bool drag_in_progress(const App *app) {
    return app->view.divider_dragging || app->view.split_drag_index != -1 ||
           app->view.scrollbar_drag != APP_SCROLLBAR_NONE || app->view.image_drag_moving ||
           app->view.crop_drag_image >= 0 || app->view.black_out_drawing;
}

// An import's progress frames do not wait for the display: each wait would
// hold the main thread, which takes the decoded bands, for most of a refresh.
void follow_vsync(App *app) {
    const bool wanted = app->view.vsync_at_rest && !app->import.busy;
    if (wanted != app->view.vsync_now && SDL_SetRenderVSync(app->view.renderer, wanted ? 1 : 0))
        app->view.vsync_now = wanted;
}

}  // namespace

app_pointer_hover app_pointer_hover_now(const App *app) {
    app_pointer_hover hover = APP_POINTER_HOVER_NONE;
    hover.toolbar_action = app_toolbar_action_at(app, app->view.pointer_x, app->view.pointer_y);
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return hover;
    hover.skip_list = app_import_report_hovered(app, height);
    const kestro_workspace_mode mode = kestro_workspace_mode_resolve(
        app->workspace.tile_set_count, app->import.busy, app->workspace.layout_ready);
    hover.divider = kestro_workspace_shows_divider(mode) && app_divider_hovered(app, width, height);
    if (mode == KESTRO_WORKSPACE_PREVIEW) hover.split_handle = app_split_handle_under_pointer(app);
    app_image_controls controls{};
    if (mode == KESTRO_WORKSPACE_PREVIEW && app_image_controls_now(app, &controls)) {
        hover.image = controls.image;
        hover.image_control = app_image_control_hovered(controls, app->view.pointer_x, app->view.pointer_y);
    }
    if (mode == KESTRO_WORKSPACE_PREVIEW) {
        hover.crop_handle = app_crop_handle_under_pointer(app);
        app_black_out_hover black_out{};
        if (app_black_out_under_pointer(app, &black_out)) {
            hover.black_out_image = static_cast<int64_t>(black_out.image);
            hover.black_out_area = static_cast<int64_t>(black_out.area);
            hover.black_out_remove =
                draw_rect_contains(black_out.remove, app->view.pointer_x, app->view.pointer_y);
        }
        const SDL_FRect &button = app->view.crop_size_button_drawn;
        hover.crop_size_button =
            button.w > 0 && draw_rect_contains(button, app->view.pointer_x, app->view.pointer_y);
    }
    return hover;
}

// An import changes the picture only through its progress, which requests a
// frame when it moves; drawing every turn of a long import would take the
// processor from the decoder.
bool app_frame_needed(const App *app) {
    return app->workspace.frame_requested || drag_in_progress(app) ||
           app_pointer_hover_now(app) != app->view.frame_hover;
}

void app_draw_frame(App *app) {
    follow_vsync(app);
    app_crop_show_drag(app);
    app_render(app);
    app_frame_drawn(app);
    // Measured after the frame, which may have clamped the scrolls the page-break handles stand on.
    app->view.frame_hover = app_pointer_hover_now(app);
}

int32_t app_wait_timeout_ms(const App *app) {
    // Turns keep coming while an import runs, to take its bands as they are decoded.
    return app_frame_needed(app) || app->import.busy ? kFrameIntervalMs : kIdleWaitMs;
}

void app_wait_for_next_turn(const App *app) {
    SDL_WaitEventTimeout(nullptr, app_wait_timeout_ms(app));
}
