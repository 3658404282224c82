// Dragging page breaks in the page strip: how a handle looks, which handle is
// under the pointer, and moving a break by pinning it with a manual split hint
// in the source image it falls into, on the quietest row near the drop.
#include "window.h"

namespace {

constexpr SDL_Color kHandleActive{0, 102, 204, 225};
constexpr SDL_Color kHandleHovered{74, 144, 226, 120};
constexpr SDL_Color kHandleIdle{132, 132, 132, 255};
constexpr SDL_Color kHandleGrip{220, 220, 220, 220};
// Centres of the grip dots, from the middle of the handle.
constexpr float kGripDotOffsets[] = {-10.0f, -5.0f, 0.0f, 5.0f, 10.0f};
constexpr float kGripDotSize = 2.0f;

constexpr uint64_t kLayoutWidth = 1000;  // layout units across a page
// How far from the drop, in pixels of the strip, a break looks for a quiet row.
constexpr double kSnapPixels = 12.0;

// ---------------------------------------------------------------- the stack

// One source as it lies in the stack: its first layout row, its height in
// layout rows (H) and in shown pixel rows (h), and its first shown row.
struct StackedSource {
    size_t index;
    uint64_t start;
    uint64_t rows;
    uint64_t pixel_height;
    uint32_t first_row;
};

// A source with no pixels takes no rows, so it never holds a break and is never divided by.
// A crop narrows it, which scales it up as the layout does.
uint64_t layout_rows(const kestro_source &source) {
    const uint64_t width = kestro_source_crop_width(&source);
    const uint64_t rows = kestro_source_shown_end(&source) - kestro_source_shown_first(&source);
    if (width == 0 || rows == 0) return 0;
    return (kLayoutWidth * rows + width - 1) / width;
}

// Visits the sources from the top of the stack until `visit` returns false.
// Screens joined to the one above follow it without a gap, as the layout stacks them.
template <typename Visit>
void walk_stack(const App *app, Visit &&visit) {
    uint64_t start = 0;
    const kestro_document *document = app->workspace.document;
    const size_t count = kestro_document_source_count(document);
    for (size_t j = 0; j < count; ++j) {
        const kestro_source &shown = document->sources[j];
        if (j > 0 && !shown.joins_previous) start += app->workspace.layout_options.source_gap;
        const uint32_t first_row = kestro_source_shown_first(&shown);
        const StackedSource source{j, start, layout_rows(shown), kestro_source_shown_end(&shown) - first_row,
                                   first_row};
        if (!visit(source)) return;
        start += source.rows;
    }
}

// The source strictly containing layout row `row`: a row on a source's first
// row, between two sources or past the last one lies in none.
bool source_containing(const App *app, uint64_t row, StackedSource *out_source) {
    bool found = false;
    walk_stack(app, [&](const StackedSource &source) {
        if (source.start < row && row < source.start + source.rows) {
            *out_source = source;
            found = true;
        }
        return !found;
    });
    return found;
}

// Layout row `row` of a source scaled back to the nearest image row, kept
// off the source's first shown row and inside its shown rows.
uint32_t nearest_source_row(const StackedSource &source, uint64_t row) {
    uint64_t pixel_row = (source.rows / 2 + (row - source.start) * source.pixel_height) / source.rows;
    if (pixel_row == 0) pixel_row = 1;
    if (pixel_row >= source.pixel_height) pixel_row = source.pixel_height - 1;
    return static_cast<uint32_t>(pixel_row + source.first_row);
}

// The row to pin the break dropped at layout row `row` at: the quietest cut
// within a few pixels of the strip, by the profile the layout cuts by, kept
// below the start of the page above; the nearest row where none is quiet.
uint32_t pinned_row(const App *app, const kestro_page &page, const StackedSource &target, uint64_t row,
                    double scale) {
    const auto radius = static_cast<uint32_t>(SDL_ceil(kSnapPixels / scale));
    const uint64_t lower = page.start + 1;
    const uint64_t upper = app->workspace.layout.total_height - 1;
    const uint64_t from = SDL_max(row > radius ? row - radius : 0, lower);
    const uint64_t to = SDL_min(row + radius, upper);
    const kestro_source_placement placement{target.start, static_cast<uint32_t>(target.rows)};
    const uint32_t snapped = kestro_layout_snap_break(&app->workspace.document->sources[target.index],
                                                      &placement, row, from, to, radius);
    return snapped != 0 ? snapped : nearest_source_row(target, row);
}

// Where a hint on image row `row` lands in the stack, as the layout places it.
uint64_t stacked_hint_position(const StackedSource &source, uint32_t row) {
    const uint64_t shown_row = row - source.first_row;
    return source.start + (shown_row * source.rows + source.pixel_height / 2) / source.pixel_height;
}

// Removes the manual hints that pin a break at layout row `row`; automatic
// hints there stay, so an automatic break loses nothing.
void remove_manual_hints_at(App *app, uint64_t row) {
    walk_stack(app, [&](const StackedSource &source) {
        if (source.pixel_height == 0) return true;
        for (size_t k = kestro_document_split_hint_count(app->workspace.document, source.index); k-- > 0;) {
            kestro_split_hint hint{};
            if (kestro_document_split_hint_at(app->workspace.document, source.index, k, &hint) !=
                KESTRO_STATUS_OK)
                continue;
            if (hint.kind == KESTRO_SPLIT_HINT_MANUAL && hint.row > source.first_row &&
                hint.row < source.first_row + source.pixel_height &&
                stacked_hint_position(source, hint.row) == row)
                app_remove_split_hint(app, source.index, k);
        }
        return true;
    });
}

// ---------------------------------------------------------------- committing a move

// Where the dragged break would go, in layout rows: anywhere below the start
// of the page above it and above the end of the stack. A short page is the
// user's to make, and a long one gets an automatic break inside it.
double limited_candidate(const App *app, const kestro_page &page, double scale) {
    const double old_break = static_cast<double>(page.start + page.height);
    const double moved =
        (static_cast<double>(app->view.split_drag_y) - static_cast<double>(app->view.split_drag_start_y)) /
        scale;
    const double candidate = old_break + moved;
    const double lower = static_cast<double>(page.start) + 1.0;
    const double upper = static_cast<double>(app->workspace.layout.total_height) - 1.0;
    if (candidate < lower) return lower;
    return candidate > upper ? upper : candidate;
}

// Moves the break below page `page_index` to where the drag ended and says how it went.
kestro_text_id commit_split_move(App *app, size_t page_index, float output_width) {
    const kestro_page &page = app->workspace.layout.pages[page_index];
    const uint64_t old_break = page.start + page.height;
    const double scale = app_page_strip_drawn(app, app_page_strip_pane(app, output_width)).scale;

    const double candidate = limited_candidate(app, page, scale);
    if (candidate < 1.0 || candidate >= static_cast<double>(app->workspace.layout.total_height))
        return KESTRO_TEXT_SPLIT_OUTSIDE;
    const auto row = static_cast<uint64_t>(candidate + 0.5);

    // Without images no source contains the row.
    StackedSource target{};
    if (!source_containing(app, row, &target)) return KESTRO_TEXT_SPLIT_REFUSED;
    const uint32_t pixel_row = pinned_row(app, page, target, row, scale);

    remove_manual_hints_at(app, old_break);
    if (app_add_manual_break(app, target.index, pixel_row) != KESTRO_STATUS_OK)
        return KESTRO_TEXT_SPLIT_REFUSED;
    // A manual break keeps both panes where they were, unlike a rebuild after
    // an import or Auto split. A failed build keeps the previous layout.
    return app_rebuild_layout(app, APP_LAYOUT_SCROLL_KEPT, APP_LAYOUT_FAILURE_KEEPS) == KESTRO_STATUS_OK
               ? KESTRO_TEXT_SPLIT_UPDATED
               : KESTRO_TEXT_SPLIT_REFUSED;
}

}  // namespace

