// Sheets, columns, slots and page numbers, and the preview's pure geometry:
// workspace modes, sheet widths, zoom steps and scroll re-anchoring.
#pragma once

#include "status.h"

enum kestro_page_number_mode : uint32_t {
    KESTRO_PAGE_NUMBER_HIDDEN = 0,
    KESTRO_PAGE_NUMBER_BOTTOM_RIGHT = 1,
    KESTRO_PAGE_NUMBER_BOTTOM_CENTER = 2,
};

size_t kestro_columns_normalize(size_t columns);
size_t kestro_columns_next(size_t columns);
size_t kestro_sheet_slot_count(size_t columns);
size_t kestro_sheet_slot_column(size_t columns, size_t slot);
size_t kestro_sheet_slot_row(size_t columns, size_t slot);
size_t kestro_sheet_count(size_t slice_count, size_t columns);
size_t kestro_sheet_slice_index(size_t sheet, size_t columns, size_t slot);
uint32_t kestro_page_number_normalize(uint32_t mode);
uint32_t kestro_page_number_next(uint32_t mode);
bool kestro_page_number_origin(uint32_t mode, float *out_x, float *out_y, float sheet_width, float sheet_height,
                               float margin_x, float margin_y, float text_width, float text_height);

enum kestro_workspace_mode : uint32_t {
    KESTRO_WORKSPACE_EMPTY = 0,
    KESTRO_WORKSPACE_IMPORTING = 1,
    KESTRO_WORKSPACE_PREVIEW = 2,
};

kestro_workspace_mode kestro_workspace_mode_resolve(uint64_t tile_set_count, int32_t import_busy,
                                                    int32_t layout_ready);
bool kestro_workspace_shows_divider(kestro_workspace_mode mode);
bool kestro_workspace_clear_enabled(uint64_t tile_set_count, int32_t import_busy, int32_t collecting);
float kestro_preview_paper_width(float pane_width, float zoom);
float kestro_preview_scale_adjust(int32_t direction, float zoom);
float kestro_preview_scroll_reanchor(uint64_t sheet_count, float scroll, float view_height, float old_width,
                                     float new_width);
