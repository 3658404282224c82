// Blacking out rectangles on images in the page strip: Shift and a drag
// draws one in the image's own pixels, at any display scale and across a
// page break; the rectangle under the pointer can be removed by its button
// or by Delete, and every change is one undoable edit.
#include <string>

#include "preview_document.h"
#include "strip_geometry.h"

// Found by argument lookup from within the test macros, so outside the unnamed namespace.
static bool operator==(const kestro_black_out &a, const kestro_black_out &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

static std::ostream &operator<<(std::ostream &out, const kestro_black_out &area) {
    return out << "{" << area.x << ", " << area.y << ", " << area.width << ", " << area.height << "}";
}

namespace {

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{200, 40, 40, 255};
constexpr Rgba kGreen{40, 160, 60, 255};

class BlackOutEditor : public AtDisplayScales<AppFixture> {
  protected:
    void TearDown() override {
        SDL_SetModState(SDL_KMOD_NONE);
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // An 800 x 600 red image, then a 1000 x 3000 green one that reaches over a page break.
    void images() {
        const Band red[] = {{600, kRed}};
        add_banded_image(app, 800, red, 256);
        const Band green[] = {{3000, kGreen}};
        add_banded_image(app, 1000, green, 256);
        show_preview(app);
        app_draw_frame(app);
    }

    SDL_FPoint at(size_t image, double column, double row) {
        SDL_FPoint point{};
        EXPECT_TRUE(strip_point_of(app, image, column, row, &point)) << "row " << row << " of " << image;
        return point;
    }

    // Scrolls the page strip so that row `row` of image `image` shows in the middle of the window.
    void bring_into_view(size_t image, double row) {
        const SDL_FPoint point = at(image, 0, row);
        app_scroll_pane(app, APP_PANE_STRIP, app->workspace.editor_scroll + point.y - 450);
        app_draw_frame(app);
    }

    // With Shift held, drags from one source point of `image` to another, in steps as a hand would.
    void shift_drag(size_t image, SDL_FPoint from_pixel, SDL_FPoint to_pixel) {
        const SDL_FPoint from = at(image, from_pixel.x, from_pixel.y);
        const SDL_FPoint to = at(image, to_pixel.x, to_pixel.y);
        SDL_SetModState(SDL_KMOD_SHIFT);
        move(from.x, from.y);
        press(from.x, from.y);
        for (int step = 1; step <= 6; ++step)
            move(from.x + (to.x - from.x) * float(step) / 6, from.y + (to.y - from.y) * float(step) / 6);
        release(to.x, to.y);
        SDL_SetModState(SDL_KMOD_NONE);
    }

    size_t count(size_t image) const {
        return kestro_document_black_out_count(app->workspace.document, image);
    }

    kestro_black_out area(size_t image, size_t index) const {
        kestro_black_out out{};
        EXPECT_EQ(kestro_document_black_out_at(app->workspace.document, image, index, &out),
                  KESTRO_STATUS_OK);
        return out;
    }

    // The page break of image 1: the first row of its second slice.
    uint32_t second_slice_row() const {
        const kestro_layout &layout = app->workspace.layout;
        bool seen = false;
        for (size_t i = 0; i < layout.slice_count; ++i) {
            if (layout.slices[i].source != 1) continue;
            if (seen) return layout.slices[i].source_y;
            seen = true;
        }
        return 0;
    }
};
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, BlackOutEditor, ::testing::Values(1.0f, 2.0f), display_scale_name);

TEST_P(BlackOutEditor, ADrawnRectangleIsBlackedOutInSourcePixels) {
    images();
    const uint32_t page_break = second_slice_row();
    ASSERT_GT(page_break, 0u) << "image 1 spans two pages";
    // Corners half a pixel in, so the rectangle is the pixels the pointer touched.
    const struct {
        size_t image;
        SDL_FPoint from, to;
        kestro_black_out expected;
    } cases[] = {
        {0, {100.5f, 50.5f}, {299.5f, 149.5f}, {100, 50, 200, 100}},
        // Drawn upwards and to the left: the same kind of rectangle.
        {0, {599.5f, 400.5f}, {400.5f, 300.5f}, {400, 300, 200, 101}},
        // Past the image's edge the rectangle stops at it.
        {0, {700.5f, 500.5f}, {900.0f, 599.9f}, {700, 500, 100, 100}},
        {1, {10.5f, page_break - 40.5f}, {209.5f, page_break + 59.5f}, {10, page_break - 41, 200, 101}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "image " << c.image << " to " << c.to.x << ", " << c.to.y);
        const size_t before = count(c.image);
        bring_into_view(c.image, c.from.y);
        shift_drag(c.image, c.from, c.to);
        ASSERT_EQ(count(c.image), before + 1);
        EXPECT_EQ(area(c.image, before), c.expected);
        EXPECT_EQ(app->workspace.tile_set_count, 2u) << "nothing was dragged to another place";
    }
    // The first rectangle shows black in the strip.
    bring_into_view(0, 100);
    move(100, 300);
    const SDL_FPoint inside = at(0, 200, 100);
    EXPECT_EQ(pixel_after_render(int(inside.x), int(inside.y)), kBlack);

    key(SDLK_Z, SDL_KMOD_CTRL);
    EXPECT_EQ(count(1), 0u) << "one undo takes one rectangle";
    EXPECT_EQ(count(0), 3u);
}

TEST_P(BlackOutEditor, AShiftClickSelectsAndDrawsNothing) {
    images();
    const SDL_FPoint point = at(0, 400, 300);
    SDL_SetModState(SDL_KMOD_SHIFT);
    click(point.x, point.y);
    SDL_SetModState(SDL_KMOD_NONE);
    EXPECT_EQ(count(0), 0u);
    EXPECT_EQ(app_selection_image(app), 0);
}

TEST_P(BlackOutEditor, TheRectangleUnderThePointerIsRemovedByItsButtonOrDeleteAndUndoBringsItBack) {
    const struct {
        const char *how;
        bool by_key;
    } ways[] = {{"its button", false}, {"Delete", true}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        images();
        shift_drag(0, {100.5f, 50.5f}, {299.5f, 149.5f});
        shift_drag(0, {400.5f, 300.5f}, {599.5f, 499.5f});
        ASSERT_EQ(count(0), 2u);
        const kestro_black_out kept = area(0, 0), removed = area(0, 1);

        const SDL_FPoint inside = at(0, 500, 400);
        move(inside.x, inside.y);
        app_black_out_hover hover{};
        ASSERT_TRUE(app_black_out_under_pointer(app, &hover));
        EXPECT_EQ(hover.image, 0u);
        EXPECT_EQ(hover.area, 1u);
        if (way.by_key) {
            key(SDLK_DELETE);
        } else {
            const SDL_FPoint button{hover.remove.x + hover.remove.w / 2, hover.remove.y + hover.remove.h / 2};
            app_draw_frame(app);
            move(button.x, button.y);
            EXPECT_TRUE(app_frame_needed(app)) << "the button lights up and shows its tooltip";
            click(button.x, button.y);
        }
        ASSERT_EQ(count(0), 1u);
        EXPECT_EQ(area(0, 0), kept) << "only the one under the pointer goes";
        EXPECT_EQ(app->workspace.tile_set_count, 2u) << "the image stays";

        key(SDLK_Z, SDL_KMOD_CTRL);
        ASSERT_EQ(count(0), 2u);
        EXPECT_EQ(area(0, 1), removed);
        release_banded_images(app);
        stop();
        start(1440, 900, true, GetParam());
    }
}

TEST_P(BlackOutEditor, WithoutARectangleUnderThePointerDeleteRemovesTheImage) {
    images();
    shift_drag(0, {100.5f, 50.5f}, {299.5f, 149.5f});
    const SDL_FPoint beside = at(0, 600, 400);
    move(beside.x, beside.y);
    app_black_out_hover hover{};
    EXPECT_FALSE(app_black_out_under_pointer(app, &hover));
    key(SDLK_DELETE);
    EXPECT_EQ(app->workspace.tile_set_count, 1u);
}

}  // namespace
