// The text room: the words read in each image of the window's document,
// read once in the image's own pixels on the cores nothing else wants, kept
// by the image's id so that moves, removals and undo keep them; the find
// over them and the text the clipboard takes. It uses import and below.
#pragma once

#include "import.h"

// The room's part of the record (image_words.cpp).
void app_text_init(App *app);
// Shutdown: the reading stopped and joined, every word freed.
void app_text_destroy(App *app);

// The words read in image `index` of the document in the languages reading
// uses now; null when it has not been read in them.
const kestro_source_words *app_text_words_of(const App *app, size_t index);
// Whether every image of the document has been read.
bool app_text_all_read(const App *app);
// Keeps the words of image `id` (taken over, and emptied), read in `languages`.
kestro_status app_text_store(App *app, uint64_t id, const char *languages, kestro_source_words *words);
// The languages images are read in: those searchable exports ask for.
const char *app_text_languages(const App *app);

// Background reading (background_reading.cpp). Called every turn of the
// loop: takes a finished image's words, and starts, stops or holds the
// reading as the window's state asks. It reads while searchable text is on
// or a find wants the text, and holds while an import or an export runs.
void app_text_update(App *app);
// A find wants the text (or no longer does): it is then read even with searchable text off.
void app_text_want_for_find(App *app, bool wanted);
// Stops the background reading at once, waiting for its threads.
void app_text_stop_reading(App *app);

// Reads every image not yet read, now, on every core, while `progress` (may
// be null) is told the share done (0 to 100) and may answer false to stop.
// KESTRO_STATUS_CANCELED when it did; the images read by then keep their words.
typedef bool (*app_text_progress_fn)(void *user, uint32_t percent);
kestro_status app_text_read_rest(App *app, app_text_progress_fn progress, void *user);

// The find (find.cpp). Sets the query; the matches are looked for again.
void app_find_set_query(App *app, const char *query);
// The matches of the query in the document as it is now, looked for again
// when the words or the layout changed since.
const kestro_text_matches *app_find_matches(App *app);
// Moves to the next (or, `backward`, the previous) match, round the ends;
// false when there is none.
bool app_find_step(App *app, bool backward);
// The shown match, or null.
const kestro_text_match *app_find_current(App *app);

// Private details (private_details.cpp): black out every e-mail address and
// phone number the images' words show, as one undoable edit, saying how
// many in the status line. Until every image has been read it asks for the
// text to be read and says so instead. Returns the rectangles added.
size_t app_text_black_out_private(App *app);

// Copying (copy_text.cpp): the text of image `index`, or of the whole
// document, in reading order, into *out (cleared first). NOT_FOUND when
// nothing of it has been read yet.
kestro_status app_text_of_image(const App *app, size_t index, kestro_text_buffer *out);
kestro_status app_text_of_document(const App *app, kestro_text_buffer *out);
