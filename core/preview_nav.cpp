// Zoom levels, the places the two preview panes show and how one maps onto
// the other, and the page steps of the scroll keys. Single precision, like
// the geometry the frame draws with.
#include "preview_nav.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kZoomSteps[] = {0.5f, 0.67f, 0.75f, 0.9f, 1.0f, 1.1f, 1.25f,
                                1.5f, 1.75f, 2.0f,  2.5f, 3.0f, 4.0f};
// Two levels closer than this share a place: a fit at 100.04 % is 100 %.
constexpr float kSameLevel = 0.005f;
// A sheet (or page) top this much more than a view away still counts as the
// next one, so sheets a little taller than the view go one at a time.
constexpr float kPageReach = 1.1f;

float clamp_scroll(float scroll, float max_scroll) {
    if (!(scroll > 0.0f)) return 0.0f;
    return std::min(scroll, max_scroll);
}

float clamp_fraction(float fraction) {
    if (!(fraction > 0.0f)) return 0.0f;
    return std::min(fraction, 1.0f);
}

// The place `position` (in units, possibly fractional) reaches, `total` units in all.
kestro_pane_place place_of_unit_position(double position, size_t total) {
    if (total == 0) return {0, 0.0f};
    if (!(position > 0.0)) return {0, 0.0f};
    if (position >= static_cast<double>(total)) return {total - 1, 1.0f};
    const double whole = std::floor(position);
    return {static_cast<size_t>(whole), static_cast<float>(position - whole)};
}

// The layout rows a unit's slices take in their page.
struct UnitRows {
    size_t page;
    double top;
    double bottom;
};

size_t page_of_slice(const kestro_layout &layout, size_t slice) {
    const kestro_page *begin = layout.pages;
    const kestro_page *end = begin + layout.page_count;
    const kestro_page *page =
        std::upper_bound(begin, end, slice, [](size_t s, const kestro_page &p) { return s < p.first_slice; });
    return page == begin ? 0 : static_cast<size_t>(page - begin) - 1;
}

// A unit that starts (or ends) its page takes the page's blank edge with it,
// so that a page of one unit matches its sheet from edge to edge.
UnitRows unit_rows(const kestro_layout &layout, size_t first) {
    const size_t end = kestro_slice_unit_end(layout.slices, layout.slice_count, first);
    const size_t page_index = page_of_slice(layout, first);
    const kestro_page &page = layout.pages[page_index];
    const kestro_slice &last = layout.slices[end - 1];
    const double top = first <= page.first_slice ? 0.0 : static_cast<double>(layout.slices[first].y);
    const double bottom = end >= page.first_slice + page.slice_count
                              ? static_cast<double>(page.height)
                              : static_cast<double>(last.y) + last.height;
    return UnitRows{page_index, top, std::max(top, bottom)};
}

bool layout_usable(const kestro_layout *layout) {
    return layout != nullptr && layout->pages != nullptr && layout->page_count != 0 &&
           layout->slices != nullptr && layout->slice_count != 0;
}

// The furthest top (ascending in `tops`) within reach below `scroll`, or the
// nearest-to-a-view one above it; without one, a view less a line.
template <typename Tops>
float page_step(float scroll, float max_scroll, float view_height, int32_t direction, size_t count,
                Tops top_of) {
    if (direction == 0 || !(view_height > 0.0f)) return clamp_scroll(scroll, max_scroll);
    const float reach = kPageReach * view_height;
    const float fallback = std::max(view_height - KESTRO_PREVIEW_LINE_STEP, KESTRO_PREVIEW_LINE_STEP);
    float target = direction > 0 ? scroll + fallback : scroll - fallback;
    bool found = false;
    for (size_t i = 0; i < count; ++i) {
        const float top = top_of(i);
        if (direction > 0) {
            if (top > scroll + reach) break;
            if (top > scroll + 0.5f) {
                target = top;
                found = true;
            }
        } else if (!found && top >= scroll - reach && top < scroll - 0.5f) {
            target = top;
            found = true;
        }
    }
    return clamp_scroll(target, max_scroll);
}

}  // namespace

