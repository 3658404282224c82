// Sheet arithmetic (columns, slots, page numbers) and the preview's geometry.
// Everything is single precision on purpose: the frame, the pointer gestures
// and the tests must agree to the last bit on where a sheet or a handle is.
#include "sheets.h"

#include <algorithm>
#include <cstdint>

#include "paper.h"
#include "preview_nav.h"

namespace {

// At most three columns, so a sheet holds at most 3 × 3 = 9 slots, and the column choice cycles 1,
// 2, 3 and back to 1.
constexpr size_t kMaxColumns = 3;
// Modes run 0 to 2; any larger value reads as mode 0.
constexpr uint32_t kPageNumberModes = 3;
// 30 pixels on the 2480 of a 300-dpi A4 sheet's width, about 7 points.
constexpr float kPageNumberTextShare = 30.0f / 2480.0f;
// The interface font's line is about 1.45 times its size; the rest pads it.
constexpr float kPageNumberBandPerTextSize = 1.8f;

// Preview metrics in render pixels.
constexpr float kPaneSideInset = 16.0f;     // on each side of a sheet at the widest
// Counted twice in the fit zoom, above and below the sheet, and subtracted when the scroll is
// anchored on the middle of the view.
constexpr float kPaneContentInset = 16.0f;  // from the workspace top to the first sheet
// A sheet is never drawn narrower than this unless the pane's room is narrower still.
constexpr float kMinSheetWidth = 90.0f;
// At zoom 1 a sheet takes 74 % of the pane width: a 1000-pixel pane shows a 740-pixel sheet.
constexpr float kSheetShareAtZoom1 = 0.74f;
// Far below any level the window offers: a fit in a very wide, low pane.
constexpr float kMinZoom = 0.05f;
// The pitch between sheets is their height plus this gap; content then ends with the bottom pad.
constexpr float kSheetGap = 24.0f;
constexpr float kContentBottomPad = 24.0f;
// Added to the maximum scroll only when the content is taller than the view.
constexpr float kScrollEndPad = 18.0f;  // the last sheet or page stops this far above the status bar
// The strip's page takes 78 % of the pane width, and its scale stays within 0.06 to 2.4.
constexpr float kStripFill = 0.78f;
constexpr float kMinStripScale = 0.06f;
constexpr float kMaxStripScale = 2.4f;
constexpr float kStripTopAndBottomPad = 32.0f;

// A4: height = width × 297 ÷ 210.
constexpr float kA4Height = 297.0f;
// A4 takes the exact 297 ÷ 210 form below, not kestro_paper_aspect: a width of 210 gives 297.
constexpr float kA4Width = 210.0f;

// Other papers scale the width by kestro_paper_aspect.
float sheet_height_for_width(float width, uint32_t paper) {
    if (kestro_paper_normalize(paper) == KESTRO_PAPER_A4) return kA4Height * width / kA4Width;
    return kestro_paper_aspect(paper) * width;
}

// For content of 3000 in a view of 800 this gives 3000 − 800 + 18 = 2218; content that fits gives
// 0.
float max_scroll_for(float content_height, float view_height) {
    return content_height > view_height ? content_height - view_height + kScrollEndPad : 0.0f;
}

// Negative or NaN scroll becomes 0, and anything past the maximum becomes the maximum, so a
// maximum of 0 always yields 0.
float clamp_scroll(float scroll, float max_scroll) {
    if (!(scroll > 0.0f)) return 0.0f;
    return scroll > max_scroll ? max_scroll : scroll;
}

// A zoom of 0 or less (or not a number) is a zoom never set: 1.
float usable_zoom(float zoom) {
    if (!(zoom > 0.0f)) return 1.0f;
    // A set zoom is kept between 0.05 and KESTRO_PREVIEW_ZOOM_MAX.
    return std::clamp(zoom, kMinZoom, KESTRO_PREVIEW_ZOOM_MAX);
}

// A null page array counts as no pages, so the loops below never index it.
size_t page_count_or_none(const kestro_page *pages, size_t page_count) {
    return pages == nullptr ? 0 : page_count;
}

}  // namespace

// 0 reads as one column; more than three reads as three.
size_t kestro_columns_normalize(size_t columns) {
    if (columns == 0) return 1;
    return std::min(columns, kMaxColumns);
}

// 1 → 2, 2 → 3, 3 → 1; a 0 reads as 1 and so gives 2.
size_t kestro_columns_next(size_t columns) {
    return kestro_columns_normalize(columns) % kMaxColumns + 1;
}

