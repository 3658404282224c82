// Sheets, columns, slots and page numbers, and the preview's pure geometry:
// workspace modes, sheet widths, zoom steps, scroll re-anchoring and where the
// two preview panes put their sheets, pages and page-break handles.
#pragma once

#include "layout.h"
#include "status.h"

enum kestro_page_number_mode : uint32_t {
    KESTRO_PAGE_NUMBER_HIDDEN = 0,
    KESTRO_PAGE_NUMBER_BOTTOM_RIGHT = 1,
    KESTRO_PAGE_NUMBER_BOTTOM_CENTER = 2,
};

// Column counts outside 1..3 are brought back into range (0 becomes 1, more
// than 3 becomes 3); every function taking columns normalizes them first.
size_t kestro_columns_normalize(size_t columns);
// 1 → 2 → 3 → 1, the cycle of the layout command.
size_t kestro_columns_next(size_t columns);
// A sheet has n² slots, filled column by column from the top: slot s lies in
// column s / n, row s mod n.
size_t kestro_sheet_slot_count(size_t columns);
size_t kestro_sheet_slot_column(size_t columns, size_t slot);
size_t kestro_sheet_slot_row(size_t columns, size_t slot);
// Sheets needed for unit_count placement units; only the last may be partly empty.
size_t kestro_sheet_count(size_t unit_count, size_t columns);
// The unit index sheet × n² + slot, or SIZE_MAX when that overflows. Neither the
// slot nor the index is checked: callers stop at the first index not below their unit count.
size_t kestro_sheet_slice_index(size_t sheet, size_t columns, size_t slot);
// A placement unit is what one slot holds: a slice together with the slices
// that continue it (`continues_unit`), which a built layout makes of every
// page. Slices made by hand, with the flag clear, are a unit each.
size_t kestro_slice_unit_count(const kestro_slice *slices, size_t slice_count);
// Index of the first slice of the given unit, or slice_count when there is none.
size_t kestro_slice_unit_first(const kestro_slice *slices, size_t slice_count, size_t unit);
// One past the last slice of the unit that contains slice `index`.
size_t kestro_slice_unit_end(const kestro_slice *slices, size_t slice_count, size_t index);
// The first slice of the unit in a sheet's slot, or slice_count when the slot is empty.
size_t kestro_sheet_slot_first_slice(const kestro_slice *slices, size_t slice_count, size_t sheet,
                                     size_t columns, size_t slot);
// Layout units across a page, as the window and the tool build their layouts:
// a stretch of g units is g / 1000 of the width it is drawn at.
inline constexpr float KESTRO_LAYOUT_PAGE_WIDTH = 1000.0f;
// The blank layout units between slice `index` and the one above it in its
// unit, as their page has them: the gap between two sources, none between
// joined screens. 0 for the first slice of a unit or an index past the end.
uint32_t kestro_slice_unit_gap(const kestro_slice *slices, size_t slice_count, size_t index);
// A mode of 3 or more becomes hidden.
uint32_t kestro_page_number_normalize(uint32_t mode);
// Hidden → bottom right → bottom centre → hidden.
uint32_t kestro_page_number_next(uint32_t mode);
// The size of the font a sheet's number is drawn with, in the sheet's own
// pixels: 30 on the 2480 pixels of a 300-dpi A4 sheet's shorter side, and in
// that proportion on any sheet, so a preview shows the number as printed.
float kestro_page_number_text_size(float sheet_width, float sheet_height);
// The band kept for the page number at the foot of a sheet's content area,
// its bottom on the bottom margin line: the content area ends at its top, so
// nothing but the paper and the number is ever drawn in it. It is as tall as
// the number's line of text and a little padding, a fixed share of the sheet.
// False (and 0, 0 written) when the mode hides the number, so the content
// keeps the whole area, or when the band leaves no content area; false
// without writing for null outputs.
bool kestro_page_number_band(uint32_t mode, float sheet_width, float sheet_height, float margin_y,
                             float *out_top, float *out_height);
// Top-left corner of a page number text_width × text_height inside a sheet:
// centred in its band from kestro_page_number_band (a text taller than the
// band keeps the band's top and reaches into the margin below, never up into
// the content) and either centred across the sheet or, at the bottom right,
// its right edge on the right margin line. False (and 0, 0 written) when there
// is no band or the number does not fit on the sheet; false without writing
// for null outputs.
bool kestro_page_number_origin(uint32_t mode, float *out_x, float *out_y, float sheet_width,
                               float sheet_height, float margin_x, float margin_y, float text_width,
                               float text_height);

enum kestro_workspace_mode : uint32_t {
    KESTRO_WORKSPACE_EMPTY = 0,
    KESTRO_WORKSPACE_IMPORTING = 1,
    KESTRO_WORKSPACE_PREVIEW = 2,
};

// The preview once a layout of at least one image is ready; otherwise the
// import screen, with progress while an import runs.
kestro_workspace_mode kestro_workspace_mode_resolve(uint64_t tile_set_count, int32_t import_busy,
                                                    int32_t layout_ready);
