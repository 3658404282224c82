// The toolbar in a window of any size: buttons that do not fit fold into the
// overflow button, whose menu reaches them by mouse and keyboard; tooltips
// stay under the panels; the status line keeps clear of the version label.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "preview_document.h"
#include "scoped_variable.h"

namespace {

// Starts the window at its minimum size, or at other sizes and display scales, and checks that
// every toolbar command can be reached and does its work. A command is reached by its own button
// or through the overflow menu. click_command clicks a shown button, or opens the overflow menu
// and clicks the matching row, and refuses any point outside the window. expect_reachable
// snapshots the settings, runs one command and compares. File dialogs fail at once, and each
// dialog answer is claimed and freed so the next command starts with none pending.
constexpr Rgba kStatusFill{247, 247, 247, 255};
constexpr Rgba kTooltipFill{255, 248, 240, 255};

class Toolbar : public AppFixture {
  protected:
    void SetUp() override {
        start(APP_MINIMUM_WINDOW_WIDTH, APP_MINIMUM_WINDOW_HEIGHT);
        // No desktop portal or zenity here: the file dialogs report failure at once.
        SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    }
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    void two_image_preview() {
        const Band first[] = {{600, {200, 40, 40, 255}}};
        const Band second[] = {{900, {40, 160, 60, 255}}};
        add_banded_image(app, 1000, first, 256);
        add_banded_image(app, 1000, second, 256);
        show_preview(app);
        app->workspace.settings_ready = true;
    }

    float output_width() {
        float width = 0, height = 0;
        EXPECT_TRUE(app_output_size(app, &width, &height));
        return width;
    }

    // Checks a point against the output size in units; a failed size query counts as outside.
    bool inside_window(float x, float y) {
        float width = 0, height = 0;
        return app_output_size(app, &width, &height) && x >= 0 && y >= 0 && x < width && y < height;
    }

    // Clicks the command's own button, or the overflow button and then the command's row; false when
    // either is not inside the window.
    bool click_command(int32_t action) {
        // Only the first `shown` items have buttons at this width. A button's centre is 17 units
        // right of its x, half its 34-unit width, at height 29.
        const float width = output_width();
        const size_t shown = app_toolbar_shown_count(width);
        for (size_t i = 0; i < shown; ++i) {
            if (toolbar_items[i].action != action) continue;
            const float x = toolbar_items[i].x + 17;
            if (!inside_window(x, 29)) return false;
            click(x, 29);
            return true;
        }
        // A folded command is reached through the overflow button, and the click must have opened
        // the menu.
        const SDL_FRect more = app_toolbar_overflow_rect(width);
        if (!inside_window(more.x + more.w / 2, 29)) return false;
        click(more.x + more.w / 2, 29);
        if (!app->view.toolbar_menu_open) return false;
        const SDL_FRect menu = app_toolbar_menu_rect(app, width);
        for (int32_t row = 0; row < app_toolbar_menu_row_count(width); ++row) {
            if (app_toolbar_menu_action(width, row) != action) continue;
            const SDL_FRect rect = app_toolbar_menu_row_rect(menu, row);
            const float x = rect.x + rect.w / 2, y = rect.y + rect.h / 2;
            // Both the row's centre and its bottom-right corner must lie in the window, so a row
            // cut off by the window edge counts as unreachable.
            if (!inside_window(x, y) || !inside_window(rect.x + rect.w, rect.y + rect.h)) return false;
            click(x, y);
            return true;
        }
        // The command is neither shown nor in the menu.
        return false;
    }

    // Lets the answer of a file dialog that reported failure at once go its way, without writing anything.
    void drop_dialog_answer() {
        // A dialog command leaves its record in the view, and the record must be there.
        app_file_dialog_result *record = app->view.dialog;
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(wait_until_answered(record));
        // The queued answer event is dropped so the main loop never handles it later. The record
        // is then claimed before it is destroyed.
        SDL_FlushEvent(record->event_type);
        ASSERT_TRUE(app_claim_file_dialog_result(app, record));
        app_file_dialog_result_destroy(record);
    }

    static bool wait_until_answered(app_file_dialog_result *record) {
        // Polls up to 500 times, 10 ms apart (about five seconds), for the dialog to leave the
        // running state.
        for (int i = 0; i < 500 && SDL_GetAtomicInt(&record->state) == APP_JOB_RUNNING; ++i)
            SDL_Delay(10);
        return SDL_GetAtomicInt(&record->state) != APP_JOB_RUNNING;
    }

