// Moving the preview: zoom levels, dragging the pane divider, the wheel and
// the scroll keys, the two panes following each other, and edits that keep
// the view on the place edited. A change of sheet width re-anchors the sheets
// pane so the view stays on the content it showed. The pane the user moves
// leads and the other is put at the same place; the frame only clamps, so
// the follower never moves the leader back.
#include <algorithm>
#include <cmath>

#include "window.h"

namespace {

constexpr float kDividerGrabHalfWidth = 6.0f;
constexpr float kMinimumDividerRatio = 0.18f;
constexpr float kMaximumDividerRatio = 0.82f;
constexpr float kWorkspaceChrome = APP_TOOLBAR_HEIGHT + APP_STATUS_BAR_HEIGHT;
// The pane's side insets: a zoomed sheet's edge stays this far inside.
constexpr float kPaneSideInset = 16.0f;
// Within this of its end a pane counts as at its end.
constexpr float kAtEnd = 0.5f;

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

size_t columns_of(const App *app) {
    return kestro_columns_normalize(app->workspace.columns);
}

size_t sheet_count_of(const App *app) {
    return kestro_sheet_count(
        kestro_slice_unit_count(app->workspace.layout.slices, app->workspace.layout.slice_count),
        columns_of(app));
}

// The sheets pane's scroll after its sheets change width, for a change of pane
// width, of zoom, or both.
void reanchor_sheets(App *app, float output_height, float old_sheet_width, float new_sheet_width) {
    const float scroll = kestro_preview_scroll_reanchor_paper(
        sheet_count_of(app), app->workspace.preview_scroll, output_height - kWorkspaceChrome, old_sheet_width,
        new_sheet_width, app->workspace.paper);
    app_set_pane_scrolls(app, scroll, app->workspace.editor_scroll);
}

float fit_zoom(const App *app, const app_preview_panes &panes) {
    return kestro_preview_fit_zoom(panes.pane_width, panes.view_height, app->workspace.paper);
}

// The strip's scroll that shows, at its top, what the sheets pane shows at its top scrolled by `scroll`.
float strip_scroll_following(const App *app, const app_preview_panes &panes, float scroll) {
    const kestro_layout &layout = app->workspace.layout;
    if (panes.sheets.max_scroll > 0.0f && scroll >= panes.sheets.max_scroll - kAtEnd)
        return panes.strip.max_scroll;
    const kestro_pane_place sheet = kestro_sheets_pane_place(panes.sheets, panes.sheet_count, scroll);
    const kestro_pane_place page = kestro_page_place_of_sheet(&layout, columns_of(app), sheet);
    return std::min(kestro_page_strip_scroll_to(panes.strip, layout.pages, layout.page_count, page),
                    panes.strip.max_scroll);
}

float sheets_scroll_following(const App *app, const app_preview_panes &panes, float scroll) {
    const kestro_layout &layout = app->workspace.layout;
    if (panes.strip.max_scroll > 0.0f && scroll >= panes.strip.max_scroll - kAtEnd)
        return panes.sheets.max_scroll;
    const kestro_pane_place page =
        kestro_page_strip_place(panes.strip, layout.pages, layout.page_count, scroll);
    const kestro_pane_place sheet = kestro_sheet_place_of_page(&layout, columns_of(app), page);
    return std::min(kestro_sheets_pane_scroll_to(panes.sheets, sheet), panes.sheets.max_scroll);
}

// Within half a pixel of the end is the end, so that a view re-anchored there
// is recognised as at the end by the next step.
float limited(float scroll, float max_scroll) {
    if (std::isnan(scroll)) return 0.0f;
    if (scroll >= max_scroll - kAtEnd) return max_scroll;
    return std::clamp(scroll, 0.0f, max_scroll);
}

void set_zoom(App *app, float zoom) {
    app_preview_panes panes{};
    if (!app_preview_panes_now(app, &panes)) {
        app->view.preview_scale = zoom;
        return;
    }
    const float old_width = panes.sheets.sheet_width;
    const float new_width =
        kestro_preview_sheet_width(panes.pane_width, panes.view_height, zoom, app->workspace.paper);
    float width = 0, height = 0;
    if (app_output_size(app, &width, &height)) reanchor_sheets(app, height, old_width, new_width);
    // Across, the point of the sheets at the middle of the pane stays there.
    const float middle = panes.pane_width / 2;
    const float share = old_width > 0.0f ? (middle - panes.sheets.sheet_x) / old_width : 0.5f;
    app->view.preview_scroll_x = std::max(0.0f, kPaneSideInset - middle + share * new_width);
    app->view.preview_scale = zoom;
    app_scroll_pane(app, APP_PANE_SHEETS, app->workspace.preview_scroll);
}

// ---------------------------------------------------------------- a place in the page strip

// Where an image shows in the page strip: one of its rows, and how far below
// the top of the view (negative above it) that row is.
struct ViewAnchor {
    bool set;
    uint64_t image;
    double row;
    float offset;
};

// The image row shown at strip scroll `at`, as the layout's slices show it.
bool row_at(const App *app, const app_preview_panes &panes, float at, size_t *source, double *row) {
    const kestro_layout &layout = app->workspace.layout;
    if (layout.pages == nullptr || layout.page_count == 0) return false;
    const kestro_pane_place place = kestro_page_strip_place(panes.strip, layout.pages, layout.page_count, at);
    const kestro_page &page = layout.pages[place.index];
    const double layout_row = static_cast<double>(place.fraction) * page.height;
    const size_t end = std::min(page.first_slice + page.slice_count, layout.slice_count);
    const kestro_slice *found = nullptr;
    for (size_t i = page.first_slice; i < end; ++i)
        if (found == nullptr || layout.slices[i].y <= layout_row) found = &layout.slices[i];
    if (found == nullptr || found->height == 0) return false;
    const double into = std::clamp(layout_row - found->y, 0.0, static_cast<double>(found->height));
    *source = found->source;
    *row = found->source_y + into * found->source_rows / found->height;
    return true;
}

// The strip scroll that shows `row` of image `source` at the top of the view;
// rows no slice shows go to the nearest that does.
bool scroll_of_row(const App *app, const app_preview_panes &panes, size_t source, double row, float *scroll) {
    const kestro_layout &layout = app->workspace.layout;
    if (layout.pages == nullptr) return false;
    for (size_t p = 0; p < layout.page_count; ++p) {
        const kestro_page &page = layout.pages[p];
        const size_t end = std::min(page.first_slice + page.slice_count, layout.slice_count);
        for (size_t i = page.first_slice; i < end; ++i) {
            const kestro_slice &slice = layout.slices[i];
            if (slice.source != source || slice.source_rows == 0 || page.height == 0) continue;
            const bool last_of_source = i + 1 >= layout.slice_count || layout.slices[i + 1].source != source;
            if (row >= static_cast<double>(slice.source_y) + slice.source_rows && !last_of_source) continue;
            const double into =
                std::clamp(row - slice.source_y, 0.0, static_cast<double>(slice.source_rows)) /
                slice.source_rows;
            const double layout_row = slice.y + into * slice.height;
            *scroll = kestro_page_strip_scroll_to(panes.strip, layout.pages, layout.page_count,
                                                  {p, static_cast<float>(layout_row / page.height)});
            return true;
        }
    }
    return false;
}

// The image at the top of the page strip's view, at its row there.
ViewAnchor anchor_at_top(const App *app) {
    app_preview_panes panes{};
    size_t source = 0;
    double row = 0;
    if (!in_preview(app) || !app_preview_panes_now(app, &panes) ||
        !row_at(app, panes, panes.strip.scroll, &source, &row) || source >= app->workspace.tile_set_count)
        return ViewAnchor{};
    return ViewAnchor{true, app->workspace.tile_sets[source].id, row, 0.0f};
}

// Image `index` where it shows: its row at the top when it reaches above the
// view, else its first row where that is.
ViewAnchor anchor_on_image(const App *app, size_t index) {
    const ViewAnchor top = anchor_at_top(app);
    app_preview_panes panes{};
    if (!top.set || index >= app->workspace.tile_set_count || !app_preview_panes_now(app, &panes)) return top;
    const uint64_t id = app->workspace.tile_sets[index].id;
    if (top.image == id) return top;
    const kestro_source &source = app->workspace.document->sources[index];
    float scroll = 0.0f;
    if (!scroll_of_row(app, panes, index, source.shown_top, &scroll)) return top;
    return ViewAnchor{true, id, static_cast<double>(source.shown_top), scroll - panes.strip.scroll};
}

void restore_anchor(App *app, const ViewAnchor &anchor) {
    app_preview_panes panes{};
    if (!anchor.set || !in_preview(app) || !app_preview_panes_now(app, &panes)) return;
    for (size_t i = 0; i < app->workspace.tile_set_count; ++i) {
        if (app->workspace.tile_sets[i].id != anchor.image) continue;
        float scroll = 0.0f;
        if (scroll_of_row(app, panes, i, anchor.row, &scroll))
            app_scroll_pane(app, APP_PANE_STRIP, scroll - anchor.offset);
        return;
    }
}

}  // namespace

