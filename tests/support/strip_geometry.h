// Where a pixel of an image shows in the page strip, worked out from the
// layout and the strip's geometry alone, so that tests can aim the pointer at
// a given source pixel whatever the zoom, the crop and the display scale.
#pragma once

#include "app_fixture.h"

// The point of the page strip that shows source column `column` and row
// `row` of image `image` (fractions allowed), as the last frame placed the
// strip; false when no page shows that row.
bool strip_point_of(const App *app, size_t image, double column, double row, SDL_FPoint *out_point);
// The page's left edge and width in the page strip.
void strip_page_span(const App *app, float *out_x, float *out_width);
