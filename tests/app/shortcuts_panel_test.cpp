// The panel listing every key: F1 or the About panel's link open it, it is
// modal, Escape, Enter, F1 or a click outside close it, and it fits the
// smallest window in every language and at every display scale.
#include <string>

#include "app_fixture.h"

namespace {

// panel() derives the rectangle from the window's current output size, so each test's clicks land
// where the app itself places the panel.
class ShortcutsPanel : public AppFixture {
  protected:
    SDL_FRect panel() {
        float width = 0, height = 0;
        EXPECT_TRUE(app_output_size(app, &width, &height));
        return app_shortcuts_panel_rect(width, height);
    }
};

// Starts each case at the minimum window size, with the display scale taken from the test
// parameter.
class ScaledShortcutsPanel : public AtDisplayScales<ShortcutsPanel> {
  protected:
    void SetUp() override { start(APP_MINIMUM_WINDOW_WIDTH, APP_MINIMUM_WINDOW_HEIGHT, true, GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, ScaledShortcutsPanel, ::testing::Values(1.0f, 2.0f),
                         display_scale_name);

TEST_F(ShortcutsPanel, F1OpensItAndEscapeEnterF1OrAClickOutsideCloseIt) {
    // Each closer gets a fresh round: F1 reopens the panel, then a click and Tab inside it must
    // change nothing before the closer acts.
    const struct {
        const char *what;
        std::function<void()> close;
    } closers[] = {
        {"Escape", [&] { key(SDLK_ESCAPE); }},
        {"Enter", [&] { key(SDLK_RETURN); }},
        {"F1", [&] { key(SDLK_F1); }},
        {"a click outside", [&] { click(4, 4); }},
        {"its button",
         [&] {
             const SDL_FRect p = panel();
             // Horizontally centred, 30 units above the panel's bottom edge, where its close
             // button sits.
             click(p.x + p.w / 2, p.y + p.h - 30);
         }},
    };
    for (const auto &c : closers) {
        key(SDLK_F1);
        ASSERT_TRUE(app->view.shortcuts_open) << c.what;
        EXPECT_TRUE(app_modal_panel_open(app)) << "it dims the window and takes the input";
        const SDL_FRect p = panel();
        click(p.x + 30, p.y + p.h / 2);
        EXPECT_TRUE(app->view.shortcuts_open) << "a click inside keeps it, before " << c.what;
        // Tab would otherwise bring up the focus ring; with the modal panel open the panel takes
        // the key.
        key(SDLK_TAB);
        EXPECT_FALSE(app->view.focus_ring_shown) << "the focus does not move under it";
        c.close();
        EXPECT_FALSE(app->view.shortcuts_open) << c.what;
        // None of these keys or clicks quits the app; only the panel goes away.
        EXPECT_TRUE(app->view.running) << c.what << " closes the panel only";
    }
}

TEST_F(ShortcutsPanel, TheAboutPanelLeadsToIt) {
    app_run_toolbar_action(app, TOOLBAR_ABOUT);
    ASSERT_TRUE(app->view.about_open);
    float width = 0, height = 0;
    ASSERT_TRUE(app_output_size(app, &width, &height));
    const SDL_FRect link = app_about_shortcuts_link_rect(app, app_about_rect(width, height));
    click(link.x + link.w / 2, link.y + link.h / 2);
    EXPECT_FALSE(app->view.about_open);
    EXPECT_TRUE(app->view.shortcuts_open);
    // Closes the list so the second round starts with only the About panel open.
    key(SDLK_ESCAPE);

    app_run_toolbar_action(app, TOOLBAR_ABOUT);
    // F1 while About is open replaces it with the list rather than showing both.
    key(SDLK_F1);
    EXPECT_FALSE(app->view.about_open);
    EXPECT_TRUE(app->view.shortcuts_open) << "F1 over the About panel opens the list instead";
}

TEST_P(ScaledShortcutsPanel, ItFitsTheSmallestWindowAndNamesEveryKeyInEachLanguage) {
    float width = 0, height = 0;
    ASSERT_TRUE(app_output_size(app, &width, &height));
    const SDL_FRect p = panel();
    EXPECT_GE(p.x, 0.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.x + p.w, width);
    EXPECT_LE(p.y + p.h, height);

    // Two columns of keys and what they do: in every language each description fits its room beside its
    // key, above the close button, and the first column ends before the second one's keys begin.
    for (kestro_locale locale : {KESTRO_LOCALE_ENGLISH, KESTRO_LOCALE_CHINESE, KESTRO_LOCALE_JAPANESE}) {
        app->view.locale = locale;
        // The first column's right edge grows from 0 and the second column's key start shrinks
        // from the panel's right edge, so the final check compares the widest against the
        // leftmost.
        float first_column_end = 0, second_column_keys = p.x + p.w;
        for (size_t row = 0; row < APP_SHORTCUT_ROW_COUNT; ++row) {
            const app_shortcut_row &shortcut = app_shortcut_rows[row];
            const SDL_FRect room = app_shortcuts_panel_does_rect(app, p, row);
            const char *does = kestro_text(locale, shortcut.does);
            EXPECT_STRNE(does, "") << shortcut.keys;
            EXPECT_LE(app_text_width(app, does, 12), room.w)
                << shortcut.keys << " in locale " << locale << ": " << does;
            EXPECT_LE(room.x + room.w, p.x + p.w);
            // 34 units stay free above the bottom edge for the close button.
            EXPECT_LE(room.y + room.h, p.y + p.h - 34) << "clear of the close button";
            // Keys are drawn at size 12 just left of their description, so they start at the
            // description's x minus the key text width.
            const float keys_x = room.x - app_text_width(app, shortcut.keys, 12);
            // The first half of the rows, rounded up, fill the first column: with 7 rows, rows 0
            // to 3 go left and 4 to 6 right.
            if (row < (APP_SHORTCUT_ROW_COUNT + 1) / 2)
                first_column_end = SDL_max(first_column_end, room.x + room.w);
            else
                second_column_keys = SDL_min(second_column_keys, keys_x);
        }
        EXPECT_LT(first_column_end, second_column_keys) << "locale " << locale;
    }
}

}  // namespace
