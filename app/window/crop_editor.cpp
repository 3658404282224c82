// Cropping the selected image by its edges in the page strip. A handle sits
// on each edge: left and right on every page the image reaches, the top where
// its first shown row is, the bottom where its last is. A drag is measured
// from where it was pressed, in the image's pixels as the strip showed them
// then: the crop re-lays the image out as it goes, so the edge under the
// pointer would otherwise run away from it.
#include <cmath>

#include "window.h"

namespace {

// How far into the image from an edge a press takes its handle.
constexpr float kGrip = 8.0f;
constexpr float kGripThickness = 6.0f;
constexpr float kGripLength = 48.0f;
constexpr float kButtonHeight = 24.0f;
constexpr float kButtonInset = 14.0f;
constexpr float kButtonTextSize = 13.0f;
// Room kept at the image's top right for the image's own controls.
constexpr float kControlsRoom = 100.0f;
constexpr SDL_Color kGripFill = APP_ACCENT;
constexpr SDL_Color kGripHovered{0, 102, 204, 255};
constexpr SDL_Color kGripOutline{255, 255, 255, 255};
constexpr SDL_Color kButtonFill{30, 30, 30, 190};
constexpr SDL_Color kButtonHovered{0, 102, 204, 230};

bool horizontal(int32_t edge) {
    return edge == APP_CROP_LEFT || edge == APP_CROP_RIGHT;
}

uint32_t &edge_of(kestro_crop &crop, int32_t edge) {
    switch (edge) {
        case APP_CROP_LEFT:
            return crop.left;
        case APP_CROP_TOP:
            return crop.top;
        case APP_CROP_RIGHT:
            return crop.right;
        default:
            return crop.bottom;
    }
}

bool crops_equal(const kestro_crop &a, const kestro_crop &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The workspace between the toolbar and the status bar, where handles can be reached.
bool workspace_rows(const App *app, float *out_top, float *out_bottom) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return false;
    *out_top = APP_TOOLBAR_HEIGHT;
    *out_bottom = height - APP_STATUS_BAR_HEIGHT;
    return true;
}

// The selected image's pieces: the first, the last, and the one under a point.
struct ImagePieces {
    size_t image;
    float x, y;
    bool found;
    app_strip_piece first, last;
    bool under;
    app_strip_piece at_point;
    // The first piece that shows between the toolbar and the status bar.
    float view_top, view_bottom;
    bool visible;
    app_strip_piece first_visible;
};

void collect_piece(void *context, const app_strip_piece &piece) {
    auto &pieces = *static_cast<ImagePieces *>(context);
    if (piece.image != pieces.image) return;
    if (!pieces.found) pieces.first = piece;
    pieces.found = true;
    pieces.last = piece;
    if (draw_rect_contains(piece.rect, pieces.x, pieces.y)) {
        pieces.under = true;
        pieces.at_point = piece;
    }
    if (!pieces.visible && piece.rect.y + piece.rect.h > pieces.view_top &&
        piece.rect.y < pieces.view_bottom) {
        pieces.visible = true;
        pieces.first_visible = piece;
    }
}

bool pieces_of(const App *app, size_t image, float x, float y, ImagePieces *out) {
    *out = ImagePieces{};
    out->image = image;
    out->x = x;
    out->y = y;
    if (!workspace_rows(app, &out->view_top, &out->view_bottom)) return false;
    app_strip_pieces_visit(app, collect_piece, out);
    return out->found;
}

bool is_first(const ImagePieces &pieces, const app_strip_piece &piece) {
    return piece.source_y == pieces.first.source_y && piece.rect.y == pieces.first.rect.y;
}

bool is_last(const ImagePieces &pieces, const app_strip_piece &piece) {
    return piece.source_y == pieces.last.source_y && piece.rect.y == pieces.last.rect.y;
}

// The selected image when its shape may change now and nothing else is dragged; -1 otherwise.
int64_t editable_selection(const App *app) {
    const int64_t image = app_selection_image(app);
    if (image < 0 || !app_image_shape_editable(app, static_cast<size_t>(image)) ||
        app->view.image_drag_moving || app->view.black_out_drawing)
        return -1;
    return image;
}

// The edge nearest the pointer within its grip on `piece`; -1 for none.
int32_t edge_at(const ImagePieces &pieces, const app_strip_piece &piece, float x, float y) {
    const SDL_FRect &r = piece.rect;
    const float distances[] = {
        x - r.x,
        is_first(pieces, piece) ? y - r.y : kGrip + 1,
        r.x + r.w - x,
        is_last(pieces, piece) ? r.y + r.h - y : kGrip + 1,
    };
    int32_t nearest = -1;
    for (int32_t edge = 0; edge < 4; ++edge)
        if (distances[edge] <= kGrip && (nearest < 0 || distances[edge] < distances[nearest])) nearest = edge;
    return nearest;
}

void end_drag(App *app) {
    app->view.crop_drag_image = -1;
    app->view.crop_drag_edge = -1;
}

// Shows `crop` on image `image` at once, without recording it.
void show_crop(App *app, size_t image, const kestro_crop &crop) {
    if (app_source_set_crop(app, image, crop) != KESTRO_STATUS_OK) return;
    app->view.crop_drag_now = crop;
    app_rebuild_after_edit(app);
    app_request_frame(app);
}

// The crop a drag to the pointer asks for: the press's crop with the edge
// moved by the pointer's way in source pixels, leaving a row and a column.
kestro_crop crop_at_pointer(const App *app, const kestro_source &source) {
    const App &a = *app;
    const int32_t edge = a.view.crop_drag_edge;
    const float along = horizontal(edge) ? a.view.pointer_x : a.view.pointer_y;
    const auto moved = static_cast<int64_t>(
        std::llround((along - a.view.crop_drag_start) * a.view.crop_drag_pixels_per_unit));
    // Positive moves go into the image.
    const int64_t inward = edge == APP_CROP_LEFT || edge == APP_CROP_TOP ? moved : -moved;
    kestro_crop crop = a.view.crop_drag_from;
    const int64_t from = edge_of(crop, edge);
    // Rows an overlap hides already are taken first, so the edge moves as soon as the pointer does.
    int64_t cut =
        inward > 0 ? SDL_max(from, static_cast<int64_t>(a.view.crop_drag_hidden)) + inward : from + inward;
    const int64_t size = horizontal(edge) ? source.width : source.height;
    const int64_t opposite = edge_of(crop, (edge + 2) % 4);
    cut = SDL_clamp(cut, int64_t{0}, size - opposite - 1);
    edge_of(crop, edge) = static_cast<uint32_t>(cut);
    return crop;
}

void draw_grip(App *app, const SDL_FRect &grip, bool lit) {
    draw_fill_rect(app->view.renderer, lit ? kGripHovered : kGripFill, grip);
    draw_outline_rect(app->view.renderer, kGripOutline, grip);
}

// The grip of `edge` on `piece`, centred on the part of the edge in view.
SDL_FRect grip_rect(const app_strip_piece &piece, int32_t edge, float view_top, float view_bottom) {
    const SDL_FRect &r = piece.rect;
    if (horizontal(edge)) {
        const float top = SDL_max(r.y, view_top), bottom = SDL_min(r.y + r.h, view_bottom);
        const float length = SDL_min(kGripLength, SDL_max(bottom - top - 4, 4.0f));
        const float x = edge == APP_CROP_LEFT ? r.x + 1 : r.x + r.w - 1 - kGripThickness;
        return {x, (top + bottom - length) / 2, kGripThickness, length};
    }
    const float length = SDL_min(kGripLength, r.w / 3);
    const float y = edge == APP_CROP_TOP ? r.y + 1 : r.y + r.h - 1 - kGripThickness;
    return {r.x + (r.w - length) / 2, y, length, kGripThickness};
}

// While a handle is dragged, a line follows the pointer across the image where the edge will be.
void draw_drag_guide(App *app, const ImagePieces &pieces, float view_top, float view_bottom) {
    const int32_t edge = app->view.crop_drag_edge;
    const SDL_FRect &page = pieces.first.rect;
    if (horizontal(edge)) {
        const float x = SDL_clamp(app->view.pointer_x, page.x, page.x + page.w);
        const float top = SDL_max(pieces.first.rect.y, view_top);
        const float bottom = SDL_min(pieces.last.rect.y + pieces.last.rect.h, view_bottom);
        if (bottom > top) draw_fill_rect(app->view.renderer, APP_ACCENT, {x - 1, top, 2, bottom - top});
        return;
    }
    const float y = SDL_clamp(app->view.pointer_y, view_top, view_bottom);
    draw_fill_rect(app->view.renderer, APP_ACCENT, {page.x, y - 1, page.w, 2});
}

}  // namespace

