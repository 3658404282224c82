// The images' words as the clipboard takes them: in reading order, lines and
// paragraphs kept, only what the pages show.
#include <memory>
#include <new>

#include "text.h"

// Builds clipboard text from the words already read, either for one image or for the whole
// document. For one image it passes that source and its words to kestro_words_text_append; for the
// document it passes an array of per-image words to kestro_document_words_text. Both functions
// clear *out before any other check, so the buffer is emptied even on INVALID_ARGUMENT. NOT_FOUND
// means none of the words asked for has been read in the current languages.
kestro_status app_text_of_image(const App *app, size_t index, kestro_text_buffer *out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = {};
    if (app == nullptr || index >= kestro_document_source_count(app->workspace.document))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_source_words *words = app_text_words_of(app, index);
    if (words == nullptr) return KESTRO_STATUS_NOT_FOUND;
    const kestro_status status =
        kestro_words_text_append(&app->workspace.document->sources[index], words, out);
    // Any status other than OK destroys *out before returning, so the caller gets no text
    // alongside an error.
    if (status != KESTRO_STATUS_OK) kestro_text_buffer_destroy(out);
    return status;
}

kestro_status app_text_of_document(const App *app, kestro_text_buffer *out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = {};
    if (app == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    const size_t count = kestro_document_source_count(app->workspace.document);
    const std::unique_ptr<const kestro_source_words *[]> words(new (std::nothrow)
                                                                   const kestro_source_words *[count]());
    // A null array counts as running out of memory only when there are images; with a count of 0
    // the loop is skipped and NOT_FOUND follows.
    if (words == nullptr && count > 0) return KESTRO_STATUS_OUT_OF_MEMORY;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        words[i] = app_text_words_of(app, i);
        any = any || words[i] != nullptr;
    }
    // Unread images stay null in the array, and the document builder runs only when at least one
    // image has words.
    if (!any) return KESTRO_STATUS_NOT_FOUND;
    return kestro_document_words_text(app->workspace.document, words.get(), out);
}