// With two columns a sheet holds four slots.
size_t kestro_sheet_slot_count(size_t columns) {
    const size_t n = kestro_columns_normalize(columns);
    return n * n;
}

// Slots fill a column top to bottom before the next column: with three columns slot 5 is column 1,
// row 2.
size_t kestro_sheet_slot_column(size_t columns, size_t slot) {
    return slot / kestro_columns_normalize(columns);
}

size_t kestro_sheet_slot_row(size_t columns, size_t slot) {
    return slot % kestro_columns_normalize(columns);
}

// Ceiling division: 10 units at two columns (four slots) need (10 − 1) ÷ 4 + 1 = 3 sheets.
size_t kestro_sheet_count(size_t unit_count, size_t columns) {
    if (unit_count == 0) return 0;
    return (unit_count - 1) / kestro_sheet_slot_count(columns) + 1;
}

// Sheet 2, three columns, slot 4 gives 2 × 9 + 4 = 22.
size_t kestro_sheet_slice_index(size_t sheet, size_t columns, size_t slot) {
    const size_t slots = kestro_sheet_slot_count(columns);
    // The all-ones index is never below a slice count, so callers stop there.
    if (sheet > (SIZE_MAX - slot) / slots) return SIZE_MAX;
    return sheet * slots + slot;
}

// Slice 0 always starts a unit, even when it is flagged as continuing; each later slice starts one
// only when it is not flagged.
size_t kestro_slice_unit_count(const kestro_slice *slices, size_t slice_count) {
    if (slices == nullptr) return 0;
    size_t units = 0;
    for (size_t i = 0; i < slice_count; ++i)
        if (i == 0 || !slices[i].continues_unit) ++units;
    return units;
}

// Counts unit starts as kestro_slice_unit_count does and returns the index of the wanted one;
// slice_count for a null array or a unit past the last.
size_t kestro_slice_unit_first(const kestro_slice *slices, size_t slice_count, size_t unit) {
    if (slices == nullptr) return slice_count;
    size_t seen = 0;
    for (size_t i = 0; i < slice_count; ++i) {
        if (i != 0 && slices[i].continues_unit) continue;
        if (seen == unit) return i;
        ++seen;
    }
    return slice_count;
}

// Walks forward past continuing slices: with flags (start, continue, continue, start) and index 0
// it returns 3.
size_t kestro_slice_unit_end(const kestro_slice *slices, size_t slice_count, size_t index) {
    if (slices == nullptr || index >= slice_count) return slice_count;
    size_t end = index + 1;
    while (end < slice_count && slices[end].continues_unit)
        ++end;
    return end;
}

// A slot past the sheet's slots, or an index that reaches slice_count (including the all-ones
// overflow value), gives slice_count before any walk.
size_t kestro_sheet_slot_first_slice(const kestro_slice *slices, size_t slice_count, size_t sheet,
                                     size_t columns, size_t slot) {
    if (slot >= kestro_sheet_slot_count(columns)) return slice_count;
    const size_t unit = kestro_sheet_slice_index(sheet, columns, slot);
    // slice_count is never below the unit count, so this check only spares the walk, and
    // kestro_slice_unit_first still returns slice_count for a unit that does not exist.
    if (unit >= slice_count) return slice_count;
    return kestro_slice_unit_first(slices, slice_count, unit);
}

// Only a continuing slice has a gap: the rows between the end of the slice above and its own top.
uint32_t kestro_slice_unit_gap(const kestro_slice *slices, size_t slice_count, size_t index) {
    if (slices == nullptr || index == 0 || index >= slice_count || !slices[index].continues_unit) return 0;
    const kestro_slice &above = slices[index - 1];
    // Summed in 64 bits so y plus height cannot wrap: above at y 100 with height 50 ends at 150,
    // and a slice at 170 gives 20; an overlap gives 0.
    const uint64_t above_end = uint64_t{above.y} + above.height;
    return slices[index].y > above_end ? static_cast<uint32_t>(slices[index].y - above_end) : 0;
}

// Modes at or past the count read as 0.
uint32_t kestro_page_number_normalize(uint32_t mode) {
    return mode < kPageNumberModes ? mode : 0;
}

// Cycles 0 → 1 → 2 → 0.
uint32_t kestro_page_number_next(uint32_t mode) {
    return (kestro_page_number_normalize(mode) + 1) % kPageNumberModes;
}