    // Runs one command from the toolbar and says whether it did what it does.
    void expect_reachable(int32_t action) {
        // Every setting a command could change is read before the click, so the switch below can
        // compare before and after.
        const uint64_t columns = app->workspace.columns;
        const int32_t numbers = app->workspace.page_numbers;
        const float margin = app->workspace.margin, zoom = app->view.preview_scale;
        const bool merge = app->workspace.merge_overlaps, searchable = app->workspace.searchable_text,
                   light = app->workspace.light_paper;
        // PATH points at an empty directory for the rest of this call, so printing finds no
        // program to start and reports failure.
        const std::string dir = temp_dir() + "/no-programs";
        std::filesystem::create_directories(dir);
        const ScopedProcessVariable no_viewer("PATH", dir.c_str());
        // The status is reset so that the print and split checks read only what this command
        // wrote.
        app_set_status(app, "before");
        ASSERT_TRUE(click_command(action)) << "command " << action << " cannot be clicked inside the window";
        EXPECT_FALSE(app->view.toolbar_menu_open) << "choosing closes the menu, command " << action;
        const std::string status = app->workspace.status_text;
        switch (action) {
            case TOOLBAR_OPEN:
                // An open dialog must carry the event type the view keeps for opening files.
                EXPECT_EQ(app->view.dialog != nullptr ? app->view.dialog->event_type : 0,
                          app->view.dialog_event);
                drop_dialog_answer();
                break;
            case TOOLBAR_EXPORT:
                EXPECT_EQ(app->view.dialog != nullptr ? app->view.dialog->event_type : 0,
                          app->view.export_event);
                drop_dialog_answer();
                break;
            case TOOLBAR_PRINT:
                EXPECT_EQ(status, "Unable to start printing");
                break;
            case TOOLBAR_CLEAR:
                EXPECT_EQ(app->workspace.tile_set_count, 0u);
                break;
            case TOOLBAR_LAYOUT:
                EXPECT_NE(app->workspace.columns, columns);
                break;
            case TOOLBAR_PAGE_NUMBERS:
                EXPECT_NE(app->workspace.page_numbers, numbers);
                break;
            case TOOLBAR_AUTO_SPLIT:
                EXPECT_EQ(status, "Automatic split applied — page breaks recalculated at the best places");
                break;
            case TOOLBAR_LESS_MARGIN:
                EXPECT_LT(app->workspace.margin, margin);
                break;
            case TOOLBAR_MORE_MARGIN:
                EXPECT_GT(app->workspace.margin, margin);
                break;
            case TOOLBAR_ZOOM_IN:
                EXPECT_GT(app->view.preview_scale, zoom);
                break;
            case TOOLBAR_ZOOM_OUT:
                EXPECT_LT(app->view.preview_scale, zoom);
                break;
            case TOOLBAR_ABOUT:
                EXPECT_TRUE(app->view.about_open);
                // Panels are closed with Escape so that the check after the switch, that nothing
                // modal stays open, holds before the next command.
                key(SDLK_ESCAPE);
                break;
            case TOOLBAR_LANGUAGE:
                EXPECT_TRUE(app->view.language_picker_open);
                key(SDLK_ESCAPE);
                break;
            case TOOLBAR_PAPER:
                EXPECT_TRUE(app->view.paper_menu_open);
                key(SDLK_ESCAPE);
                break;
            case TOOLBAR_SEARCHABLE_TEXT:
                // Only a language whose recognition data is installed can turn it on.
                if (toolbar_action_enabled(app, TOOLBAR_SEARCHABLE_TEXT)) {
                    EXPECT_NE(app->workspace.searchable_text, searchable);
                }
                break;
            case TOOLBAR_MERGE_OVERLAPS:
                EXPECT_NE(app->workspace.merge_overlaps, merge);
                break;
            case TOOLBAR_LIGHT_PAPER:
                EXPECT_NE(app->workspace.light_paper, light);
                break;
            default:
                ADD_FAILURE() << "no check for command " << action;
        }
        EXPECT_FALSE(app_modal_panel_open(app) || app->view.paper_menu_open);
    }

    void expect_every_command_reachable() {
        two_image_preview();
        // At 1.2, as the assertion confirms, both zoom commands are enabled, so each of their
        // checks can see a change.
        app->view.preview_scale = 1.2f;
        ASSERT_TRUE(toolbar_action_enabled(app, TOOLBAR_ZOOM_IN) &&
                    toolbar_action_enabled(app, TOOLBAR_ZOOM_OUT))
            << "both zoom directions are open";
        for (const toolbar_item &item : toolbar_items) {
            if (item.action == TOOLBAR_CLEAR) continue;  // last: it takes the preview away
            SCOPED_TRACE("command " + std::to_string(item.action));
            expect_reachable(item.action);
        }
        expect_reachable(TOOLBAR_CLEAR);
    }
};

class ScaledToolbar : public AtDisplayScales<Toolbar> {
  protected:
    void SetUp() override {
        // Starts the same way as the base fixture, but at the display scale given by the
        // parameter, 1 or 2.
        start(APP_MINIMUM_WINDOW_WIDTH, APP_MINIMUM_WINDOW_HEIGHT, true, GetParam());
        SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    }
};
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, ScaledToolbar, ::testing::Values(1.0f, 2.0f), display_scale_name);

