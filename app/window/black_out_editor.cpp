// Drawing rectangles to black out on images in the page strip, and taking
// them off again. Shift and a drag on an image draws one in the image's own
// pixels: the corner pressed stays where it was in the image, the other
// follows the pointer and may reach across a page break. The rectangle under
// the pointer shows a small button that removes it.
#include <cmath>

#include "window.h"

namespace {

// Less motion than this is a Shift+click, which selects as a click does.
constexpr float kDrawThreshold = 3.0f;
// Turns pointer events on the page strip into black-out rectangles and draws them. A Shift press
// on an editable image records the source point under it, motion past kDrawThreshold makes it a
// drawing, and release adds the rectangle between that point and the pointer. Each
// screen-to-source conversion walks the strip's pieces, one per page slice of an image. Finding
// the hovered rectangle takes two walks: one picks the topmost rectangle under the pointer, the
// next places its remove button. black_out_drag_image and black_out_drawing carry a drag between
// calls. kRemoveSize is the remove button's side.
constexpr float kRemoveSize = 16.0f;
constexpr float kTipTextSize = 13.0f;
constexpr SDL_Color kDrawingFill{0, 0, 0, 150};
constexpr SDL_Color kRemoveFill{30, 30, 30, 220};
constexpr SDL_Color kRemoveGlyph{255, 255, 255, 255};
constexpr SDL_Color kTipFill{40, 40, 40, 235};

// A rectangle of source pixels, edges as doubles so a drag's corner keeps its fraction.
struct SourceRect {
    double left, top, right, bottom;
};

// The part of `area` that `piece` shows, on screen; false when it shows none.
bool part_on_screen(const App *app, const app_strip_piece &piece, const SourceRect &area,
                    SDL_FRect *out_part) {
    uint32_t first = 0, count = 0;
    app_kept_columns(app, piece.image, &first, &count);
    if (count == 0) return false;
    const SDL_FRect &r = piece.rect;
    // across and down are screen pixels per source column and row. With 200 kept columns on a
    // 400-pixel-wide piece, across is 2, so column first+50 lands at r.x+100.
    const double across = r.w / count, down = r.h / piece.source_rows;
    // Each edge is clamped to the piece, so a rectangle reaching across a page break is cut to the
    // rows this piece shows.
    const double left = SDL_max(r.x + (area.left - first) * across, static_cast<double>(r.x));
    const double right = SDL_min(r.x + (area.right - first) * across, static_cast<double>(r.x + r.w));
    const double top = SDL_max(r.y + (area.top - piece.source_y) * down, static_cast<double>(r.y));
    const double bottom =
        SDL_min(r.y + (area.bottom - piece.source_y) * down, static_cast<double>(r.y + r.h));
    // An area outside this piece's columns or rows ends up with left >= right or top >= bottom
    // after clamping.
    if (left >= right || top >= bottom) return false;
    *out_part = SDL_FRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                          static_cast<float>(bottom - top)};
    return true;
}

SourceRect source_rect_of(const kestro_black_out &area) {
    return {static_cast<double>(area.x), static_cast<double>(area.y),
            static_cast<double>(area.x) + area.width, static_cast<double>(area.y) + area.height};
}

// The remove button of a rectangle whose top shows as `part`: inside its top
// right corner, or on the corner when the rectangle is too small to hold it.
SDL_FRect remove_button(const SDL_FRect &part) {
    // The button goes inside only if the rectangle has 4 pixels to spare each way, which leaves a
    // 2-pixel margin. Otherwise the button is centred on the top right corner.
    if (part.w >= kRemoveSize + 4 && part.h >= kRemoveSize + 4)
        return {part.x + part.w - kRemoveSize - 2, part.y + 2, kRemoveSize, kRemoveSize};
    return {part.x + part.w - kRemoveSize / 2, part.y - kRemoveSize / 2, kRemoveSize, kRemoveSize};
}

// State shared by the two hover walks: the pointer, the band between the toolbar and the status
// bar, and what the first walk found.
struct HoverSearch {
    const App *app;
    float x, y, view_top, view_bottom;
    bool found;
    app_black_out_hover hover;
};

bool shows_top(const app_strip_piece &piece, const kestro_black_out &area) {
    // Only the piece whose source rows contain the rectangle's top row counts, so the remove
    // button appears once even when the rectangle spans several pieces.
    return area.y >= piece.source_y && area.y < piece.source_y + piece.source_rows;
}

