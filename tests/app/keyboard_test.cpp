// The window by keyboard alone: Tab and the arrows move the focus through
// the toolbar and the panes, with a ring only after a key moved it; Space and
// Enter press the focused button; Ctrl keys set the document's settings the
// way their buttons do, and every toggle says in the status what it now does.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "preview_document.h"
#include "scoped_variable.h"

namespace {

// The ring colour as a rendered pixel reads back: the accent's channels at full opacity, so it can
// be compared with `pixel_after_render` results.
constexpr Rgba kAccent{APP_ACCENT.r, APP_ACCENT.g, APP_ACCENT.b, 255};

// One value for where the focus is, compared with the defaulted `==`, so a single EXPECT_EQ checks
// both the pane and the button.
struct Focus {
    app_pane pane;
    // `focus()` fills this with 0 for every other pane, so an old `focus_button` left from the
    // toolbar never makes two foci differ.
    int32_t button;  // while the toolbar has it
    bool operator==(const Focus &) const = default;
};

// Lets gtest print a Focus in failure messages instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Focus &focus) {
    return out << "pane " << focus.pane << ", button " << focus.button;
}

class Keyboard : public AppFixture {
  protected:
    // Releases what `add_banded_image` set up before the base fixture tears the app down; it is
    // skipped when there is no app.
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // Two images 1000 wide, each a single band of one colour, shown as a preview with its settings
    // marked ready. The Ctrl-key test shows that before this call a setting key changes nothing.
    void two_image_preview() {
        const Band first[] = {{600, {200, 40, 40, 255}}};
        const Band second[] = {{900, {40, 160, 60, 255}}};
        add_banded_image(app, 1000, first, 256);
        add_banded_image(app, 1000, second, 256);
        show_preview(app);
        app->workspace.settings_ready = true;
    }

    Focus focus() const {
        const app_pane pane = app_focused_pane(app);
        return {pane, pane == APP_PANE_TOOLBAR ? app->view.focus_button : 0};
    }

    // Shift+Tab when `back` is set, plain Tab otherwise.
    void tab(bool back = false) { key(SDLK_TAB, back ? SDL_KMOD_SHIFT : SDL_KMOD_NONE); }

    // Tabs until the toolbar button `action` has the focus; false when a whole round never reaches it.
    bool tab_to(int32_t action) {
        // 24 presses is more than the 18 stops of the full round in the first test, so a button
        // that is enabled is reached from any starting focus.
        for (int i = 0; i < 24; ++i) {
            tab();
            if (focus() == Focus{APP_PANE_TOOLBAR, action}) return true;
        }
        return false;
    }

    // Copies the status text into a std::string so EXPECT_EQ compares its contents rather than
    // pointers.
    std::string status() const { return app->workspace.status_text; }
};

// Runs each TEST_P of this suite once at each of the display scales 1, 1.5 and 2.
class ScaledKeyboard : public AtDisplayScales<Keyboard> {};
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, ScaledKeyboard, ::testing::Values(1.0f, 1.5f, 2.0f),
                         display_scale_name);

