// Dragging an image in the page strip to another place in the order: the
// press arms it, a few units of motion make it a drag, a marker shows the gap
// it would go into, and the release moves it there as one edit.
#include <cmath>

#include "window.h"

namespace {

// Less motion than this is a click that wobbled.
constexpr float kDragThreshold = 6.0f;
constexpr float kMarkerThickness = 3.0f;

// The gap under the pointer: before the image under it when the pointer is on
// its upper half, after it on its lower half; -1 off the images.
int64_t slot_under_pointer(const App *app) {
    app_strip_image_hit hit{};
    if (!app_strip_image_hit_now(app, &hit)) return -1;
    kestro_source_info info{};
    if (kestro_document_source_at(app->workspace.document, hit.image, &info) != KESTRO_STATUS_OK) return -1;
    const bool lower_half = hit.source_row >= info.height / 2.0;
    return static_cast<int64_t>(hit.image) + (lower_half ? 1 : 0);
}

void end_drag(App *app) {
    app->view.image_drag_index = -1;
    app->view.image_drag_moving = false;
}

// The top of the first slice of image `image` in the page strip as the last
// frame drew it, or the bottom of the last image's last slice for the end.
bool gap_y(const App *app, size_t slot, float *out_y, float *out_x, float *out_width) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return false;
    const kestro_layout &layout = app->workspace.layout;
    const kestro_page_strip strip = app_page_strip_drawn(app, app_page_strip_pane(app, width));
    const bool at_end = slot >= app->workspace.tile_set_count;
    bool found = false;
    float top = strip.first_top;
    for (size_t p = 0; p < layout.page_count; ++p) {
        const kestro_page &page = layout.pages[p];
        for (size_t k = 0; k < page.slice_count; ++k) {
            const kestro_slice &slice = layout.slices[page.first_slice + k];
            const float slice_top = top + static_cast<float>(slice.y) * strip.scale;
            if (!at_end && slice.source == slot) {
                *out_y = slice_top;
                found = true;
                break;
            }
            if (at_end && slice.source + 1 == slot) {
                *out_y = slice_top + static_cast<float>(slice.height) * strip.scale;
                found = true;
            }
        }
        if (found && !at_end) break;
        top = kestro_page_strip_next_top(strip, top, page.height);
    }
    *out_x = strip.page_x;
    *out_width = strip.page_width;
    return found;
}

}  // namespace

void app_image_drag_press(App *app) {
    end_drag(app);
    if (!app_image_order_editable(app) || app->workspace.tile_set_count < 2) return;
    app_image_controls controls{};
    if (app_image_controls_now(app, &controls) &&
        app_image_control_hovered(controls, app->view.pointer_x, app->view.pointer_y) >= 0)
        return;
    app->view.image_drag_index = app_image_under_pointer(app);
    app->view.image_drag_start_y = app->view.pointer_y;
}

bool app_image_drag_motion(App *app) {
    if (app->view.image_drag_index < 0) return false;
    if (!app->view.image_drag_moving &&
        std::fabs(app->view.pointer_y - app->view.image_drag_start_y) >= kDragThreshold)
        app->view.image_drag_moving = true;
    return app->view.image_drag_moving;
}

int64_t app_image_drag_slot(const App *app) {
    if (app->view.image_drag_index < 0 || !app->view.image_drag_moving) return -1;
    return slot_under_pointer(app);
}

bool app_image_drag_release(App *app) {
    const int64_t from = app->view.image_drag_index;
    const bool moving = app->view.image_drag_moving;
    const int64_t slot = app_image_drag_slot(app);
    end_drag(app);
    if (from < 0 || !moving) return false;
    // A gap right before or after the image itself leaves it where it is.
    if (slot >= 0 && slot != from && slot != from + 1) {
        const int64_t to = slot > from ? slot - 1 : slot;
        app_move_image_to(app, static_cast<size_t>(from), static_cast<size_t>(to));
    }
    return true;
}

bool app_image_drag_cancel(App *app) {
    const bool was = app->view.image_drag_index >= 0 && app->view.image_drag_moving;
    end_drag(app);
    return was;
}

void app_draw_image_drag_marker(App *app) {
    const int64_t slot = app_image_drag_slot(app);
    float y = 0, x = 0, width = 0;
    if (slot < 0 || !gap_y(app, static_cast<size_t>(slot), &y, &x, &width)) return;
    draw_fill_rect(app->view.renderer, APP_ACCENT,
                   SDL_FRect{x - 4, y - kMarkerThickness / 2, width + 8, kMarkerThickness});
}