bool in_view(const HoverSearch &search, const app_strip_piece &piece) {
    // Pieces wholly above or below the band are scrolled out of sight and are ignored.
    return piece.rect.y <= search.view_bottom && piece.rect.y + piece.rect.h >= search.view_top;
}

void look_for_hover(void *context, const app_strip_piece &piece) {
    auto &search = *static_cast<HoverSearch *>(context);
    if (!in_view(search, piece)) return;
    const kestro_source &source = search.app->workspace.document->sources[piece.image];
    for (size_t k = 0; k < source.black_out_count; ++k) {
        const kestro_black_out &area = source.black_outs[k];
        SDL_FRect part{};
        if (!part_on_screen(search.app, piece, source_rect_of(area), &part)) continue;
        // The button is tested apart from the part because it may sit half outside the rectangle.
        const bool on_button =
            shows_top(piece, area) && draw_rect_contains(remove_button(part), search.x, search.y);
        // A rectangle drawn later lies over those before it, so the last one hit wins.
        if (on_button || draw_rect_contains(part, search.x, search.y)) {
            search.found = true;
            search.hover.image = piece.image;
            search.hover.area = k;
        }
    }
}

// The remove button of the rectangle found, on the part that shows its top.
void place_remove_button(void *context, const app_strip_piece &piece) {
    auto &search = *static_cast<HoverSearch *>(context);
    // hover.area indexes the black_outs that the first walk found on this same image.
    if (piece.image != search.hover.image || !in_view(search, piece)) return;
    const kestro_black_out &area =
        search.app->workspace.document->sources[piece.image].black_outs[search.hover.area];
    SDL_FRect part{};
    if (shows_top(piece, area) && part_on_screen(search.app, piece, source_rect_of(area), &part))
        search.hover.remove = remove_button(part);
}

// The source point of image `image` under (x, y), kept inside the image: a
// point beside it counts as its nearest edge, one in a gap as the row above.
void source_point(const App *app, size_t image, float x, float y, double *out_column, double *out_row) {
    struct Walk {
        size_t image;
        float y;
        bool done;
        double row;
        float page_x, page_width;
    } walk{image, y, false, -1, 0, 0};
    app_strip_pieces_visit(
        app,
        [](void *raw, const app_strip_piece &piece) {
            auto &w = *static_cast<Walk *>(raw);
            if (w.done || piece.image != w.image) return;
            w.page_x = piece.rect.x;
            w.page_width = piece.rect.w;
            // The row resets to a piece's first row on the image's first piece, or when the
            // pointer is at or below that piece's top. A pointer in the gap above a later piece
            // keeps the row where the previous piece ended.
            if (w.row < 0 || w.y >= piece.rect.y) w.row = piece.source_y;
            if (w.y < piece.rect.y) {
                w.done = true;
                return;
            }
            const double into = (w.y - piece.rect.y) / piece.rect.h;
            // For a piece of source rows 0 to 500 at rect.y 100 with height 250, a pointer at y
            // 225 gives into 0.5 and row 250.
            w.row = piece.source_y + SDL_min(into, 1.0) * piece.source_rows;
            // A pointer below the piece (into > 1) leaves the row at the piece's bottom edge and
            // the walk goes on; below the image's last piece the row stays there.
            w.done = into <= 1.0;
        },
        &walk);
    uint32_t first = 0, count = 0;
    app_kept_columns(app, image, &first, &count);
    // page_width stays 0 when no piece of the image is visited, and the column then falls to
    // first.
    const double into = walk.page_width > 0 ? (x - walk.page_x) / walk.page_width : 0;
    *out_column = first + SDL_clamp(into, 0.0, 1.0) * count;
    *out_row = SDL_max(walk.row, 0.0);
}

// The rectangle between the pressed corner and the pointer, in whole pixels that it touches.
kestro_black_out drawn_area(const App *app) {
    const auto image = static_cast<size_t>(app->view.black_out_drag_image);
    double column = 0, row = 0;
    source_point(app, image, app->view.pointer_x, app->view.pointer_y, &column, &row);
    // Flooring the smaller edge and ceiling the larger takes every pixel the drag touched. Corners
    // at columns 3.2 and 7.6 give left 3, right 8 and width 5.
    const double left = std::floor(SDL_min(column, app->view.black_out_from_column));
    const double right = std::ceil(SDL_max(column, app->view.black_out_from_column));
    const double top = std::floor(SDL_min(row, app->view.black_out_from_row));
    const double bottom = std::ceil(SDL_max(row, app->view.black_out_from_row));
    // Corners on the same whole pixel give a width or height of 0, which release does not add.
    return kestro_black_out{static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                            static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)};
}

