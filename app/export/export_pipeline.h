// Turning a laid-out document into a PDF without the window: the sheet
// composer and the export pipeline that the window's Export and Print and the
// command-line tool all call, so their files cannot drift apart. Nothing here
// touches the video subsystem; sources are decoded from their files again.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "kestro.h"

// The one source image a composer holds decoded, kept from sheet to sheet
// until a slice needs another source.
struct app_decoded_source {
    SDL_Surface *image;  // RGBA32, or null
    size_t source;       // SIZE_MAX when none
    // May be null: the composer's stop flag; a decode under way stops soon
    // after it is raised, and the sheet fails.
    const SDL_AtomicInt *cancel = nullptr;
    // Whether the image's pixels are already as printed: inverted and blacked out as its source asks.
    bool shaped = false;
};

// One source image of the document: its file and the size it had when it was
// laid out. A file that no longer decodes to that size fails the export.
struct app_export_source {
    const char *path;
    uint32_t width;
    uint32_t height;
    // The edges left out of the page; the slices' rows already lie inside it.
    kestro_crop crop = {};
    // Printed solid black, in the image's pixels; the text read there is left out too.
    const kestro_black_out *black_outs = nullptr;
    size_t black_out_count = 0;
    // Printed with its lightness inverted and its hues kept.
    bool invert = false;
};

// The source `index` of `document` as an export prints it, borrowing its
// path and rectangles: `light_paper` inverts it when its background is dark.
app_export_source app_export_source_of(const kestro_document *document, size_t index, bool light_paper);

struct app_export_progress {
    uint64_t sheets_written;
    uint64_t sheet_count;
    // With recognition on: the sheets whose text has been read, and true.
    uint64_t sheets_recognized;
    bool recognizing;
};

// Called on the exporting thread after every sheet written and at least every
// 100 ms while it waits for the next one; returning false cancels the export.
typedef bool (*app_export_progress_fn)(void *user, const app_export_progress *progress);

// Everything an export reads; the caller keeps it alive and unchanged for the run.
struct app_export_request {
    const kestro_slice *slices;
    uint64_t slice_count;
    const app_export_source *sources;  // index for index with the slices' `source`
    uint64_t source_count;
    uint64_t columns;          // 1, 2 or 3 (normalized here)
    float margin;              // fraction of the sheet's width (left, right) and height (top, bottom)
    int32_t page_number_mode;  // a kestro_page_number_mode (normalized here)
    int32_t for_print;         // 1: every sheet at 300 DPI; 0: the DPI its content deserves
    int32_t encoding;          // a kestro_pdf_encoding
    // Page numbers are drawn with it. During a run only the composing thread
    // touches it (its size changes and is put back), so it must not be a font
    // that another thread draws with meanwhile. Null: no page numbers.
    TTF_Font *font;
    app_export_progress_fn progress;  // may be null
    void *progress_user;
    // May be null: a source the caller has decoded already, which the run
    // takes over (the record is emptied) instead of decoding it again.
    app_decoded_source *decoded;
    // 1: a file at the destination is kept, also one that appears while the
    // run writes, and the run fails with KESTRO_STATUS_EXISTS; 0: replaced.
    int32_t keep_existing;
    // May be null: index for index with `sources`, what each file was when it
    // was added (an all-zero identity is not checked). A file that is no
    // longer that stops the run before anything is written.
    const kestro_source_identity *identities;
    // May be null: then the sheets are images only. Else every sheet's text is
    // recognised (one engine instance per core) and laid invisibly over it.
    const struct app_recognizer_engine *recognizer = nullptr;
    const char *ocr_languages = nullptr;  // Tesseract codes joined by '+'; null means "eng"
    // May be null: index for index with `sources`, the words already read in
    // each image (null for an image without any). Every sheet's text layer
    // is then made from them, no recogniser runs, and `recognizer` is ignored.
    const kestro_source_words *const *source_words = nullptr;
    // UTF-8, may be null: the file then carries no document information. With
    // a title it gets an Info dictionary with the title, the producer and the date.
    const char *title = nullptr;
    uint32_t paper = KESTRO_PAPER_A4;  // a kestro_paper: the size of every sheet
};