float kestro_preview_zoom_resolve(float zoom, float fit_zoom) {
    const float fit = fit_zoom > 0.0f ? std::min(fit_zoom, KESTRO_PREVIEW_ZOOM_MAX) : 1.0f;
    if (zoom == KESTRO_PREVIEW_ZOOM_FIT) return fit;
    if (!(zoom > 0.0f)) return 1.0f;
    return std::clamp(zoom, std::min(fit, KESTRO_PREVIEW_ZOOM_MIN_STEP), KESTRO_PREVIEW_ZOOM_MAX);
}

float kestro_preview_zoom_step(int32_t direction, float zoom, float fit_zoom) {
    if (direction == 0) return zoom;
    const float now = kestro_preview_zoom_resolve(zoom, fit_zoom);
    const float fit = kestro_preview_zoom_resolve(KESTRO_PREVIEW_ZOOM_FIT, fit_zoom);
    float best = now;
    bool best_is_fit = false;
    const auto consider = [&](float level, bool is_fit) {
        const bool beyond = direction > 0 ? level > now + kSameLevel : level < now - kSameLevel;
        if (!beyond) return;
        const bool nearer =
            best == now || (direction > 0 ? level < best - kSameLevel : level > best + kSameLevel);
        if (nearer) {
            best = level;
            best_is_fit = is_fit;
        }
    };
    for (float level : kZoomSteps)
        consider(level, false);
    consider(fit, true);
    if (best == now) return zoom;
    return best_is_fit ? KESTRO_PREVIEW_ZOOM_FIT : best;
}

int32_t kestro_preview_zoom_percent(float zoom, float fit_zoom) {
    return static_cast<int32_t>(std::lround(kestro_preview_zoom_resolve(zoom, fit_zoom) * 100.0f));
}

float kestro_preview_sheet_width(float pane_width, float view_height, float zoom, uint32_t paper) {
    const float fit = kestro_preview_fit_zoom(pane_width, view_height, paper);
    return kestro_preview_paper_width(pane_width, kestro_preview_zoom_resolve(zoom, fit));
}

kestro_pane_place kestro_sheets_pane_place(kestro_sheets_pane pane, size_t sheet_count, float scroll) {
    if (sheet_count == 0 || !(pane.pitch > 0.0f) || !(pane.sheet_height > 0.0f)) return {0, 0.0f};
    const float position = std::max(0.0f, scroll) / pane.pitch;
    const size_t sheet = std::min(static_cast<size_t>(position), sheet_count - 1);
    const float into = std::max(0.0f, scroll) - static_cast<float>(sheet) * pane.pitch;
    return {sheet, clamp_fraction(into / pane.sheet_height)};
}

float kestro_sheets_pane_scroll_to(kestro_sheets_pane pane, kestro_pane_place place) {
    return static_cast<float>(place.index) * pane.pitch + clamp_fraction(place.fraction) * pane.sheet_height;
}

kestro_pane_place kestro_page_strip_place(kestro_page_strip strip, const kestro_page *pages,
                                          size_t page_count, float scroll) {
    if (pages == nullptr || page_count == 0) return {0, 0.0f};
    scroll = std::max(0.0f, scroll);
    float top = 0.0f;
    for (size_t i = 0; i < page_count; ++i) {
        const float height = kestro_page_strip_page_height(strip, pages[i].height);
        const float next = kestro_page_strip_next_top(strip, top, pages[i].height);
        if (scroll < next || i + 1 == page_count)
            return {i, height > 0.0f ? clamp_fraction((scroll - top) / height) : 0.0f};
        top = next;
    }
    return {page_count - 1, 1.0f};
}

