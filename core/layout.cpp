// Cutting the stacked document into pages and slices, and the page geometry
// that output uses to pick a resolution.
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "array_growth.h"
#include "cut_profile.h"
#include "seam.h"

namespace {

constexpr uint64_t kSourceLimit = uint64_t{1} << 60;

// A candidate's cost is its distance from the ideal row in pages minus its bonus.
constexpr double kBoundaryBonus = 0.6;
constexpr double kNextSourceTopBonus = 0.58;
constexpr double kHintWeights[] = {
    0.42,  // KESTRO_SPLIT_HINT_SEAM
    0.52,  // KESTRO_SPLIT_HINT_SUGGESTED
    1.0,   // KESTRO_SPLIT_HINT_MANUAL
};

constexpr uint32_t kFullDpi = 300;
constexpr uint32_t kLowestPdfDpi = 72;

uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

uint32_t saturate_u32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool inside(uint64_t value, uint64_t from, uint64_t to) {
    return from <= value && value <= to;
}

bool options_consistent(const kestro_layout_options &options) {
    return options.page_width != 0 && options.page_height != 0 && options.min_page_height != 0 &&
           options.min_page_height <= options.page_height && options.max_page_height >= options.page_height;
}

// Where the break after a page start may fall.
struct break_window {
    uint64_t lo, hi;  // allowed range of the break
    uint64_t ideal;
    uint64_t ws, we;  // where boundaries and seams count
    double page_height;
    double search_radius;
};

break_window window_after(uint64_t start, uint64_t total, const kestro_layout_options &options) {
    break_window w;
    w.lo = std::min(start + options.min_page_height, total);
    w.hi = std::min(start + options.max_page_height, total);
    w.ideal = std::clamp(start + options.page_height, w.lo, w.hi);
    w.ws = w.ideal <= options.search_radius ? w.lo : std::max(w.ideal - options.search_radius, w.lo);
    const uint64_t reach = w.ideal + options.search_radius;
    w.we = reach < w.ideal ? w.hi : std::min(reach, w.hi);
    w.page_height = options.page_height;
    w.search_radius = options.search_radius;
    return w;
}

struct candidate {
    uint64_t row;
    double cost;
};

// Lower cost wins; at equal cost the row nearer the ideal; otherwise the earlier offer stays.
void offer(candidate &best, const break_window &w, uint64_t row, double bonus) {
    const double cost = static_cast<double>(distance(row, w.ideal)) / w.page_height - bonus;
    if (cost < best.cost || (cost == best.cost && distance(row, w.ideal) < distance(best.row, w.ideal)))
        best = candidate{row, cost};
}

// The shown rows kept inside the image and its crop, since callers may edit
// the plain records; a source left with none scales to an empty one and is refused.
uint32_t shown_end(const kestro_source &source) {
    return kestro_source_shown_end(&source);
}

uint32_t shown_first(const kestro_source &source) {
    return kestro_source_shown_first(&source);
}

uint32_t shown_rows(const kestro_source &source) {
    return shown_end(source) - shown_first(source);
}

// `row` counts from the source's first shown row.
uint64_t hint_position(const kestro_source_placement &placement, uint32_t pixel_height, uint32_t row) {
    return placement.top + (uint64_t{placement.height} * row + pixel_height / 2) / pixel_height;
}

// Source rows whose stacked positions may fall in [from, to]: positions never
// decrease with the row, so a compare skips most hints before any division.
// The bounds are loose by a row or so; the exact position decides.
struct row_span {
    uint64_t first, last;
};

row_span rows_reaching(const kestro_source_placement &placement, uint32_t pixel_height, uint64_t from,
                       uint64_t to) {
    const uint64_t top = placement.top;
    const uint64_t height = placement.height;
    row_span span{0, UINT64_MAX};
    // Both unit counts are below the source's height here, so the products fit.
    if (from > top) span.first = (from - top - 1) * pixel_height / height;
    if (to < top + height) span.last = (to - top + 1) * pixel_height / height + 1;
    return span;
}

void offer_boundary(candidate &best, const break_window &w, uint64_t bottom, uint32_t gap) {
    if (!inside(bottom, w.ws, w.we)) return;
    offer(best, w, bottom, kBoundaryBonus);
    if (inside(bottom + gap, w.lo, w.hi)) offer(best, w, bottom + gap, kNextSourceTopBonus);
}

void offer_hints(candidate &best, const break_window &w, const kestro_source &source,
                 const kestro_source_placement &placement) {
    const uint32_t first = shown_first(source), end = shown_end(source);
    const uint32_t pixel_height = end - first;
    const row_span rows = rows_reaching(placement, pixel_height, w.lo, w.hi);
    const uint64_t span = rows.last - rows.first;
    for (size_t k = 0; k < source.split_hint_count; ++k) {
        const kestro_split_hint &hint = source.split_hints[k];
        // Hints on hidden rows, or on the first shown row, are no breaks of the stack.
        if (hint.row <= first || hint.row >= end) continue;
        const uint32_t row = hint.row - first;
        // One unsigned compare: rows above the span wrap round to large values.
        if (row - rows.first > span || hint.kind > KESTRO_SPLIT_HINT_MANUAL) continue;
        const uint64_t position = hint_position(placement, pixel_height, row);
        const bool counts = hint.kind == KESTRO_SPLIT_HINT_MANUAL ? inside(position, w.lo, w.hi)
                                                                  : inside(position, w.ws, w.we);
        if (counts) offer(best, w, position, static_cast<double>(hint.strength) * kHintWeights[hint.kind]);
    }
}

bool profile_complete(const kestro_source &source) {
    return source.cut_profile != nullptr && source.cut_profile_rows == source.height;
}

// The shown row a break `offset` layout rows into a source starts the next
// page with. Where a row takes a layout row or more, hint positions are one
// to one with rows, and the row is the first whose hint lies at or below the
// break: a break pinned on a row starts its page on that very row. Where
// several rows share a layout row, it is the row the layout row begins in.
// Both counts are below 2^32, so the products fit.
uint64_t row_at(const kestro_source_placement &placement, uint64_t pixel_height, uint64_t offset) {
    const uint64_t units = placement.height;
    if (units < pixel_height) return offset * pixel_height / units;
    // hint_position(r) >= offset exactly when units * r + pixel_height / 2 >= offset * pixel_height.
    const uint64_t wanted = offset * pixel_height;
    const uint64_t half = pixel_height / 2;
    return wanted <= half ? 0 : (wanted - half + units - 1) / units;
}

// The shown row a break at `position`, strictly inside the source, starts the
// next page with: slice_of ends a slice there.
uint64_t cut_row(const kestro_source_placement &placement, uint64_t pixel_height, uint64_t position) {
    return row_at(placement, pixel_height, position - placement.top);
}

// A break above `row` (a shown row), `away` layout rows from where it is
// wanted, as strong as the seam finder would score it there.
double cut_strength(const kestro_source &source, uint64_t row, uint64_t away, double radius) {
    const double quality = source.cut_profile[shown_first(source) + row] / double{KESTRO_CUT_PROFILE_CLEAN};
    const double penalty =
        radius == 0 ? 0.0 : KESTRO_SEAM_DISTANCE_PENALTY * static_cast<double>(away) / radius;
    return quality - penalty;
}

// The cleanest of the cuts offered: the highest profile value wins and the
// distance from the wanted row only parts cuts that are equally clean, the
// first offered on a tie. Weighed against the distance, a row that clips the
// tails of a line of text scores within a hair of the blank row beside it,
// and the nearer of the two sliced the text. Only cuts clean enough for a
// seam hint, after the finder's distance penalty, take part.
struct cleanest_cut {
    int quality = -1;  // none found
    uint64_t away = 0;
    uint64_t at = 0;
    double strength = 0.0;

