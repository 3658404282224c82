/*
 * Tests of preview navigation in a 1440 by 900 window: zoom stepping and anchoring, dragging the
 * divider between the sheets pane and the page strip, wheel, key and scrollbar scrolling, and
 * keeping the view on an edited image. The PreviewNav fixture loads ten one-page images and shows
 * the preview. It then reads layout back through the same geometry functions the frame uses, so
 * each test can compare pane scrolls with sheet pitch, maximum scroll and the page or sheet at the
 * top. Input goes through the fixture's key, press, move, wheel and click helpers. Several tests
 * call draw() between steps because the frame clamps scroll values.
 */
#include <algorithm>
#include <string>

#include "preview_document.h"

namespace {

// Height left for the panes once the toolbar and status bar are taken from the 900-high window;
// pane() and the sheet-height checks measure against it.
constexpr float kViewHeight = 900.0f - APP_TOOLBAR_HEIGHT - APP_STATUS_BAR_HEIGHT;
// Reference point that sheet_at_middle() tracks through zooms and divider drags.
constexpr float kMiddleOfView = kViewHeight / 2 - 16;

// Fixture for one app showing the ten-image preview; ScaledPreviewNav reruns some of its tests at
// several display scales.
class PreviewNav : public AppFixture {
  protected:
    void TearDown() override {
        // The banded images go back while the app still exists, before the base fixture's own
        // teardown runs.
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // Ten small images, one page and one sheet each.
    void ten_sheet_preview() {
        // One band of one colour; all ten images are built from the same list, so every sheet and
        // page has the same size.
        const Band bands[] = {{141, {90, 90, 200, 255}}};
        for (int i = 0; i < 10; ++i)
            add_banded_image(app, 100, bands, 141);
        show_preview(app);
        // An ASSERT inside a helper only ends the helper, so a test calling this carries on even
        // when the count is wrong.
        ASSERT_EQ(sheets(), 10u);
    }

    size_t sheets() const {
        // Sheets come from the layout's slice count split over the workspace's columns; with one
        // slice per image this gives 10.
        return kestro_sheet_count(app->workspace.layout.slice_count, app->workspace.columns);
    }

    // The frame's own view of the sheets pane, at the current ratio and zoom.
    kestro_sheets_pane pane() const {
        // The pane takes the left divider_ratio share of the 1440-wide window less 3; at ratio 0.5
        // that is 717 wide, and zoom and preview_scroll go in unchanged.
        return kestro_sheets_pane_geometry(1440 * app->view.divider_ratio - 3, kViewHeight,
                                           app->view.preview_scale, sheets(), app->workspace.preview_scroll);
    }

    // Position, in sheets, of the content at the middle of the view.
    float sheet_at_middle() const { return (app->workspace.preview_scroll + kMiddleOfView) / pane().pitch; }

    // Renders one full frame for its side effects, such as scroll clamping, and frees the surface
    // at once.
    void draw() { SDL_DestroySurface(render_frame()); }

    app_preview_panes panes() const {
        app_preview_panes p{};
        // A failure is recorded, but a zeroed struct is still returned so the calling test can go
        // on.
        EXPECT_TRUE(app_preview_panes_now(app, &p));
        return p;
    }
    kestro_page_strip strip() const { return panes().strip; }
    kestro_pane_place sheet_at_top() const {
        const app_preview_panes p = panes();
        // Place of the sheets pane, read at the pane's own scroll.
        return kestro_sheets_pane_place(p.sheets, p.sheet_count, p.sheets.scroll);
    }
    kestro_pane_place page_at_top() const {
        // The page strip scrolls by workspace.editor_scroll, not preview_scroll.
        return kestro_page_strip_place(strip(), app->workspace.layout.pages, app->workspace.layout.page_count,
                                       app->workspace.editor_scroll);
    }
};

class ScaledPreviewNav : public AtDisplayScales<PreviewNav> {};
// Scales whose window coordinates convert back to the same logical floats, so pointer positions compare
// exactly.
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, ScaledPreviewNav, ::testing::Values(1.0f, 2.0f), display_scale_name);

// Plus, equals and minus move through a fixed ladder of zoom levels, with fit slotted in between
// 1.0 and 1.1, and stop at 4.0 and 0.5.
TEST_F(PreviewNav, ZoomKeysStepThroughTheRange) {
    ten_sheet_preview();
    const std::string enlarged = "Preview page enlarged", reduced = "Preview page reduced",
                      untouched = "marker";
    struct Step {
        SDL_Keycode key;
        float zoom;
        // Refers to one of the three strings above, so the table must not outlive them.
        const std::string &status;
    };
    // In this window a whole sheet shows at 104 %, between 100 and 110.
    const float fit = KESTRO_PREVIEW_ZOOM_FIT;
    const Step steps[] = {
        {SDLK_PLUS, fit, enlarged},     {SDLK_EQUALS, 1.1f, enlarged}, {SDLK_PLUS, 1.25f, enlarged},
        {SDLK_PLUS, 1.5f, enlarged},    {SDLK_PLUS, 1.75f, enlarged},  {SDLK_PLUS, 2.0f, enlarged},
        {SDLK_PLUS, 2.5f, enlarged},    {SDLK_PLUS, 3.0f, enlarged},   {SDLK_PLUS, 4.0f, enlarged},
        {SDLK_EQUALS, 4.0f, untouched}, {SDLK_MINUS, 3.0f, reduced},   {SDLK_MINUS, 2.5f, reduced},
        {SDLK_MINUS, 2.0f, reduced},    {SDLK_MINUS, 1.75f, reduced},  {SDLK_MINUS, 1.5f, reduced},
        {SDLK_MINUS, 1.25f, reduced},   {SDLK_MINUS, 1.1f, reduced},   {SDLK_MINUS, fit, reduced},
        {SDLK_MINUS, 1.0f, reduced},    {SDLK_MINUS, 0.9f, reduced},   {SDLK_MINUS, 0.75f, reduced},
        {SDLK_MINUS, 0.67f, reduced},   {SDLK_MINUS, 0.5f, reduced},   {SDLK_MINUS, 0.5f, untouched},
        {SDLK_PLUS, 0.67f, enlarged},
    };
    int index = 0;
    for (const Step &step : steps) {
        // The marker is written before every key, so a step that writes no status leaves the
        // marker in place, as the 4.0 and 0.5 end steps expect.
        app_set_status(app, untouched.c_str());
        key(step.key);
        EXPECT_EQ(app->view.preview_scale, step.zoom) << "step " << index;
        EXPECT_EQ(std::string(app->workspace.status_text), step.status) << "step " << index;
        ++index;
    }
}

TEST_F(PreviewNav, ZoomAtALimitChangesNothing) {
    ten_sheet_preview();
    // At each limit a step outward returns false and leaves both the zoom and the scroll of 500 as
    // they were.
    for (const auto &[zoom, direction] : {std::pair{4.0f, +1}, std::pair{0.5f, -1}}) {
        app->view.preview_scale = zoom;
        app->workspace.preview_scroll = 500;
        EXPECT_FALSE(app_adjust_preview_scale(app, direction)) << "zoom " << zoom;
        EXPECT_EQ(app->view.preview_scale, zoom);
        EXPECT_EQ(app->workspace.preview_scroll, 500.0f) << "no re-anchoring without a change";
    }
}

TEST_F(PreviewNav, ZoomKeepsTheTopAtTheTop) {
    ten_sheet_preview();
    // A scroll of 0 or 0.5 counts as the top and stays at 0 after zooming in, instead of being
    // moved by the middle anchoring that ZoomKeepsTheMiddleSheetInTheMiddle checks.
    for (float scroll : {0.0f, 0.5f}) {
        app->workspace.preview_scroll = scroll;
        ASSERT_TRUE(app_adjust_preview_scale(app, +1));
        EXPECT_EQ(app->workspace.preview_scroll, 0.0f) << "from scroll " << scroll;
    }
}

TEST_F(PreviewNav, ZoomKeepsTheEndAtTheEnd) {
    ten_sheet_preview();
    // Both directions are tried from the clamped end. The second -1 starts from an end that the
    // previous zoom-out has already moved.
    for (int direction : {+1, -1, -1}) {
        app->workspace.preview_scroll = 1e9f;
        draw();  // the frame clamps the view to the very end
        ASSERT_TRUE(app_adjust_preview_scale(app, direction));
        draw();
        EXPECT_EQ(app->workspace.preview_scroll, pane().max_scroll) << "after a step of " << direction;
        // A maximum of zero would make the end the same as the top, so the check would show
        // nothing.
        EXPECT_GT(app->workspace.preview_scroll, 0.0f);
    }
}

TEST_F(PreviewNav, ZoomKeepsTheMiddleSheetInTheMiddle) {
    ten_sheet_preview();
    app->workspace.preview_scroll = 2000;
    draw();
    const float before = sheet_at_middle();
    // Two steps in, then three out, so the check also covers one step below the starting zoom.
    for (int direction : {+1, +1, -1, -1, -1}) {
        ASSERT_TRUE(app_adjust_preview_scale(app, direction));
        draw();
        EXPECT_NEAR(sheet_at_middle(), before, 0.02f) << "after a step of " << direction;
    }
}

TEST_P(ScaledPreviewNav, DividerDragStopsAtBothLimits) {
    ten_sheet_preview();
    press(720, 300);
    ASSERT_TRUE(app->view.divider_dragging);
    struct Move {
        float x;
        float ratio;
    };
    // Ratio is pointer x over the 1440 width, clamped to 0.18..0.82: 864 / 1440 gives 0.6, while
    // 10 and 0 both stop at 0.18 and 1435 and 2000 at 0.82.
    const Move moves[] = {{10, 0.18f}, {0, 0.18f}, {1435, 0.82f}, {2000, 0.82f}, {864, 0.6f}};
    for (const Move &m : moves) {
        move(m.x, 300);
        EXPECT_FLOAT_EQ(app->view.divider_ratio, m.ratio) << "pointer at " << m.x;
    }
    release(864, 300);
    EXPECT_FALSE(app->view.divider_dragging);
    // Once released, a move must not change the ratio.
    move(300, 300);
    EXPECT_FLOAT_EQ(app->view.divider_ratio, 0.6f) << "the drag ended with the release";
}

// With the divider at 720, x from 714 to 726 grabs and half a unit outside either edge does not.
// The same holds in y between 58 and 872.
TEST_P(ScaledPreviewNav, DividerGrabAreaIsTwelvePixelsWideInsideTheWorkspace) {
    ten_sheet_preview();
    struct Press {
        float x, y;
        bool grabs;
    };
    const Press presses[] = {
        {714, 300, true}, {713.5f, 300, false}, {726, 300, true}, {726.5f, 300, false},
        {720, 58, true},  {720, 57.5f, false},  {720, 872, true}, {720, 872.5f, false},
    };
    for (const Press &p : presses) {
        app->view.pointer_x = p.x;
        app->view.pointer_y = p.y;
        EXPECT_EQ(app_divider_grab(app, 1440, 900), p.grabs) << "press at " << p.x << ", " << p.y;
        EXPECT_EQ(app->view.divider_dragging, p.grabs);
        // Each press has to start without a drag, so the flag that a grab sets is cleared.
        app->view.divider_dragging = false;
    }
}

TEST_F(PreviewNav, DividerCannotBeGrabbedOutsideThePreview) {
    // No preview is shown here, so this press hits nothing, even though the point would grab in
    // the tests above.
    app->view.pointer_x = 720;
    app->view.pointer_y = 300;
    EXPECT_FALSE(app_divider_grab(app, 1440, 900));
    EXPECT_FALSE(app->view.divider_dragging);
}

TEST_P(ScaledPreviewNav, DividerDragKeepsTheMiddleSheetInTheMiddle) {
    ten_sheet_preview();
    app->workspace.preview_scroll = 2000;
    draw();
    const float before = sheet_at_middle();
    press(720, 300);
    // The divider is moved right, then far left, then right again, and the sheet at the middle
    // must stay put each time.
    for (float x : {864.0f, 400.0f, 1100.0f}) {
        move(x, 300);
        draw();
        EXPECT_NEAR(sheet_at_middle(), before, 0.02f) << "divider at " << x;
    }
    release(1100, 300);
}

TEST_P(ScaledPreviewNav, DividerReleaseOverAToolbarButtonRunsNoCommand) {
    ten_sheet_preview();
    app_set_status(app, "marker");
    press(720, 300);
    // Ending a divider drag over a button must not count as a click on it. Neither the zoom nor
    // the status may change.
    move(495, 29);  // over the Zoom in button
    release(495, 29);
    EXPECT_FALSE(app->view.divider_dragging);
    EXPECT_EQ(app->view.preview_scale, 1.0f);
    EXPECT_STREQ(app->workspace.status_text, "marker");
    click(495, 29);
    EXPECT_NEAR(app->view.preview_scale, 1.1f, 1e-5f) << "a plain click there does zoom in";
}

TEST_P(ScaledPreviewNav, WheelScrollsThePaneUnderThePointerAndTheOtherFollows) {
    ten_sheet_preview();
    struct Case {
        float x, amount;
        float before;  // of the pane under the pointer
        float after;
    };
    // Scrolls are given before and after the wheel event. One notch moves 100 and the scroll stops
    // at 0; x 720 is the divider, so 719.9 still scrolls the sheets.
    const Case cases[] = {
        {200, -1, 0, 100},     // a notch towards the user moves the view down
        {200, +1, 30, 0},      // never above the top
        {200, +1, 250, 150},   //
        {719.9f, -2, 0, 200},  // left of the divider position: the sheets
        {720, -2, 0, 200},     // from the divider position on: the page strip
        {1000, +0.5f, 100, 50},
    };
    for (const Case &c : cases) {
        const bool strip = c.x >= 720;
        // Only the pane under the pointer gets the starting scroll; the other starts at 0 and has
        // to follow.
        app_set_pane_scrolls(app, strip ? 0 : c.before, strip ? c.before : 0);
        wheel(c.x, 400, c.amount);
        // The pane that was scrolled; the other one is checked through the top places below.
        const float led = strip ? app->workspace.editor_scroll : app->workspace.preview_scroll;
        EXPECT_EQ(led, c.after) << "wheel " << c.amount << " at x " << c.x;
        // One page a sheet: the follower shows the same page, as far down it.
        const kestro_pane_place sheet = sheet_at_top(), page = page_at_top();
        EXPECT_EQ(sheet.index, page.index) << "wheel " << c.amount << " at x " << c.x;
        EXPECT_NEAR(sheet.fraction, page.fraction, 1e-3f) << "wheel " << c.amount << " at x " << c.x;
        // The wheel event also updates the stored pointer position.
        EXPECT_EQ(app->view.pointer_x, c.x);
        EXPECT_EQ(app->view.pointer_y, 400.0f);
    }
}

TEST_F(PreviewNav, AWheelNotchMovesTheSameDistanceAtEveryZoom) {
    ten_sheet_preview();
    for (float zoom : {KESTRO_PREVIEW_ZOOM_FIT, 0.5f, 1.0f, 2.0f, 4.0f}) {
        app->view.preview_scale = zoom;
        // A notch down from 300 must land at 300 plus the notch whether sheets are drawn at half
        // size or four times.
        app_set_pane_scrolls(app, 300, 0);
        wheel(200, 400, -1);
        EXPECT_EQ(app->workspace.preview_scroll, 300.0f + KESTRO_PREVIEW_WHEEL_NOTCH) << "zoom " << zoom;
    }
}

TEST_F(PreviewNav, ZoomedSheetsScrollAcrossWithShiftOrASidewaysWheelAndTheArrows) {
    ten_sheet_preview();
    move(200, 400);
    app_set_pane_scrolls(app, 0, 0);
    key(SDLK_RIGHT);
    // At scale 1 the sheets fit across, so the right arrow cannot scroll sideways.
    EXPECT_EQ(app->view.preview_scroll_x, 0.0f) << "sheets that fit do not move across";
    app->view.preview_scale = 2.0f;
    const float max_x = panes().sheets.max_scroll_x;
    ASSERT_GT(max_x, 300.0f);
    key(SDLK_RIGHT);
    EXPECT_EQ(app->view.preview_scroll_x, KESTRO_PREVIEW_LINE_STEP);
    // Shift is held only for this one wheel event and then cleared, so later keys are read without
    // it.
    SDL_SetModState(SDL_KMOD_SHIFT);
    // With Shift a notch towards the user scrolls right by one notch instead of down.
    wheel(200, 400, -1);
    SDL_SetModState(SDL_KMOD_NONE);
    EXPECT_EQ(app->view.preview_scroll_x, KESTRO_PREVIEW_LINE_STEP + KESTRO_PREVIEW_WHEEL_NOTCH);
    EXPECT_EQ(app->workspace.preview_scroll, 0.0f) << "Shift turns the wheel sideways";
    SDL_Event sideways{};
    sideways.type = SDL_EVENT_MOUSE_WHEEL;
    sideways.wheel.mouse_x = 200;
    sideways.wheel.mouse_y = 400;
    // A sideways amount of 100 is far more than the room left, so the result shows the clamp to
    // max_x.
    sideways.wheel.x = 100;
    app_handle_event(app, &sideways);
    EXPECT_EQ(app->view.preview_scroll_x, max_x) << "a sideways wheel stops at the right edge";
    key(SDLK_LEFT);
    EXPECT_EQ(app->view.preview_scroll_x, max_x - KESTRO_PREVIEW_LINE_STEP);
    draw();
    EXPECT_EQ(app->view.preview_scroll_x, max_x - KESTRO_PREVIEW_LINE_STEP) << "the frame keeps it";
}

TEST_F(PreviewNav, PageDownMovesOnePageAndTheOtherPaneFollows) {
    ten_sheet_preview();
    draw();
    struct Step {
        float pointer_x;  // over the sheets pane or the page strip
        SDL_Keycode key;
        // Zero-based page number; the page text shows it plus one.
        size_t page;  // at the top of both panes
    };
    const Step steps[] = {
        {200, SDLK_PAGEDOWN, 1}, {200, SDLK_PAGEDOWN, 2},  {200, SDLK_PAGEDOWN, 3},
        {200, SDLK_PAGEUP, 2},   {1000, SDLK_PAGEDOWN, 3}, {1000, SDLK_PAGEDOWN, 4},
        {1000, SDLK_PAGEUP, 3},  {200, SDLK_HOME, 0},      {1000, SDLK_PAGEDOWN, 1},
    };
    for (const Step &step : steps) {
        move(step.pointer_x, 400);
        key(step.key);
        const kestro_pane_place sheet = sheet_at_top(), page = page_at_top();
        EXPECT_EQ(sheet.index, step.page) << "key " << SDL_GetKeyName(step.key) << " at x " << step.pointer_x;
        EXPECT_NEAR(sheet.fraction, 0.0f, 1e-3f) << "key " << SDL_GetKeyName(step.key);
        EXPECT_EQ(page.index, step.page) << "key " << SDL_GetKeyName(step.key) << " at x " << step.pointer_x;
        EXPECT_NEAR(page.fraction, 0.0f, 1e-3f) << "key " << SDL_GetKeyName(step.key);
        char text[64];
        app_preview_page_text(app, text, sizeof text);
        EXPECT_EQ(std::string(text), "Page " + std::to_string(step.page + 1) + " of 10");
    }
    move(200, 400);
    key(SDLK_END);
    // End puts both panes at their own maximum, even though the two maximums differ in units.
    EXPECT_EQ(app->workspace.preview_scroll, panes().sheets.max_scroll);
    EXPECT_EQ(app->workspace.editor_scroll, panes().strip.max_scroll) << "the end follows the end";
    key(SDLK_HOME);
    const float top = app->workspace.preview_scroll;
    key(SDLK_DOWN);
    EXPECT_EQ(app->workspace.preview_scroll, top + KESTRO_PREVIEW_LINE_STEP);
    key(SDLK_UP);
    EXPECT_EQ(app->workspace.preview_scroll, top);
    key(SDLK_DOWN, SDL_KMOD_CTRL);
    // With Ctrl held the down arrow must leave the scroll as it is.
    EXPECT_EQ(app->workspace.preview_scroll, top) << "Ctrl with an arrow is no scroll key";
}

TEST_F(PreviewNav, ThePlaceAtTheTopIsNamedInEachLanguage) {
    ten_sheet_preview();
    // Two pitches plus 5 puts the third sheet at the top with a small fraction, so every locale
    // shows page 3.
    app_scroll_pane(app, APP_PANE_SHEETS, panes().sheets.pitch * 2 + 5);
    const struct {
        kestro_locale locale;
        const char *text;
    } cases[] = {{KESTRO_LOCALE_ENGLISH, "Page 3 of 10"},
                 {KESTRO_LOCALE_CHINESE, "第 3 页，共 10 页"},
                 {KESTRO_LOCALE_JAPANESE, "3 / 10 ページ"}};
    for (const auto &c : cases) {
        app->view.locale = c.locale;
        char text[64];
        app_preview_page_text(app, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_P(ScaledPreviewNav, ScrollbarThumbDragsThePaneAndTheTrackPages) {
    ten_sheet_preview();
    draw();
    app_scrollbar bar{};
    ASSERT_TRUE(app_scrollbar_now(app, panes(), APP_SCROLLBAR_SHEETS, &bar));
    // The track must end left of 714, where the divider's grab area starts, or a press on the bar
    // would grab the divider.
    EXPECT_LT(bar.track.x + bar.track.w, 720 - 6) << "clear of the divider's grab area";
    // The thumb's share of the track equals the visible height over the full content height: if
    // max_scroll were three views, the thumb would be a quarter of the track.
    EXPECT_NEAR(bar.thumb.h / bar.track.h, kViewHeight / (kViewHeight + panes().sheets.max_scroll), 1e-3f);
    const float x = bar.track.x + bar.track.w / 2, y = bar.thumb.y + bar.thumb.h / 2;
    // Room the thumb can travel; moving it all that way sweeps 0 to max_scroll.
    const float room = bar.track.h - bar.thumb.h;
    press(x, y);
    EXPECT_EQ(app->view.scrollbar_drag, APP_SCROLLBAR_SHEETS);
    EXPECT_FALSE(app->view.divider_dragging);
    move(x, y + room / 2);
    EXPECT_NEAR(app->workspace.preview_scroll, panes().sheets.max_scroll / 2, 1.0f);
    EXPECT_EQ(sheet_at_top().index, page_at_top().index) << "the page strip follows";
    // These moves go well past both ends of the track, so they check the clamping.
    move(x, y + room * 2);
    EXPECT_EQ(app->workspace.preview_scroll, panes().sheets.max_scroll) << "the thumb stops at the end";
    move(x, y - room);
    EXPECT_EQ(app->workspace.preview_scroll, 0.0f) << "and at the start";
    release(x, y - room);
    EXPECT_EQ(app->view.scrollbar_drag, APP_SCROLLBAR_NONE);
    move(x, y + room / 2);
    EXPECT_EQ(app->workspace.preview_scroll, 0.0f) << "the drag ended with the release";

    ASSERT_TRUE(app_scrollbar_now(app, panes(), APP_SCROLLBAR_SHEETS, &bar));
    // A click 20 below the thumb lands on the track and scrolls down one sheet pitch from 0.
    click(x, bar.thumb.y + bar.thumb.h + 20);
    EXPECT_NEAR(app->workspace.preview_scroll, panes().sheets.pitch, 1e-3f)
        << "a press below the thumb pages down";

    ASSERT_TRUE(app_scrollbar_now(app, panes(), APP_SCROLLBAR_STRIP, &bar));
    const float strip_x = bar.track.x + bar.track.w / 2;
    // The press starts one unit inside the thumb's top and moves the full room, so the strip's
    // thumb reaches the end.
    press(strip_x, bar.thumb.y + 1);
    move(strip_x, bar.thumb.y + 1 + (bar.track.h - bar.thumb.h));
    release(strip_x, bar.thumb.y + 1 + (bar.track.h - bar.thumb.h));
    EXPECT_EQ(app->workspace.editor_scroll, panes().strip.max_scroll);
    EXPECT_EQ(app->workspace.preview_scroll, panes().sheets.max_scroll)
        << "the sheets follow the strip's end";
    // With sheets that fit across there is no sideways bar to get.
    EXPECT_FALSE(app_scrollbar_now(app, panes(), APP_SCROLLBAR_SHEETS_ACROSS, &bar)) << "sheets that fit";
}

TEST_F(PreviewNav, MovingRemovingAndUndoKeepTheViewOnTheImageEdited) {
    ten_sheet_preview();
    draw();
    const kestro_layout &layout = app->workspace.layout;
    // The strip is scrolled so that page 5 starts exactly at the top.
    app_scroll_pane(app, APP_PANE_STRIP,
                    kestro_page_strip_scroll_to(strip(), layout.pages, layout.page_count, {5, 0}));
    // With one page per image, the page index at the top picks the image at the top.
    const auto image_at_top = [&] { return app->workspace.tile_sets[page_at_top().index].id; };
    const uint64_t moved = image_at_top();
    move(1000, KESTRO_PANE_CONTENT_TOP + 40);
    // The pointer sits 40 below the content top over the strip, on image 5, which the edit keys
    // act on.
    ASSERT_EQ(app_image_under_pointer(app), 5);
    struct Step {
        const char *what;
        SDL_Keycode key;
        SDL_Keymod mod;
        size_t top;  // the image (one page, one sheet each) at the top of both panes
    };
    // Alt+Down moves the image from 5 to 6, undo puts it back and redo moves it again; the view
    // follows it each time.
    const Step steps[] = {
        {"moving it down", SDLK_DOWN, SDL_KMOD_ALT, 6},
        {"undoing the move", SDLK_Z, SDL_KMOD_CTRL, 5},
        {"redoing it", SDLK_Z, SDL_KMOD_CTRL | SDL_KMOD_SHIFT, 6},
    };
    for (const Step &step : steps) {
        key(step.key, step.mod);
        EXPECT_EQ(image_at_top(), moved) << step.what << ": the view stays on the moved image";
        EXPECT_EQ(page_at_top().index, step.top) << step.what;
        EXPECT_EQ(sheet_at_top().index, step.top) << step.what << ": the sheets pane shows it too";
    }
    // After the redo the moved image sits at 6, so 7 is the neighbour that moves up to 6 when 6 is
    // deleted.
    const uint64_t next = app->workspace.tile_sets[7].id;
    move(1000, KESTRO_PANE_CONTENT_TOP + 40);
    ASSERT_EQ(app_image_under_pointer(app), 6);
    key(SDLK_DELETE);
    EXPECT_EQ(app->workspace.tile_set_count, 9u);
    EXPECT_EQ(image_at_top(), next) << "the removed image's neighbour takes its place at the top";
    EXPECT_EQ(sheet_at_top().index, 6u);
    key(SDLK_Z, SDL_KMOD_CTRL);
    EXPECT_EQ(app->workspace.tile_set_count, 10u);
    // Undoing the delete brings the image back at 6 and pushes the neighbour to 7, but the view
    // stays on the neighbour.
    EXPECT_EQ(image_at_top(), next) << "undo keeps the view where it was, not at the top";
    EXPECT_EQ(sheet_at_top().index, page_at_top().index);
}

TEST_F(PreviewNav, FitShowsAWholeSheetAndTheZoomKeysStopAtTheEnds) {
    ten_sheet_preview();
    key(SDLK_0, SDL_KMOD_CTRL);
    EXPECT_EQ(app->view.preview_scale, KESTRO_PREVIEW_ZOOM_FIT);
    EXPECT_STREQ(app->workspace.status_text, "Whole page in view");
    const kestro_sheets_pane fitted = panes().sheets;
    // At fit the sheet height lies within one unit below the view height less 32.
    EXPECT_LE(fitted.sheet_height, kViewHeight - 32 + 0.01f) << "the whole sheet shows";
    EXPECT_GT(fitted.sheet_height, kViewHeight - 33) << "and fills the view's height";
    // Sheet width is the zoom factor times 0.74 times the pane width.
    EXPECT_FLOAT_EQ(app_preview_zoom_factor(app) * 0.74f * panes().pane_width, fitted.sheet_width);
    app->view.preview_scale = 3.0f;
    EXPECT_TRUE(app_preview_zoom_can_step(app, +1));
    key(SDLK_PLUS);
    EXPECT_EQ(app->view.preview_scale, 4.0f);
    EXPECT_FALSE(app_preview_zoom_can_step(app, +1)) << "400 % is the largest";
    // The toolbar state follows app_preview_zoom_can_step: zoom in is off at 4.0, while zoom out
    // stays on.
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_ZOOM_IN));
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_ZOOM_OUT));
}