TEST_F(Keyboard, TabGoesRoundTheEnabledButtonsAndThePanesInOrder) {
    two_image_preview();
    // Narrowest margin: its button is disabled and Tab passes it by.
    app->workspace.margin = 0.02f;
    // Searchable text is enabled only where recognition data is installed; give it some.
    const std::string data = temp_dir() + "/tessdata";
    std::filesystem::create_directories(data);
    std::ofstream(data + "/eng.traineddata") << "x";
    // TESSDATA_PREFIX points at the directory only while this object lives, which is to the end of
    // the test.
    const ScopedProcessVariable tessdata("TESSDATA_PREFIX", data.c_str());
    ASSERT_EQ(focus(), (Focus{APP_PANE_SHEETS, 0})) << "the sheets pane has the focus at first";

    // The expected stops in Tab order: the strip, each enabled toolbar button from left to right,
    // and then back to the sheets pane, where the round began.
    const std::vector<Focus> forward = {
        {APP_PANE_STRIP, 0},
        {APP_PANE_TOOLBAR, TOOLBAR_OPEN},
        {APP_PANE_TOOLBAR, TOOLBAR_CLEAR},
        {APP_PANE_TOOLBAR, TOOLBAR_EXPORT},
        {APP_PANE_TOOLBAR, TOOLBAR_PRINT},
        {APP_PANE_TOOLBAR, TOOLBAR_LAYOUT},
        {APP_PANE_TOOLBAR, TOOLBAR_PAGE_NUMBERS},
        {APP_PANE_TOOLBAR, TOOLBAR_AUTO_SPLIT},
        {APP_PANE_TOOLBAR, TOOLBAR_MORE_MARGIN},
        {APP_PANE_TOOLBAR, TOOLBAR_ZOOM_IN},
        {APP_PANE_TOOLBAR, TOOLBAR_ZOOM_OUT},
        {APP_PANE_TOOLBAR, TOOLBAR_ABOUT},
        {APP_PANE_TOOLBAR, TOOLBAR_LANGUAGE},
        {APP_PANE_TOOLBAR, TOOLBAR_SEARCHABLE_TEXT},
        {APP_PANE_TOOLBAR, TOOLBAR_PAPER},
        {APP_PANE_TOOLBAR, TOOLBAR_MERGE_OVERLAPS},
        {APP_PANE_TOOLBAR, TOOLBAR_LIGHT_PAPER},
        {APP_PANE_SHEETS, 0},
    };
    // Zoom out is open only below the largest zoom; both are, one step in.
    app_run_toolbar_action(app, TOOLBAR_ZOOM_IN);
    // If either zoom button were disabled, Tab would skip it and every later step of the list
    // would be off by one.
    ASSERT_TRUE(toolbar_action_enabled(app, TOOLBAR_ZOOM_OUT) &&
                toolbar_action_enabled(app, TOOLBAR_ZOOM_IN));
    for (size_t i = 0; i < forward.size(); ++i) {
        tab();
        EXPECT_EQ(focus(), forward[i]) << "Tab " << i + 1;
    }
    // Walks back from the second-to-last entry: with 18 stops, i starts at 17 and is 16 inside the
    // body, so the first Shift+Tab from the sheets pane must land on Light paper, and the last one
    // lands on the strip.
    for (size_t i = forward.size() - 1; i-- > 0;) {
        tab(true);
        EXPECT_EQ(focus(), forward[i]) << "Shift+Tab back to step " << i + 1;
    }
    // One more Shift+Tab from the strip wraps round to the sheets pane.
    tab(true);
    EXPECT_EQ(focus(), (Focus{APP_PANE_SHEETS, 0})) << "Shift+Tab from the strip";
}

TEST_F(Keyboard, LeftAndRightStayInTheToolbarAndSpaceOrEnterPressTheButton) {
    two_image_preview();
    ASSERT_TRUE(tab_to(TOOLBAR_OPEN));
    // Left and Right wrap within the toolbar: Left from Open, the first button, lands on Light
    // paper, the last.
    key(SDLK_LEFT);
    EXPECT_EQ(focus(), (Focus{APP_PANE_TOOLBAR, TOOLBAR_LIGHT_PAPER})) << "Left from the first goes round";
    key(SDLK_RIGHT);
    EXPECT_EQ(focus(), (Focus{APP_PANE_TOOLBAR, TOOLBAR_OPEN}));
    key(SDLK_RIGHT);
    EXPECT_EQ(focus(), (Focus{APP_PANE_TOOLBAR, TOOLBAR_CLEAR}));

    // Each case names a button, the key that presses it, and a check that holds only after the
    // press. Space, Return and keypad Enter all appear.
    const struct {
        int32_t button;
        SDL_Keycode key;
        std::function<bool()> pressed;
    } cases[] = {
        {TOOLBAR_LAYOUT, SDLK_SPACE, [&] { return app->workspace.columns == 2; }},
        {TOOLBAR_PAGE_NUMBERS, SDLK_RETURN, [&] { return app->workspace.page_numbers == 1; }},
        {TOOLBAR_MORE_MARGIN, SDLK_KP_ENTER, [&] { return app_margin_percent(app) == 9; }},
        {TOOLBAR_MERGE_OVERLAPS, SDLK_SPACE, [&] { return !app->workspace.merge_overlaps; }},
        {TOOLBAR_LIGHT_PAPER, SDLK_RETURN, [&] { return app->workspace.light_paper; }},
        {TOOLBAR_ABOUT, SDLK_SPACE, [&] { return app->view.about_open; }},
        {TOOLBAR_PAPER, SDLK_RETURN, [&] { return app->view.paper_menu_open; }},
    };
    // The margin starts at 8 percent, so one press of More margin must give 9.
    ASSERT_EQ(app_margin_percent(app), 8);
    for (const auto &c : cases) {
        // Each search starts from the button the previous case pressed, because the focus stays
        // there. The Tabs wrap round, so the order of the cases does not matter.
        ASSERT_TRUE(tab_to(c.button)) << "button " << c.button;
        // Checking first that the result is not already true proves that the key made the change.
        EXPECT_FALSE(c.pressed()) << "button " << c.button << " before the key";
        key(c.key);
        EXPECT_TRUE(c.pressed()) << "button " << c.button;
        // Closes the About panel or the paper menu, so the next case starts with neither open.
        if (app_modal_panel_open(app) || app->view.paper_menu_open) key(SDLK_ESCAPE);
        EXPECT_EQ(focus(), (Focus{APP_PANE_TOOLBAR, c.button})) << "the focus stays on the button pressed";
    }

    // On a pane, Space and Enter press nothing.
    ASSERT_TRUE(tab_to(TOOLBAR_LIGHT_PAPER));
    // Light paper is the last toolbar stop, so one Tab moves the focus onto the sheets pane.
    tab();
    ASSERT_EQ(focus(), (Focus{APP_PANE_SHEETS, 0}));
    const bool merge = app->workspace.merge_overlaps, light = app->workspace.light_paper;
    key(SDLK_SPACE);
    key(SDLK_RETURN);
    EXPECT_EQ(app->workspace.merge_overlaps, merge);
    EXPECT_EQ(app->workspace.light_paper, light);
}