    bool found() const { return quality >= 0; }
    bool beaten_by(uint8_t other_quality, uint64_t other_away) const {
        return other_quality > quality || (other_quality == quality && other_away < away);
    }
    void offer(uint8_t cut_quality, uint64_t cut_away, double cut_strength, uint64_t cut_at) {
        if (!beaten_by(cut_quality, cut_away) || cut_strength < KESTRO_SEAM_THRESHOLD) return;
        *this = cleanest_cut{cut_quality, cut_away, cut_at, cut_strength};
    }
};

// The seam finder's search, made on the profile for the page that starts
// here, among the breaks the window allows inside the source; the cut found
// is offered as a seam hint of the finder's strength. Wherever the page
// starts, its break is looked for on the rows that are actually there.
void offer_profile_seam(candidate &best, const break_window &w, const kestro_source &source,
                        const kestro_source_placement &placement) {
    if (!profile_complete(source)) return;
    const uint64_t pixel_height = shown_rows(source);
    const uint64_t from = std::max(w.ws, placement.top + 1);
    const uint64_t to = std::min(w.we, placement.top + placement.height - 1);
    const uint8_t *profile = source.cut_profile + shown_first(source);
    cleanest_cut cut;
    for (uint64_t position = from; position <= to; ++position) {
        const uint64_t row = cut_row(placement, pixel_height, position);
        // A cut above the first shown row, or below the last inside a row
        // taller than a layout row, is no break inside the source.
        if (row == 0 || row >= pixel_height) continue;
        const uint64_t away = distance(position, w.ideal);
        if (!cut.beaten_by(profile[row], away)) continue;
        cut.offer(profile[row], away, cut_strength(source, row, away, w.search_radius), position);
    }
    if (cut.found()) offer(best, w, cut.at, cut.strength * kHintWeights[KESTRO_SPLIT_HINT_SEAM]);
}

// Every break a user placed, where it falls in the stack, sorted, each with
// the top of its source: a page looks up the first one below its start
// instead of reading every hint of every source it may reach.
struct manual_break {
    uint64_t position;
    uint64_t source_top;
    bool operator<(const manual_break &other) const { return position < other.position; }
};

struct manual_breaks {
    manual_break *items = nullptr;
    size_t count = 0;
    manual_breaks() = default;
    manual_breaks(const manual_breaks &) = delete;
    manual_breaks &operator=(const manual_breaks &) = delete;
    ~manual_breaks() { std::free(items); }
};

bool is_manual_break(const kestro_split_hint &hint, uint32_t top, uint32_t end) {
    return hint.kind == KESTRO_SPLIT_HINT_MANUAL && hint.row > top && hint.row < end;
}

kestro_status collect_manual_breaks(const kestro_document &document,
                                    const kestro_source_placement *placements, manual_breaks *out) {
    size_t count = 0;
    for (size_t j = 0; j < document.source_count; ++j) {
        const kestro_source &source = document.sources[j];
        const uint32_t top = shown_first(source), end = shown_end(source);
        for (size_t k = 0; k < source.split_hint_count; ++k)
            count += is_manual_break(source.split_hints[k], top, end) ? 1 : 0;
    }
    if (count == 0) return KESTRO_STATUS_OK;
    out->items = static_cast<manual_break *>(std::malloc(count * sizeof(manual_break)));
    if (out->items == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    for (size_t j = 0; j < document.source_count; ++j) {
        const kestro_source &source = document.sources[j];
        const uint32_t top = shown_first(source), end = shown_end(source);
        for (size_t k = 0; k < source.split_hint_count; ++k) {
            const kestro_split_hint &hint = source.split_hints[k];
            if (!is_manual_break(hint, top, end)) continue;
            out->items[out->count++] =
                manual_break{hint_position(placements[j], end - top, hint.row - top), placements[j].top};
        }
    }
    std::sort(out->items, out->items + out->count);
    return KESTRO_STATUS_OK;
}

// The nearest break a user placed below `start`, no further down than
// `reach`, in a source that begins above `reach`; 0 when there is none.
uint64_t first_manual_break(const manual_breaks &breaks, uint64_t start, uint64_t reach) {
    const manual_break *first = breaks.items, *end = breaks.items + breaks.count;
    for (const manual_break *it = std::upper_bound(first, end, manual_break{start, 0});
         it != end && it->position <= reach; ++it)
        if (it->source_top < reach) return it->position;
    return 0;
}

// A break the user placed ends its page wherever it lies, however short that
// leaves the page; a page that would be longer than the maximum before it
// gets a break of its own. Sources lie in stacking order, so those ending
// above one page's start end above every later one too; `first_source`
// carries that from page to page.
uint64_t choose_break(const kestro_document &document, const kestro_source_placement *placements,
                      const manual_breaks &breaks, const kestro_layout_options &options, uint64_t start,
                      uint64_t total, size_t &first_source) {
    const size_t count = document.source_count;
    while (first_source < count && placements[first_source].top + placements[first_source].height <= start)
        ++first_source;
    const bool rest_fits = total - start <= options.max_page_height;
    const uint64_t reach = rest_fits ? total : start + options.max_page_height;
    if (const uint64_t manual = first_manual_break(breaks, start, reach); manual != 0) return manual;
    if (rest_fits) return total;
    const break_window w = window_after(start, total, options);
    candidate best{w.ideal, 0.0};
    for (size_t j = first_source; j < count && placements[j].top <= w.hi; ++j) {
        if (placements[j].top + placements[j].height < w.lo) continue;
        // A join continues the content, so it is no boundary to prefer.
        if (j + 1 < count && !document.sources[j + 1].joins_previous)
            offer_boundary(best, w, placements[j].top + placements[j].height, options.source_gap);
        offer_hints(best, w, document.sources[j], placements[j]);
        offer_profile_seam(best, w, document.sources[j], placements[j]);
    }
    return best.row;
}

kestro_status stack_sources(const kestro_document &document, const kestro_layout_options &options,
                            kestro_source_placement *placements, uint64_t *out_total) {
    uint64_t y = 0;
    for (size_t j = 0; j < document.source_count; ++j) {
        const kestro_source &source = document.sources[j];
        // A width of 0 cannot be scaled at all; a height of 0 scales to an empty source.
        // A crop narrows the image, which the column's width then scales up.
        const uint32_t width = kestro_source_crop_width(&source);
        if (width == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
        const uint64_t scaled = (uint64_t{options.page_width} * shown_rows(source) + width - 1) / width;
        if (scaled == 0 || scaled > UINT32_MAX) return KESTRO_STATUS_TOO_LARGE;
        placements[j] = kestro_source_placement{y, static_cast<uint32_t>(scaled)};
        const bool gap_follows = j + 1 < document.source_count && !document.sources[j + 1].joins_previous;
        const uint64_t advance = gap_follows ? scaled + options.source_gap : scaled;
        if (y + advance < y) return KESTRO_STATUS_TOO_LARGE;
        y += advance;
    }
    *out_total = y;
    return KESTRO_STATUS_OK;
}

kestro_status cut_pages(const kestro_document &document, const kestro_source_placement *placements,
                        const kestro_layout_options &options, kestro_layout *layout) {
    size_t capacity = 0;
    size_t first_source = 0;
    manual_breaks breaks;
    if (const kestro_status status = collect_manual_breaks(document, placements, &breaks);
        status != KESTRO_STATUS_OK)
        return status;
    for (uint64_t start = 0; start < layout->total_height;) {
        const uint64_t end =
            choose_break(document, placements, breaks, options, start, layout->total_height, first_source);
        if (end <= start) return KESTRO_STATUS_INVALID_ARGUMENT;
        if (end - start > UINT32_MAX) return KESTRO_STATUS_TOO_LARGE;
        const kestro_status status = grow_array(&layout->pages, layout->page_count + 1, &capacity);
        if (status != KESTRO_STATUS_OK) return status;
        layout->pages[layout->page_count++] = kestro_page{start, static_cast<uint32_t>(end - start), 0, 0};
        start = end;
    }
    return KESTRO_STATUS_OK;
}

// The part of one source inside [page_start, page_end); rows count from the
// first shown one. A row taller than the part of it a page holds (an image a
// pixel or two wide is a thousand layout rows a row) is shown there whole.
kestro_status slice_of(const kestro_source_placement &placement, uint32_t pixel_height, uint64_t page_start,
                       uint64_t page_end, kestro_slice *out_slice) {
    const uint64_t top = placement.top;
    const uint64_t bottom = top + placement.height;
    const uint64_t a = std::max(page_start, top);
    const uint64_t b = std::min(page_end, bottom);
    uint64_t first_row = row_at(placement, pixel_height, a - top);
    uint64_t end_row = bottom > page_end ? row_at(placement, pixel_height, b - top) : pixel_height;
    // The page starts and ends inside one row, the one above the row the next page starts with.
    if (end_row <= first_row && first_row > 0) {
        end_row = first_row;
        --first_row;
    }
    if (end_row <= first_row || b - a > UINT32_MAX || a - page_start > UINT32_MAX)
        return KESTRO_STATUS_TOO_LARGE;
    out_slice->source_y = static_cast<uint32_t>(first_row);
    out_slice->source_rows = static_cast<uint32_t>(end_row - first_row);
    out_slice->y = static_cast<uint32_t>(a - page_start);
    out_slice->height = static_cast<uint32_t>(b - a);
    return KESTRO_STATUS_OK;
}

kestro_status slice_pages(const kestro_document &document, const kestro_source_placement *placements,
                          kestro_layout *layout) {
    size_t capacity = 0;
    size_t first_source = 0;
    for (size_t i = 0; i < layout->page_count; ++i) {
        kestro_page &page = layout->pages[i];
        const uint64_t page_end = page.start + page.height;
        page.first_slice = layout->slice_count;
        // Sources that end above this page end above every later page as well.
        while (first_source < document.source_count &&
               placements[first_source].top + placements[first_source].height <= page.start)
            ++first_source;
        for (size_t j = first_source; j < document.source_count && placements[j].top < page_end; ++j) {
            kestro_slice slice{};
            slice.source = j;
            const kestro_source &source = document.sources[j];
            kestro_status status = slice_of(placements[j], shown_rows(source), page.start, page_end, &slice);
            slice.source_y += shown_first(source);
            slice.continues_unit = layout->slice_count > page.first_slice;
            if (status == KESTRO_STATUS_OK)
                status = grow_array(&layout->slices, layout->slice_count + 1, &capacity);
            if (status != KESTRO_STATUS_OK) return status;
            layout->slices[layout->slice_count++] = slice;
        }
        page.slice_count = layout->slice_count - page.first_slice;
    }
    return KESTRO_STATUS_OK;
}

void free_slices(kestro_layout *layout) {
    std::free(layout->slices);
    layout->slices = nullptr;
    layout->slice_count = 0;
}

}  // namespace

void kestro_layout_options_a4(kestro_layout_options *out_options, uint32_t page_width) {
    if (out_options == nullptr) return;
    *out_options = kestro_layout_options{};
    const uint64_t page_height = saturate_u32((uint64_t{page_width} * 297 + 104) / 210);
    out_options->page_width = page_width;
    out_options->page_height = static_cast<uint32_t>(page_height);
    out_options->min_page_height = static_cast<uint32_t>(page_height * 80 / 100);
    // 120 % of a page height near the 32-bit limit would wrap; it stays at the limit.
    out_options->max_page_height = saturate_u32(page_height * 120 / 100);
    out_options->search_radius = static_cast<uint32_t>(page_height * 15 / 100);
    out_options->source_gap = page_width / 60;
}

kestro_status kestro_layout_build(const kestro_document *document, const kestro_layout_options *options,
                                  kestro_layout *out_layout) {
    if (out_layout != nullptr) *out_layout = kestro_layout{};
    if (document == nullptr || options == nullptr || out_layout == nullptr || document->source_count == 0 ||
        !options_consistent(*options))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (document->source_count >= kSourceLimit) return KESTRO_STATUS_TOO_LARGE;
    auto *placements = static_cast<kestro_source_placement *>(
        std::calloc(document->source_count, sizeof(kestro_source_placement)));
    if (placements == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;

    kestro_status status = stack_sources(*document, *options, placements, &out_layout->total_height);
    if (status == KESTRO_STATUS_OK) status = cut_pages(*document, placements, *options, out_layout);
    if (status == KESTRO_STATUS_OK) status = kestro_build_slices(document, placements, out_layout);
    std::free(placements);
    if (status != KESTRO_STATUS_OK) kestro_layout_destroy(out_layout);
    return status;
}

kestro_status kestro_build_slices(const kestro_document *document, const kestro_source_placement *placements,
                                  kestro_layout *layout) {
    if (document == nullptr || placements == nullptr || layout == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    // The slice capacity is not kept in the layout, so slices are always made afresh.
    free_slices(layout);
    const kestro_status status = slice_pages(*document, placements, layout);
    if (status != KESTRO_STATUS_OK) free_slices(layout);
    return status;
}

void kestro_layout_destroy(kestro_layout *layout) {
    if (layout == nullptr) return;
    std::free(layout->pages);
    std::free(layout->slices);
    *layout = kestro_layout{};
}

uint32_t kestro_layout_snap_break(const kestro_source *source, const kestro_source_placement *placement,
                                  uint64_t wanted, uint64_t from, uint64_t to, uint32_t radius) {
    if (source == nullptr || placement == nullptr || placement->height == 0 || !profile_complete(*source))
        return 0;
    const uint32_t pixel_height = shown_rows(*source);
    if (pixel_height < 2) return 0;
    const row_span rows = rows_reaching(*placement, pixel_height, from, to);
    const uint64_t last = std::min<uint64_t>(rows.last, pixel_height - uint64_t{1});
    cleanest_cut cut;
    // A pinned break on the first shown row, as on any hint, is no break.
    for (uint64_t row = std::max<uint64_t>(rows.first, 1); row <= last; ++row) {
        const uint64_t position = hint_position(*placement, pixel_height, static_cast<uint32_t>(row));
        if (position > to) break;
        if (position < from || position >= placement->top + placement->height) continue;
        const uint64_t cut_at = cut_row(*placement, pixel_height, position);
        if (cut_at == 0 || cut_at >= pixel_height) continue;
        const uint64_t away = distance(position, wanted);
        const uint8_t quality = source->cut_profile[shown_first(*source) + cut_at];
        if (!cut.beaten_by(quality, away)) continue;
        cut.offer(quality, away, cut_strength(*source, cut_at, away, radius), row);
    }
    if (!cut.found()) return 0;
    return static_cast<uint32_t>(cut.at) + shown_first(*source);
}

uint64_t kestro_a4_width_px(uint32_t dpi) {
    if (dpi == kFullDpi) return 2480;
    return (uint64_t{dpi} * 2100 + 127) / 254;
}

uint64_t kestro_a4_height_px(uint32_t dpi) {
    if (dpi == kFullDpi) return 3508;
    return (uint64_t{dpi} * 2970 + 127) / 254;
}

uint32_t kestro_slice_effective_dpi(uint32_t source_width, uint32_t source_rows, uint32_t max_dpi,
                                    float dest_width, float dest_height) {
    const uint32_t limit = max_dpi == 0 ? 1 : max_dpi;
    if (!(dest_width > 0.0f) || !(dest_height > 0.0f)) return limit;
    const float across = static_cast<float>(source_width) * 300.0f / dest_width;
    const float down = static_cast<float>(source_rows) * 300.0f / dest_height;
    const float effective = std::min(across, down);
    if (effective >= static_cast<float>(limit)) return limit;
    return std::max<uint32_t>(static_cast<uint32_t>(effective), 1);
}

uint32_t kestro_pdf_page_dpi(int mode, const uint32_t *slice_dpis, size_t count) {
    if (mode == 1) return kFullDpi;
    if (slice_dpis == nullptr || count == 0) return kLowestPdfDpi;
    const uint32_t sharpest = *std::max_element(slice_dpis, slice_dpis + count);
    return std::clamp(sharpest, kLowestPdfDpi, kFullDpi);
}

bool kestro_pixel_span_quantize(uint32_t limit, uint32_t *out_start, uint32_t *out_length, float start,
                                float length) {
    if (out_start == nullptr || out_length == nullptr) return false;
    *out_start = 0;
    *out_length = 0;
    // Written as range tests so that NaNs are refused as well.
    if (!(start >= 0.0f) || !(length > 0.0f) || limit == 0 || static_cast<double>(start) >= limit)
        return false;
    double end = static_cast<double>(start) + static_cast<double>(length);
    if (end <= start) return false;
    end = std::min(end, static_cast<double>(limit));
    const uint64_t first = static_cast<uint64_t>(start);
    uint64_t last = static_cast<uint64_t>(end);
    if (end > std::trunc(end) && last < limit) ++last;
    if (last <= first) {
        if (first >= limit) return false;
        last = first + 1;
    }
    *out_start = static_cast<uint32_t>(first);
    *out_length = static_cast<uint32_t>(last - first);
    return true;
}