// A 2480 × 3508 sheet gives 30; a non-positive or NaN side gives 0.
float kestro_page_number_text_size(float sheet_width, float sheet_height) {
    if (!(sheet_width > 0.0f) || !(sheet_height > 0.0f)) return 0.0f;
    return kPageNumberTextShare * std::min(sheet_width, sheet_height);
}

// Outputs are zeroed first, so every false leaves them at 0.
bool kestro_page_number_band(uint32_t mode, float sheet_width, float sheet_height, float margin_y,
                             float *out_top, float *out_height) {
    if (out_top == nullptr || out_height == nullptr) return false;
    *out_top = 0.0f;
    *out_height = 0.0f;
    if (kestro_page_number_normalize(mode) == KESTRO_PAGE_NUMBER_HIDDEN) return false;
    if (!(margin_y >= 0.0f)) return false;
    // For a 2480 × 3508 sheet with margin_y 200 the band is 54 high, from 3254 down to 3308,
    // leaving 3108 ≥ 108 for content.
    const float height = kPageNumberBandPerTextSize * kestro_page_number_text_size(sheet_width, sheet_height);
    const float bottom = sheet_height - margin_y;
    // The content area keeps at least as much as the band takes.
    if (!(height > 0.0f) || !(bottom - margin_y >= 2.0f * height)) return false;
    *out_top = bottom - height;
    *out_height = height;
    return true;
}

// Needs the band from kestro_page_number_band and writes only on success; the text must be
// positive in both sides, no wider than the sheet, and end within it.
bool kestro_page_number_origin(uint32_t mode, float *out_x, float *out_y, float sheet_width,
                               float sheet_height, float margin_x, float margin_y, float text_width,
                               float text_height) {
    if (out_x == nullptr || out_y == nullptr) return false;
    *out_x = 0.0f;
    *out_y = 0.0f;
    mode = kestro_page_number_normalize(mode);
    float band_top = 0.0f, band_height = 0.0f;
    if (!kestro_page_number_band(mode, sheet_width, sheet_height, margin_y, &band_top, &band_height))
        return false;
    if (!(text_width > 0.0f) || !(text_height > 0.0f) || sheet_width < text_width) return false;
    if (!(margin_x >= 0.0f)) return false;
    // Centred in the band, but never above its top when the text is taller: 20-high text in a
    // 54-high band at 3254 starts at 3271.
    const float y = band_top + std::max(0.0f, (band_height - text_height) * 0.5f);
    if (y + text_height > sheet_height) return false;
    float x = 0.0f;
    // Bottom-right puts the text's right edge margin_x from the sheet edge (2480 − 200 − 60 =
    // 2220); every other mode centres it (1210).
    if (mode == KESTRO_PAGE_NUMBER_BOTTOM_RIGHT) {
        if (margin_x + text_width > sheet_width) return false;
        x = sheet_width - margin_x - text_width;
    } else {
        x = (sheet_width - text_width) * 0.5f;
    }
    *out_x = x;
    *out_y = y;
    return true;
}

// A ready layout with no tiles falls through to importing or empty, depending on import_busy.
kestro_workspace_mode kestro_workspace_mode_resolve(uint64_t tile_set_count, int32_t import_busy,
                                                    int32_t layout_ready) {
    if (layout_ready != 0 && tile_set_count != 0) return KESTRO_WORKSPACE_PREVIEW;
    return import_busy != 0 ? KESTRO_WORKSPACE_IMPORTING : KESTRO_WORKSPACE_EMPTY;
}

bool kestro_workspace_shows_divider(kestro_workspace_mode mode) {
    return mode == KESTRO_WORKSPACE_PREVIEW;
}

// Enabled while anything is held or still arriving.
bool kestro_workspace_clear_enabled(uint64_t tile_set_count, int32_t import_busy, int32_t collecting) {
    return tile_set_count != 0 || import_busy != 0 || collecting != 0;
}

// Pane 1000 at zoom 1: room 968, zoomed 740, so 740; at zoom 2 zoomed is 1480, beyond the room,
// and is kept because the factor exceeds 1.
float kestro_preview_paper_width(float pane_width, float zoom) {
    if (!(pane_width > 2.0f * kPaneSideInset)) return 0.0f;
    const float room = pane_width - 2.0f * kPaneSideInset;
    const float factor = usable_zoom(zoom);
    const float zoomed = kSheetShareAtZoom1 * pane_width * factor;
    // The floor of 90 never exceeds the room: a 100-wide pane at zoom 0.1 gives max(68, 7.4) = 68.
    const float within = std::max(std::min(room, kMinSheetWidth), std::min(room, zoomed));
    // Only a zoom past 100 % makes sheets wider than the pane: a narrow pane at 100 % still shows them whole.
    return factor > 1.0f ? std::max(within, zoomed) : within;
}