TEST_P(ScaledPreviewNav, ZoomedSheetsStayInsideTheirPaneWithTheirScrollbars) {
    ten_sheet_preview();
    app->view.preview_scale = 4.0f;
    // Scrolled a little across: the sheets reach far past the pane's right edge.
    app_scroll_sheets_across(app, 100);
    app_scroll_pane(app, APP_PANE_SHEETS, 400);
    SDL_Surface *frame = render_frame();
    const app_preview_panes p = panes();
    ASSERT_GT(p.sheets.scroll_x, 0.0f);
    const Rgba backdrop{150, 150, 150, 255};
    // Between the divider and the strip's pages only the backdrop shows: no column of a sheet reaches there.
    const int gap_x = static_cast<int>((p.strip_pane.x + p.strip.page_x) / 2);
    for (int y : {100, 400, 800})
        EXPECT_EQ(pixel_of(frame, gap_x, y), backdrop) << "at y " << y;
    EXPECT_NE(pixel_of(frame, 200, 400), backdrop) << "the zoomed sheet fills its pane";
    // Each thumb is drawn where it is hit: darker there while it is dragged.
    for (app_scrollbar_kind kind : {APP_SCROLLBAR_SHEETS, APP_SCROLLBAR_SHEETS_ACROSS, APP_SCROLLBAR_STRIP}) {
        app_scrollbar bar{};
        ASSERT_TRUE(app_scrollbar_now(app, p, kind, &bar)) << "bar " << kind;
        const int x = static_cast<int>(bar.thumb.x + bar.thumb.w / 2);
        const int y = static_cast<int>(bar.thumb.y + bar.thumb.h / 2);
        // Only the drag state is set, without pointer events, so the two frames differ in nothing
        // but the thumb being dragged. It is reset before the next bar.
        app->view.scrollbar_drag = kind;
        SDL_Surface *dragged = render_frame();
        app->view.scrollbar_drag = APP_SCROLLBAR_NONE;
        // The dragged thumb must be darker, tested on red, at the centre of the rectangle that
        // app_scrollbar_now reports for hits.
        EXPECT_LT(pixel_of(dragged, x, y).r, pixel_of(frame, x, y).r) << "bar " << kind;
        SDL_DestroySurface(dragged);
    }
    SDL_DestroySurface(frame);
}

TEST_F(PreviewNav, WheelOutsideThePreviewOnlyMovesThePointer) {
    // No preview is shown, so the wheel leaves the scroll at 30 and only the pointer position
    // changes.
    app->workspace.preview_scroll = 30;
    wheel(200, 300, -1);
    EXPECT_EQ(app->workspace.preview_scroll, 30.0f);
    EXPECT_EQ(app->view.pointer_x, 200.0f);
    EXPECT_EQ(app->view.pointer_y, 300.0f);
}

}  // namespace
