// Keys for the document's settings. Each runs what its toolbar button runs,
// so it is enabled, undone and reported alike; the columns are chosen
// directly rather than cycled. Ctrl+Shift with a letter changes a setting;
// the plain Ctrl letters stay the commands they were.
#include "window.h"

namespace {

struct SettingKey {
    SDL_Keycode key;
    bool shift;
    int32_t action;
};

constexpr SettingKey kSettingKeys[] = {
    {SDLK_LEFTBRACKET, false, TOOLBAR_LESS_MARGIN},
    {SDLK_RIGHTBRACKET, false, TOOLBAR_MORE_MARGIN},
    {SDLK_N, true, TOOLBAR_PAGE_NUMBERS},
    {SDLK_P, true, TOOLBAR_PAPER},
    {SDLK_A, true, TOOLBAR_AUTO_SPLIT},
    {SDLK_T, true, TOOLBAR_SEARCHABLE_TEXT},
    {SDLK_M, true, TOOLBAR_MERGE_OVERLAPS},
    {SDLK_I, true, TOOLBAR_LIGHT_PAPER},
};

}  // namespace

bool app_setting_keys_handle(App *app, const SDL_KeyboardEvent &key) {
    if ((key.mod & (SDL_KMOD_CTRL | SDL_KMOD_GUI)) == 0 || (key.mod & SDL_KMOD_ALT) != 0) return false;
    const bool shift = (key.mod & SDL_KMOD_SHIFT) != 0;
    if (!shift && key.key >= SDLK_1 && key.key <= SDLK_3) {
        app_choose_columns(app, key.key - SDLK_1 + 1);
        return true;
    }
    for (const SettingKey &setting : kSettingKeys) {
        if (setting.key != key.key || setting.shift != shift) continue;
        app_run_toolbar_action(app, setting.action);
        return true;
    }
    return false;
}
