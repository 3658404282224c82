// The interface font: the one shipped with the executable first, then fonts
// the system usually has, CJK-capable first.
#include "platform.h"

namespace {

constexpr float kUiFontSize = 14.0f;

// Where the shipped UI font lies relative to the executable's folder: an installed
// tree keeps it in share/, the build tree beside the executable. Relative, so that
// an installed tree still finds it after being moved.
constexpr const char *kShippedFontPaths[] = {
    "../share/tolvane/fonts/NotoSansCJKjp-Regular.otf",
    "fonts/NotoSansCJKjp-Regular.otf",
};

// Fonts tried after the shipped one, CJK-capable first.
constexpr const char *kSystemFonts[] = {
#ifdef __APPLE__
    "/System/Library/Fonts/Hiragino Sans GB.ttc",
    "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
    "/System/Library/Fonts/Helvetica.ttc",
#else
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
#endif
};

}  // namespace

TTF_Font *app_open_ui_font(void) {
    if (const char *base = SDL_GetBasePath(); base != nullptr) {
        for (const char *relative : kShippedFontPaths) {
            char path[APP_PATH_SIZE];
            const int length = SDL_snprintf(path, sizeof(path), "%s%s", base, relative);
            if (length <= 0 || static_cast<size_t>(length) >= sizeof(path)) continue;
            if (TTF_Font *font = TTF_OpenFont(path, kUiFontSize); font != nullptr) return font;
        }
    }
    for (const char *path : kSystemFonts) {
        if (TTF_Font *font = TTF_OpenFont(path, kUiFontSize); font != nullptr) return font;
    }
    return nullptr;
}