void end_drawing(App *app) {
    // -1 means no press in progress. Both fields are cleared together so that motion and release
    // see no drag.
    app->view.black_out_drag_image = -1;
    app->view.black_out_drawing = false;
}

void draw_remove_button(App *app, const app_black_out_hover &hover) {
    // A zero width means no visited piece showed the rectangle's top, so no button was placed.
    if (hover.remove.w <= 0) return;
    SDL_Renderer *renderer = app->view.renderer;
    const SDL_FRect &b = hover.remove;
    draw_fill_rect(renderer, kRemoveFill, b);
    draw_outline_rect(renderer, APP_ACCENT, b);
    draw_set_colour(renderer, kRemoveGlyph);
    const float cx = b.x + b.w / 2, cy = b.y + b.h / 2, r = b.w / 4;
    draw_line(renderer, cx - r, cy - r, cx + r, cy + r);
    draw_line(renderer, cx - r, cy + r, cx + r, cy - r);
    // The tooltip shows only while the pointer is on the button and no modal panel is open.
    if (!draw_rect_contains(b, app->view.pointer_x, app->view.pointer_y) || app_modal_panel_open(app)) return;
    const char *tip = kestro_text(app->view.locale, KESTRO_TEXT_TIP_REMOVE_BLACK_OUT);
    const float width = app_text_width(app, tip, kTipTextSize) + 12;
    const float height = app_text_height(app, tip, kTipTextSize) + 6;
    // The tip is right-aligned to the button and kept from going past x 0.
    const SDL_FRect box{SDL_max(b.x + b.w - width, 0.0f), b.y + b.h + 4, width, height};
    draw_fill_rect(renderer, kTipFill, box);
    app_draw_text_sized(app, tip, 255, 255, 255, box.x + 6, box.y + 3, kTipTextSize);
}

// The outline of the hovered rectangle, wherever it shows.
void draw_hovered_outline(App *app, const app_black_out_hover &hover) {
    kestro_black_out area{};
    // If the document call does not return OK for these indexes, no outline is drawn.
    if (kestro_document_black_out_at(app->workspace.document, hover.image, hover.area, &area) !=
        KESTRO_STATUS_OK)
        return;
    struct Context {
        App *app;
        size_t image;
        SourceRect area;
    } context{app, hover.image, source_rect_of(area)};
    app_strip_pieces_visit(
        app,
        [](void *raw, const app_strip_piece &piece) {
            const auto &c = *static_cast<Context *>(raw);
            SDL_FRect part{};
            if (piece.image == c.image && part_on_screen(c.app, piece, c.area, &part))
                draw_outline_rect(c.app->view.renderer, APP_ACCENT, part);
        },
        &context);
}

void draw_rectangle_being_drawn(App *app) {
    // The area is recomputed from the pointer on every frame, so the preview shows the same
    // whole-pixel area that release would add.
    const kestro_black_out area = drawn_area(app);
    struct Context {
        App *app;
        size_t image;
        SourceRect area;
    } context{app, static_cast<size_t>(app->view.black_out_drag_image), source_rect_of(area)};
    app_strip_pieces_visit(
        app,
        [](void *raw, const app_strip_piece &piece) {
            const auto &c = *static_cast<Context *>(raw);
            SDL_FRect part{};
            if (piece.image != c.image || !part_on_screen(c.app, piece, c.area, &part)) return;
            draw_fill_rect(c.app->view.renderer, kDrawingFill, part);
            draw_outline_rect(c.app->view.renderer, APP_ACCENT, part);
        },
        &context);
}

}  // namespace

