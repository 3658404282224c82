// Moving the preview: zoom steps, dragging the pane divider and wheel
// scrolling. A change of sheet width re-anchors the sheets pane so the view
// stays on the content it showed.
#include <algorithm>

#include "window.h"

namespace {

constexpr float kWheelNotch = 72.0f;
constexpr float kDividerGrabHalfWidth = 6.0f;
constexpr float kMinimumDividerRatio = 0.18f;
constexpr float kMaximumDividerRatio = 0.82f;
constexpr float kWorkspaceChrome = APP_TOOLBAR_HEIGHT + APP_STATUS_BAR_HEIGHT;

bool in_preview(const App *app) {
    return kestro_workspace_mode_resolve(app->workspace.tile_set_count, app->import.busy,
                                         app->workspace.layout_ready) == KESTRO_WORKSPACE_PREVIEW;
}

// Re-anchoring needs a workspace at least one pixel tall.
bool can_reanchor(float output_height) {
    return output_height >= kWorkspaceChrome + 1.0f;
}

// The drawn sheets pane ends 3 pixels left of the divider. Re-anchoring must
// measure the same pane the frame clamps the scroll for, or a view the frame
// has clamped to the very end is not recognised as being at the end.
float sheets_pane_width(float output_width, float divider_ratio) {
    return output_width * divider_ratio - APP_DIVIDER_HALF_WIDTH;
}

// The sheets pane's scroll after its sheets change width, for a change of pane
// width, of zoom, or both.
void reanchor_sheets(App *app, float output_height, float old_pane_width, float new_pane_width,
                     float old_zoom, float new_zoom) {
    const size_t sheets = kestro_sheet_count(
        kestro_slice_unit_count(app->workspace.layout.slices, app->workspace.layout.slice_count),
        kestro_columns_normalize(app->workspace.columns));
    const float scroll = kestro_preview_scroll_reanchor_paper(
        sheets, app->workspace.preview_scroll, output_height - kWorkspaceChrome,
        kestro_preview_paper_width(old_pane_width, old_zoom),
        kestro_preview_paper_width(new_pane_width, new_zoom), app->workspace.paper);
    app_set_pane_scrolls(app, scroll, app->workspace.editor_scroll);
}

}  // namespace

bool app_adjust_preview_scale(App *app, int32_t direction) {
    const float zoom = kestro_preview_scale_adjust(direction, app->view.preview_scale);
    if (zoom == app->view.preview_scale) return false;
    float width = 0, height = 0;
    if (app_output_size(app, &width, &height) && width > 0 && can_reanchor(height)) {
        const float pane_width = sheets_pane_width(width, app->view.divider_ratio);
        reanchor_sheets(app, height, pane_width, pane_width, app->view.preview_scale, zoom);
    }
    app->view.preview_scale = zoom;
    app_save_settings(app);
    return true;
}

bool app_reset_preview_scale(App *app) {
    if (app->view.preview_scale == 1.0f) return false;
    float width = 0, height = 0;
    if (app_output_size(app, &width, &height) && width > 0 && can_reanchor(height)) {
        const float pane_width = sheets_pane_width(width, app->view.divider_ratio);
        reanchor_sheets(app, height, pane_width, pane_width, app->view.preview_scale, 1.0f);
    }
    app->view.preview_scale = 1.0f;
    app_save_settings(app);
    return true;
}

bool app_divider_grab(App *app, float output_width, float output_height) {
    if (!in_preview(app)) return false;
    const float divider = output_width * app->view.divider_ratio;
    const bool over = app->view.pointer_x >= divider - kDividerGrabHalfWidth &&
                      app->view.pointer_x <= divider + kDividerGrabHalfWidth &&
                      app->view.pointer_y >= APP_TOOLBAR_HEIGHT &&
                      app->view.pointer_y <= output_height - APP_STATUS_BAR_HEIGHT;
    if (over) app->view.divider_dragging = true;
    return over;
}

void app_divider_move(App *app) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height) || !(width > 0)) return;
    const float ratio = std::clamp(app->view.pointer_x / width, kMinimumDividerRatio, kMaximumDividerRatio);
    if (ratio == app->view.divider_ratio) return;
    if (can_reanchor(height))
        reanchor_sheets(app, height, sheets_pane_width(width, app->view.divider_ratio),
                        sheets_pane_width(width, ratio), app->view.preview_scale, app->view.preview_scale);
    app->view.divider_ratio = ratio;
}

void app_wheel_scroll(App *app, const SDL_MouseWheelEvent *wheel) {
    app->view.pointer_x = wheel->mouse_x;
    app->view.pointer_y = wheel->mouse_y;
    float width = 0, height = 0;
    if (!in_preview(app) || !app_output_size(app, &width, &height)) return;
    // The upper limit depends on the content and is applied by the next frame.
    float &scroll = app->view.pointer_x < width * app->view.divider_ratio ? app->workspace.preview_scroll
                                                                          : app->workspace.editor_scroll;
    scroll = std::max(0.0f, scroll + wheel->y * -kWheelNotch);
}
