// The control drawn on the image under the pointer in the page strip: which
// image that is, its buttons and their tooltips. Its buttons remove or move
// the image through the edit room.
#include <initializer_list>

#include "window.h"

namespace {

// Buttons are 24-unit squares, 4 apart, set 6 in from the page's right edge and the image's top.
constexpr float kControlSize = 24.0f;
constexpr float kControlGap = 4.0f;
constexpr float kControlInset = 6.0f;
constexpr float kTipTextSize = 13.0f;
constexpr SDL_Color kControlFill{30, 30, 30, 170};
constexpr SDL_Color kControlHovered{0, 102, 204, 230};
constexpr SDL_Color kGlyph{255, 255, 255, 255};
constexpr SDL_Color kGlyphDisabled{150, 150, 150, 255};
constexpr SDL_Color kTipFill{40, 40, 40, 235};
// Indexed by the control's number, so this order must follow the control constants.
constexpr kestro_text_id kControlTips[] = {KESTRO_TEXT_TIP_MOVE_IMAGE_UP, KESTRO_TEXT_TIP_MOVE_IMAGE_DOWN,
                                           KESTRO_TEXT_TIP_REMOVE_IMAGE};

// The slice at layout row `row` of page `page`; null for none.
const kestro_slice *slice_at(const kestro_layout &layout, const kestro_page &page, double row) {
    // The row is in layout units from the page's top. Slices are half-open [y, y + height). The
    // count check also stops a page from naming slices past the layout's list.
    for (size_t k = 0; k < page.slice_count && page.first_slice + k < layout.slice_count; ++k) {
        const kestro_slice &slice = layout.slices[page.first_slice + k];
        if (row >= slice.y && row < static_cast<double>(slice.y) + slice.height) return &slice;
    }
    return nullptr;
}

}  // namespace

bool app_strip_image_hit_now(const App *app, app_strip_image_hit *out_hit) {
    float width = 0, height = 0;
    if (!app->workspace.layout_ready || app->workspace.layout.pages == nullptr ||
        !app_output_size(app, &width, &height))
        return false;
    // Written as a negation so a NaN pointer also fails. Only the part right of the divider is the
    // strip.
    if (!(app->view.pointer_x > width * app->view.divider_ratio)) return false;
    // A page-break handle's edges touch the pages; there the handle wins.
    if (app_split_handle_under_pointer(app) != -1) return false;
    // Accepts a pointer up to 16 units above the content's top, and none over the status bar.
    if (app->view.pointer_y < KESTRO_PANE_CONTENT_TOP - 16.0f ||
        app->view.pointer_y > height - APP_STATUS_BAR_HEIGHT)
        return false;
    const kestro_page_strip strip = app_page_strip_drawn(app, app_page_strip_pane(app, width));
    if (app->view.pointer_x < strip.page_x || app->view.pointer_x > strip.page_x + strip.page_width)
        return false;
    float top = strip.first_top;
    // Walks the pages from the first drawn top and stops once a page top lies below the pointer.
    for (size_t i = 0; i < app->workspace.layout.page_count && top <= app->view.pointer_y; ++i) {
        const kestro_page &page = app->workspace.layout.pages[i];
        if (app->view.pointer_y < top + kestro_page_strip_page_height(strip, page.height)) {
            const kestro_slice *slice =
                slice_at(app->workspace.layout, page, (app->view.pointer_y - top) / strip.scale);
            // A slice naming a source past the loaded tile sets counts as no image.
            if (slice == nullptr || slice->source >= app->workspace.tile_set_count) return false;
            const float slice_top = top + static_cast<float>(slice->y) * strip.scale;
            // Example: slice_top 100, scale 0.5 and pointer 150 put the pointer 100 layout units
            // in. On a slice 400 high that is 0.25, so with source_y 2000 and source_rows 1200 the
            // row is 2300.
            const double into_slice = (app->view.pointer_y - slice_top) / strip.scale / slice->height;
            const double row = slice->source_y + into_slice * slice->source_rows;
            *out_hit = app_strip_image_hit{
                slice->source, slice_top,        slice_top + static_cast<float>(slice->height) * strip.scale,
                strip.page_x,  strip.page_width, row};
            return true;
        }
        top = kestro_page_strip_next_top(strip, top, page.height);
    }
    return false;
}

