// The selected image: a click on an image in the page strip selects it and
// outlines it; Delete, Backspace and Alt+Up/Down act on it while the pointer
// is on no image; it follows the image as it moves and goes with it.
#include <cmath>

#include "preview_document.h"

namespace {

constexpr Rgba kAccent{APP_ACCENT.r, APP_ACCENT.g, APP_ACCENT.b, 255};
constexpr Rgba kRed{200, 40, 40, 255};
constexpr Rgba kGreen{40, 160, 60, 255};
constexpr Rgba kBlue{40, 60, 200, 255};

class ImageSelection : public AppFixture {
  protected:
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // Three images of one colour each: red, green, blue.
    void three_images() {
        for (const Rgba &colour : {kRed, kGreen, kBlue}) {
            const Band band[] = {{300, colour}};
            add_banded_image(app, 1000, band, 256);
        }
        show_preview(app);
        app_draw_frame(app);
    }

    // A point of the page strip over image `image`, found by walking down the strip's middle.
    SDL_FPoint point_over(int64_t image) {
        float width = 0, height = 0;
        EXPECT_TRUE(app_output_size(app, &width, &height));
        const app_strip_pane strip = app_page_strip_pane(app, width);
        const float x = strip.x + strip.width / 2;
        for (float y = APP_TOOLBAR_HEIGHT + 1; y < height - APP_STATUS_BAR_HEIGHT; y += 2) {
            move(x, y);
            if (app_image_under_pointer(app) == image) return {x, y + 6};
        }
        ADD_FAILURE() << "image " << image << " is nowhere in the strip";
        return {0, 0};
    }

    // The pointer on the sheets pane, where it is over no image of the strip.
    void pointer_away() {
        move(100, 300);
        ASSERT_EQ(app_image_under_pointer(app), -1);
    }

    Rgba colour_of(size_t image) const {
        const Rgba colours[] = {kRed, kGreen, kBlue};
        const app_tile_set &set = app->workspace.tile_sets[image];
        for (size_t i = 0; i < 3; ++i)
            if (set.id == i + 1) return colours[i];
        return {};
    }
};

TEST_F(ImageSelection, AClickSelectsTheImageAndItIsOutlined) {
    three_images();
    EXPECT_EQ(app_selection_image(app), -1) << "nothing is selected at first";
    const SDL_FPoint over_green = point_over(1);
    click(over_green.x, over_green.y);
    EXPECT_EQ(app_selection_image(app), 1);

    // The outline runs inside the image's edges, in the accent colour; the other images have none.
    float width = 0, height = 0;
    ASSERT_TRUE(app_output_size(app, &width, &height));
    const kestro_page_strip strip = app_page_strip_drawn(app, app_page_strip_pane(app, width));
    const int left = static_cast<int>(std::ceil(strip.page_x));
    pointer_away();
    EXPECT_EQ(pixel_after_render(left, static_cast<int>(over_green.y)), kAccent);
    EXPECT_EQ(pixel_after_render(left + 4, static_cast<int>(over_green.y)), kGreen);
    const SDL_FPoint over_red = point_over(0);
    pointer_away();
    EXPECT_EQ(pixel_after_render(left, static_cast<int>(over_red.y)), kRed);

    // A click on the sheets pane keeps it; one on the strip beside the pages drops it.
    click(100, 300);
    EXPECT_EQ(app_selection_image(app), 1);
    click(width - 2, over_green.y);
    EXPECT_EQ(app_selection_image(app), -1);
}

TEST_F(ImageSelection, KeysActOnTheSelectedImageAndTheSelectionFollowsIt) {
    three_images();
    const SDL_FPoint over_red = point_over(0);
    click(over_red.x, over_red.y);
    ASSERT_EQ(app_selection_image(app), 0);
    pointer_away();

    key(SDLK_DOWN, SDL_KMOD_ALT);
    EXPECT_EQ(app_selection_image(app), 1) << "the selection moved down with the image";
    EXPECT_EQ(colour_of(1), kRed);
    key(SDLK_DOWN, SDL_KMOD_ALT);
    EXPECT_EQ(app_selection_image(app), 2);
    EXPECT_EQ(colour_of(2), kRed);
    key(SDLK_UP, SDL_KMOD_ALT);
    EXPECT_EQ(app_selection_image(app), 1);

    key(SDLK_DELETE);
    ASSERT_EQ(app->workspace.tile_set_count, 2u);
    EXPECT_EQ(colour_of(0), kGreen);
    EXPECT_EQ(colour_of(1), kBlue) << "the selected red image went, with the pointer elsewhere";
    EXPECT_EQ(app_selection_image(app), -1) << "the selection went with it";
    key(SDLK_BACKSPACE);
    EXPECT_EQ(app->workspace.tile_set_count, 2u) << "with nothing selected or pointed at, nothing goes";

    key(SDLK_Z, SDL_KMOD_CTRL);
    ASSERT_EQ(app->workspace.tile_set_count, 3u);
    EXPECT_EQ(app_selection_image(app), 1) << "undo brings the image back, still selected";
    EXPECT_EQ(colour_of(1), kRed);
}

TEST_F(ImageSelection, TheImageUnderThePointerComesBeforeTheSelectedOne) {
    three_images();
    const SDL_FPoint over_red = point_over(0);
    click(over_red.x, over_red.y);
    point_over(2);
    key(SDLK_DELETE);
    ASSERT_EQ(app->workspace.tile_set_count, 2u);
    EXPECT_EQ(colour_of(0), kRed);
    EXPECT_EQ(colour_of(1), kGreen) << "the blue image under the pointer went";
    EXPECT_EQ(app_selection_image(app), 0) << "the selection stays on the red image";
}

}  // namespace