bool kestro_workspace_shows_divider(kestro_workspace_mode mode);
// Clear has something to do: images, an import running or a drop being collected.
bool kestro_workspace_clear_enabled(uint64_t tile_set_count, int32_t import_busy, int32_t collecting);
// Sheet width in a pane pane_width pixels wide: 74 % of the pane at zoom 1
// (100 %), never closer than 16 pixels to either side and never narrower than
// 90 unless the pane is; past 100 % a zoom that asks for more than the pane
// gets it, and the sheets scroll sideways. 0 for a pane of 32 pixels or
// less. A zoom never set (0 or less, or not a number) counts as 1, and any
// zoom is held within 0.05..4.
float kestro_preview_paper_width(float pane_width, float zoom);
// The zoom at which one whole sheet of `paper` shows in a sheets pane
// pane_width wide over a workspace view_height tall, with the pane's insets
// around it; 1 when the pane has no room at all.
float kestro_preview_fit_zoom(float pane_width, float view_height, uint32_t paper);
// The sheets-pane scroll that keeps the view on the same content after the
// sheet width changes: the top stays the top, the end stays the end, and
// otherwise the content at the middle of the view stays at the middle.
float kestro_preview_scroll_reanchor(uint64_t sheet_count, float scroll, float view_height, float old_width,
                                     float new_width);

// Fixed metrics of the preview, in render pixels: pane content starts 16
// pixels below the 58-pixel toolbar, and a page-break handle fills the gap
// between two pages of the page strip.
inline constexpr float KESTRO_PANE_CONTENT_TOP = 74.0f;
inline constexpr float KESTRO_SPLIT_HANDLE_HEIGHT = 18.0f;

// Where the sheets pane puts its sheets in one frame. The frame and every
// pointer gesture take their positions from the same record, so what is hit
// is what was drawn.
struct kestro_sheets_pane {
    float sheet_width;
    float sheet_height;  // A4 proportion of the width
    float pitch;         // from one sheet's top to the next one's: the height and a 24-pixel gap
    float sheet_x;       // left edge of every sheet, centred in the pane
    float max_scroll;
    float scroll;  // the requested scroll limited to 0..max_scroll; callers store it back
    // Across, for sheets wider than the pane (kestro_sheets_pane_across); 0 otherwise.
    float max_scroll_x;
    float scroll_x;
};

// The sheets pane of the given width (A) over a workspace view_height (VH)
// pixels tall, at a zoom (KESTRO_PREVIEW_ZOOM_FIT included), holding
// sheet_count sheets, scrolled by scroll.
kestro_sheets_pane kestro_sheets_pane_geometry(float pane_width, float view_height, float zoom,
                                               size_t sheet_count, float scroll);
// The same for sheets of any kestro_paper; the plain forms are A4.
kestro_sheets_pane kestro_sheets_pane_geometry_paper(float pane_width, float view_height, float zoom,
                                                     size_t sheet_count, float scroll, uint32_t paper);
float kestro_preview_scroll_reanchor_paper(uint64_t sheet_count, float scroll, float view_height,
                                           float old_width, float new_width, uint32_t paper);
// Sheets wider than the pane (zoomed in) scroll sideways: fills max_scroll_x,
// the limited scroll_x and sheet_x of a pane from kestro_sheets_pane_geometry*
// for that scroll; sheets that fit stay centred, with both 0.
void kestro_sheets_pane_across(kestro_sheets_pane *pane, float pane_width, float scroll_x);
// Top edge of sheet index in render pixels (74 at scroll 0 for the first one).
float kestro_sheets_pane_sheet_y(kestro_sheets_pane pane, size_t index);

// Where the page strip puts the layout's pages in one frame: a fitted scale,
// the pages' common left edge and width, and the clamped scroll.
struct kestro_page_strip {
    float scale;       // render pixels per layout unit, 0.06 to 2.4
    float page_width;  // the layout's 1000 units at that scale
    float page_x;      // left edge of every page, centred in the strip
    float first_top;   // top edge of the first page
    float max_scroll;
    float scroll;  // the requested scroll limited to 0..max_scroll; callers store it back
};

// The page strip starting at pane_x, pane_width (B) wide, over a workspace
// view_height pixels tall, showing page_count pages, scrolled by scroll.
kestro_page_strip kestro_page_strip_geometry(float pane_x, float pane_width, float view_height,
                                             const kestro_page *pages, size_t page_count, float scroll);
// Height in render pixels of a page layout_height layout units tall.
float kestro_page_strip_page_height(kestro_page_strip strip, uint32_t layout_height);
// Top of the page after the one at top, which is layout_height units tall:
// below it and below the handle between the two. Walking the pages with this
// gives exactly the tops the frame draws.
float kestro_page_strip_next_top(kestro_page_strip strip, float top, uint32_t layout_height);
// Top of page index (at most page_count), walking from the first page.
float kestro_page_strip_page_top(kestro_page_strip strip, const kestro_page *pages, size_t page_count,
                                 size_t index);
// Index of the page-break handle under the point (x, y), edges included, or
// -1. Handle i lies between page i and page i + 1, across the pages' width;
// its top is page i's top plus kestro_page_strip_page_height of page i.
int64_t kestro_page_strip_handle_at(kestro_page_strip strip, const kestro_page *pages, size_t page_count,
                                    float x, float y);
