// Ctrl+C and Ctrl+Shift+C: the recognised text of the selected image, or of
// every image, onto the clipboard as UTF-8.
#include "window.h"

namespace {

// The image Ctrl+C copies: the selected one, or the only one.
int64_t image_to_copy(const App *app) {
    const int64_t selected = app_selection_image(app);
    if (selected >= 0) return selected;
    return app->workspace.tile_set_count == 1 ? 0 : -1;
}

void say_copied(App *app, bool whole_document, int64_t image) {
    if (whole_document) {
        app_set_status_text(app, KESTRO_TEXT_COPIED_DOCUMENT);
        return;
    }
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, KESTRO_TEXT_COPIED_IMAGE),
                 static_cast<size_t>(image) + 1);
    app_set_status(app, text);
}

}  // namespace

void app_copy_text(App *app, bool whole_document) {
    const int64_t image = whole_document ? 0 : image_to_copy(app);
    if (app->workspace.tile_set_count == 0 || image < 0) return;
    kestro_text_buffer text{};
    const kestro_status status = whole_document ? app_text_of_document(app, &text)
                                                : app_text_of_image(app, static_cast<size_t>(image), &text);
    if (status == KESTRO_STATUS_NOT_FOUND) {
        app_set_status_text(app, KESTRO_TEXT_NOTHING_TO_COPY);
        return;
    }
    if (status != KESTRO_STATUS_OK) {
        app_set_status(app, kestro_status_text(app->view.locale, status));
        return;
    }
    if (SDL_SetClipboardText(text.text != nullptr ? text.text : ""))
        say_copied(app, whole_document, image);
    else
        app_set_status(app, SDL_GetError());
    kestro_text_buffer_destroy(&text);
}