TEST_P(ScaledToolbar, EveryCommandIsReachableAtTheMinimumSize) {
    // At the minimum size some buttons must be folded; otherwise the menu path would go untested.
    ASSERT_LT(app_toolbar_shown_count(output_width()), TOOLBAR_ITEM_COUNT)
        << "the minimum size folds buttons";
    expect_every_command_reachable();
}

// 2x on a 1600 x 1000 screen: 800 x 500 units, too narrow for the whole toolbar.
TEST_F(Toolbar, EveryCommandIsReachableAtTwiceTheDensityOfA1600By1000Screen) {
    // The fixture's minimum-size window is replaced by one of 800 by 500 units at scale 2, and the
    // dialog hint is set again for it.
    stop();
    start(800, 500, true, 2.0f);
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    expect_every_command_reachable();
}

TEST_F(Toolbar, ButtonsFoldAGroupAtATimeAndOnlyWhenTheyDoNotFit) {
    struct Case {
        float width;
        size_t shown;
    };
    // The last button ends at 852; the overflow button takes 34 and 8 at the right and 12 before it.
    const Case cases[] = {
        {1440, TOOLBAR_ITEM_COUNT},
        {860, TOOLBAR_ITEM_COUNT},
        {859, 13},
        {760, 13},
        {700, 11},
        {640, 11},
        {560, 9},
        {400, 6},
        {120, 0},
    };
    // At 860, the buttons' 852 units plus the 8 at the right fit. At 859 the overflow button must
    // appear at 859 − 8 − 34 = 817, so the shown buttons must end by 805, and a whole group folds,
    // leaving 13.
    for (const Case &c : cases) {
        const size_t shown = app_toolbar_shown_count(c.width);
        EXPECT_EQ(shown, c.shown) << "width " << c.width;
        if (shown == 0 || shown == TOOLBAR_ITEM_COUNT) continue;
        EXPECT_LE(toolbar_items[shown - 1].x + 34 + 12, app_toolbar_overflow_rect(c.width).x)
            << "the last button shown stays clear of the overflow button at width " << c.width;
    }
    // With nothing folded, the menu has no rows. At 640, the 11 shown buttons leave the folded
    // rest as rows 0 to 5, and a row past the end gives action 0.
    EXPECT_EQ(app_toolbar_menu_row_count(1440), 0);
    EXPECT_EQ(app_toolbar_menu_action(640, 0), TOOLBAR_ABOUT);
    EXPECT_EQ(app_toolbar_menu_action(640, 4), TOOLBAR_MERGE_OVERLAPS);
    EXPECT_EQ(app_toolbar_menu_action(640, 5), TOOLBAR_LIGHT_PAPER);
    EXPECT_EQ(app_toolbar_menu_action(640, 6), 0);
}

TEST_F(Toolbar, TheMenuAnswersTheKeyboard) {
    two_image_preview();
    app->view.preview_scale = 0.5f;  // the smallest zoom: zoom out is unavailable
    ASSERT_FALSE(toolbar_action_enabled(app, TOOLBAR_ZOOM_OUT));
    const float width = output_width();
    const SDL_FRect more = app_toolbar_overflow_rect(width);
    // Clicks 17 units in from the overflow button's left edge, at the buttons' height.
    click(more.x + 17, 29);
    ASSERT_TRUE(app->view.toolbar_menu_open);
    EXPECT_EQ(app->view.toolbar_menu_highlight, 0);
    // Up from the first row wraps to the last. The two Downs then wrap to row 0 and move on to row
    // 1, which is zoom out at this width.
    key(SDLK_UP);
    EXPECT_EQ(app->view.toolbar_menu_highlight, app_toolbar_menu_row_count(width) - 1)
        << "Up wraps to the last row";
    key(SDLK_DOWN);
    key(SDLK_DOWN);
    ASSERT_EQ(app_toolbar_menu_action(width, 1), TOOLBAR_ZOOM_OUT);
    // Return on a disabled row neither runs it nor closes the menu.
    key(SDLK_RETURN);
    EXPECT_TRUE(app->view.toolbar_menu_open) << "an unavailable command is no choice";
    EXPECT_EQ(app->view.preview_scale, 0.5f) << "zoom out is not available at the smallest zoom";
    key(SDLK_ESCAPE);
    EXPECT_FALSE(app->view.toolbar_menu_open);
    // Reopened, the menu highlights row 0 again, so Space runs zoom in.
    click(more.x + 17, 29);
    key(SDLK_SPACE);  // Zoom in, the first row
    EXPECT_GT(app->view.preview_scale, 0.5f);
    click(more.x + 17, 29);
    click(10, 300);  // outside the menu
    EXPECT_FALSE(app->view.toolbar_menu_open);
}

