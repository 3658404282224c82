// Dragging an image in the page strip: the gap under the pointer is where it
// goes, the release moves it as one edit that Ctrl+Z takes back, a press that
// does not move stays a click, and Escape drops the drag.
#include "preview_document.h"

namespace {

constexpr Rgba kAccent{APP_ACCENT.r, APP_ACCENT.g, APP_ACCENT.b, 255};
constexpr Rgba kRed{200, 40, 40, 255};
constexpr Rgba kGreen{40, 160, 60, 255};
constexpr Rgba kBlue{40, 60, 200, 255};

class ImageDrag : public AppFixture {
  protected:
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // Three images of one colour each, added in the order red, green, blue (ids 1, 2, 3).
    void three_images() {
        for (const Rgba &colour : {kRed, kGreen, kBlue}) {
            const Band band[] = {{300, colour}};
            add_banded_image(app, 1000, band, 256);
        }
        show_preview(app);
        app_draw_frame(app);
    }

    // The ids of the images in document order.
    std::vector<uint64_t> order() const {
        std::vector<uint64_t> ids;
        for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
            ids.push_back(app->workspace.tile_sets[i].id);
        return ids;
    }

    // A point of the page strip's middle column over image `image`, `fraction` of the way down its part
    // shown on the first page where it shows.
    SDL_FPoint point_over(int64_t image, float fraction) {
        float width = 0, height = 0;
        EXPECT_TRUE(app_output_size(app, &width, &height));
        const app_strip_pane strip = app_page_strip_pane(app, width);
        const float x = strip.x + strip.width / 2;
        float first = -1, last = -1;
        for (float y = APP_TOOLBAR_HEIGHT + 1; y < height - APP_STATUS_BAR_HEIGHT; y += 1) {
            move(x, y);
            const bool over = app_image_under_pointer(app) == image;
            if (over && first < 0) first = y;
            if (over) last = y;
            if (!over && first >= 0) break;
        }
        EXPECT_GE(first, 0) << "image " << image << " is nowhere in the strip";
        return {x, first + (last - first) * fraction};
    }

    // Presses at `from`, moves to `to` in steps as a hand would, and releases there (unless told not to).
    void drag(SDL_FPoint from, SDL_FPoint to, bool release_at_end = true) {
        press(from.x, from.y);
        for (int step = 1; step <= 8; ++step)
            move(from.x + (to.x - from.x) * float(step) / 8, from.y + (to.y - from.y) * float(step) / 8);
        if (release_at_end) release(to.x, to.y);
    }
};

TEST_F(ImageDrag, TheGapUnderThePointerIsWhereTheImageGoesAndUndoPutsItBack) {
    three_images();
    const struct {
        int64_t image;
        int64_t over;
        float fraction;
        std::vector<uint64_t> expected;
    } cases[] = {
        {0, 2, 0.8f, {2, 3, 1}},  // red onto blue's lower half: after blue, at the end
        {0, 1, 0.8f, {2, 1, 3}},  // red onto green's lower half: between green and blue
        {2, 0, 0.2f, {3, 1, 2}},  // blue onto red's upper half: first
        {1, 1, 0.9f, {1, 2, 3}},  // green onto itself: nothing moves
        {0, 1, 0.2f, {1, 2, 3}},  // red into the gap right after itself: nothing moves
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "image " << c.image << " over " << c.over);
        const SDL_FPoint from = point_over(c.image, 0.5f);
        const SDL_FPoint to = point_over(c.over, c.fraction);
        drag(from, to, false);
        app_draw_frame(app);
        const int64_t slot = app_image_drag_slot(app);
        EXPECT_EQ(slot, c.over + (c.fraction > 0.5f ? 1 : 0));
        release(to.x, to.y);
        EXPECT_EQ(order(), c.expected);
        EXPECT_EQ(app_image_drag_slot(app), -1) << "the drag ended";
        if (c.expected != std::vector<uint64_t>{1, 2, 3}) {
            key(SDLK_Z, SDL_KMOD_CTRL);
            EXPECT_EQ(order(), (std::vector<uint64_t>{1, 2, 3})) << "one undo takes the whole move back";
        }
    }
}

TEST_F(ImageDrag, TheMarkerShowsTheGapWhileDragging) {
    three_images();
    const SDL_FPoint from = point_over(0, 0.5f), to = point_over(1, 0.8f);
    drag(from, to, false);
    ASSERT_EQ(app_image_drag_slot(app), 2);
    // The marker lies across the top of blue, the first image after the gap, and not across green's middle.
    const SDL_FPoint blue_top = point_over(2, 0.0f);
    move(to.x, to.y);
    SDL_Surface *frame = render_frame();
    ASSERT_NE(frame, nullptr);
    bool marked = false;
    for (int dy = -3; dy <= 3 && !marked; ++dy)
        marked = pixel_of(frame, int(blue_top.x), int(blue_top.y) + dy) == kAccent;
    EXPECT_TRUE(marked) << "no marker at the top of blue, y " << blue_top.y;
    EXPECT_NE(pixel_of(frame, int(to.x), int(to.y)), kAccent);
    SDL_DestroySurface(frame);
    release(to.x, to.y);
}

TEST_F(ImageDrag, APressThatDoesNotMoveIsAClickAndEscapeDropsADrag) {
    three_images();
    const SDL_FPoint green = point_over(1, 0.5f);
    press(green.x, green.y);
    move(green.x, green.y + 3);
    release(green.x, green.y + 3);
    EXPECT_EQ(order(), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(app_selection_image(app), 1) << "a click selects";

    drag(point_over(0, 0.5f), point_over(2, 0.8f), false);
    ASSERT_EQ(app_image_drag_slot(app), 3);
    key(SDLK_ESCAPE);
    EXPECT_EQ(app_image_drag_slot(app), -1);
    const SDL_FPoint end = point_over(2, 0.8f);
    release(end.x, end.y);
    EXPECT_EQ(order(), (std::vector<uint64_t>{1, 2, 3})) << "nothing moves after Escape";
    EXPECT_TRUE(app->view.running) << "Escape with images loaded never quits";
}

}  // namespace