// Finds the widest sheet that fits both across and down, then turns that width back into a zoom.
float kestro_preview_fit_zoom(float pane_width, float view_height, uint32_t paper) {
    const float room_across = pane_width - 2.0f * kPaneSideInset;
    // A sheet whose top is at the content top ends as far above the status bar.
    const float room_down = view_height - 2.0f * kPaneContentInset;
    // Pane 1000, view 800, A4: across 968, down 768 ÷ 1.414 ≈ 543, so a zoom of 543 ÷ 740 ≈ 0.73.
    const float width = std::min(room_across, room_down / sheet_height_for_width(1.0f, paper));
    // A pane too small for any sheet gives zoom 1.
    if (!(width > 0.0f)) return 1.0f;
    return std::max(kMinZoom, width / (kSheetShareAtZoom1 * pane_width));
}

float kestro_preview_scroll_reanchor(uint64_t sheet_count, float scroll, float view_height, float old_width,
                                     float new_width) {
    return kestro_preview_scroll_reanchor_paper(sheet_count, scroll, view_height, old_width, new_width,
                                                KESTRO_PAPER_A4);
}

float kestro_preview_scroll_reanchor_paper(uint64_t sheet_count, float scroll, float view_height,
                                           float old_width, float new_width, uint32_t paper) {
    const float ratio = kestro_paper_aspect(paper);
    const float sheets = static_cast<float>(sheet_count);
    // Mirrors the pane geometry's content height, with the paper's aspect for the sheet height.
    const auto max_scroll = [&](float width) {
        if (sheet_count == 0 || !(view_height > 0.0f) || !(width > 0.0f)) return 0.0f;
        const float content = (ratio * width + kSheetGap) * sheets + kContentBottomPad;
        return view_height < content ? content - view_height + kScrollEndPad : 0.0f;
    };
    const float old_max = max_scroll(old_width);
    const float new_max = max_scroll(new_width);
    // These checks run in order: top stays top, a view that had no scroll returns to the top, and
    // within half a pixel of the bottom stays at the bottom.
    if (!(scroll > 0.5f)) return 0.0f;  // a view at the top stays at the top
    if (old_max == 0.0f) return 0.0f;
    if (scroll >= old_max - 0.5f) return new_max;  // a view at the bottom stays at the bottom
    const float old_pitch = ratio * old_width + kSheetGap;
    const float new_pitch = ratio * new_width + kSheetGap;
    if (!(old_pitch > 0.0f) || !(new_pitch > 0.0f) || sheet_count == 0 || !(view_height > 0.0f)) return 0.0f;
    // The content at the middle of the view, counted in sheets, stays there.
    const float half_view = view_height / 2.0f;
    // At ratio 1.414, width 740, scroll 1000 and view 800: (1000 + 400 − 16) ÷ 1070.6 ≈ 1.29
    // sheets; at width 968 that lands at about 1393 × 1.29 − 384 ≈ 1417, then is capped at the new
    // maximum.
    const float anchor = std::clamp((scroll + half_view - kPaneContentInset) / old_pitch, 0.0f, sheets);
    const float anchored = new_pitch * anchor - half_view + kPaneContentInset;
    if (anchored < 0.0f) return 0.0f;
    return std::min(anchored, new_max);
}

kestro_sheets_pane kestro_sheets_pane_geometry(float pane_width, float view_height, float zoom,
                                               size_t sheet_count, float scroll) {
    return kestro_sheets_pane_geometry_paper(pane_width, view_height, zoom, sheet_count, scroll,
                                             KESTRO_PAPER_A4);
}

// Sheets are centred in the pane; content is the sheet count times the pitch plus the bottom pad,
// e.g. three A4 sheets 740 wide give about 3236, so a view of 800 can scroll about 2454.
kestro_sheets_pane kestro_sheets_pane_geometry_paper(float pane_width, float view_height, float zoom,
                                                     size_t sheet_count, float scroll, uint32_t paper) {
    kestro_sheets_pane pane{};
    pane.sheet_width = kestro_preview_sheet_width(pane_width, view_height, zoom, paper);
    pane.sheet_height = sheet_height_for_width(pane.sheet_width, paper);
    pane.pitch = pane.sheet_height + kSheetGap;
    pane.sheet_x = (pane_width - pane.sheet_width) * 0.5f;
    const float content = static_cast<float>(sheet_count) * pane.pitch + kContentBottomPad;
    pane.max_scroll = max_scroll_for(content, view_height);
    pane.scroll = clamp_scroll(scroll, pane.max_scroll);
    return pane;
}