bool app_preview_panes_now(const App *app, app_preview_panes *out_panes) {
    *out_panes = app_preview_panes{};
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height) || !(width > 0) || !can_reanchor(height)) return false;
    app_preview_panes &p = *out_panes;
    p.pane_width = sheets_pane_width(width, app->view.divider_ratio);
    p.view_height = height - kWorkspaceChrome;
    p.sheet_count = sheet_count_of(app);
    p.sheets =
        kestro_sheets_pane_geometry_paper(p.pane_width, p.view_height, app->view.preview_scale, p.sheet_count,
                                          app->workspace.preview_scroll, app->workspace.paper);
    kestro_sheets_pane_across(&p.sheets, p.pane_width, app->view.preview_scroll_x);
    p.strip_pane = app_page_strip_pane(app, width);
    p.strip = kestro_page_strip_geometry(p.strip_pane.x, p.strip_pane.width, p.view_height,
                                         app->workspace.layout.pages, app->workspace.layout.page_count,
                                         app->workspace.editor_scroll);
    return true;
}

float app_preview_zoom_factor(const App *app) {
    app_preview_panes panes{};
    const float fit = app_preview_panes_now(app, &panes) ? fit_zoom(app, panes) : 1.0f;
    return kestro_preview_zoom_resolve(app->view.preview_scale, fit);
}