void app_paint_split_handle(App *app, const SDL_FRect &rect, bool active, bool hovered) {
    SDL_Renderer *renderer = app->view.renderer;
    draw_set_colour(renderer, active ? kHandleActive : hovered ? kHandleHovered : kHandleIdle);
    SDL_RenderFillRect(renderer, &rect);

    const float middle = rect.y + rect.h / 2;
    const float centre = rect.x + rect.w / 2;
    draw_set_colour(renderer, kHandleGrip);
    SDL_RenderLine(renderer, rect.x, middle, rect.x + rect.w, middle);
    for (const float offset : kGripDotOffsets) {
        const SDL_FRect dot{centre + offset - kGripDotSize / 2, middle - kGripDotSize / 2, kGripDotSize,
                            kGripDotSize};
        SDL_RenderFillRect(renderer, &dot);
    }
}

int64_t editor_split_at(const App *app, float x, float y, float pane_x, float pane_width) {
    // The same walk the frame draws the handles with, so the handle hit is the one on screen.
    return kestro_page_strip_handle_at(app_page_strip_drawn(app, {pane_x, pane_width}),
                                       app->workspace.layout.pages, app->workspace.layout.page_count, x, y);
}

int64_t app_split_handle_under_pointer(const App *app) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return -1;
    const app_strip_pane pane = app_page_strip_pane(app, width);
    return editor_split_at(app, app->view.pointer_x, app->view.pointer_y, pane.x, pane.width);
}

void app_split_press(App *app) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return;
    if (!(app->view.pointer_x > width * app->view.divider_ratio)) return;
    app->view.split_drag_index = app_split_handle_under_pointer(app);
    if (app->view.split_drag_index == -1) return;
    app->view.split_drag_start_y = app->view.pointer_y;
    app->view.split_drag_y = app->view.pointer_y;
}

void app_split_motion(App *app) {
    if (app->view.split_drag_index != -1) app->view.split_drag_y = app->view.pointer_y;
}

void app_split_release(App *app) {
    float width = 0, height = 0;
    if (app->view.split_drag_index >= 0 && app_output_size(app, &width, &height)) {
        app->view.split_drag_y = app->view.pointer_y;
        // The layout may have changed under the drag; only a break still between two pages moves.
        const auto page = static_cast<uint64_t>(app->view.split_drag_index);
        if (app->workspace.layout.pages != nullptr && page + 1 < app->workspace.layout.page_count) {
            app_edit_begin(app);
            app_set_status_text(app, commit_split_move(app, static_cast<size_t>(page), width));
            app_edit_commit(app, KESTRO_EDIT_MOVE_BREAK);
        }
    }
    app->view.divider_dragging = false;
    app->view.split_drag_index = -1;
}
