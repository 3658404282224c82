// Text recognition for searchable exports, behind a small interface of our
// own so that the pipeline never names the engine and tests can stand in for
// it. The engine here is Tesseract (LSTM), one instance per worker thread.
#pragma once

#include <cstddef>

#include "kestro.h"

// A rectangle of a sheet, in its pixels, that holds content worth reading.
struct app_text_region {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

// An engine. Instances are used by one thread at a time; several instances
// may work on different threads at once.
struct app_recognizer_engine {
    // Sets *out to a new instance reading `languages` (Tesseract codes joined
    // by '+'). KESTRO_STATUS_NOT_FOUND when language data is missing,
    // KESTRO_STATUS_OUT_OF_MEMORY, KESTRO_STATUS_IO_ERROR when the engine
    // refuses to start.
    kestro_status (*create)(const char *languages, void **out);
    // Appends the words of the regions of `page` (its `rgb` pixels), region
    // after region, lines top to bottom. `dpi` is the sheet's resolution.
    kestro_status (*recognize)(void *instance, const kestro_pdf_page *page, uint32_t dpi,
                               const app_text_region *regions, size_t region_count,
                               kestro_pdf_text_layer *out);
    // Accepts null.
    void (*destroy)(void *instance);
};

// Tesseract, with its own threads off.
const app_recognizer_engine *app_tesseract_engine();

// The languages of the interface's locale: "eng", "chi_sim+eng" or "jpn+eng".
const char *app_ocr_languages_for(kestro_locale locale);

// True when every language of `languages` has its data installed. Otherwise
// false, with the Debian package that brings the first missing one (for
// example "tesseract-ocr-chi-sim") in `package`. Malformed lists (empty, or
// with names that are no language code) are missing too.
bool app_ocr_languages_installed(const char *languages, char *package, size_t package_size);

// What part `part` (0 or 1) of a sheet's text reads of its `count` regions, in
// `out` (room for `count`), so that two recognisers can share the sheet and
// the words still follow in reading order, part 0's before part 1's. Several
// regions are halved between the parts; a single one is cut at the run of
// blank rows nearest its middle, so that no line of text is cut, and is left
// whole to part 0 when there is none. Returns how many regions the part has.
size_t app_text_regions_of_part(const kestro_pdf_page *page, const app_text_region *regions, size_t count,
                                size_t part, app_text_region *out);

// The rectangles of the sheet's slots, in slot order, in the pixels of a sheet
// of `width` x `height`; returns how many (at most `capacity`).
size_t app_sheet_text_regions(const struct app_export_request *request, uint64_t sheet_index, uint32_t width,
                              uint32_t height, app_text_region *regions, size_t capacity);