bool app_black_out_under_pointer(const App *app, app_black_out_hover *out_hover) {
    *out_hover = app_black_out_hover{};
    float width = 0, height = 0;
    // Nothing hovers while a rectangle, a crop edge or an image is being dragged, or while the
    // pointer is left of the page strip pane.
    if (app->view.black_out_drawing || app->view.crop_drag_image >= 0 || app->view.image_drag_moving ||
        !app_output_size(app, &width, &height) || app->view.pointer_x < app_page_strip_pane(app, width).x)
        return false;
    HoverSearch search{app,
                       app->view.pointer_x,
                       app->view.pointer_y,
                       APP_TOOLBAR_HEIGHT,
                       height - APP_STATUS_BAR_HEIGHT,
                       false,
                       {}};
    // A pointer over the toolbar or the status bar hovers nothing, even where a piece lies under
    // it.
    if (search.y < search.view_top || search.y > search.view_bottom) return false;
    app_strip_pieces_visit(app, look_for_hover, &search);
    if (!search.found) return false;
    // The second walk needs the settled result of the first, because the piece showing the top may
    // come before the piece the pointer is over.
    app_strip_pieces_visit(app, place_remove_button, &search);
    *out_hover = search.hover;
    return true;
}

bool app_black_out_press(App *app) {
    // Any earlier press is cleared first, including on a press without Shift.
    end_drawing(app);
    if ((SDL_GetModState() & SDL_KMOD_SHIFT) == 0) return false;
    const int64_t image = app_image_under_pointer(app);
    if (image < 0 || !app_image_shape_editable(app, static_cast<size_t>(image))) return false;
    app->view.black_out_drag_image = image;
    app->view.black_out_start_x = app->view.pointer_x;
    app->view.black_out_start_y = app->view.pointer_y;
    // The pressed corner is kept in source pixels, so re-layout and scrolling during the drag
    // leave it fixed on the image.
    source_point(app, static_cast<size_t>(image), app->view.pointer_x, app->view.pointer_y,
                 &app->view.black_out_from_column, &app->view.black_out_from_row);
    return true;
}

void app_black_out_motion(App *app) {
    if (app->view.black_out_drag_image < 0) return;
    // The press becomes a drawing once the larger of the x and y moves reaches 3. A move of 2
    // right and 2 down stays a Shift+click, and a drawing stays on until release or cancel.
    if (!app->view.black_out_drawing &&
        SDL_max(std::fabs(app->view.pointer_x - app->view.black_out_start_x),
                std::fabs(app->view.pointer_y - app->view.black_out_start_y)) >= kDrawThreshold)
        app->view.black_out_drawing = true;
    if (app->view.black_out_drawing) app_request_frame(app);
}

bool app_black_out_release(App *app) {
    const int64_t image = app->view.black_out_drag_image;
    const bool drawing = app->view.black_out_drawing;
    // A press that never became a drawing is cleared and returns false.
    if (image < 0 || !drawing) {
        end_drawing(app);
        return false;
    }
    // The area is read before end_drawing because drawn_area uses black_out_drag_image.
    const kestro_black_out area = drawn_area(app);
    end_drawing(app);
    if (area.width > 0 && area.height > 0) app_add_black_out(app, static_cast<size_t>(image), area);
    app_request_frame(app);
    return true;
}

bool app_black_out_cancel(App *app) {
    const bool was = app->view.black_out_drawing;
    end_drawing(app);
    // Only a drawing in progress is redrawn away and reported; a bare press is cleared without a
    // frame.
    if (was) app_request_frame(app);
    return was;
}

bool app_black_out_remove_click(App *app) {
    app_black_out_hover hover{};
    if (!app_black_out_under_pointer(app, &hover) ||
        !draw_rect_contains(hover.remove, app->view.pointer_x, app->view.pointer_y))
        return false;
    app_remove_black_out(app, hover.image, hover.area);
    return true;
}

bool app_black_out_delete_hovered(App *app) {
    app_black_out_hover hover{};
    // Unlike a click, this removes the hovered rectangle wherever the pointer rests on it.
    if (!app_black_out_under_pointer(app, &hover)) return false;
    app_remove_black_out(app, hover.image, hover.area);
    return true;
}

void app_draw_black_out_editor(App *app) {
    // While a rectangle is drawn, no hover is drawn, since app_black_out_under_pointer returns
    // false during a drawing.
    if (app->view.black_out_drawing) {
        draw_rectangle_being_drawn(app);
        return;
    }
    app_black_out_hover hover{};
    if (!app_black_out_under_pointer(app, &hover)) return;
    draw_hovered_outline(app, hover);
    draw_remove_button(app, hover);
}