void app_kept_columns(const App *app, size_t image, uint32_t *out_first, uint32_t *out_count) {
    *out_first = 0;
    *out_count = 0;
    if (image >= kestro_document_source_count(app->workspace.document)) return;
    const kestro_source &source = app->workspace.document->sources[image];
    const bool cropped = kestro_source_crop_fits(&source);
    *out_first = cropped ? source.crop.left : 0;
    *out_count = cropped ? kestro_source_crop_width(&source) : source.width;
}

void app_strip_pieces_visit(const App *app, void (*visit)(void *context, const app_strip_piece &piece),
                            void *context) {
    float width = 0, height = 0;
    const kestro_layout &layout = app->workspace.layout;
    if (!app->workspace.layout_ready || layout.pages == nullptr || !app_output_size(app, &width, &height))
        return;
    const kestro_page_strip strip = app_page_strip_drawn(app, app_page_strip_pane(app, width));
    float top = strip.first_top;
    for (size_t p = 0; p < layout.page_count; ++p) {
        const kestro_page &page = layout.pages[p];
        for (size_t k = 0; k < page.slice_count && page.first_slice + k < layout.slice_count; ++k) {
            const kestro_slice &slice = layout.slices[page.first_slice + k];
            if (slice.source_rows == 0 || slice.source >= app->workspace.tile_set_count) continue;
            const SDL_FRect rect{strip.page_x, top + static_cast<float>(slice.y) * strip.scale,
                                 strip.page_width, static_cast<float>(slice.height) * strip.scale};
            visit(context, app_strip_piece{slice.source, rect, slice.source_y, slice.source_rows});
        }
        top = kestro_page_strip_next_top(strip, top, page.height);
    }
}

