// The system's locale: the interface language it prefers and the paper size
// its LC_PAPER implies.
#include <clocale>
#include <initializer_list>
#ifdef __GLIBC__
#include <langinfo.h>
#endif

#include "platform.h"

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

kestro_locale app_system_locale(void) {
    for (const char *variable : {"TOLVANE_LANG", "KESTROREADER_LANG"}) {
        const char *value = SDL_getenv(variable);
        if (value != nullptr && value[0] != '\0') return kestro_locale_from_name(value);
    }
    int count = 0;
    SDL_Locale **locales = SDL_GetPreferredLocales(&count);
    kestro_locale locale = KESTRO_LOCALE_ENGLISH;
    if (locales != nullptr && count > 0 && locales[0] != nullptr)
        locale = kestro_locale_from_name(locales[0]->language);
    SDL_free(locales);
    return locale;
}