struct app_pdf_stats {
    uint64_t pages;    // sheets composed successfully
    uint32_t min_dpi;  // lowest resolution among them
    uint32_t max_dpi;  // highest resolution among them
};

struct app_export_result {
    app_pdf_stats stats;  // the sheets written; all zero unless the export succeeded
    bool canceled;        // the progress callback stopped the run
    bool source_changed;  // the run stopped at changed_source, changed since it was added
    uint64_t changed_source;
};

// Writes the request's sheets to `destination` through the PDF writer's
// temporary file and rename: composing (with every source decoded once per
// run), recognition and Flate compression run on threads of their own,
// overlapping each other and the writing. On failure or cancel the destination
// is left as it was. KESTRO_STATUS_SOURCE_CHANGED when a source's file changed
// since it was added: it is named in `out`, and nothing is written.
// KESTRO_STATUS_NOT_FOUND when the recogniser lacks its language data. `out`
// (may be null) is cleared first.
kestro_status app_export_run(const app_export_request *request, const char *destination,
                             app_export_result *out);

// Whether a box of a sheet (`width` x `height` pixels) meets a blacked-out
// rectangle of any slice the sheet shows.
bool app_sheet_box_blacked_out(const app_export_request *request, uint64_t sheet_index, uint32_t width,
                               uint32_t height, float left, float top, float right, float bottom);

// The words of `request->source_words` that sheet `sheet_index` (`width` x
// `height` pixels) shows, in its pixels, slot after slot, appended to *out:
// those whose middle lies in a slice's rows and its image's crop and that
// meet no blacked-out rectangle.
kestro_status app_sheet_words(const app_export_request *request, uint64_t sheet_index, uint32_t width,
                              uint32_t height, kestro_pdf_text_layer *out);
// The text of the same words in reading order, appended to *out.
kestro_status app_sheet_text(const app_export_request *request, uint64_t sheet_index, kestro_text_buffer *out);

// The number of sheets the request fills; 0 when it has no slices.
uint64_t app_export_sheet_count(const app_export_request *request);

// The path an export of these sources is offered under: a name made from
// their names and the layout, numbered so that it names no existing file, in
// `folder` (null: the first source's folder); "Tolvane.pdf" as a last resort.
void app_export_suggest_path(const char *folder, const char *const *source_paths, size_t source_count,
                             size_t columns, kestro_locale locale, char *destination,
                             size_t destination_size);

// The title an export of these sources carries (kestro_export_title), with
// relative paths read from the current folder. Empty when there is none.
void app_export_title(const char *const *source_paths, size_t source_count, kestro_locale locale, char *title,
                      size_t title_size);

// --- Sheet composition ----------------------------------------------------

void app_decoded_source_release(app_decoded_source *decoded);

// Composes sheet `sheet_index` (from 0) into a white RGB bitmap that `page`
// owns until app_pdf_release_page, reusing or replacing the image in `decoded`.
// `out_dpi` receives the sheet's resolution. On failure the bitmap already
// allocated stays in `page` for the release to free.
kestro_status app_compose_sheet(const app_export_request *request, app_decoded_source *decoded,
                                uint64_t sheet_index, kestro_pdf_page *page, uint32_t *out_dpi);

// The writer's callbacks in their plainest form: every sheet decodes the
// sources it needs again and nothing survives from one sheet to the next.
// The pipeline must write the same bytes.
struct app_pdf_context {
    const app_export_request *request;
    app_pdf_stats stats;  // zero at the start of a job
};
kestro_status app_pdf_acquire_page(void *context, uint64_t sheet_index, kestro_pdf_page *page);
void app_pdf_release_page(void *context, uint64_t sheet_index, kestro_pdf_page *page);
void app_pdf_stats_record(app_pdf_stats *stats, uint32_t dpi);
