/*
 * Maps a source pixel to where the page strip shows it, from the layout and the strip as last
 * drawn. Both functions take the pane from the current output width before asking for the drawn
 * strip. `strip_point_of` walks pages and their slices in layout order, advancing the top of each
 * page as it goes. It stops at the first slice of the image that covers the row.
 */
#include "strip_geometry.h"

void strip_page_span(const App *app, float *out_x, float *out_width) {
    float width = 0, height = 0;
    app_output_size(app, &width, &height);
    const kestro_page_strip strip = app_page_strip_drawn(app, app_page_strip_pane(app, width));
    *out_x = strip.page_x;
    *out_width = strip.page_width;
}

bool strip_point_of(const App *app, size_t image, double column, double row, SDL_FPoint *out_point) {
    float width = 0, height = 0;
    if (!app_output_size(app, &width, &height)) return false;
    const kestro_layout &layout = app->workspace.layout;
    const kestro_page_strip strip = app_page_strip_drawn(app, app_page_strip_pane(app, width));
    const kestro_source &source = app->workspace.document->sources[image];
    // A crop counts only when left plus right is positive. With width 1000 and a crop of 100 on
    // each side, 800 columns are kept, and column 500 lands halfway across the page width.
    const bool cropped = source.crop.left + source.crop.right > 0;
    const double first = cropped ? source.crop.left : 0;
    const double kept = cropped ? source.width - source.crop.left - source.crop.right : source.width;
    float top = strip.first_top;
    for (size_t p = 0; p < layout.page_count; ++p) {
        const kestro_page &page = layout.pages[p];
        for (size_t k = 0; k < page.slice_count; ++k) {
            const kestro_slice &slice = layout.slices[page.first_slice + k];
            // Both ends are inclusive, so a row on the border of two slices goes to the earlier
            // one.
            if (slice.source != image || row < slice.source_y || row > slice.source_y + slice.source_rows)
                continue;
            // The row's fraction of the slice's source rows, times the slice height, times the
            // strip scale.
            const double down = (row - slice.source_y) / slice.source_rows * slice.height * strip.scale;
            out_point->x = static_cast<float>(strip.page_x + (column - first) / kept * strip.page_width);
            out_point->y = static_cast<float>(top + slice.y * strip.scale + down);
            return true;
        }
        // Runs for every page passed, whether or not it held the image.
        top = kestro_page_strip_next_top(strip, top, page.height);
    }
    return false;
}