namespace {

// A cross for remove, a triangle pointing up or down for the moves.
void draw_control_glyph(SDL_Renderer *renderer, int32_t control, const SDL_FRect &b, SDL_Color colour) {
    draw_set_colour(renderer, colour);
    const float cx = b.x + b.w / 2, cy = b.y + b.h / 2, r = b.w / 4;
    if (control == APP_IMAGE_CONTROL_REMOVE) {
        // Three strokes half a unit apart thicken the cross. With a 24-unit button, r is 6.
        for (float d : {-0.5f, 0.0f, 0.5f}) {
            draw_line(renderer, cx - r + d, cy - r, cx + r + d, cy + r);
            draw_line(renderer, cx - r + d, cy + r, cx + r + d, cy - r);
        }
        return;
    }
    // The tip points up for up and down for down; the base is as wide as the glyph.
    const float tip = control == APP_IMAGE_CONTROL_UP ? -1.0f : 1.0f;
    // With r 6 pointing up, the tip sits 3 above the centre and the 12-wide base 3 below it.
    const SDL_FPoint triangle[] = {
        {cx, cy + tip * r / 2}, {cx + r, cy - tip * r / 2}, {cx - r, cy - tip * r / 2}};
    draw_convex_fill(renderer, triangle);
}

void draw_control_tooltip(App *app, const SDL_FRect &button, kestro_text_id id) {
    const char *text = kestro_text(app->view.locale, id);
    const float width = app_text_width(app, text, kTipTextSize) + 12;
    const float height = app_text_height(app, text, kTipTextSize) + 6;
    // Right-aligned under the button, but pushed right to stay at or past the left edge of the
    // window.
    const SDL_FRect box{SDL_max(button.x + button.w - width, 0.0f), button.y + button.h + 4, width, height};
    draw_fill_rect(app->view.renderer, kTipFill, box);
    app_draw_text_sized(app, text, 255, 255, 255, box.x + 6, box.y + 3, kTipTextSize);
}

}  // namespace

int64_t app_image_under_pointer(const App *app) {
    app_strip_image_hit hit{};
    // Returns -1 when the pointer is on no image.
    return app_strip_image_hit_now(app, &hit) ? static_cast<int64_t>(hit.image) : -1;
}

bool app_image_controls_now(const App *app, app_image_controls *out_controls) {
    *out_controls = app_image_controls{};
    out_controls->image = -1;
    app_strip_image_hit hit{};
    if (!app_image_order_editable(app) || !app_strip_image_hit_now(app, &hit)) return false;
    const float right = hit.page_x + hit.page_width - kControlInset;
    // The row sits at the image's top on this page, or at the top of the view when that is scrolled away,
    // and never below the image's end, so the pointer on a button is still on the image.
    float top = SDL_max(hit.top, KESTRO_PANE_CONTENT_TOP) + kControlInset;
    top = SDL_min(top, hit.bottom - kControlSize - 1.0f);
    // Fails when the cap pushes the row above the image, meaning the image is too short on screen.
    // It also fails when the page is narrower than 96 units.
    if (top < hit.top || hit.page_width < 3 * (kControlSize + kControlGap) + 2 * kControlInset) return false;
    out_controls->image = static_cast<int64_t>(hit.image);
    // Buttons are right-aligned. The last one ends kControlGap left of `right`, i.e. 10 units
    // inside the page.
    for (int32_t i = 0; i < APP_IMAGE_CONTROL_COUNT; ++i) {
        const float x =
            right - static_cast<float>(APP_IMAGE_CONTROL_COUNT - i) * (kControlSize + kControlGap);
        out_controls->buttons[i] = SDL_FRect{x, top, kControlSize, kControlSize};
    }
    // Up is off for the first image and down for the last. Remove is always allowed.
    out_controls->enabled[APP_IMAGE_CONTROL_UP] = hit.image > 0;
    out_controls->enabled[APP_IMAGE_CONTROL_DOWN] = hit.image + 1 < app->workspace.tile_set_count;
    out_controls->enabled[APP_IMAGE_CONTROL_REMOVE] = true;
    return true;
}

int32_t app_image_control_hovered(const app_image_controls &controls, float x, float y) {
    if (controls.image < 0) return -1;
    for (int32_t i = 0; i < APP_IMAGE_CONTROL_COUNT; ++i) {
        const SDL_FRect &b = controls.buttons[i];
        if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) return i;
    }
    return -1;
}

bool app_image_control_click(App *app) {
    app_image_controls controls{};
    if (!app_image_controls_now(app, &controls)) return false;
    const int32_t button = app_image_control_hovered(controls, app->view.pointer_x, app->view.pointer_y);
    if (button < 0) return false;
    // A click on a disabled button is still used up, so it does not fall through to the strip
    // beneath.
    if (!controls.enabled[button]) return true;
    const auto image = static_cast<size_t>(controls.image);
    // The image is removed or moved one place through the calls that keep the view steady.
    if (button == APP_IMAGE_CONTROL_REMOVE)
        app_remove_image_keeping_view(app, image);
    else
        app_move_image_keeping_view(app, image, button == APP_IMAGE_CONTROL_UP ? -1 : +1);
    return true;
}

void app_draw_image_controls(App *app) {
    app_image_controls controls{};
    if (!app_image_controls_now(app, &controls)) return;
    const int32_t hovered = app_image_control_hovered(controls, app->view.pointer_x, app->view.pointer_y);
    for (int32_t i = 0; i < APP_IMAGE_CONTROL_COUNT; ++i) {
        const SDL_FRect &b = controls.buttons[i];
        // The hover colour shows only on enabled buttons.
        draw_fill_rect(app->view.renderer,
                       i == hovered && controls.enabled[i] ? kControlHovered : kControlFill, b);
        draw_control_glyph(app->view.renderer, i, b, controls.enabled[i] ? kGlyph : kGlyphDisabled);
    }
    // The tooltip also shows for a disabled button, but never while a modal panel is open.
    if (hovered >= 0 && !app_modal_panel_open(app))
        draw_control_tooltip(app, controls.buttons[hovered], kControlTips[hovered]);
}
