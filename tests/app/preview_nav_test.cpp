#include <string>

#include "preview_document.h"

namespace {

constexpr float kViewHeight = 900.0f - APP_TOOLBAR_HEIGHT - APP_STATUS_BAR_HEIGHT;
constexpr float kMiddleOfView = kViewHeight / 2 - 16;

class PreviewNav : public AppFixture {
  protected:
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // Ten small images, one page and one sheet each.
    void ten_sheet_preview() {
        const Band bands[] = {{141, {90, 90, 200, 255}}};
        for (int i = 0; i < 10; ++i)
            add_banded_image(app, 100, bands, 141);
        show_preview(app);
        ASSERT_EQ(sheets(), 10u);
    }

    size_t sheets() const {
        return kestro_sheet_count(app->workspace.layout.slice_count, app->workspace.columns);
    }

    // The frame's own view of the sheets pane, at the current ratio and zoom.
    kestro_sheets_pane pane() const {
        return kestro_sheets_pane_geometry(1440 * app->view.divider_ratio - 3, kViewHeight,
                                           app->view.preview_scale, sheets(), app->workspace.preview_scroll);
    }

    // Position, in sheets, of the content at the middle of the view.
    float sheet_at_middle() const { return (app->workspace.preview_scroll + kMiddleOfView) / pane().pitch; }

    void draw() { SDL_DestroySurface(render_frame()); }
};

class ScaledPreviewNav : public AtDisplayScales<PreviewNav> {};
// Scales whose window coordinates convert back to the same logical floats, so pointer positions compare
// exactly.
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, ScaledPreviewNav, ::testing::Values(1.0f, 2.0f), display_scale_name);

TEST_F(PreviewNav, ZoomKeysStepThroughTheRange) {
    ten_sheet_preview();
    const std::string enlarged = "Preview page enlarged", reduced = "Preview page reduced",
                      untouched = "marker";
    struct Step {
        SDL_Keycode key;
        float zoom;
        const std::string &status;
    };
    const Step steps[] = {
        {SDLK_PLUS, 1.1f, enlarged},    {SDLK_EQUALS, 1.2f, enlarged}, {SDLK_PLUS, 1.3f, enlarged},
        {SDLK_EQUALS, 1.3f, untouched}, {SDLK_MINUS, 1.2f, reduced},   {SDLK_MINUS, 1.1f, reduced},
        {SDLK_MINUS, 1.0f, reduced},    {SDLK_MINUS, 0.9f, reduced},   {SDLK_MINUS, 0.8f, reduced},
        {SDLK_MINUS, 0.7f, reduced},    {SDLK_MINUS, 0.6f, reduced},   {SDLK_MINUS, 0.5f, reduced},
        {SDLK_MINUS, 0.5f, untouched},  {SDLK_PLUS, 0.6f, enlarged},
    };
    int index = 0;
    for (const Step &step : steps) {
        app_set_status(app, untouched.c_str());
        key(step.key);
        EXPECT_NEAR(app->view.preview_scale, step.zoom, 1e-5f) << "step " << index;
        EXPECT_EQ(std::string(app->workspace.status_text), step.status) << "step " << index;
        ++index;
    }
}

TEST_F(PreviewNav, ZoomAtALimitChangesNothing) {
    ten_sheet_preview();
    for (const auto &[zoom, direction] : {std::pair{1.3f, +1}, std::pair{0.5f, -1}}) {
        app->view.preview_scale = zoom;
        app->workspace.preview_scroll = 500;
        EXPECT_FALSE(app_adjust_preview_scale(app, direction)) << "zoom " << zoom;
        EXPECT_EQ(app->view.preview_scale, zoom);
        EXPECT_EQ(app->workspace.preview_scroll, 500.0f) << "no re-anchoring without a change";
    }
}