TEST_F(Toolbar, TooltipsNeverShowAboveAModalPanel) {
    // This is the centre, 17 units in, of the button whose item sits at index TOOLBAR_LESS_MARGIN
    // − 1.
    const float x = toolbar_items[TOOLBAR_LESS_MARGIN - 1].x + 17;
    // Inside the tooltip's box, above its text.
    const auto tooltip_pixel = [&] { return pixel_after_render(static_cast<int>(x), 55); };
    const auto point_at = [&](float y) {
        app->view.pointer_x = x;
        app->view.pointer_y = y;
    };
    point_at(29);
    ASSERT_EQ(tooltip_pixel(), kTooltipFill) << "the tooltip shows under a hovered button";
    // Each panel is opened in turn. The pixel where the tooltip would be must match whether the
    // pointer is on the button or off the toolbar, so no tooltip is drawn over the panel.
    const struct {
        const char *panel;
        bool *open;
    } panels[] = {{"About", &app->view.about_open},
                  {"language picker", &app->view.language_picker_open},
                  {"replace panel", &app->view.replace_panel_open}};
    for (const auto &p : panels) {
        *p.open = true;
        point_at(29);
        const Rgba hovered = tooltip_pixel();
        point_at(200);  // off the toolbar
        const Rgba away = tooltip_pixel();
        EXPECT_EQ(hovered, away) << "a tooltip shows above the " << p.panel;
        *p.open = false;
    }
}

TEST_F(Toolbar, MarginButtonsShowTheValueAndTheMenuShowsIt) {
    two_image_preview();
    // A margin of 0.08 shows as a whole 8 percent, both in the tooltip and in the Japanese margin
    // text.
    app->workspace.margin = 0.08f;
    char text[256];
    app_toolbar_command_tooltip(app, TOOLBAR_LESS_MARGIN, text, sizeof text);
    EXPECT_STREQ(text, "Less margin — shrink the print margins · Margin 8 %");
    app->view.locale = KESTRO_LOCALE_JAPANESE;
    app_toolbar_margin_text(app, text, sizeof text);
    EXPECT_STREQ(text, "余白 8%");
}

// A status longer than the window has room for stops with an ellipsis short of the version label.
TEST_F(Toolbar, LongStatusIsCutBeforeTheVersionLabel) {
    // Twelve copies of a 26-character phrase give 312 characters, more than the minimum width has
    // room for.
    std::string status;
    for (int i = 0; i < 12; ++i)
        status += "Imported many screenshots ";
    app_set_status(app, status.c_str());
    SDL_Surface *frame = render_frame();
    ASSERT_NE(frame, nullptr);
    const int width = APP_MINIMUM_WINDOW_WIDTH;
    // Scanning starts one pixel below the bar's top and runs one text line's height less one.
    const int top = APP_MINIMUM_WINDOW_HEIGHT - static_cast<int>(APP_STATUS_BAR_HEIGHT) + 1;
    // The version label is drawn at size 14 and ends 8 units from the right edge, so its left edge
    // is the width minus 8 minus the label's width.
    const int version_x = width - 8 - static_cast<int>(app_text_width(app, "v" KESTRO_VERSION, 14));
    const auto inked = [&](int from, int to) {
        int count = 0;
        for (int y = top; y < top + static_cast<int>(APP_STATUS_TEXT_LINE) - 1; ++y)
            for (int x = from; x < to; ++x)
                count += pixel_of(frame, x, y) != kStatusFill;
        return count;
    };
    // The 13 pixels just before the label must be blank while the span from 60 to 16 before it
    // holds ink. So the status stops close to the label but short of it.
    EXPECT_EQ(inked(version_x - 14, version_x - 1), 0) << "the status runs into the version label";
    EXPECT_GT(inked(version_x - 60, version_x - 16), 0) << "the status is cut short of the room it has";
    EXPECT_GT(inked(version_x, width - 8), 0) << "the version label is drawn";
    // The bar's bottom line is the progress bar's alone, and nothing else is drawn there.
    for (int x = 0; x < width; x += 7)
        EXPECT_EQ(pixel_of(frame, x, APP_MINIMUM_WINDOW_HEIGHT - 2), kStatusFill) << "at x " << x;
    SDL_DestroySurface(frame);
}

}  // namespace