bool app_preview_zoom_can_step(const App *app, int32_t direction) {
    app_preview_panes panes{};
    const float fit = app_preview_panes_now(app, &panes) ? fit_zoom(app, panes) : 1.0f;
    return kestro_preview_zoom_step(direction, app->view.preview_scale, fit) != app->view.preview_scale;
}

bool app_adjust_preview_scale(App *app, int32_t direction) {
    app_preview_panes panes{};
    const float fit = app_preview_panes_now(app, &panes) ? fit_zoom(app, panes) : 1.0f;
    const float zoom = kestro_preview_zoom_step(direction, app->view.preview_scale, fit);
    if (zoom == app->view.preview_scale) return false;
    set_zoom(app, zoom);
    app_save_settings(app);
    return true;
}

bool app_reset_preview_scale(App *app) {
    if (app->view.preview_scale == KESTRO_PREVIEW_ZOOM_FIT) return false;
    set_zoom(app, KESTRO_PREVIEW_ZOOM_FIT);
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
    if (can_reanchor(height)) {
        const float view_height = height - kWorkspaceChrome;
        const auto sheet_width = [&](float r) {
            return kestro_preview_sheet_width(sheets_pane_width(width, r), view_height,
                                              app->view.preview_scale, app->workspace.paper);
        };
        reanchor_sheets(app, height, sheet_width(app->view.divider_ratio), sheet_width(ratio));
    }
    app->view.divider_ratio = ratio;
}

app_pane app_pane_under_pointer(const App *app) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return APP_PANE_SHEETS;
    return app->view.pointer_x >= width * app->view.divider_ratio ? APP_PANE_STRIP : APP_PANE_SHEETS;
}

void app_wheel_scroll(App *app, const SDL_MouseWheelEvent *wheel) {
    app->view.pointer_x = wheel->mouse_x;
    app->view.pointer_y = wheel->mouse_y;
    app_preview_panes panes{};
    if (!in_preview(app) || !app_preview_panes_now(app, &panes)) return;
    const float sign = wheel->direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    float down = -wheel->y * sign * KESTRO_PREVIEW_WHEEL_NOTCH;
    float across = wheel->x * sign * KESTRO_PREVIEW_WHEEL_NOTCH;
    if ((SDL_GetModState() & SDL_KMOD_SHIFT) != 0) {
        across += down;
        down = 0.0f;
    }
    const app_pane pane = app_pane_under_pointer(app);
    if (pane == APP_PANE_SHEETS && across != 0.0f)
        app_scroll_sheets_across(app, panes.sheets.scroll_x + across);
    if (down == 0.0f) return;
    app_scroll_pane(app, pane, (pane == APP_PANE_SHEETS ? panes.sheets.scroll : panes.strip.scroll) + down);
}

void app_scroll_pane(App *app, app_pane pane, float scroll) {
    app_preview_panes panes{};
    if (!app_preview_panes_now(app, &panes)) return;
    if (pane == APP_PANE_SHEETS) {
        const float sheets = limited(scroll, panes.sheets.max_scroll);
        app_set_pane_scrolls(app, sheets, strip_scroll_following(app, panes, sheets));
    } else {
        const float strip = limited(scroll, panes.strip.max_scroll);
        app_set_pane_scrolls(app, sheets_scroll_following(app, panes, strip), strip);
    }
    app_request_frame(app);
}

