// One whole frame, drawn from the application record alone: the import
// screen or the two preview panes, the divider, the toolbar, the status bar
// and the panels, in that order, each later region painting over the earlier.
#include <algorithm>
#include <cmath>

#include "window.h"

namespace {

constexpr SDL_Color kBackdrop{150, 150, 150, 255};
// A grey of 90/255 over the backdrop, which is all a sheet's shadow falls on:
// laid opaque, it is filled rather than blended pixel by pixel.
constexpr SDL_Color kSheetShadow{132, 132, 132, 255};
constexpr SDL_Color kPaper{255, 255, 255, 255};
constexpr SDL_Color kPageNumber{110, 110, 110, 255};
constexpr SDL_Color kImportBackdrop{246, 240, 234, 255};
constexpr SDL_Color kDropZone{255, 248, 240, 255};
constexpr SDL_Color kDropZoneCollecting{255, 239, 232, 255};
constexpr SDL_Color kTitle{122, 36, 28, 255};
constexpr SDL_Color kSubtitle{105, 78, 70, 255};
constexpr SDL_Color kProgressTrack{225, 211, 202, 255};
constexpr SDL_Color kDividerIdle{128, 128, 128, 255};
constexpr SDL_Color kDividerHovered{74, 144, 226, 120};
constexpr SDL_Color kDividerDragged{0, 102, 204, 220};
constexpr SDL_Color kGripDots{220, 220, 220, 180};
constexpr SDL_Color kStatusFill{247, 247, 247, 255};
constexpr SDL_Color kStatusLine{195, 195, 195, 255};
constexpr SDL_Color kStatusText{102, 102, 102, 255};
constexpr SDL_Color kImportProgressLine{0, 122, 255, 255};
// Where one screenshot continues the one before it.
constexpr SDL_Color kJoinLine{0, 122, 255, 150};
constexpr SDL_Color kBlackOut{0, 0, 0, 255};

constexpr float kUiTextSize = 14.0f;
// The status texts' distance from the window's edges, and the least room between the two.
constexpr float kStatusInset = 8.0f;
constexpr float kStatusGap = 16.0f;
constexpr float kMinPageNumberSize = 9.0f;

// The import screen's two sets of metrics: roomy, and compact for a short workspace.
struct ImportMetrics {
    float title_size;
    float subtitle_size;
    float centre_offset;
};
constexpr ImportMetrics kImportRoomy{26.0f, 15.0f, 122.0f};
constexpr ImportMetrics kImportCompact{20.0f, 13.0f, 88.0f};
constexpr float kCompactBelowHeight = 330.0f;

constexpr float kCardWidth = 62.0f;
constexpr float kCardHeight = 76.0f;
constexpr float kProgressBarWidth = 300.0f;
constexpr float kProgressBarHeight = 8.0f;
// A capture at least this tall takes long enough to decode for its top to be shown first.
constexpr uint32_t kEarlyTopRows = 20000;

// What every region of one frame is measured from.
struct Frame {
    float width;
    float height;
    float status_top;   // SB: top of the status bar and bottom of the workspace
    float view_height;  // VH: height of the workspace
    kestro_workspace_mode mode;
    float divider;  // d: the divider's centre line
};

SDL_Rect truncated(float x, float y, float w, float h) {
    return SDL_Rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

// Clips to one region, within the clip already set, for its lifetime and then
// puts back whatever clip was there before, so no region can leak its clip
// into the next nor draw outside the region around it (a column of a zoomed
// sheet reaches past its pane).
class ClipScope {
  public:
    ClipScope(SDL_Renderer *renderer, const SDL_Rect &clip) : renderer_(renderer) {
        had_clip_ = SDL_RenderClipEnabled(renderer) && SDL_GetRenderClipRect(renderer, &saved_);
        SDL_Rect inner = clip;
        if (had_clip_ && !SDL_GetRectIntersection(&saved_, &clip, &inner)) inner = SDL_Rect{0, 0, 0, 0};
        SDL_SetRenderClipRect(renderer, &inner);
    }
    ~ClipScope() { SDL_SetRenderClipRect(renderer_, had_clip_ ? &saved_ : nullptr); }
    ClipScope(const ClipScope &) = delete;
    ClipScope &operator=(const ClipScope &) = delete;

  private:
    SDL_Renderer *renderer_;
    SDL_Rect saved_{};
    bool had_clip_ = false;
};

void draw_text(App *app, const char *text, SDL_Color c, float x, float y, float size) {
    app_draw_text_sized(app, text, c.r, c.g, c.b, x, y, size);
}

size_t batch_size(const App *app) {
    return static_cast<size_t>(app->import.paths.count);
}

uint32_t import_percent(const App *app) {
    return app->import.percent_shown;
}

// ---------------------------------------------------------------- import screen

struct ImportTexts {
    const char *title;
    const char *subtitle;
    char progress[256];
};

void choose_import_texts(const App *app, kestro_workspace_mode mode, ImportTexts *texts) {
    const bool collecting = app->import.drop_queue.collecting;
    if (collecting)
        texts->title = kestro_text(app->view.locale, KESTRO_TEXT_RELEASE_TO_IMPORT);
    else if (mode == KESTRO_WORKSPACE_IMPORTING)
        texts->title = kestro_text(app->view.locale, KESTRO_TEXT_PREPARING_PREVIEW);
    else
        texts->title = kestro_text(app->view.locale, KESTRO_TEXT_DROP_HERE);
    texts->subtitle = kestro_text(app->view.locale, KESTRO_TEXT_DROP_HINT);
    if (mode != KESTRO_WORKSPACE_IMPORTING) return;
    if (batch_size(app) == 0) {
        texts->subtitle = kestro_text(app->view.locale, KESTRO_TEXT_PREPARING_PREVIEW);
        return;
    }
    SDL_snprintf(texts->progress, sizeof(texts->progress),
                 kestro_text(app->view.locale, KESTRO_TEXT_PROCESSING),
                 static_cast<size_t>(app->import.next + 1), batch_size(app), import_percent(app));
    texts->subtitle = texts->progress;
}

SDL_FRect drop_zone(const Frame &frame) {
    const float inset_x = std::clamp(frame.width * 0.08f, 28.0f, 110.0f);
    const float inset_y = std::clamp(frame.view_height * 0.08f, 24.0f, 64.0f);
    return SDL_FRect{inset_x, APP_TOOLBAR_HEIGHT + inset_y, frame.width - 2 * inset_x,
                     frame.view_height - 2 * inset_y};
}

void draw_card(SDL_Renderer *renderer, float x, float y) {
    const SDL_FRect card{x, y, kCardWidth, kCardHeight};
    draw_fill_rect(renderer, kDropZone, card);
    draw_set_colour(renderer, APP_ACCENT);
    SDL_RenderRect(renderer, &card);
}

// Two stacked picture cards; the front one shows a sun and a mountain.
void draw_illustration(SDL_Renderer *renderer, float cx, float cy) {
    draw_card(renderer, cx - 22, cy + 9);
    const float fx = cx - 40, fy = cy;
    draw_card(renderer, fx, fy);
    draw_circle(renderer, fx + 47, fy + 16, 4);
    draw_line(renderer, fx + 8, fy + 64, fx + 27, fy + 38);
    draw_line(renderer, fx + 27, fy + 38, fx + 55, fy + 64);
}

void draw_progress_bar(SDL_Renderer *renderer, float cx, float y, uint32_t percent) {
    const float x = cx - kProgressBarWidth / 2;
    draw_fill_rect(renderer, kProgressTrack, {x, y, kProgressBarWidth, kProgressBarHeight});
    draw_fill_rect(renderer, APP_ACCENT,
                   {x, y, static_cast<float>(percent) / 100.0f * kProgressBarWidth, kProgressBarHeight});
}

void draw_import_progress(SDL_Renderer *renderer, float cx, float cy, uint32_t percent) {
    draw_progress_bar(renderer, cx, cy + 184, percent);
}

// The columns of an image a drawing shows, [first, first + count).
struct ColumnRange {
    uint32_t first;
    uint32_t count;
};

// The part of `rect` that the columns of a tile within `columns` cover, and
// those columns of the tile; false when it has none of them. The software
// renderer rounds each rectangle to whole pixels on its own, which left a
// pixel of background between two columns: a column with another to its
// right reaches a unit into it, and that one, drawn next, covers the overlap.
bool column_span(const SDL_FRect &rect, ColumnRange columns, const app_tile &tile, SDL_FRect *source,
                 SDL_FRect *destination) {
    const uint64_t end = uint64_t{columns.first} + columns.count;
    const uint64_t from = std::max<uint64_t>(tile.x, columns.first);
    const uint64_t to = std::min<uint64_t>(uint64_t{tile.x} + tile.width, end);
    if (from >= to) return false;
    const auto edge = [&](uint64_t x) {
        return rect.x + static_cast<float>(static_cast<double>(x - columns.first) / columns.count * rect.w);
    };
    source->x = static_cast<float>(from - tile.x);
    source->w = static_cast<float>(to - from);
    destination->x = edge(from);
    destination->w = edge(to) - destination->x;
    if (to < end) destination->w = std::min(destination->w + 1.0f, rect.x + rect.w - destination->x);
    return true;
}

// Rows first .. first + rows - 1 of an image kept as row-ordered strips of
// tiles, stretched over `rect`, of `columns` only. The tiles in row order let
// the first one needed be found by bisection and only the overlapping ones be visited.
void draw_tile_rows(SDL_Renderer *renderer, const app_tile *tiles, size_t tile_count, ColumnRange columns,
                    uint64_t first, uint64_t rows, const SDL_FRect &rect) {
    const uint64_t end = first + rows;
    const app_tile *tiles_end = tiles + tile_count;
    const app_tile *tile = std::partition_point(tiles, tiles_end, [first](const app_tile &t) {
        return static_cast<uint64_t>(t.y) + t.height <= first;
    });
    for (; tile != tiles_end && tile->y < end; ++tile) {
        const uint64_t lo = std::max<uint64_t>(tile->y, first);
        const uint64_t hi = std::min<uint64_t>(static_cast<uint64_t>(tile->y) + tile->height, end);
        if (lo >= hi) continue;
        SDL_FRect source{0, static_cast<float>(lo - tile->y), static_cast<float>(tile->width),
                         static_cast<float>(hi - lo)};
        SDL_FRect destination{rect.x, rect.y + static_cast<float>(lo - first) / rows * rect.h, rect.w,
                              static_cast<float>(hi - lo) / rows * rect.h};
        if ((tile->x != columns.first || tile->width != columns.count) &&
            !column_span(rect, columns, *tile, &source, &destination))
            continue;
        SDL_RenderTexture(renderer, tile->texture, &source, &destination);
    }
}

// The top of a long capture while the rest of it is still being decoded: the
// rows taken so far, at the drop zone's width (never enlarged), with the
// progress bar beneath. False when no long image is on its way in bands: a
// screenshot is in the preview a moment later anyway, and drawing its top
// would only take the main thread from the other files of the batch.
bool draw_streamed_top(App *app, const SDL_FRect &zone) {
    app_streamed_image image{};
    if (!app_import_streamed_image(app, &image) || image.rows_taken == 0 || image.width == 0 ||
        image.height < kEarlyTopRows)
        return false;
    const float pad = 24.0f, bar_room = 2 * pad + kProgressBarHeight;
    const SDL_FRect area{zone.x + pad, zone.y + pad, zone.w - 2 * pad, zone.h - pad - bar_room};
    if (area.w <= 0 || area.h <= 0) return false;
    const float scale = std::min(1.0f, area.w / static_cast<float>(image.width));
    const uint32_t rows = static_cast<uint32_t>(
        std::min<float>(static_cast<float>(image.rows_taken), std::floor(area.h / scale)));
    const float width = static_cast<float>(image.width) * scale;
    const SDL_FRect shown{area.x + (area.w - width) / 2, area.y, width, static_cast<float>(rows) * scale};
    draw_tile_rows(app->view.renderer, image.tiles, image.tile_count, ColumnRange{0, image.width}, 0, rows,
                   shown);
    draw_outline_rect(app->view.renderer, kProgressTrack, shown);
    draw_progress_bar(app->view.renderer, zone.x + zone.w / 2, zone.y + zone.h - pad - kProgressBarHeight,
                      import_percent(app));
    return true;
}

void draw_import_screen(App *app, const Frame &frame) {
    SDL_Renderer *renderer = app->view.renderer;
    const bool collecting = app->import.drop_queue.collecting;
    ImportTexts texts{};
    choose_import_texts(app, frame.mode, &texts);
    const ImportMetrics &metrics = frame.view_height < kCompactBelowHeight ? kImportCompact : kImportRoomy;

    const SDL_FRect zone = drop_zone(frame);
    draw_fill_rect(renderer, collecting ? kDropZoneCollecting : kDropZone, zone);
    draw_set_colour(renderer, APP_ACCENT);
    draw_dashed_rect(renderer, &zone, collecting ? 16.0f : 11.0f, 7.0f);
    if (frame.mode == KESTRO_WORKSPACE_IMPORTING && !collecting && draw_streamed_top(app, zone)) return;

    const float cx = zone.x + zone.w / 2;
    const float cy = zone.y + zone.h / 2 - metrics.centre_offset;
    if (collecting) {
        const SDL_FRect inner{zone.x + 4, zone.y + 4, zone.w - 8, zone.h - 8};
        draw_dashed_rect(renderer, &inner, 16.0f, 7.0f);
    }
    draw_illustration(renderer, cx, cy);

    const float title_width = app_text_width(app, texts.title, metrics.title_size);
    draw_text(app, texts.title, collecting ? APP_ACCENT : kTitle, cx - title_width / 2, cy + 104,
              metrics.title_size);
    const float subtitle_width = app_text_width(app, texts.subtitle, metrics.subtitle_size);
    draw_text(app, texts.subtitle, kSubtitle, cx - subtitle_width / 2, cy + 145, metrics.subtitle_size);

    if (frame.mode == KESTRO_WORKSPACE_IMPORTING && batch_size(app) != 0)
        draw_import_progress(renderer, cx, cy, import_percent(app));
}

// ---------------------------------------------------------------- slices

bool slice_starts_join(const App *app, const kestro_slice &slice) {
    if (slice.source >= kestro_document_source_count(app->workspace.document)) return false;
    const kestro_source &source = app->workspace.document->sources[slice.source];
    return source.joins_previous && slice.source_y == source.shown_top;
}

// The columns of the source its crop keeps; all of them without a document source.
ColumnRange kept_columns(const App *app, size_t index, uint32_t width) {
    if (index >= kestro_document_source_count(app->workspace.document)) return {0, width};
    const kestro_source &source = app->workspace.document->sources[index];
    const uint32_t count = kestro_source_crop_width(&source);
    return count == source.width ? ColumnRange{0, width} : ColumnRange{source.crop.left, count};
}

// The source's blacked-out rectangles over the slice drawn at `rect`, clipped to it.
void draw_black_outs(App *app, const kestro_slice &slice, ColumnRange columns, const SDL_FRect &rect) {
    if (slice.source >= kestro_document_source_count(app->workspace.document)) return;
    const kestro_source &source = app->workspace.document->sources[slice.source];
    const double across = rect.w / columns.count, down = rect.h / slice.source_rows;
    for (size_t k = 0; k < source.black_out_count; ++k) {
        const kestro_black_out &area = source.black_outs[k];
        const double left = std::max(rect.x + (static_cast<double>(area.x) - columns.first) * across,
                                     static_cast<double>(rect.x));
        const double right =
            std::min(rect.x + (static_cast<double>(area.x) + area.width - columns.first) * across,
                     static_cast<double>(rect.x) + rect.w);
        const double top = std::max(rect.y + (static_cast<double>(area.y) - slice.source_y) * down,
                                    static_cast<double>(rect.y));
        const double bottom =
            std::min(rect.y + (static_cast<double>(area.y) + area.height - slice.source_y) * down,
                     static_cast<double>(rect.y) + rect.h);
        if (left >= right || top >= bottom) continue;
        draw_fill_rect(app->view.renderer, kBlackOut,
                       {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                        static_cast<float>(bottom - top)});
    }
}

void draw_slice(App *app, const kestro_slice &slice, const SDL_FRect &rect) {
    if (slice.source_rows == 0 || slice.source >= app->workspace.tile_set_count) return;
    const app_tile_set &set = app->workspace.tile_sets[slice.source];
    if (set.tiles == nullptr || set.tile_count == 0) return;
    const ColumnRange columns = kept_columns(app, slice.source, set.width);
    draw_tile_rows(app->view.renderer, set.tiles, set.tile_count, columns, slice.source_y, slice.source_rows,
                   rect);
    draw_black_outs(app, slice, columns, rect);
    app_find_highlights_draw(app, slice, columns.first, columns.count, rect);
    if (slice_starts_join(app, slice))
        draw_fill_rect(app->view.renderer, kJoinLine, {rect.x, rect.y, rect.w, 1.0f});
}

// ---------------------------------------------------------------- sheets pane

// One previewed sheet's paper geometry, laid out as an output sheet is: with
// page numbers on, the content area ends where the number's band begins.
struct SheetContent {
    float margin_x, margin_y;
    float column_gap;
    float column_width;
    float content_height;
};

SheetContent sheet_content(float margin, float paper_width, float paper_height, size_t columns,
                           uint32_t page_numbers) {
    SheetContent c{};
    const float n = static_cast<float>(columns);
    c.margin_x = margin * paper_width;
    c.margin_y = margin * paper_height;
    c.column_gap = 0.025f * paper_width;
    c.column_width = (paper_width - 2 * c.margin_x - (n - 1) * c.column_gap) / n;
    c.content_height = ((paper_height - 2 * c.margin_y) / n) * n;
    float band_top = 0, band_height = 0;
    if (kestro_page_number_band(page_numbers, paper_width, paper_height, c.margin_y, &band_top, &band_height))
        c.content_height -= band_height;
    return c;
}

// The number's size follows the sheet, as on paper, but a sheet shown small
// would shrink it to a smudge: it stays readable, and its band keeps the
// content area exactly as printed (a number taller than the band reaches
// into the margin below it). Sizes go in quarter pixels, so that resizing the
// pane rasterises few sizes of the font.
float page_number_size(float paper_width, float paper_height) {
    const float printed = std::round(kestro_page_number_text_size(paper_width, paper_height) * 4.0f) / 4.0f;
    return std::max(printed, kMinPageNumberSize);
}

void draw_page_number(App *app, size_t sheet, float x, float y, float paper_width, float paper_height,
                      const SheetContent &content) {
    const float size = page_number_size(paper_width, paper_height);
    char text[24];
    SDL_snprintf(text, sizeof(text), "%zu", sheet + 1);
    float offset_x = 0, offset_y = 0;
    if (!kestro_page_number_origin(static_cast<uint32_t>(app->workspace.page_numbers), &offset_x, &offset_y,
                                   paper_width, paper_height, content.margin_x, content.margin_y,
                                   app_text_width(app, text, size), app_text_height(app, text, size)))
        return;
    draw_text(app, text, kPageNumber, static_cast<float>(static_cast<int>(x + offset_x)),
              static_cast<float>(static_cast<int>(y + offset_y)), size);
}

void draw_sheet(App *app, size_t sheet, size_t columns, float x, float y, float paper_width,
                float paper_height) {
    SDL_Renderer *renderer = app->view.renderer;
    draw_fill_rect(renderer, kSheetShadow, {x + 3, y + 4, paper_width, paper_height});
    draw_fill_rect(renderer, kPaper, {x, y, paper_width, paper_height});

    const SheetContent content = sheet_content(app->workspace.margin, paper_width, paper_height, columns,
                                               static_cast<uint32_t>(app->workspace.page_numbers));
    const float content_top = y + content.margin_y;
    const size_t slots = kestro_sheet_slot_count(columns);
    const kestro_layout &layout = app->workspace.layout;
    for (size_t slot = 0; slot < slots; ++slot) {
        const size_t first =
            kestro_sheet_slot_first_slice(layout.slices, layout.slice_count, sheet, columns, slot);
        if (first >= layout.slice_count) break;
        const float column_x = x + content.margin_x +
                               static_cast<float>(kestro_sheet_slot_column(columns, slot)) *
                                   (content.column_width + content.column_gap);
        SDL_FRect unit_rect;
        if (!app_grid_destination(app, sheet, columns, slot, &unit_rect, column_x, content_top,
                                  content.column_width, content.content_height))
            continue;
        const ClipScope column_clip(
            renderer, truncated(column_x, content_top, content.column_width, content.content_height));
        const size_t end = kestro_slice_unit_end(layout.slices, layout.slice_count, first);
        for (size_t i = first; i < end; ++i) {
            SDL_FRect rect;
            if (app_grid_slice_part(app, first, i, unit_rect, &rect)) draw_slice(app, layout.slices[i], rect);
        }
    }
    if (app->workspace.page_numbers != 0)
        draw_page_number(app, sheet, x, y, paper_width, paper_height, content);
}

// The first sheet that can reach into the workspace; the exact test is made per sheet.
size_t first_sheet_near_view(const kestro_sheets_pane &pane) {
    if (!(pane.pitch > 0.0f)) return 0;
    const float above =
        (pane.scroll + APP_TOOLBAR_HEIGHT - KESTRO_PANE_CONTENT_TOP - pane.sheet_height) / pane.pitch;
    return above > 1.0f ? static_cast<size_t>(above) - 1 : 0;
}

void draw_sheets_pane(App *app, const Frame &frame) {
    SDL_Renderer *renderer = app->view.renderer;
    const size_t columns = kestro_columns_normalize(app->workspace.columns);
    const size_t sheets = kestro_sheet_count(
        kestro_slice_unit_count(app->workspace.layout.slices, app->workspace.layout.slice_count), columns);
    const float pane_width = frame.divider - APP_DIVIDER_HALF_WIDTH;
    kestro_sheets_pane pane =
        kestro_sheets_pane_geometry_paper(pane_width, frame.view_height, app->view.preview_scale, sheets,
                                          app->workspace.preview_scroll, app->workspace.paper);
    kestro_sheets_pane_across(&pane, pane_width, app->view.preview_scroll_x);
    app_set_pane_scrolls(app, pane.scroll, app->workspace.editor_scroll);
    app->view.preview_scroll_x = pane.scroll_x;

    const ClipScope pane_clip(renderer, truncated(0, APP_TOOLBAR_HEIGHT, pane_width, frame.view_height));
    for (size_t sheet = first_sheet_near_view(pane); sheet < sheets; ++sheet) {
        const float y = kestro_sheets_pane_sheet_y(pane, sheet);
        if (y > frame.status_top) break;
        if (y + pane.sheet_height < APP_TOOLBAR_HEIGHT) continue;
        draw_sheet(app, sheet, columns, pane.sheet_x, y, pane.sheet_width, pane.sheet_height);
    }
}

// ---------------------------------------------------------------- page strip

// The selected image's outline, drawn inside its slice so that the next slice cannot cover it.
constexpr float kSelectionThickness = 2.0f;

void draw_strip_page(App *app, const kestro_page_strip &strip, const kestro_page &page, float top,
                     int64_t selected) {
    draw_fill_rect(app->view.renderer, kPaper,
                   {strip.page_x, top, strip.page_width, kestro_page_strip_page_height(strip, page.height)});
    const size_t end = std::min(page.first_slice + page.slice_count, app->workspace.layout.slice_count);
    for (size_t i = page.first_slice; i < end; ++i) {
        const kestro_slice &slice = app->workspace.layout.slices[i];
        const SDL_FRect rect{strip.page_x, top + static_cast<float>(slice.y) * strip.scale, strip.page_width,
                             static_cast<float>(slice.height) * strip.scale};
        draw_slice(app, slice, rect);
        if (selected >= 0 && slice.source == static_cast<uint64_t>(selected))
            app_focus_ring_rect(app->view.renderer, rect, kSelectionThickness);
    }
}

bool pointer_over(const App *app, const SDL_FRect &rect) {
    return app->view.pointer_x >= rect.x && app->view.pointer_x <= rect.x + rect.w &&
           app->view.pointer_y >= rect.y && app->view.pointer_y <= rect.y + rect.h;
}

bool reaches_workspace(const Frame &frame, float top, float height) {
    return top <= frame.status_top && top + height >= APP_TOOLBAR_HEIGHT;
}

void draw_page_strip(App *app, const Frame &frame) {
    const kestro_layout &layout = app->workspace.layout;
    const app_strip_pane pane = app_page_strip_pane(app, frame.width);
    const float pane_x = pane.x;
    const float pane_width = pane.width;
    const kestro_page_strip strip = kestro_page_strip_geometry(
        pane_x, pane_width, frame.view_height, layout.pages, layout.page_count, app->workspace.editor_scroll);
    app_set_pane_scrolls(app, app->workspace.preview_scroll, strip.scroll);

    const ClipScope pane_clip(app->view.renderer,
                              truncated(pane_x, APP_TOOLBAR_HEIGHT, pane_width, frame.view_height));
    if (layout.pages == nullptr) return;
    // Tops are walked page by page, exactly as the page-break hit test walks
    // them. Below the workspace only the dragged handle still matters: it
    // follows the pointer and may be on screen when its page is not.
    const int64_t dragged = app->view.split_drag_index;
    bool has_dragged = false;
    SDL_FRect dragged_handle{};
    const int64_t selected = app_selection_image(app);
    float top = strip.first_top;
    for (size_t i = 0; i < layout.page_count; ++i) {
        if (top > frame.status_top && (dragged < 0 || static_cast<uint64_t>(dragged) < i)) break;
        const kestro_page &page = layout.pages[i];
        const float height = kestro_page_strip_page_height(strip, page.height);
        if (reaches_workspace(frame, top, height)) draw_strip_page(app, strip, page, top, selected);
        if (i + 1 < layout.page_count) {
            const SDL_FRect handle{strip.page_x, top + height, strip.page_width, KESTRO_SPLIT_HANDLE_HEIGHT};
            if (dragged >= 0 && static_cast<uint64_t>(dragged) == i) {
                dragged_handle = handle;
                has_dragged = true;
            } else if (reaches_workspace(frame, handle.y, handle.h)) {
                app_paint_split_handle(app, handle, false, pointer_over(app, handle));
            }
        }
        top = kestro_page_strip_next_top(strip, top, page.height);
    }
    // Painted last, so the dragged break slides over the pages; they move only when it is dropped.
    if (has_dragged) {
        dragged_handle.y += app->view.split_drag_y - app->view.split_drag_start_y;
        app_paint_split_handle(app, dragged_handle, true, false);
    } else if (app_image_drag_slot(app) >= 0) {
        app_draw_image_drag_marker(app);
    } else {
        app_draw_crop_handles(app);
        app_draw_black_out_editor(app);
        app_draw_image_controls(app);
    }
}

// ---------------------------------------------------------------- divider and status bar

void draw_divider(App *app, const Frame &frame) {
    const float d = frame.divider;
    const SDL_Color colour = app->view.divider_dragging                            ? kDividerDragged
                             : app_divider_hovered(app, frame.width, frame.height) ? kDividerHovered
                                                                                   : kDividerIdle;
    draw_fill_rect(
        app->view.renderer, colour,
        {d - APP_DIVIDER_HALF_WIDTH, APP_TOOLBAR_HEIGHT, 2 * APP_DIVIDER_HALF_WIDTH, frame.view_height});

    draw_set_colour(app->view.renderer, kGripDots);
    const float centre = (APP_TOOLBAR_HEIGHT + frame.status_top) / 2;
    for (float x : {d - 1, d + 1})
        for (float y : {centre - 5, centre, centre + 5})
            SDL_RenderPoint(app->view.renderer, x, y);
}

// The status text, cut with an ellipsis where it would reach `right`.
void draw_status_text(App *app, const Frame &frame, float right) {
    const char *status = app->workspace.status_text;
    const float available = right - kStatusInset;
    const float top =
        frame.status_top + (APP_STATUS_TEXT_LINE - app_text_height(app, status, kUiTextSize)) / 2;
    if (app_text_width(app, status, kUiTextSize) <= available) {
        draw_text(app, status, kStatusText, kStatusInset, top, kUiTextSize);
        return;
    }
    constexpr const char *kEllipsis = "…";
    const size_t kept = app_text_fit_length(app, status, kUiTextSize,
                                            available - app_text_width(app, kEllipsis, kUiTextSize));
    char cut[APP_STATUS_TEXT_SIZE + 4];
    SDL_snprintf(cut, sizeof cut, "%.*s%s", static_cast<int>(kept), status, kEllipsis);
    draw_text(app, cut, kStatusText, kStatusInset, top, kUiTextSize);
}

// The sheet at the top of the sheets pane and the zoom, a field of the status
// bar of their own left of `right`, so that command feedback never hides
// them nor they it. Returns the field's left edge (`right` without a preview).
float draw_preview_place(App *app, const Frame &frame, float right) {
    char page[64];
    app_preview_page_text(app, page, sizeof page);
    if (page[0] == '\0') return right + kStatusGap;
    char place[96];
    SDL_snprintf(place, sizeof place, "%s   %d %%", page,
                 static_cast<int>(SDL_lroundf(app_preview_zoom_factor(app) * 100.0f)));
    const float x = right - app_text_width(app, place, kUiTextSize);
    // A window too narrow for the field keeps the room for the status text.
    if (x < frame.width * 0.4f) return right + kStatusGap;
    draw_text(app, place, kStatusText, x,
              frame.status_top + (APP_STATUS_TEXT_LINE - app_text_height(app, place, kUiTextSize)) / 2,
              kUiTextSize);
    return x;
}

void draw_status_bar(App *app, const Frame &frame) {
    SDL_Renderer *renderer = app->view.renderer;
    draw_fill_rect(renderer, kStatusFill, {0, frame.status_top, frame.width, APP_STATUS_BAR_HEIGHT});
    draw_set_colour(renderer, kStatusLine);
    SDL_RenderLine(renderer, 0, frame.status_top, frame.width, frame.status_top);

    char version[48];
    SDL_snprintf(version, sizeof(version), "v%s", KESTRO_VERSION);
    const float version_width = app_text_width(app, version, kUiTextSize);
    const float version_x = frame.width - version_width - kStatusInset;
    draw_text(app, version, kStatusText, version_x,
              frame.status_top + (APP_STATUS_TEXT_LINE - app_text_height(app, version, kUiTextSize)) / 2,
              kUiTextSize);
    const float place_x = draw_preview_place(app, frame, version_x - kStatusGap);
    draw_status_text(app, frame, place_x - kStatusGap);

    // The progress has the bar's bottom line to itself, clear of the text.
    const float progress_top = frame.status_top + APP_STATUS_TEXT_LINE;
    if (app->import.busy && batch_size(app) != 0) {
        const float filled = static_cast<float>(import_percent(app)) * frame.width / 100.0f;
        draw_fill_rect(renderer, kImportProgressLine, {0, progress_top, filled, APP_STATUS_PROGRESS_LINE});
    } else if (app->view.export_sheet_count != 0) {
        const float share =
            static_cast<float>(SDL_min(app->view.export_sheets_done, app->view.export_sheet_count)) /
            static_cast<float>(app->view.export_sheet_count);
        draw_fill_rect(renderer, kImportProgressLine,
                       {0, progress_top, share * frame.width, APP_STATUS_PROGRESS_LINE});
    }
}

bool measure_frame(const App *app, Frame *frame) {
    if (!app_output_size(app, &frame->width, &frame->height)) return false;
    frame->status_top = frame->height - APP_STATUS_BAR_HEIGHT;
    frame->view_height = frame->height - APP_STATUS_BAR_HEIGHT - APP_TOOLBAR_HEIGHT;
    frame->mode = kestro_workspace_mode_resolve(app->workspace.tile_set_count, app->import.busy,
                                                app->workspace.layout_ready);
    frame->divider = app->view.divider_ratio * frame->width;
    return true;
}

}  // namespace

namespace {

// Everything below the status bar and the modal panels.
void draw_workspace(App *app, const Frame &frame) {
    // The clear lays the workspace's backdrop: filled once more, it would cost
    // the software renderer a pass over most of the window every frame.
    draw_set_colour(app->view.renderer, frame.mode == KESTRO_WORKSPACE_PREVIEW ? kBackdrop : kImportBackdrop);
    SDL_RenderClear(app->view.renderer);
    if (frame.mode == KESTRO_WORKSPACE_PREVIEW) {
        draw_sheets_pane(app, frame);
        draw_page_strip(app, frame);
        app_preview_panes panes{};
        if (app_preview_panes_now(app, &panes)) app_draw_scrollbars(app, panes);
    } else {
        draw_import_screen(app, frame);
    }
    if (kestro_workspace_shows_divider(frame.mode)) draw_divider(app, frame);
    if (frame.mode == KESTRO_WORKSPACE_PREVIEW && app->import.drop_queue.collecting)
        app_draw_drop_overlay(app, frame.width, frame.height);
    app_draw_toolbar(app, frame.width);
    app_draw_ocr_menu_arrow(app, frame.width);
}

// The snapshot holds device pixels, so it is as sharp as the frame it stands in for.
bool output_pixels(const App *app, int *width, int *height) {
    return SDL_GetCurrentRenderOutputSize(app->view.renderer, width, height);
}

bool snapshot_fits(const App *app, SDL_Texture *snapshot) {
    float width = 0, height = 0;
    int output_width = 0, output_height = 0;
    return snapshot != nullptr && SDL_GetTextureSize(snapshot, &width, &height) &&
           output_pixels(app, &output_width, &output_height) && width == static_cast<float>(output_width) &&
           height == static_cast<float>(output_height);
}

// Draws the workspace into a texture of the output's size; false when the renderer cannot.
bool take_snapshot(App *app, const Frame &frame, SDL_Texture **snapshot) {
    SDL_DestroyTexture(*snapshot);
    *snapshot = nullptr;
    int width = 0, height = 0;
    if (!output_pixels(app, &width, &height)) return false;
    *snapshot = SDL_CreateTexture(app->view.renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET,
                                  width, height);
    if (*snapshot == nullptr || !SDL_SetRenderTarget(app->view.renderer, *snapshot)) return false;
    app_begin_scaled_drawing(app);
    draw_workspace(app, frame);
    SDL_SetRenderTarget(app->view.renderer, nullptr);
    return true;
}

}  // namespace

void app_render(App *app) {
    if (app == nullptr || app->view.renderer == nullptr) return;
    Frame frame{};
    if (!measure_frame(app, &frame)) return;
    app_begin_scaled_drawing(app);
    draw_workspace(app, frame);
    app_focus_ring_draw(app, frame.width, frame.height);
    draw_status_bar(app, frame);
    app_find_bar_draw(app, frame.width);
    app_draw_import_report(app, frame.width, frame.height);
    if (app->view.about_open) app_draw_about_panel(app, frame.width, frame.height);
    if (app->view.language_picker_open) app_draw_language_picker(app, frame.width, frame.height);
    if (app->view.shortcuts_open) app_shortcuts_panel_draw(app, frame.width, frame.height);
    if (app->view.paper_menu_open) app_draw_paper_menu(app, frame.width);
    if (app->view.toolbar_menu_open) app_draw_toolbar_menu(app, frame.width);
    if (app->view.ocr_menu_open) app_draw_ocr_menu(app, frame.width);
    if (app->view.replace_panel_open) app_draw_replace_panel(app, frame.width, frame.height);
    SDL_RenderPresent(app->view.renderer);
}

void app_render_over_snapshot(App *app, SDL_Texture **snapshot) {
    if (app == nullptr || app->view.renderer == nullptr || snapshot == nullptr) return;
    Frame frame{};
    if (!measure_frame(app, &frame)) return;
    if (!snapshot_fits(app, *snapshot) && !take_snapshot(app, frame, snapshot)) {
        app_render(app);
        return;
    }
    app_begin_scaled_drawing(app);
    SDL_RenderTexture(app->view.renderer, *snapshot, nullptr, nullptr);
    draw_status_bar(app, frame);
    SDL_RenderPresent(app->view.renderer);
}

bool app_divider_hovered(const App *app, float output_width, float output_height) {
    const float d = app->view.divider_ratio * output_width;
    const float view_height = output_height - APP_STATUS_BAR_HEIGHT - APP_TOOLBAR_HEIGHT;
    return app->view.pointer_x >= d - APP_DIVIDER_HALF_WIDTH &&
           app->view.pointer_x <= d + APP_DIVIDER_HALF_WIDTH && app->view.pointer_y >= APP_TOOLBAR_HEIGHT &&
           app->view.pointer_y <= APP_TOOLBAR_HEIGHT + view_height;
}

void draw_dashed_rect(SDL_Renderer *renderer, const SDL_FRect *rect, float dash, float gap) {
    if (renderer == nullptr || rect == nullptr || dash + gap <= 0.0f) return;
    const float right = rect->x + rect->w, bottom = rect->y + rect->h;
    for (float s = rect->x; s < right; s += dash + gap) {
        const float e = std::min(right, s + dash);
        SDL_RenderLine(renderer, s, rect->y, e, rect->y);
        SDL_RenderLine(renderer, s, bottom, e, bottom);
    }
    for (float s = rect->y; s < bottom; s += dash + gap) {
        const float e = std::min(bottom, s + dash);
        SDL_RenderLine(renderer, rect->x, s, rect->x, e);
        SDL_RenderLine(renderer, right, s, right, e);
    }
}

void draw_set_colour(SDL_Renderer *renderer, SDL_Color colour) {
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
}

void draw_fill_rect(SDL_Renderer *renderer, SDL_Color colour, const SDL_FRect &rect) {
    draw_set_colour(renderer, colour);
    if (colour.a != SDL_ALPHA_OPAQUE) {
        SDL_RenderFillRect(renderer, &rect);
        return;
    }
    // An opaque fill covers what is beneath; blending it anyway costs the
    // software renderer a multiply per pixel of every backdrop.
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetRenderDrawBlendMode(renderer, &mode);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(renderer, &rect);
    SDL_SetRenderDrawBlendMode(renderer, mode);
}

void draw_outline_rect(SDL_Renderer *renderer, SDL_Color colour, const SDL_FRect &rect) {
    draw_set_colour(renderer, colour);
    SDL_RenderRect(renderer, &rect);
}
