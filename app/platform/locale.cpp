// Switching the running interface to another language; the paper size the
// system's locale implies, and switching the document to another paper.
#include <clocale>
#ifdef __GLIBC__
#include <langinfo.h>
#endif

#include "app.h"

uint32_t app_paper_for_locale(const char *name) {
#ifdef __GLIBC__
    locale_t paper = newlocale(LC_PAPER_MASK, name == nullptr ? "" : name, static_cast<locale_t>(0));
    if (paper == static_cast<locale_t>(0)) return KESTRO_PAPER_A4;
    // glibc answers these two items with a number in place of the pointer.
    const auto height =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, paper)));
    const auto width =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, paper)));
    freelocale(paper);
    return kestro_paper_from_size_mm(width, height);
#else
    (void)name;
    return KESTRO_PAPER_A4;
#endif
}

uint32_t app_system_paper(void) {
    return app_paper_for_locale("");
}

void app_apply_locale(App *app, kestro_locale locale) {
    if (locale < KESTRO_LOCALE_ENGLISH || locale > KESTRO_LOCALE_JAPANESE) return;
    app->locale = locale;
    // Every text changes, so every cached rendering is stale.
    app_text_cache_flush(app);
    app_set_status_text(app, KESTRO_TEXT_LANGUAGE_APPLIED);
}

void app_set_paper(App *app, uint32_t paper) {
    app->paper = kestro_paper_normalize(paper);
    kestro_layout_options_paper(&app->layout_options, 1000, app->paper);
    if (app->tile_set_count == 0) return;
    app_rebuild_layout(app);
    app->layout_ready = app->layout.page_count > 0;
}