TEST_F(Keyboard, FoldedButtonsAreReachedThroughTheOverflowButton) {
    // Restarting at the minimum window size folds some buttons into the overflow button.
    stop();
    start(APP_MINIMUM_WINDOW_WIDTH, APP_MINIMUM_WINDOW_HEIGHT);
    two_image_preview();
    ASSERT_TRUE(tab_to(TOOLBAR_MORE)) << "the overflow button is a stop of its own";
    tab();
    // Folded buttons are not Tab stops. The round goes from the overflow button straight to the
    // panes.
    EXPECT_EQ(focus(), (Focus{APP_PANE_SHEETS, 0})) << "after the overflow button come the panes";
    ASSERT_TRUE(tab_to(TOOLBAR_MORE));
    key(SDLK_SPACE);
    ASSERT_TRUE(app->view.toolbar_menu_open);
    // The menu takes the keys now: Down to its second row and Enter runs it.
    float width = 0, height = 0;
    ASSERT_TRUE(app_output_size(app, &width, &height));
    // The action in the menu's row index 1, the second row. Zero would mean the menu has no such
    // row and Down would have nowhere to go.
    const int32_t second = app_toolbar_menu_action(width, 1);
    ASSERT_NE(second, 0);
    key(SDLK_DOWN);
    key(SDLK_RETURN);
    EXPECT_FALSE(app->view.toolbar_menu_open);
    // Running a row closes the menu and leaves the focus on the overflow button that opened it.
    EXPECT_EQ(focus(), (Focus{APP_PANE_TOOLBAR, TOOLBAR_MORE}));
}