TEST_F(PreviewNav, ZoomKeepsTheTopAtTheTop) {
    ten_sheet_preview();
    for (float scroll : {0.0f, 0.5f}) {
        app->workspace.preview_scroll = scroll;
        ASSERT_TRUE(app_adjust_preview_scale(app, +1));
        EXPECT_EQ(app->workspace.preview_scroll, 0.0f) << "from scroll " << scroll;
    }
}

TEST_F(PreviewNav, ZoomKeepsTheEndAtTheEnd) {
    ten_sheet_preview();
    for (int direction : {+1, -1, -1}) {
        app->workspace.preview_scroll = 1e9f;
        draw();  // the frame clamps the view to the very end
        ASSERT_TRUE(app_adjust_preview_scale(app, direction));
        draw();
        EXPECT_EQ(app->workspace.preview_scroll, pane().max_scroll) << "after a step of " << direction;
        EXPECT_GT(app->workspace.preview_scroll, 0.0f);
    }
}

TEST_F(PreviewNav, ZoomKeepsTheMiddleSheetInTheMiddle) {
    ten_sheet_preview();
    app->workspace.preview_scroll = 2000;
    draw();
    const float before = sheet_at_middle();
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
    const Move moves[] = {{10, 0.18f}, {0, 0.18f}, {1435, 0.82f}, {2000, 0.82f}, {864, 0.6f}};
    for (const Move &m : moves) {
        move(m.x, 300);
        EXPECT_FLOAT_EQ(app->view.divider_ratio, m.ratio) << "pointer at " << m.x;
    }
    release(864, 300);
    EXPECT_FALSE(app->view.divider_dragging);
    move(300, 300);
    EXPECT_FLOAT_EQ(app->view.divider_ratio, 0.6f) << "the drag ended with the release";
}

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
        app->view.divider_dragging = false;
    }
}

TEST_F(PreviewNav, DividerCannotBeGrabbedOutsideThePreview) {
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
    move(495, 29);  // over the Zoom in button
    release(495, 29);
    EXPECT_FALSE(app->view.divider_dragging);
    EXPECT_EQ(app->view.preview_scale, 1.0f);
    EXPECT_STREQ(app->workspace.status_text, "marker");
    click(495, 29);
    EXPECT_NEAR(app->view.preview_scale, 1.1f, 1e-5f) << "a plain click there does zoom in";
}

TEST_P(ScaledPreviewNav, WheelScrollsThePaneUnderThePointer) {
    ten_sheet_preview();
    struct Case {
        float x, amount;
        float sheets_before, strip_before;
        float sheets_after, strip_after;
    };
    const Case cases[] = {
        {200, -1, 0, 0, 72, 0},      // a notch towards the user moves the view down
        {200, +1, 30, 0, 0, 0},      // never above the top
        {200, +1, 200, 0, 128, 0},   //
        {719.9f, -2, 0, 0, 144, 0},  // left of the divider position: the sheets
        {720, -2, 0, 0, 0, 144},     // from the divider position on: the page strip
        {1000, +0.5f, 100, 100, 100, 64},
    };
    for (const Case &c : cases) {
        app->workspace.preview_scroll = c.sheets_before;
        app->workspace.editor_scroll = c.strip_before;
        wheel(c.x, 400, c.amount);
        EXPECT_EQ(app->workspace.preview_scroll, c.sheets_after) << "wheel " << c.amount << " at x " << c.x;
        EXPECT_EQ(app->workspace.editor_scroll, c.strip_after) << "wheel " << c.amount << " at x " << c.x;
        EXPECT_EQ(app->view.pointer_x, c.x);
        EXPECT_EQ(app->view.pointer_y, 400.0f);
    }
}

TEST_F(PreviewNav, WheelOutsideThePreviewOnlyMovesThePointer) {
    app->workspace.preview_scroll = 30;
    wheel(200, 300, -1);
    EXPECT_EQ(app->workspace.preview_scroll, 30.0f);
    EXPECT_EQ(app->view.pointer_x, 200.0f);
    EXPECT_EQ(app->view.pointer_y, 300.0f);
}

}  // namespace
