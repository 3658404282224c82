// Composing output sheets for the PDF writer, one at a time: each sheet is
// laid out exactly as the preview places it, at the resolution its sharpest
// slice deserves (or 300 DPI for printing), from sources decoded again from
// their files, one at a time, so memory stays bounded by the sheet bitmaps in
// flight and one decoded image however long the document is.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "export.h"
#include "sheet_grid.h"

namespace {

// Slice rectangles are measured on a layout at this resolution to find a sheet's DPI, whatever DPI
// the sheet is then drawn at.
constexpr uint32_t kLayoutDpi = 300;
// The cap passed to kestro_slice_effective_dpi, so no slice asks for a resolution above it.
constexpr uint32_t kMaxDpi = 300;
// The gap between neighbouring columns as a share of the sheet width; a 2480-pixel-wide sheet gets
// a 62-pixel gap.
constexpr float kColumnGapShare = 0.025f;
// The size of sheet_dpi's per-slot array, which gets one entry for each slot that yields a
// resolution.
constexpr size_t kMaxSlots = 9;
constexpr SDL_Color kPageNumberColour{110, 110, 110, 255};

// Lets a unique_ptr own an SDL surface, so each early return in decode_source and
// render_page_number frees it.
struct surface_deleter {
    void operator()(SDL_Surface *surface) const { SDL_DestroySurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

// Lets a unique_ptr own the malloc'd column scratch of app_compose_sheet.
struct free_deleter {
    void operator()(void *memory) const { std::free(memory); }
};

// Margins, columns and content area of a sheet of width × height pixels; with
// page numbers on, the content area ends where the number's band begins.
struct sheet_geometry {
    // The request's margin share times the sheet width; margin_y is the same share of the height.
    float margin_x;
    float margin_y;
    float column_width;
    // The distance from one column's left edge to the next one's: the column width plus the gap.
    float column_pitch;
    // Always equal to margin_y; the content starts right below the top margin.
    float content_top;
    // The height left after both margins and the page-number band are taken off.
    float content_height;

    // Column 0 starts at the left margin, and each later column starts one pitch further right.
    float column_x(size_t column) const { return static_cast<float>(column) * column_pitch + margin_x; }
};

// With width 2480, margin 0.05 and 2 columns: margin_x is 124, the gap is 62, column_width is
// (2480 − 248 − 62) / 2 = 1085 and the pitch is 1147, so column 1 starts at x = 1271.
sheet_geometry geometry_of(const app_export_request &request, float width, float height, size_t columns) {
    const float margin_x = request.margin * width;
    const float margin_y = request.margin * height;
    const float gap = kColumnGapShare * width;
    const float count = static_cast<float>(columns);
    const float column_width = (width - 2.0f * margin_x - (count - 1.0f) * gap) / count;
    float band_top = 0.0f, band_height = 0.0f;
    kestro_page_number_band(static_cast<uint32_t>(request.page_number_mode), width, height, margin_y,
                            &band_top, &band_height);
    const float content_height = height - 2.0f * margin_y - band_height;
    return {margin_x, margin_y, column_width, column_width + gap, margin_y, content_height};
}

// The columns a source's crop leaves; 0 for a crop that leaves none.
uint32_t cropped_width(const app_export_source &source) {
    const kestro_crop &crop = source.crop;
    // Checking left against the width first keeps width − left from wrapping. With width 100 and
    // left 40, a right crop of 60 leaves 0 columns and a right crop of 50 leaves 10.
    if (crop.left >= source.width || crop.right >= source.width - crop.left) return 0;
    return source.width - crop.left - crop.right;
}

// The returned lambda holds the request by reference, so it may only be used while the request
// lives. A source index out of range gives a width of 0.
auto source_width_of(const app_export_request &request) {
    return [&request](size_t source) -> uint32_t {
        return source < request.source_count ? cropped_width(request.sources[source]) : 0;
    };
}

// The slices a slot holds, [first, end), and the rectangle they fill together.
struct slot_unit {
    // The first slice the slot holds; the unit runs up to but not including end.
    size_t first;
    size_t end;
    // The rectangle the whole unit fills on the sheet, which slice_rectangle shares out among its
    // slices.
    SDL_FRect rect;
};

// A slot's unit inside its column, or false when the slot is empty.
bool slot_rectangle(const app_export_request &request, uint64_t sheet, size_t columns, size_t slot,
                    const sheet_geometry &geometry, slot_unit *unit) {
    // A first slice at or past the slice count means the sheet has no unit in this slot.
    const size_t count = static_cast<size_t>(request.slice_count);
    unit->first = kestro_sheet_slot_first_slice(request.slices, count, sheet, columns, slot);
    if (unit->first >= count) return false;
    unit->end = kestro_slice_unit_end(request.slices, count, unit->first);
    const float column_x = geometry.column_x(kestro_sheet_slot_column(columns, slot));
    // The unit's rectangle is placed in its column's strip, from content_top down through
    // content_height, on a sheet of whatever size geometry was made for.
    return sheet_grid_destination(request.slices, count, source_width_of(request), sheet, columns, slot,
                                  &unit->rect, column_x, geometry.content_top, geometry.column_width,
                                  geometry.content_height);
}

// Gives slice `index`'s share of the unit's rectangle; false leaves that slice out of drawing and
// measuring.
bool slice_rectangle(const app_export_request &request, const slot_unit &unit, size_t index,
                     SDL_FRect *rect) {
    return sheet_grid_slice_part(request.slices, unit.first, unit.end, index, source_width_of(request),
                                 unit.rect, rect);
}

// The lowest resolution that keeps the sheet's sharpest slice at its full
// detail, measured on the 300-DPI layout of the sheet.
uint32_t sheet_dpi(const app_export_request &request, size_t columns, uint64_t sheet) {
    // A print export takes the page DPI that kestro_pdf_page_dpi gives when it is handed no
    // per-slot values.
    if (request.for_print == 1) return kestro_pdf_page_dpi(1, nullptr, 0);
    // The geometry is made at kLayoutDpi, so rectangle sizes compare the same way whatever the
    // final DPI turns out to be.
    const sheet_geometry geometry =
        geometry_of(request, static_cast<float>(kestro_paper_width_px(request.paper, kLayoutDpi)),
                    static_cast<float>(kestro_paper_height_px(request.paper, kLayoutDpi)), columns);
    // A unit's slices count one by one; the sharpest decides, so one value per slot is kept.
    uint32_t dpis[kMaxSlots];
    size_t count = 0;
    for (size_t slot = 0; slot < kestro_sheet_slot_count(columns); ++slot) {
        slot_unit unit;
        if (!slot_rectangle(request, sheet, columns, slot, geometry, &unit)) continue;
        uint32_t sharpest = 0;
        for (size_t i = unit.first; i < unit.end; ++i) {
            SDL_FRect rect;
            if (!slice_rectangle(request, unit, i, &rect)) continue;
            const kestro_slice &slice = request.slices[i];
            // Each slice's effective DPI comes from its cropped width and row count set against
            // its rectangle on the 300-DPI layout, capped at kMaxDpi; the slot keeps the largest.
            sharpest =
                SDL_max(sharpest, kestro_slice_effective_dpi(cropped_width(request.sources[slice.source]),
                                                             slice.source_rows, kMaxDpi, rect.w, rect.h));
        }
        // A slot whose slices yield no resolution adds no entry, so it does not pull the sheet's
        // DPI.
        if (sharpest != 0) dpis[count++] = sharpest;
    }
    return kestro_pdf_page_dpi(0, dpis, count);
}

// A half-open pixel range [start, start + length) on the canvas.
struct pixel_span {
    uint32_t start;
    uint32_t length;

    uint32_t end() const { return start + length; }
};

// Turns a float span into whole pixels within `limit`; on false the draw callers give up with
// KESTRO_STATUS_TOO_LARGE, while app_sheet_text_regions skips the slot.
bool to_pixels(uint32_t limit, float start, float length, pixel_span *out) {
    return kestro_pixel_span_quantize(limit, &out->start, &out->length, start, length);
}

// Integer "over" of one RGBA pixel onto one RGB pixel of the white sheet.
void blend_pixel(uint8_t *sheet, const uint8_t *rgba) {
    // Integer division rounds down: a pixel of value 0 at alpha 128 on white gives (0 + 255 × 127)
    // / 255 = 127. Alpha 255 copies the source pixel, and alpha 0 leaves the sheet as it is.
    const uint32_t alpha = rgba[3];
    for (int channel = 0; channel < 3; ++channel)
        sheet[channel] = static_cast<uint8_t>((rgba[channel] * alpha + sheet[channel] * (255 - alpha)) / 255);
}

// The sheet's bitmap and what drawing on it needs.
struct sheet_canvas {
    uint8_t *rgb;
    uint32_t width;
    uint32_t height;
    uint32_t *source_columns;  // one entry per sheet column: scratch for the slice being drawn

    // Rows are packed with no padding, 3 bytes per pixel; the offset is worked out in 64 bits, so
    // large sheets do not overflow 32-bit arithmetic.
    uint8_t *at(uint32_t x, uint32_t y) const { return rgb + (uint64_t{y} * width + x) * 3; }
};

// Decodes the source again from its file. Anything other than the image the
// layout was made from (missing, unreadable, or changed in size) fails.
kestro_status decode_source(const app_export_request &request, size_t source, app_decoded_source *decoded) {
    // Any image held before is freed first, so a failure below leaves the record empty and at most
    // one decoded image is ever held.
    app_decoded_source_release(decoded);
    if (source >= request.source_count || request.sources[source].path == nullptr)
        return KESTRO_STATUS_CORRUPT_IMAGE;
    const app_export_source &set = request.sources[source];
    kestro_image_info info{};
    SDL_Surface *raw = nullptr;
    kestro_source_identity identity{};
    // A cancel passes through unchanged, and every other decoding error is reported as a corrupt
    // image.
    if (kestro_status status = app_decode_source(set.path, decoded->cancel, &info, &raw, &identity);
        status != KESTRO_STATUS_OK)
        return status == KESTRO_STATUS_CANCELED ? status : KESTRO_STATUS_CORRUPT_IMAGE;
    surface_ptr image(raw);
    // The run checked every file before it started; this catches one changed since.
    if (request.identities != nullptr && request.identities[source].fingerprint != 0 &&
        !kestro_source_identity_equal(&identity, &request.identities[source]))
        return KESTRO_STATUS_SOURCE_CHANGED;
    // draw_slice and shape_decoded read four bytes per pixel in RGBA order, so any other format is
    // converted first.
    if (image->format != SDL_PIXELFORMAT_RGBA32) {
        image.reset(SDL_ConvertSurface(image.get(), SDL_PIXELFORMAT_RGBA32));
        if (image == nullptr) return KESTRO_STATUS_CORRUPT_IMAGE;
    }
    // Slice rows and crop edges are in the coordinates of the size the layout was made from, so a
    // decoded image of any other size is refused.
    if (image->w <= 0 || image->h <= 0 || static_cast<uint32_t>(image->w) != set.width ||
        static_cast<uint32_t>(image->h) != set.height)
        return KESTRO_STATUS_CORRUPT_IMAGE;
    // The record now owns the surface; app_decoded_source_release frees it.
    decoded->image = image.release();
    decoded->source = source;
    return KESTRO_STATUS_OK;
}

// Makes the decoded image's pixels what the page shows: inverted first, so
// that the black of a rectangle stays black. An image that asks for neither is not touched.
void shape_decoded(const app_export_source &source, app_decoded_source *decoded) {
    // Works in place on the decoded pixels; the shaped flag makes each decode go through this
    // once, however many slices it serves.
    SDL_Surface &image = *decoded->image;
    auto *pixels = static_cast<uint8_t *>(image.pixels);
    const auto width = static_cast<uint32_t>(image.w), height = static_cast<uint32_t>(image.h);
    const auto pitch = static_cast<size_t>(image.pitch);
    if (source.invert) kestro_lightness_invert_rgba(pixels, width, height, pitch);
    if (source.black_out_count > 0)
        kestro_black_out_rgba(pixels, width, height, pitch, source.black_outs, source.black_out_count);
    // Set even when neither invert nor black-outs applied, so the check is not repeated for later
    // slices of this source.
    decoded->shaped = true;
}

// Nearest-neighbour drawing of the slice's rows onto the sheet, clipped to
// the column and the content area; the crop's columns are left out.
void draw_slice(const sheet_canvas &canvas, const SDL_Surface &image, const kestro_slice &slice,
                const app_export_source &set, pixel_span x, pixel_span y, pixel_span column,
                pixel_span content) {
    // source_columns maps each destination column of the slice to its source column once, rather
    // than once per row. With a cropped width of 1000, x.length 400 and crop.left 20, k = 1 maps
    // to 22 and k = 399 to 20 + 997 = 1017.
    const uint64_t source_width = cropped_width(set);
    const uint32_t first_column = set.crop.left;
    for (uint32_t k = 0; k < x.length; ++k)
        canvas.source_columns[k] = first_column + static_cast<uint32_t>(k * source_width / x.length);
    // The drawn area is the slice's span cut to its column and to the content area; when they do
    // not overlap, begin is not below end and no pixel is drawn.
    const uint32_t x_begin = SDL_max(x.start, column.start), x_end = SDL_min(x.end(), column.end());
    const uint32_t y_begin = SDL_max(y.start, content.start), y_end = SDL_min(y.end(), content.end());
    const auto *pixels = static_cast<const uint8_t *>(image.pixels);
    for (uint32_t row = y_begin; row < y_end; ++row) {
        // Rows are chosen nearest-neighbour: with source_y 500, source_rows 1200 and y.length 600,
        // canvas row y.start + 300 reads source row 500 + 600 = 1100.
        const uint64_t source_row = slice.source_y + uint64_t{row - y.start} * slice.source_rows / y.length;
        const uint8_t *source = pixels + source_row * static_cast<uint64_t>(image.pitch);
        uint8_t *target = canvas.at(x_begin, row);
        for (uint32_t col = x_begin; col < x_end; ++col, target += 3)
            blend_pixel(target, source + 4 * uint64_t{canvas.source_columns[col - x.start]});
    }
}

// One slice of a slot's unit, clipped to the slot's column and the content area.
kestro_status draw_unit_slice(const app_export_request &request, const kestro_slice &slice,
                              const SDL_FRect &rect, pixel_span column, pixel_span content,
                              const sheet_canvas &canvas, app_decoded_source *decoded) {
    // The slice's place is made whole pixels before any decoding, so a rectangle too large to
    // place fails without reading the file.
    pixel_span x{}, y{};
    if (!to_pixels(canvas.width, rect.x, rect.w, &x) || !to_pixels(canvas.height, rect.y, rect.h, &y))
        return KESTRO_STATUS_TOO_LARGE;
    // Consecutive slices of the same source reuse the decoded image; a change of source decodes
    // the new file, and decode_source frees the old one first.
    if (decoded->image == nullptr || decoded->source != slice.source) {
        if (kestro_status status = decode_source(request, slice.source, decoded); status != KESTRO_STATUS_OK)
            return status;
    }
    const SDL_Surface &image = *decoded->image;
    // A slice with no rows draws nothing and is not an error, though its source has been decoded
    // by now.
    if (slice.source_rows == 0 || image.pixels == nullptr) return KESTRO_STATUS_OK;
    const app_export_source &set = request.sources[slice.source];
    // The slice's rows must lie inside the decoded image; the sum is taken in 64 bits so it cannot
    // wrap.
    if (uint64_t{slice.source_y} + slice.source_rows > static_cast<uint64_t>(image.h) ||
        cropped_width(set) == 0)
        return KESTRO_STATUS_CORRUPT_IMAGE;
    // Shaping waits for the first slice that is drawn and happens once for each decode.
    if (!decoded->shaped) shape_decoded(set, decoded);
    draw_slice(canvas, image, slice, set, x, y, column, content);
    return KESTRO_STATUS_OK;
}

// The slot's column and content spans are made whole pixels once, and each of its slices is
// clipped to them.
kestro_status draw_slot(const app_export_request &request, uint64_t sheet, size_t columns, size_t slot,
                        const sheet_geometry &geometry, const sheet_canvas &canvas,
                        app_decoded_source *decoded) {
    slot_unit unit;
    if (!slot_rectangle(request, sheet, columns, slot, geometry, &unit)) return KESTRO_STATUS_OK;
    pixel_span column{}, content{};
    const float column_x = geometry.column_x(kestro_sheet_slot_column(columns, slot));
    if (!to_pixels(canvas.width, column_x, geometry.column_width, &column) ||
        !to_pixels(canvas.height, geometry.content_top, geometry.content_height, &content))
        return KESTRO_STATUS_TOO_LARGE;
    // The first slice that fails ends the slot with that status.
    for (size_t i = unit.first; i < unit.end; ++i) {
        SDL_FRect rect;
        if (!slice_rectangle(request, unit, i, &rect)) continue;
        if (kestro_status status =
                draw_unit_slice(request, request.slices[i], rect, column, content, canvas, decoded);
            status != KESTRO_STATUS_OK)
            return status;
    }
    return KESTRO_STATUS_OK;
}

kestro_status draw_slices(const app_export_request &request, size_t columns, uint64_t sheet,
                          const sheet_canvas &canvas, app_decoded_source *decoded) {
    // The geometry is made at the canvas's own size, so the same margins and columns as at the
    // layout resolution scale to this sheet.
    const sheet_geometry geometry =
        geometry_of(request, static_cast<float>(canvas.width), static_cast<float>(canvas.height), columns);
    // The first failing slot stops the whole sheet, and its status is returned.
    for (size_t slot = 0; slot < kestro_sheet_slot_count(columns); ++slot) {
        if (kestro_status status = draw_slot(request, sheet, columns, slot, geometry, canvas, decoded);
            status != KESTRO_STATUS_OK)
            return status;
    }
    return KESTRO_STATUS_OK;
}

// The number rendered at the size the sheet gives it; the interface font's
// own size is put back before anything else can use it.
surface_ptr render_page_number(TTF_Font *font, const char *text, const sheet_canvas &canvas) {
    // The interface font's size is saved so it can be put back after rendering at the sheet's
    // size.
    const float previous = TTF_GetFontSize(font);
    const float size =
        kestro_page_number_text_size(static_cast<float>(canvas.width), static_cast<float>(canvas.height));
    // The check `!(size > 0.0f)` also turns away a NaN size. A non-positive saved size could not
    // be put back, so nothing is rendered.
    if (previous <= 0.0f || !(size > 0.0f) || !TTF_SetFontSize(font, size)) return nullptr;
    surface_ptr rendered(TTF_RenderText_Blended(font, text, 0, kPageNumberColour));
    // The saved size is put back before the rendered text is checked, so a failed render still
    // leaves the font at its old size.
    if (!TTF_SetFontSize(font, previous) || rendered == nullptr) return nullptr;
    // Converted to RGBA32 because blend_image hands blend_pixel four bytes per pixel.
    return surface_ptr(SDL_ConvertSurface(rendered.get(), SDL_PIXELFORMAT_RGBA32));
}

// Bounds are worked out in signed 64 bits, so an image lying partly off the sheet is drawn where
// it overlaps it and a negative origin does not wrap.
void blend_image(const sheet_canvas &canvas, const SDL_Surface &image, int64_t left, int64_t top) {
    const auto *pixels = static_cast<const uint8_t *>(image.pixels);
    for (int64_t y = SDL_max(top, int64_t{0}); y < SDL_min(top + image.h, int64_t{canvas.height}); ++y) {
        const uint8_t *row = pixels + (y - top) * image.pitch;
        for (int64_t x = SDL_max(left, int64_t{0}); x < SDL_min(left + image.w, int64_t{canvas.width}); ++x)
            blend_pixel(canvas.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), row + 4 * (x - left));
    }
}

// A number that cannot be made is left out; the sheet itself is fine.
void draw_page_number(const app_export_request &request, uint64_t sheet, const sheet_canvas &canvas) {
    // Only the two bottom placements are drawn here; any other mode, or no font, leaves the sheet
    // without a number.
    const uint32_t mode = kestro_page_number_normalize(static_cast<uint32_t>(request.page_number_mode));
    if ((mode != KESTRO_PAGE_NUMBER_BOTTOM_RIGHT && mode != KESTRO_PAGE_NUMBER_BOTTOM_CENTER) ||
        request.font == nullptr)
        return;
    char text[24];
    // Sheets count from zero and pages from one, so sheet 0 prints "1"; 24 bytes hold any 64-bit
    // number in decimal.
    SDL_snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(sheet) + 1);
    const surface_ptr number = render_page_number(request.font, text, canvas);
    if (number == nullptr) return;
    const float width = static_cast<float>(canvas.width), height = static_cast<float>(canvas.height);
    float x = 0.0f, y = 0.0f;
    // The origin comes from the mode, the margins in pixels and the rendered size; when it cannot
    // be placed, the number is left out.
    if (!kestro_page_number_origin(mode, &x, &y, width, height, request.margin * width,
                                   request.margin * height, static_cast<float>(number->w),
                                   static_cast<float>(number->h)))
        return;
    blend_image(canvas, *number, static_cast<int64_t>(x), static_cast<int64_t>(y));
}

}  // namespace