TEST_P(ScaledKeyboard, TheRingShowsAfterAKeyAndAClickHidesIt) {
    two_image_preview();
    float width = 0, height = 0;
    ASSERT_TRUE(app_output_size(app, &width, &height));
    const app_strip_pane strip = app_page_strip_pane(app, width);
    // The strip's left edge is rounded up to a whole pixel so the sampled column lies inside the
    // strip. `middle` is the window's middle row, and the sheets pane starts at x 0.
    const int strip_left = static_cast<int>(std::ceil(strip.x)), middle = static_cast<int>(height / 2);
    const int sheets_left = 0;

    // A fresh window shows no ring, even though the sheets pane has the focus.
    EXPECT_NE(pixel_after_render(sheets_left, middle), kAccent) << "no ring before any key";
    tab();
    EXPECT_EQ(pixel_after_render(strip_left, middle), kAccent) << "the strip's ring, at its left edge";
    EXPECT_EQ(pixel_after_render(strip_left + 1, middle), kAccent) << "two units wide at every scale";
    EXPECT_NE(pixel_after_render(sheets_left, middle), kAccent) << "only the focused pane has a ring";

    ASSERT_TRUE(tab_to(TOOLBAR_LAYOUT));
    // The ring is sampled 3 units left of the Layout button and 20 below the button top, which
    // lies outside the button but inside its ring.
    const int button_x = static_cast<int>(app_toolbar_button_x(width, TOOLBAR_LAYOUT));
    EXPECT_EQ(pixel_after_render(button_x - 3, static_cast<int>(APP_BUTTON_TOP) + 20), kAccent)
        << "the ring just outside the focused button";
    EXPECT_NE(pixel_after_render(strip_left, middle), kAccent);

    // A click on the toolbar's empty end hides the ring and gives the focus back to the pane it came from,
    // so that Space cannot press a button no ring shows.
    click(width - 4, 4);
    EXPECT_FALSE(app->view.focus_ring_shown);
    EXPECT_EQ(focus(), (Focus{APP_PANE_STRIP, 0}));
    EXPECT_NE(pixel_after_render(button_x - 3, static_cast<int>(APP_BUTTON_TOP) + 20), kAccent);
    const uint64_t columns = app->workspace.columns;
    // With the ring hidden, Space must leave the Layout setting alone.
    key(SDLK_SPACE);
    EXPECT_EQ(app->workspace.columns, columns);

    // A click in a pane gives it the focus, without a ring.
    click(width / 4, static_cast<float>(middle));
    EXPECT_EQ(focus(), (Focus{APP_PANE_SHEETS, 0}));
    EXPECT_NE(pixel_after_render(sheets_left, middle), kAccent);
}

TEST_F(Keyboard, CtrlKeysSetTheDocumentAsTheirButtonsDo) {
    // A marker status: if it is still there after the key, the key wrote no status.
    app_set_status(app, "before");
    key(SDLK_2, SDL_KMOD_CTRL);
    EXPECT_EQ(app->workspace.columns, 1u) << "without a preview the key is as unavailable as the button";
    EXPECT_EQ(status(), "before");

    two_image_preview();
    // Each case names a key, its modifiers, a check of its effect, and the status it must write
    // (null means not checked). The cases run in order, so each expectation builds on the one
    // before: Ctrl+] takes 8 to 9 and Ctrl+[ takes it back to 8.
    const struct {
        const char *what;
        SDL_Keycode key;
        SDL_Keymod mod;
        std::function<bool()> done;
        const char *status;  // null: not checked
    } cases[] = {
        {"Ctrl+Shift+A", SDLK_A, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT), [] { return true; },
         "Automatic split applied — page breaks recalculated at the best places"},
        {"Ctrl+3", SDLK_3, SDL_KMOD_CTRL, [&] { return app->workspace.columns == 3; }, "Three-column layout"},
        {"Ctrl+1", SDLK_1, SDL_KMOD_CTRL, [&] { return app->workspace.columns == 1; }, "One-column layout"},
        {"Cmd+2", SDLK_2, SDL_KMOD_GUI, [&] { return app->workspace.columns == 2; }, "Two-column layout"},
        {"Ctrl+Shift+N", SDLK_N, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT),
         [&] { return app->workspace.page_numbers == 1 && app->workspace.tile_set_count == 2; },
         "Page numbers at bottom right"},
        {"Ctrl+]", SDLK_RIGHTBRACKET, SDL_KMOD_CTRL, [&] { return app_margin_percent(app) == 9; },
         "Margin widened to 9 %"},
        {"Ctrl+[", SDLK_LEFTBRACKET, SDL_KMOD_CTRL, [&] { return app_margin_percent(app) == 8; },
         "Margin reduced to 8 %"},
        {"Ctrl+Shift+M", SDLK_M, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT),
         [&] { return !app->workspace.merge_overlaps; }, nullptr},
        {"Ctrl+Shift+P", SDLK_P, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT),
         [&] { return app->view.paper_menu_open; }, "before"},
    };
    for (const auto &c : cases) {
        // Resetting the marker before each key makes the Ctrl+Shift+P case show that opening the
        // paper menu writes no status.
        app_set_status(app, "before");
        key(c.key, c.mod);
        EXPECT_TRUE(c.done()) << c.what;
        if (c.status != nullptr) {
            EXPECT_EQ(status(), c.status) << c.what;
        }
    }
    key(SDLK_ESCAPE);
    EXPECT_FALSE(app->view.paper_menu_open);

    // Each key was one edit of its own, undone in turn.
    const struct {
        const char *undone;
        std::function<bool()> back;
    } undos[] = {
        {"Ctrl+Shift+M", [&] { return app->workspace.merge_overlaps; }},
        {"Ctrl+[", [&] { return app_margin_percent(app) == 9; }},
        {"Ctrl+]", [&] { return app_margin_percent(app) == 8; }},
        {"Ctrl+Shift+N", [&] { return app->workspace.page_numbers == 0; }},
        {"Cmd+2", [&] { return app->workspace.columns == 1; }},
        {"Ctrl+1", [&] { return app->workspace.columns == 3; }},
        {"Ctrl+3", [&] { return app->workspace.columns == 1; }},
    };
    for (const auto &u : undos) {
        key(SDLK_Z, SDL_KMOD_CTRL);
        EXPECT_TRUE(u.back()) << "undoing " << u.undone;
    }
}

