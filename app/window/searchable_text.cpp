// The Searchable text toggle: whether exports carry a recognised text layer.
// It can only be on when the interface language's recognition data is
// installed; otherwise the toolbar names the package that brings it.
#include "window.h"

bool app_searchable_text_available(const App *app, char *package, size_t package_size) {
    return app_ocr_languages_installed(app_ocr_languages_for(app->view.locale), package, package_size);
}

bool app_searchable_text_on(const App *app) {
    return app->workspace.searchable_text && app_searchable_text_available(app, nullptr, 0);
}

void app_toggle_searchable_text(App *app) {
    app_set_searchable_text(app, !app->workspace.searchable_text);
    app_set_status_text(app, app->workspace.searchable_text ? KESTRO_TEXT_SEARCHABLE_TEXT_ON
                                                            : KESTRO_TEXT_SEARCHABLE_TEXT_OFF);
    app_save_settings(app);
    app_request_frame(app);
}