float kestro_page_strip_scroll_to(kestro_page_strip strip, const kestro_page *pages, size_t page_count,
                                  kestro_pane_place place) {
    if (pages == nullptr || page_count == 0) return 0.0f;
    const size_t index = std::min(place.index, page_count - 1);
    float top = 0.0f;
    for (size_t i = 0; i < index; ++i)
        top = kestro_page_strip_next_top(strip, top, pages[i].height);
    return top + clamp_fraction(place.fraction) * kestro_page_strip_page_height(strip, pages[index].height);
}

kestro_pane_place kestro_page_place_of_sheet(const kestro_layout *layout, size_t columns,
                                             kestro_pane_place sheet) {
    if (!layout_usable(layout)) return {0, 0.0f};
    const size_t units = kestro_slice_unit_count(layout->slices, layout->slice_count);
    const size_t slots = kestro_sheet_slot_count(columns);
    // Reading progress, in units: the sheet's slots read before the place, and the part of the one it is in.
    const double position =
        (static_cast<double>(sheet.index) + clamp_fraction(sheet.fraction)) * static_cast<double>(slots);
    const kestro_pane_place in_unit = place_of_unit_position(position, units);
    const size_t first = kestro_slice_unit_first(layout->slices, layout->slice_count, in_unit.index);
    if (first >= layout->slice_count) return {layout->page_count - 1, 1.0f};
    const UnitRows rows = unit_rows(*layout, first);
    const kestro_page &page = layout->pages[rows.page];
    if (page.height == 0) return {rows.page, 0.0f};
    const double row = rows.top + in_unit.fraction * (rows.bottom - rows.top);
    return {rows.page, clamp_fraction(static_cast<float>(row / page.height))};
}

kestro_pane_place kestro_sheet_place_of_page(const kestro_layout *layout, size_t columns,
                                             kestro_pane_place page) {
    if (!layout_usable(layout)) return {0, 0.0f};
    const size_t units = kestro_slice_unit_count(layout->slices, layout->slice_count);
    const size_t sheets = kestro_sheet_count(units, columns);
    if (page.index >= layout->page_count) return {sheets - 1, 1.0f};
    const kestro_page &p = layout->pages[page.index];
    const double row = clamp_fraction(page.fraction) * static_cast<double>(p.height);
    // The unit holding the row: the page's first, or the last of the page's that starts at or above it.
    size_t unit = 0, unit_first = 0;
    bool seen = false;
    const size_t page_end = std::min(p.first_slice + p.slice_count, layout->slice_count);
    for (size_t i = 0; i < page_end; ++i) {
        if (i != 0 && layout->slices[i].continues_unit) continue;
        if (i > p.first_slice && layout->slices[i].y > row) break;
        if (seen) ++unit;
        seen = true;
        unit_first = i;
    }
    if (!seen) return {0, 0.0f};
    const UnitRows rows = unit_rows(*layout, unit_first);
    const double span = rows.bottom - rows.top;
    const double into = span > 0.0 ? std::clamp((row - rows.top) / span, 0.0, 1.0) : 0.0;
    const double slots = static_cast<double>(kestro_sheet_slot_count(columns));
    return place_of_unit_position((static_cast<double>(unit) + into) / slots, sheets);
}

float kestro_sheets_pane_page_step(kestro_sheets_pane pane, size_t sheet_count, float view_height,
                                   int32_t direction) {
    return page_step(pane.scroll, pane.max_scroll, view_height, direction, sheet_count,
                     [&](size_t i) { return static_cast<float>(i) * pane.pitch; });
}

float kestro_page_strip_page_step(kestro_page_strip strip, const kestro_page *pages, size_t page_count,
                                  float view_height, int32_t direction) {
    if (pages == nullptr) page_count = 0;
    // The tops are walked once, in order, as the step asks for them.
    float top = 0.0f;
    size_t walked = 0;
    return page_step(strip.scroll, strip.max_scroll, view_height, direction, page_count, [&](size_t i) {
        while (walked < i) {
            top = kestro_page_strip_next_top(strip, top, pages[walked].height);
            ++walked;
        }
        return top;
    });
}
