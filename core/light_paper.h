// Printing on light paper: dark captures with their lightness turned round
// and their hues kept, found dark from their row prints, and the black that
// hides a rectangle of an image in the pixels themselves.
#pragma once

#include "document.h"

// A background whose most common luminance is below this (of 255) is dark.
inline constexpr uint8_t KESTRO_DARK_BACKGROUND_LUMA = 89;

// The pixel's HSL lightness L becomes 1 - L with its hue and saturation kept:
// each channel c becomes c + 255 - max(r, g, b) - min(r, g, b). White on black
// becomes black on white; a saturated blue stays the same blue.
void kestro_lightness_invert_pixel(uint8_t *rgb);
// The same for `rows` rows of `width` RGBA pixels, `pitch` bytes apart; alpha is kept.
void kestro_lightness_invert_rgba(uint8_t *rgba, uint32_t width, uint32_t rows, size_t pitch);

// Whether an image's background is dark, from the prints of its rows (`count`
// of them): the most common cell luminance over an even sample of rows.
bool kestro_row_prints_dark(const kestro_row_print *prints, size_t count);

// Paints each area (clipped to the image) opaque black in a width x height
// RGBA image; rows are `pitch` bytes apart.
void kestro_black_out_rgba(uint8_t *rgba, uint32_t width, uint32_t height, size_t pitch,
                           const kestro_black_out *areas, size_t count);