// Must follow the geometry call: it reads sheet_width and, only when the sheet plus its two insets
// overflows the pane, replaces the centred sheet_x with a left edge moved by the horizontal
// scroll.
void kestro_sheets_pane_across(kestro_sheets_pane *pane, float pane_width, float scroll_x) {
    if (pane == nullptr) return;
    const float content = pane->sheet_width + 2.0f * kPaneSideInset;
    pane->max_scroll_x = content > pane_width ? content - pane_width : 0.0f;
    pane->scroll_x = clamp_scroll(scroll_x, pane->max_scroll_x);
    if (pane->max_scroll_x > 0.0f) pane->sheet_x = kPaneSideInset - pane->scroll_x;
}

// Sheets stack at a fixed pitch from the content top, shifted up by the scroll.
float kestro_sheets_pane_sheet_y(kestro_sheets_pane pane, size_t index) {
    return KESTRO_PANE_CONTENT_TOP - pane.scroll + static_cast<float>(index) * pane.pitch;
}

kestro_page_strip kestro_page_strip_geometry(float pane_x, float pane_width, float view_height,
                                             const kestro_page *pages, size_t page_count, float scroll) {
    page_count = page_count_or_none(pages, page_count);
    kestro_page_strip strip{};
    // The scale maps layout page width to 78 % of the pane, then is held between the two limits.
    strip.scale = kStripFill * pane_width / KESTRO_LAYOUT_PAGE_WIDTH;
    if (strip.scale < kMinStripScale) strip.scale = kMinStripScale;
    if (strip.scale > kMaxStripScale) strip.scale = kMaxStripScale;
    strip.page_width = KESTRO_LAYOUT_PAGE_WIDTH * strip.scale;
    strip.page_x = pane_x + (pane_width - strip.page_width) * 0.5f;
    float content = kStripTopAndBottomPad;
    if (page_count > 0) {
        float pages_height = 0.0f;
        for (size_t i = 0; i < page_count; ++i)
            pages_height += kestro_page_strip_page_height(strip, pages[i].height);
        // One split handle sits between each pair of pages, so n pages have n − 1.
        content += pages_height + KESTRO_SPLIT_HANDLE_HEIGHT * static_cast<float>(page_count - 1);
    }
    strip.max_scroll = max_scroll_for(content, view_height);
    strip.scroll = clamp_scroll(scroll, strip.max_scroll);
    strip.first_top = KESTRO_PANE_CONTENT_TOP - strip.scroll;
    return strip;
}

float kestro_page_strip_page_height(kestro_page_strip strip, uint32_t layout_height) {
    return static_cast<float>(layout_height) * strip.scale;
}

float kestro_page_strip_next_top(kestro_page_strip strip, float top, uint32_t layout_height) {
    return top + kestro_page_strip_page_height(strip, layout_height) + KESTRO_SPLIT_HANDLE_HEIGHT;
}

// An index past the count stops at the count, giving the top where a further page would go.
float kestro_page_strip_page_top(kestro_page_strip strip, const kestro_page *pages, size_t page_count,
                                 size_t index) {
    const size_t last = std::min(index, page_count_or_none(pages, page_count));
    float top = strip.first_top;
    for (size_t i = 0; i < last; ++i)
        top = kestro_page_strip_next_top(strip, top, pages[i].height);
    return top;
}

// Returns i for the handle below page i; the last page has none, and an x outside the page column
// gives −1.
int64_t kestro_page_strip_handle_at(kestro_page_strip strip, const kestro_page *pages, size_t page_count,
                                    float x, float y) {
    page_count = page_count_or_none(pages, page_count);
    if (x < strip.page_x || x > strip.page_x + strip.page_width) return -1;
    float top = strip.first_top;
    for (size_t i = 0; i + 1 < page_count; ++i) {
        const float handle_top = top + kestro_page_strip_page_height(strip, pages[i].height);
        // Both edges of the handle count as on it.
        if (handle_top <= y && y <= handle_top + KESTRO_SPLIT_HANDLE_HEIGHT) return static_cast<int64_t>(i);
        top = kestro_page_strip_next_top(strip, top, pages[i].height);
    }
    return -1;
}
