// Text recognition for searchable exports, behind a small interface of our
// own so that the pipeline never names the engine and tests can stand in for
// it. The engine here is Tesseract (LSTM), one instance per worker thread.
#pragma once

#include <SDL3/SDL_atomic.h>

#include <cstddef>
#include <string>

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
    // by '+', or "auto": each region in the installed languages that fit the
    // script it is written in). KESTRO_STATUS_NOT_FOUND when language data is missing,
    // KESTRO_STATUS_OUT_OF_MEMORY, KESTRO_STATUS_IO_ERROR when the engine
    // refuses to start.
    kestro_status (*create)(const char *languages, void **out);
    // Appends the words of the regions of `page` (its `rgb` pixels), region
    // after region, lines top to bottom. `dpi` is the sheet's resolution.
    // `cancel` (may be null) is looked at between lines: once it is raised
    // the call soon returns KESTRO_STATUS_CANCELED, keeping what it appended.
    kestro_status (*recognize)(void *instance, const kestro_pdf_page *page, uint32_t dpi,
                               const app_text_region *regions, size_t region_count,
                               const SDL_AtomicInt *cancel, kestro_pdf_text_layer *out);
    // Accepts null.
    void (*destroy)(void *instance);
};

// Tesseract, with its own threads off.
const app_recognizer_engine *app_tesseract_engine();

// The languages of the interface's locale: "eng", "chi_sim+eng" or "jpn+eng".
const char *app_ocr_languages_for(kestro_locale locale);

// Whether `languages` is "auto", the choice of languages by script.
bool app_ocr_languages_automatic(const char *languages);

// A piece of an image in grey, for telling its script.
struct app_grey_piece {
    const uint8_t *grey;
    int width;
    int height;
    int stride;
};

// The one list "auto" reads a whole image in, from the scripts of some of its
// pieces (`dpi` their resolution): Japanese when any shows kana among its
// Chinese characters, else Chinese when any shows Chinese characters, else
// Latin; among the installed languages, as "auto" reads a region. A
// Chinese or Japanese page is read whole in its languages, as the code and
// commands on it would otherwise have many of its pieces read as Latin.
// The interface language's list when the detection data is missing.
std::string app_ocr_languages_for_pieces(const app_grey_piece *pieces, size_t count, uint32_t dpi,
                                         kestro_locale locale);

// `languages`, except "auto" without the script detection data installed:
// the languages of `locale` then.
const char *app_ocr_languages_resolved(const char *languages, kestro_locale locale);

// True when every language of `languages` has its data installed ("auto":
// English, the least it reads with). Otherwise
// false, with the Debian package that brings the first missing one (for
// example "tesseract-ocr-chi-sim") in `package`. Malformed lists (empty, or
// with names that are no language code) are missing too.
bool app_ocr_languages_installed(const char *languages, char *package, size_t package_size);

// The rectangles of the sheet's slots, in slot order, in the pixels of a sheet
// of `width` x `height`; returns how many (at most `capacity`).
size_t app_sheet_text_regions(const struct app_export_request *request, uint64_t sheet_index, uint32_t width,
                              uint32_t height, app_text_region *regions, size_t capacity);