// Calling this on an empty record does nothing harmful, because SDL_DestroySurface ignores null;
// the SIZE_MAX source matches no slice, so the next slice decodes afresh.
void app_decoded_source_release(app_decoded_source *decoded) {
    if (decoded == nullptr) return;
    SDL_DestroySurface(decoded->image);
    decoded->image = nullptr;
    decoded->source = SIZE_MAX;
    decoded->shaped = false;
}

// An out-of-range index gives a zeroed source. The path and black-out pointers point into the
// document, so the document must outlive the result.
app_export_source app_export_source_of(const kestro_document *document, size_t index, bool light_paper) {
    app_export_source out{};
    if (document == nullptr || index >= document->source_count) return out;
    const kestro_source &source = document->sources[index];
    out.path = source.path;
    out.width = source.width;
    out.height = source.height;
    out.crop = source.crop;
    out.black_outs = source.black_outs;
    out.black_out_count = source.black_out_count;
    // Inversion applies only to an image marked as having a dark background, and only when light
    // paper is asked for.
    out.invert = light_paper && source.dark_background;
    return out;
}

kestro_status app_compose_sheet(const app_export_request *request, app_decoded_source *decoded,
                                uint64_t sheet_index, kestro_pdf_page *page, uint32_t *out_dpi) {
    // The outputs are reset first, so on any failure the caller sees an empty page and a DPI of 0.
    if (page != nullptr) *page = kestro_pdf_page{};
    if (out_dpi != nullptr) *out_dpi = 0;
    if (request == nullptr || decoded == nullptr || page == nullptr || out_dpi == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const size_t columns = kestro_columns_normalize(request->columns);
    // Each sheet is given its own resolution, so two sheets of one export can differ in DPI.
    const uint32_t dpi = sheet_dpi(*request, columns, sheet_index);
    const uint64_t width = kestro_paper_width_px(request->paper, dpi);
    const uint64_t height = kestro_paper_height_px(request->paper, dpi);
    uint32_t width_pt = 0, height_pt = 0;
    kestro_paper_points(request->paper, &width_pt, &height_pt);
    uint64_t pixel_count = 0, byte_count = 0, column_bytes = 0;
    // The sheet's sizes are checked before any allocation: a 2480 × 3508 sheet is 8,699,840 pixels
    // and 26,099,520 bytes, and any product that would overflow fails as too large.
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX ||
        __builtin_mul_overflow(width, height, &pixel_count) ||
        __builtin_mul_overflow(pixel_count, 3, &byte_count) || byte_count > SIZE_MAX ||
        __builtin_mul_overflow(width, sizeof(uint32_t), &column_bytes))
        return KESTRO_STATUS_TOO_LARGE;

    auto *rgb = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(byte_count)));
    if (rgb == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    // The sheet starts white, the background that blend_pixel lays each pixel over.
    std::memset(rgb, 255, static_cast<size_t>(byte_count));
    *page = kestro_pdf_page{static_cast<uint32_t>(width), static_cast<uint32_t>(height), width_pt, height_pt,
                            rgb};

    // Scratch for draw_slice, one entry per pixel of sheet width, so it always covers a slice's
    // x.length after clipping.
    const std::unique_ptr<uint32_t, free_deleter> source_columns(
        static_cast<uint32_t *>(std::malloc(static_cast<size_t>(column_bytes))));
    if (source_columns == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    const sheet_canvas canvas{rgb, page->width, page->height, source_columns.get()};
    if (kestro_status status = draw_slices(*request, columns, sheet_index, canvas, decoded);
        status != KESTRO_STATUS_OK)
        return status;
    // The number is drawn after the slices, so it sits on top of them, and failing to draw it does
    // not fail the sheet.
    draw_page_number(*request, sheet_index, canvas);
    *out_dpi = dpi;
    return KESTRO_STATUS_OK;
}

// The first page sets the minimum whatever it was before. Pages at 200, 150 and 300 DPI give a
// minimum of 150, a maximum of 300 and a count of 3.
void app_pdf_stats_record(app_pdf_stats *stats, uint32_t dpi) {
    if (stats->pages == 0 || dpi < stats->min_dpi) stats->min_dpi = dpi;
    if (dpi > stats->max_dpi) stats->max_dpi = dpi;
    ++stats->pages;
}

// Each page gets its own decoded record, freed as soon as the sheet is composed, so no decoded
// image stays held between sheets.
kestro_status app_pdf_acquire_page(void *user, uint64_t sheet_index, kestro_pdf_page *page) {
    auto *context = static_cast<app_pdf_context *>(user);
    if (page != nullptr) *page = kestro_pdf_page{};
    if (context == nullptr || context->request == nullptr || page == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    // Starting with source SIZE_MAX makes the first slice decode its file.
    app_decoded_source decoded{nullptr, SIZE_MAX};
    uint32_t dpi = 0;
    const kestro_status status = app_compose_sheet(context->request, &decoded, sheet_index, page, &dpi);
    app_decoded_source_release(&decoded);
    // Only sheets that composed without error are counted in the stats.
    if (status == KESTRO_STATUS_OK) app_pdf_stats_record(&context->stats, dpi);
    return status;
}

// Frees the bitmap that app_compose_sheet allocated and clears the page's size; the context and
// sheet index are not used.
void app_pdf_release_page(void * /*context*/, uint64_t /*sheet_index*/, kestro_pdf_page *page) {
    if (page == nullptr) return;
    std::free(const_cast<uint8_t *>(page->rgb));
    page->rgb = nullptr;
    page->width = 0;
    page->height = 0;
}

// Gives one region per slot that has a unit, covering the whole unit's rectangle rather than each
// slice, and stops at `capacity`; slots whose span is too large or empty are skipped.
size_t app_sheet_text_regions(const app_export_request *request, uint64_t sheet_index, uint32_t width,
                              uint32_t height, app_text_region *regions, size_t capacity) {
    if (request == nullptr || regions == nullptr || width == 0 || height == 0) return 0;
    const size_t columns = kestro_columns_normalize(request->columns);
    const sheet_geometry geometry =
        geometry_of(*request, static_cast<float>(width), static_cast<float>(height), columns);
    size_t count = 0;
    for (size_t slot = 0; slot < kestro_sheet_slot_count(columns) && count < capacity; ++slot) {
        slot_unit unit;
        if (!slot_rectangle(*request, sheet_index, columns, slot, geometry, &unit)) continue;
        const SDL_FRect &rect = unit.rect;
        pixel_span x{}, y{};
        if (!to_pixels(width, rect.x, rect.w, &x) || !to_pixels(height, rect.y, rect.h, &y)) continue;
        if (x.length == 0 || y.length == 0) continue;
        regions[count++] = app_text_region{x.start, y.start, x.length, y.length};
    }
    return count;
}

namespace {

// A rectangle of the image mapped onto the slice's place on the sheet, clipped to it.
bool sheet_part_of(const app_export_source &set, const kestro_slice &slice, const SDL_FRect &rect,
                   const kestro_black_out &area, SDL_FRect *out) {
    // Scales image coordinates to the slice's rectangle. With rect.w 500 for a cropped width of
    // 1000, `across` is 0.5, so an area at x 220 with crop.left 20 starts at rect.x + 100; the
    // result is then cut to the rectangle.
    const uint32_t columns = cropped_width(set);
    if (columns == 0 || slice.source_rows == 0) return false;
    const double across = static_cast<double>(rect.w) / columns;
    const double down = static_cast<double>(rect.h) / slice.source_rows;
    const double left = rect.x + (static_cast<double>(area.x) - set.crop.left) * across;
    const double right = left + static_cast<double>(area.width) * across;
    const double top = rect.y + (static_cast<double>(area.y) - slice.source_y) * down;
    const double bottom = top + static_cast<double>(area.height) * down;
    const double clipped_left = SDL_max(left, static_cast<double>(rect.x));
    const double clipped_right = SDL_min(right, static_cast<double>(rect.x) + rect.w);
    const double clipped_top = SDL_max(top, static_cast<double>(rect.y));
    const double clipped_bottom = SDL_min(bottom, static_cast<double>(rect.y) + rect.h);
    if (clipped_left >= clipped_right || clipped_top >= clipped_bottom) return false;
    *out = SDL_FRect{static_cast<float>(clipped_left), static_cast<float>(clipped_top),
                     static_cast<float>(clipped_right - clipped_left),
                     static_cast<float>(clipped_bottom - clipped_top)};
    return true;
}

// The inequalities are strict, so boxes that only touch along an edge do not meet.
bool boxes_meet(const SDL_FRect &part, float left, float top, float right, float bottom) {
    return left < part.x + part.w && part.x < right && top < part.y + part.h && part.y < bottom;
}

}  // namespace

// True when the box meets the sheet part of any black-out of any slice the sheet shows, measured
// on a sheet of the given size.
bool app_sheet_box_blacked_out(const app_export_request *request, uint64_t sheet_index, uint32_t width,
                               uint32_t height, float left, float top, float right, float bottom) {
    if (request == nullptr || width == 0 || height == 0) return false;
    const size_t columns = kestro_columns_normalize(request->columns);
    const sheet_geometry geometry =
        geometry_of(*request, static_cast<float>(width), static_cast<float>(height), columns);
    for (size_t slot = 0; slot < kestro_sheet_slot_count(columns); ++slot) {
        slot_unit unit;
        if (!slot_rectangle(*request, sheet_index, columns, slot, geometry, &unit)) continue;
        for (size_t i = unit.first; i < unit.end; ++i) {
            const kestro_slice &slice = request->slices[i];
            if (slice.source >= request->source_count) continue;
            const app_export_source &set = request->sources[slice.source];
            SDL_FRect rect;
            if (set.black_out_count == 0 || !slice_rectangle(*request, unit, i, &rect)) continue;
            for (size_t k = 0; k < set.black_out_count; ++k) {
                SDL_FRect part;
                if (sheet_part_of(set, slice, rect, set.black_outs[k], &part) &&
                    boxes_meet(part, left, top, right, bottom))
                    return true;
            }
        }
    }
    return false;
}

namespace {

// Overlap is tested in image pixels with half-open bounds, and the sums are taken in 64 bits so
// that x + width cannot wrap.
bool word_meets_black_out(const app_export_source &set, const kestro_source_word &word) {
    for (size_t k = 0; k < set.black_out_count; ++k) {
        const kestro_black_out &area = set.black_outs[k];
        if (word.left < uint64_t{area.x} + area.width && area.x < word.right &&
            word.top < uint64_t{area.y} + area.height && area.y < word.bottom)
            return true;
    }
    return false;
}

// A word belongs to the slice that holds its middle point. A word from row 100 to row 131 has its
// middle at 115, so it counts only where rows from 115 are shown; it must also lie within the crop
// and clear of every black-out.
bool word_in_slice(const app_export_source &set, const kestro_slice &slice, const kestro_source_word &word) {
    const uint64_t middle_row = (uint64_t{word.top} + word.bottom) / 2;
    const uint64_t middle_column = (uint64_t{word.left} + word.right) / 2;
    return middle_row >= slice.source_y && middle_row < uint64_t{slice.source_y} + slice.source_rows &&
           middle_column >= set.crop.left && middle_column < uint64_t{set.crop.left} + cropped_width(set) &&
           !word_meets_black_out(set, word);
}

// Calls `visit(slice, rect, words, index)` for every word the sheet shows, in
// reading order; `rect` is where the slice lies on a sheet of the given size.
template <typename Visit>
kestro_status visit_sheet_words(const app_export_request &request, uint64_t sheet, float width, float height,
                                Visit visit) {
    // With no words for any source, nothing is visited and the walk succeeds.
    if (request.source_words == nullptr) return KESTRO_STATUS_OK;
    const size_t columns = kestro_columns_normalize(request.columns);
    const sheet_geometry geometry = geometry_of(request, width, height, columns);
    for (size_t slot = 0; slot < kestro_sheet_slot_count(columns); ++slot) {
        slot_unit unit;
        if (!slot_rectangle(request, sheet, columns, slot, geometry, &unit)) continue;
        for (size_t i = unit.first; i < unit.end; ++i) {
            const kestro_slice &slice = request.slices[i];
            SDL_FRect rect;
            if (slice.source >= request.source_count || !slice_rectangle(request, unit, i, &rect)) continue;
            // A source without recognised words is skipped, and the other sources still give
            // theirs.
            const kestro_source_words *words = request.source_words[slice.source];
            if (words == nullptr) continue;
            const app_export_source &set = request.sources[slice.source];
            for (size_t k = 0; k < words->word_count; ++k) {
                if (!word_in_slice(set, slice, words->words[k])) continue;
                // The first error the visitor returns stops the walk and is passed back.
                const kestro_status status = visit(slice, rect, *words, k);
                if (status != KESTRO_STATUS_OK) return status;
            }
        }
    }
    return KESTRO_STATUS_OK;
}

}  // namespace

kestro_status app_sheet_words(const app_export_request *request, uint64_t sheet_index, uint32_t width,
                              uint32_t height, kestro_pdf_text_layer *out) {
    if (request == nullptr || out == nullptr || width == 0 || height == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    // Maps a word's box onto the sheet with the same scaling that sheet_part_of uses, rounding to
    // whole pixels.
    const auto place = [&](const kestro_slice &slice, const SDL_FRect &rect, const kestro_source_words &words,
                           size_t index) {
        const app_export_source &set = request->sources[slice.source];
        const double across = static_cast<double>(rect.w) / cropped_width(set);
        const double down = static_cast<double>(rect.h) / slice.source_rows;
        const auto x = [&](uint32_t column) {
            return static_cast<int32_t>(
                std::lround(rect.x + (static_cast<double>(column) - set.crop.left) * across));
        };
        const auto y = [&](uint32_t row) {
            return static_cast<int32_t>(
                std::lround(rect.y + (static_cast<double>(row) - slice.source_y) * down));
        };
        const kestro_source_word &word = words.words[index];
        // The baseline goes through the same row mapping as the box, so it lands within the word's
        // height on the sheet.
        return kestro_pdf_text_layer_add(out, x(word.left), y(word.top), x(word.right), y(word.bottom),
                                         y(word.baseline), words.text + word.text_offset, word.text_length);
    };
    return visit_sheet_words(*request, sheet_index, static_cast<float>(width), static_cast<float>(height),
                             place);
}

kestro_status app_sheet_text(const app_export_request *request, uint64_t sheet_index,
                             kestro_text_buffer *out) {
    if (request == nullptr || out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    // Remembers the previous word's source and index, so the separator before each word can be
    // chosen.
    const kestro_source_words *last_words = nullptr;
    size_t last_index = 0;
    const auto append = [&](const kestro_slice &, const SDL_FRect &, const kestro_source_words &words,
                            size_t index) {
        // No separator comes before the first word; the next word from the same source takes the
        // separator that kestro_words_separator gives, and a change of source starts a new
        // paragraph.
        const char *separator = "";
        if (last_words == &words)
            separator = kestro_words_separator(&words, last_index, index);
        else if (last_words != nullptr)
            separator = "\n\n";
        last_words = &words;
        last_index = index;
        const kestro_source_word &word = words.words[index];
        kestro_status status = kestro_text_buffer_append(out, separator, std::strlen(separator));
        if (status == KESTRO_STATUS_OK)
            status = kestro_text_buffer_append(out, words.text + word.text_offset, word.text_length);
        return status;
    };
    // Where the words land does not change their order, so any sheet size will do.
    return visit_sheet_words(*request, sheet_index, 1000.0f, 1414.0f, append);
}