TEST_F(Keyboard, TogglesSayWhatTheyNowDo) {
    two_image_preview();
    const std::string data = temp_dir() + "/tessdata";
    std::filesystem::create_directories(data);
    std::ofstream(data + "/eng.traineddata") << "x";
    const ScopedProcessVariable tessdata("TESSDATA_PREFIX", data.c_str());
    // Starting with searchable text off makes the first Ctrl+Shift+T turn it on.
    app->workspace.searchable_text = false;

    const struct {
        kestro_locale locale;
        SDL_Keycode key;
        const char *status;
    } cases[] = {
        {KESTRO_LOCALE_ENGLISH, SDLK_T, "Searchable text on — exports will carry the recognised text"},
        {KESTRO_LOCALE_ENGLISH, SDLK_T, "Searchable text off — exports will be images only"},
        {KESTRO_LOCALE_ENGLISH, SDLK_M, "Merge overlaps off — every screenshot shows whole (1 page)"},
        {KESTRO_LOCALE_ENGLISH, SDLK_M,
         "Merge overlaps on — rows a screenshot repeats show once (0 joins, 1 page)"},
        {KESTRO_LOCALE_JAPANESE, SDLK_M,
         "重なりの結合：オフ — 各スクリーンショットをそのまま表示します（1 ページ）"},
        {KESTRO_LOCALE_CHINESE, SDLK_M, "合并重叠：开启 — 截图间重复的部分只显示一次（拼接 0 处，共 1 页）"},
        {KESTRO_LOCALE_ENGLISH, SDLK_I, "Light paper on — dark captures print dark text on white"},
        {KESTRO_LOCALE_JAPANESE, SDLK_I, "明るい用紙：オフ — 暗いキャプチャをそのまま印刷します"},
        {KESTRO_LOCALE_CHINESE, SDLK_I, "浅色纸张：开启 — 深色截图将打印为白底深色文字"},
    };
    // The locale is set before each key, so each status is checked in that case's language. Each
    // letter's cases alternate on and off, continuing from the previous case of that letter.
    for (const auto &c : cases) {
        app->view.locale = c.locale;
        key(c.key, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT));
        EXPECT_EQ(status(), c.status);
    }
    // Searchable text was toggled twice, so it ends off, where it began.
    EXPECT_FALSE(app->workspace.searchable_text);
}

TEST_F(Keyboard, PlainCtrlLettersKeepTheirCommands) {
    two_image_preview();
    // The Shift variants of N and P must reach page numbers and the paper menu. If they did not,
    // the image count would drop or printing would start.
    key(SDLK_N, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT));
    EXPECT_EQ(app->workspace.tile_set_count, 2u) << "Ctrl+Shift+N is page numbers, never Clear";
    key(SDLK_P, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT));
    EXPECT_TRUE(app->view.paper_menu_open) << "Ctrl+Shift+P is the paper, never Print";
    key(SDLK_ESCAPE);
    // Alt added to Ctrl makes the digit no column key: columns stay 1.
    key(SDLK_2, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_ALT));
    EXPECT_EQ(app->workspace.columns, 1u) << "Ctrl+Alt+2 is no column key";
    // Plain Ctrl+N still clears, which removes both images.
    key(SDLK_N, SDL_KMOD_CTRL);
    EXPECT_EQ(app->workspace.tile_set_count, 0u) << "Ctrl+N still clears";
}

}  // namespace
