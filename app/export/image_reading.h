// Reading the text of one source image once, in its own pixels: the image
// is cut at quiet rows into pieces that several engines read at once, and
// the words come back in image rows and columns, kept with the image.
#pragma once

#include <SDL3/SDL_atomic.h>

#include "kestro.h"
#include "recognizer.h"

struct app_image_reading {
    const app_recognizer_engine *engine;
    const char *languages;  // as the engine takes them
    const uint8_t *rgba;    // RGBA32 pixels
    uint32_t width;
    uint32_t height;
    size_t pitch;
    // May be null: the image's cut profile (one byte a row), where the
    // pieces are cut and blank stretches skipped; taken here when missing.
    const uint8_t *cut_profile = nullptr;
    // Engines reading at once; 0 for one a core (at most four).
    size_t threads = 0;
    // The reading threads run at the lowest priority (app_thread_run_idle).
    bool idle_priority = false;
    // May be null: raised, the reading stops soon and answers CANCELED.
    const SDL_AtomicInt *cancel = nullptr;
    // May be null: rows read so far, added to as pieces finish.
    SDL_AtomicInt *rows_read = nullptr;
    // Whose languages "auto" falls back on without the script detection data.
    kestro_locale locale = KESTRO_LOCALE_ENGLISH;
};

// Reads the image's words into *out (cleared first), in reading order, each
// marked where it starts a line or a paragraph. With the languages "auto",
// the whole image is read in the list its pieces' scripts ask for together
// (app_ocr_languages_for_pieces), told from a few pieces spread over it. KESTRO_STATUS_NOT_FOUND when
// the engine lacks its language data, KESTRO_STATUS_CANCELED when stopped
// (*out is then empty), KESTRO_STATUS_OUT_OF_MEMORY.
kestro_status app_read_image_words(const app_image_reading *reading, kestro_source_words *out);

// The pieces an image of `height` rows is read in, as [start, end) row pairs
// into `bounds` (2 values a piece; at most `capacity` pieces): about
// `piece_rows` tall, cut at the quietest row near each cut by the profile,
// with blank rows at their ends left out and blank pieces dropped.
size_t app_image_reading_pieces(const uint8_t *cut_profile, uint32_t height, uint32_t piece_rows,
                                uint32_t *bounds, size_t capacity);
