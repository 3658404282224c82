// Moving through the preview: the zoom levels from a whole sheet in view to
// 400 %, the place each pane shows and how a place in one pane is found in
// the other, and the distances the wheel and the scroll keys move.
#pragma once

#include "sheets.h"

// A zoom kept as this value shows one whole sheet in the sheets pane and
// follows the pane as it changes size. Any other zoom is a factor of the
// sheet width at 100 %, 74 % of the pane (kestro_preview_paper_width).
inline constexpr float KESTRO_PREVIEW_ZOOM_FIT = -1.0f;
inline constexpr float KESTRO_PREVIEW_ZOOM_MAX = 4.0f;
// The lowest of the fixed levels; a fit below it is lower still.
inline constexpr float KESTRO_PREVIEW_ZOOM_MIN_STEP = 0.5f;

// The distance one wheel notch moves either pane, in logical units at every
// zoom: about three lines of a screenshot's text.
inline constexpr float KESTRO_PREVIEW_WHEEL_NOTCH = 100.0f;
// What an arrow key moves: a line or so.
inline constexpr float KESTRO_PREVIEW_LINE_STEP = 40.0f;

// The factor a kept zoom stands for: the fit for KESTRO_PREVIEW_ZOOM_FIT, 1
// for a zoom never set (0, other negatives, not a number), and otherwise the
// zoom within the smaller of fit_zoom and 0.5, and 4.
float kestro_preview_zoom_resolve(float zoom, float fit_zoom);
// The next level up (direction > 0) or down from `zoom`: the fixed levels
// 50, 67, 75, 90, 100, 110, 125, 150, 175, 200, 250, 300 and 400 %, and the
// fit among them where its factor falls (returned as KESTRO_PREVIEW_ZOOM_FIT).
// `zoom` itself at either end of the range or for a direction of 0.
float kestro_preview_zoom_step(int32_t direction, float zoom, float fit_zoom);
// The zoom in whole percent, as the window shows it.
int32_t kestro_preview_zoom_percent(float zoom, float fit_zoom);
// The sheet width a kept zoom (the fit included) gives in that pane.
float kestro_preview_sheet_width(float pane_width, float view_height, float zoom, uint32_t paper);

// A place in a pane: a sheet of the sheets pane or a page of the page strip,
// and how far down it, from 0 at its top to 1 at its bottom (the gap below
// counts as the bottom).
struct kestro_pane_place {
    size_t index;
    float fraction;
};

// The place at the top of the sheets pane's view when it is scrolled by
// `scroll`, and the scroll that brings a place there.
kestro_pane_place kestro_sheets_pane_place(kestro_sheets_pane pane, size_t sheet_count, float scroll);
float kestro_sheets_pane_scroll_to(kestro_sheets_pane pane, kestro_pane_place place);
// The same for the page strip, walking its pages.
kestro_pane_place kestro_page_strip_place(kestro_page_strip strip, const kestro_page *pages,
                                          size_t page_count, float scroll);
float kestro_page_strip_scroll_to(kestro_page_strip strip, const kestro_page *pages, size_t page_count,
                                  kestro_pane_place place);

// Where a place in one pane is in the other, through the layout's slices. A
// sheet holds columns² slots in reading order (column by column), each slot a
// unit of slices; the place in a sheet is read as the share of its slots read
// so far, so going down the page strip always goes down the sheets. With one
// column a sheet's top and bottom are its page's. An index past the end gives
// the last sheet or page, at its bottom; an empty layout gives {0, 0}.
kestro_pane_place kestro_page_place_of_sheet(const kestro_layout *layout, size_t columns,
                                             kestro_pane_place sheet);
kestro_pane_place kestro_sheet_place_of_page(const kestro_layout *layout, size_t columns,
                                             kestro_pane_place page);

// The scroll one view further down (direction > 0) or up: to the furthest
// sheet (or page) top within a little more than a view, so that sheets about
// as tall as the view go one at a time, and without such a top a view less a
// line, so some of what showed stays in sight. Limited to 0..max_scroll.
float kestro_sheets_pane_page_step(kestro_sheets_pane pane, size_t sheet_count, float view_height,
                                   int32_t direction);
float kestro_page_strip_page_step(kestro_page_strip strip, const kestro_page *pages, size_t page_count,
                                  float view_height, int32_t direction);
