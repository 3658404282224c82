// Switching the running interface to another language.
#include "window.h"

void app_apply_locale(App *app, kestro_locale locale) {
    if (locale < KESTRO_LOCALE_ENGLISH || locale > KESTRO_LOCALE_JAPANESE) return;
    app->view.locale = locale;
    // Every text changes, so every cached rendering is stale.
    app_text_cache_flush(app);
    app_set_status_text(app, KESTRO_TEXT_LANGUAGE_APPLIED);
}