int32_t app_crop_handle_under_pointer(const App *app) {
    const int64_t image = editable_selection(app);
    if (image < 0 || app->view.crop_drag_image >= 0) return -1;
    float view_top = 0, view_bottom = 0;
    if (!workspace_rows(app, &view_top, &view_bottom) || app->view.pointer_y < view_top ||
        app->view.pointer_y > view_bottom)
        return -1;
    // What sits over an edge wins: the image's buttons, a page-break handle, a rectangle's remove button.
    app_image_controls controls{};
    if (app_image_controls_now(app, &controls) &&
        app_image_control_hovered(controls, app->view.pointer_x, app->view.pointer_y) >= 0)
        return -1;
    if (app_split_handle_under_pointer(app) != -1) return -1;
    app_black_out_hover black_out{};
    if (app_black_out_under_pointer(app, &black_out) &&
        draw_rect_contains(black_out.remove, app->view.pointer_x, app->view.pointer_y))
        return -1;
    ImagePieces pieces{};
    if (!pieces_of(app, static_cast<size_t>(image), app->view.pointer_x, app->view.pointer_y, &pieces) ||
        !pieces.under)
        return -1;
    return edge_at(pieces, pieces.at_point, app->view.pointer_x, app->view.pointer_y);
}

bool app_crop_press(App *app) {
    end_drag(app);
    const int32_t edge = app_crop_handle_under_pointer(app);
    if (edge < 0) return false;
    const auto image = static_cast<size_t>(app_selection_image(app));
    ImagePieces pieces{};
    if (!pieces_of(app, image, app->view.pointer_x, app->view.pointer_y, &pieces) || !pieces.under)
        return false;
    const kestro_source &source = app->workspace.document->sources[image];
    const app_strip_piece &piece = pieces.at_point;
    app->view.crop_drag_image = static_cast<int64_t>(image);
    app->view.crop_drag_edge = edge;
    app->view.crop_drag_from = source.crop;
    app->view.crop_drag_now = source.crop;
    if (horizontal(edge)) {
        uint32_t first = 0, count = 0;
        app_kept_columns(app, image, &first, &count);
        app->view.crop_drag_start = app->view.pointer_x;
        app->view.crop_drag_pixels_per_unit = static_cast<double>(count) / piece.rect.w;
        app->view.crop_drag_hidden = edge == APP_CROP_LEFT ? first : source.width - first - count;
    } else {
        app->view.crop_drag_start = app->view.pointer_y;
        app->view.crop_drag_pixels_per_unit = static_cast<double>(piece.source_rows) / piece.rect.h;
        app->view.crop_drag_hidden = edge == APP_CROP_TOP ? kestro_source_shown_first(&source)
                                                          : source.height - kestro_source_shown_end(&source);
    }
    app_crop_follow_cursor(app);
    app_request_frame(app);
    return true;
}

