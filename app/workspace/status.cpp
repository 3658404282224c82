// The status line, which every room reports to, and the requests for a
// frame that tell the loop the picture has changed.
#include "workspace.h"

void app_set_status(App *app, const char *text) {
    if (text == nullptr) text = "";
    const size_t length = kestro_utf8_prefix_length(text, APP_STATUS_TEXT_SIZE - 1);
    SDL_memcpy(app->workspace.status_text, text, length);
    app->workspace.status_text[length] = '\0';
    app_request_frame(app);
    if (app->view.window != nullptr)
        SDL_SetWindowTitle(app->view.window, kestro_text(app->view.locale, KESTRO_TEXT_PRODUCT_NAME));
}

void app_set_status_text(App *app, kestro_text_id id) {
    app_set_status(app, kestro_text(app->view.locale, id));
}

void app_request_frame(App *app) {
    app->workspace.frame_requested = true;
}