void app_scroll_sheets_across(App *app, float scroll_x) {
    app_preview_panes panes{};
    if (!app_preview_panes_now(app, &panes)) return;
    app->view.preview_scroll_x = limited(scroll_x, panes.sheets.max_scroll_x);
    app_request_frame(app);
}

bool app_navigation_key(App *app, const SDL_KeyboardEvent &key, app_pane pane) {
    if ((key.mod & (SDL_KMOD_CTRL | SDL_KMOD_GUI | SDL_KMOD_ALT)) != 0) return false;
    switch (key.key) {
        case SDLK_PAGEUP:
        case SDLK_PAGEDOWN:
        case SDLK_HOME:
        case SDLK_END:
        case SDLK_UP:
        case SDLK_DOWN:
        case SDLK_LEFT:
        case SDLK_RIGHT:
            break;
        default:
            return false;
    }
    app_preview_panes panes{};
    if (!in_preview(app) || !app_preview_panes_now(app, &panes)) return false;
    const kestro_layout &layout = app->workspace.layout;
    const bool sheets = pane == APP_PANE_SHEETS;
    const float scroll = sheets ? panes.sheets.scroll : panes.strip.scroll;
    const auto page_step = [&](int32_t direction) {
        return sheets ? kestro_sheets_pane_page_step(panes.sheets, panes.sheet_count, panes.view_height,
                                                     direction)
                      : kestro_page_strip_page_step(panes.strip, layout.pages, layout.page_count,
                                                    panes.view_height, direction);
    };
    switch (key.key) {
        case SDLK_PAGEUP:
            app_scroll_pane(app, pane, page_step(-1));
            break;
        case SDLK_PAGEDOWN:
            app_scroll_pane(app, pane, page_step(+1));
            break;
        case SDLK_HOME:
            app_scroll_pane(app, pane, 0.0f);
            break;
        case SDLK_END:
            app_scroll_pane(app, pane, sheets ? panes.sheets.max_scroll : panes.strip.max_scroll);
            break;
        case SDLK_UP:
            app_scroll_pane(app, pane, scroll - KESTRO_PREVIEW_LINE_STEP);
            break;
        case SDLK_DOWN:
            app_scroll_pane(app, pane, scroll + KESTRO_PREVIEW_LINE_STEP);
            break;
        default:  // across: only zoomed sheets are wider than their pane
            app_scroll_sheets_across(app, panes.sheets.scroll_x + (key.key == SDLK_LEFT ? -1.0f : 1.0f) *
                                                                      KESTRO_PREVIEW_LINE_STEP);
            break;
    }
    return true;
}

void app_preview_page_text(const App *app, char *text, size_t size) {
    if (size == 0) return;
    text[0] = '\0';
    app_preview_panes panes{};
    if (!in_preview(app) || !app_preview_panes_now(app, &panes) || panes.sheet_count == 0) return;
    const kestro_pane_place place =
        kestro_sheets_pane_place(panes.sheets, panes.sheet_count, panes.sheets.scroll);
    SDL_snprintf(text, size, kestro_text(app->view.locale, KESTRO_TEXT_PAGE_OF), place.index + 1,
                 panes.sheet_count);
}

bool app_undo_keeping_view(App *app) {
    const ViewAnchor anchor = anchor_at_top(app);
    if (!app_undo(app)) return false;
    restore_anchor(app, anchor);
    return true;
}

bool app_redo_keeping_view(App *app) {
    const ViewAnchor anchor = anchor_at_top(app);
    if (!app_redo(app)) return false;
    restore_anchor(app, anchor);
    return true;
}

bool app_remove_image_keeping_view(App *app, size_t index) {
    ViewAnchor anchor = anchor_at_top(app);
    if (index < app->workspace.tile_set_count && anchor.set &&
        anchor.image == app->workspace.tile_sets[index].id) {
        // The image at the top goes: its neighbour takes its place there.
        const size_t count = app->workspace.tile_set_count;
        if (count > 1) {
            const size_t neighbour = index + 1 < count ? index + 1 : index - 1;
            anchor =
                ViewAnchor{true, app->workspace.tile_sets[neighbour].id,
                           static_cast<double>(app->workspace.document->sources[neighbour].shown_top), 0.0f};
        }
    }
    if (!app_remove_image(app, index)) return false;
    restore_anchor(app, anchor);
    return true;
}

bool app_move_image_keeping_view(App *app, size_t index, int32_t direction) {
    const ViewAnchor anchor = anchor_on_image(app, index);
    if (!app_move_image(app, index, direction)) return false;
    restore_anchor(app, anchor);
    return true;
}