// The crop the drag asks for at the pointer now; false when the image is gone.
bool drag_crop_now(App *app, kestro_crop *out_crop) {
    const int64_t image = app->view.crop_drag_image;
    if (image < 0 || static_cast<uint64_t>(image) >= kestro_document_source_count(app->workspace.document))
        return false;
    *out_crop = crop_at_pointer(app, app->workspace.document->sources[image]);
    return true;
}

void app_crop_motion(App *app) {
    if (app->view.crop_drag_image >= 0) app_request_frame(app);
}

void app_crop_show_drag(App *app) {
    kestro_crop crop{};
    if (!drag_crop_now(app, &crop)) return;
    if (!crops_equal(crop, app->view.crop_drag_now))
        show_crop(app, static_cast<size_t>(app->view.crop_drag_image), crop);
}

bool app_crop_release(App *app) {
    const int64_t image = app->view.crop_drag_image;
    if (image < 0) return false;
    const kestro_crop from = app->view.crop_drag_from;
    kestro_crop now = app->view.crop_drag_now;
    drag_crop_now(app, &now);
    end_drag(app);
    app_crop_follow_cursor(app);
    if (crops_equal(from, now)) {
        // A drag that ends where it began may have shown another crop on the way.
        if (!crops_equal(from, app->view.crop_drag_now)) show_crop(app, static_cast<size_t>(image), from);
        return true;
    }
    // The history records the crop from before the drag, so the drag's steps are put back first.
    const auto index = static_cast<size_t>(image);
    app_source_set_crop(app, index, from);
    if (!app_set_crop(app, index, now)) app_rebuild_after_edit(app);
    return true;
}

bool app_crop_cancel(App *app) {
    const int64_t image = app->view.crop_drag_image;
    if (image < 0) return false;
    const kestro_crop from = app->view.crop_drag_from;
    const bool moved = !crops_equal(from, app->view.crop_drag_now);
    end_drag(app);
    if (moved) show_crop(app, static_cast<size_t>(image), from);
    app_crop_follow_cursor(app);
    return true;
}

void app_crop_follow_cursor(App *app) {
    const int32_t edge =
        app->view.crop_drag_image >= 0 ? app->view.crop_drag_edge : app_crop_handle_under_pointer(app);
    const int32_t wanted = edge < 0 ? -1 : horizontal(edge) ? 0 : 1;
    if (wanted == app->view.crop_cursor_shown) return;
    SDL_Cursor *cursor = SDL_GetDefaultCursor();
    if (wanted >= 0) {
        SDL_Cursor *&made = app->view.crop_cursors[wanted];
        if (made == nullptr)
            made = SDL_CreateSystemCursor(wanted == 0 ? SDL_SYSTEM_CURSOR_EW_RESIZE
                                                      : SDL_SYSTEM_CURSOR_NS_RESIZE);
        cursor = made;
    }
    // Without the cursor the system has, the handle still works; only the pointer does not say so.
    if (cursor != nullptr) SDL_SetCursor(cursor);
    app->view.crop_cursor_shown = wanted;
}

void app_crop_cursors_destroy(App *app) {
    for (SDL_Cursor *&cursor : app->view.crop_cursors) {
        SDL_DestroyCursor(cursor);
        cursor = nullptr;
    }
    app->view.crop_cursor_shown = -1;
}

bool app_crop_size_button_now(App *app, SDL_FRect *out_rect, char *label, size_t label_size) {
    *out_rect = SDL_FRect{};
    const int64_t image = editable_selection(app);
    if (image < 0 || app->view.crop_drag_image >= 0) return false;
    const kestro_source &source = app->workspace.document->sources[image];
    if (crops_equal(source.crop, kestro_crop{})) return false;
    const size_t matches = app_crop_size_matches(app, static_cast<size_t>(image));
    if (matches == 0) return false;
    ImagePieces pieces{};
    if (!pieces_of(app, static_cast<size_t>(image), -1, -1, &pieces) || !pieces.visible) return false;
    char images[64];
    kestro_count_text(app->view.locale, KESTRO_COUNT_IMAGES, matches, images, sizeof images);
    SDL_snprintf(label, label_size, kestro_text(app->view.locale, KESTRO_TEXT_CROP_LIKE_THIS), images);
    const SDL_FRect &piece = pieces.first_visible.rect;
    const SDL_FRect rect{piece.x + kButtonInset, SDL_max(piece.y, pieces.view_top) + kButtonInset,
                         app_text_width(app, label, kButtonTextSize) + 16, kButtonHeight};
    // Where it does not fit, the key still does it.
    if (rect.x + rect.w > piece.x + piece.w - kControlsRoom || rect.y + rect.h > piece.y + piece.h)
        return false;
    *out_rect = rect;
    return true;
}

bool app_crop_size_button_click(App *app) {
    SDL_FRect button{};
    char label[APP_STATUS_TEXT_SIZE];
    if (!app_crop_size_button_now(app, &button, label, sizeof label) ||
        !draw_rect_contains(button, app->view.pointer_x, app->view.pointer_y))
        return false;
    app_apply_crop_to_size(app, static_cast<size_t>(app_selection_image(app)));
    return true;
}

void app_draw_crop_handles(App *app) {
    app->view.crop_size_button_drawn = SDL_FRect{};
    const int64_t image =
        app->view.crop_drag_image >= 0 ? app->view.crop_drag_image : editable_selection(app);
    if (image < 0) return;
    ImagePieces pieces{};
    if (!pieces_of(app, static_cast<size_t>(image), -1, -1, &pieces)) return;
    const int32_t lit =
        app->view.crop_drag_image >= 0 ? app->view.crop_drag_edge : app_crop_handle_under_pointer(app);
    struct Context {
        App *app;
        const ImagePieces *pieces;
        int32_t lit;
    } context{app, &pieces, lit};
    app_strip_pieces_visit(
        app,
        [](void *raw, const app_strip_piece &piece) {
            const auto &c = *static_cast<Context *>(raw);
            const ImagePieces &all = *c.pieces;
            if (piece.image != all.image || piece.rect.y > all.view_bottom ||
                piece.rect.y + piece.rect.h < all.view_top)
                return;
            for (int32_t edge = 0; edge < 4; ++edge) {
                if ((edge == APP_CROP_TOP && !is_first(all, piece)) ||
                    (edge == APP_CROP_BOTTOM && !is_last(all, piece)))
                    continue;
                draw_grip(c.app, grip_rect(piece, edge, all.view_top, all.view_bottom), edge == c.lit);
            }
        },
        &context);
    if (app->view.crop_drag_image >= 0) {
        draw_drag_guide(app, pieces, pieces.view_top, pieces.view_bottom);
        return;
    }
    SDL_FRect button{};
    char label[APP_STATUS_TEXT_SIZE];
    if (!app_crop_size_button_now(app, &button, label, sizeof label)) return;
    app->view.crop_size_button_drawn = button;
    const bool hovered = draw_rect_contains(button, app->view.pointer_x, app->view.pointer_y);
    draw_fill_rect(app->view.renderer, hovered ? kButtonHovered : kButtonFill, button);
    app_draw_text_sized(app, label, 255, 255, 255, button.x + 8,
                        button.y + (button.h - app_text_height(app, label, kButtonTextSize)) / 2,
                        kButtonTextSize);
}
