// Cropping the selected image by its edges in the page strip: each handle
// cuts exactly the source pixels the pointer travelled over, at any display
// scale, live while it moves and as one undoable edit on release; the crop
// can be repeated on every image of the same size.
#include <cmath>
#include <string>

#include "preview_document.h"
#include "strip_geometry.h"

// Found by argument lookup from within the test macros, so outside the unnamed namespace.
static bool operator==(const kestro_crop &a, const kestro_crop &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream &operator<<(std::ostream &out, const kestro_crop &crop) {
    return out << "{" << crop.left << ", " << crop.top << ", " << crop.right << ", " << crop.bottom << "}";
}

namespace {

constexpr Rgba kRed{200, 40, 40, 255};
constexpr Rgba kGreen{40, 160, 60, 255};
constexpr Rgba kBlue{40, 60, 200, 255};
constexpr Rgba kYellow{220, 200, 40, 255};

class CropEditor : public AtDisplayScales<AppFixture> {
  protected:
    void TearDown() override {
        SDL_SetModState(SDL_KMOD_NONE);
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // Two 800 x 600 screenshots of red, green and blue bands, then a 1000 x 300 yellow one.
    void images() {
        const Band bands[] = {{200, kRed}, {200, kGreen}, {200, kBlue}};
        add_banded_image(app, 800, bands, 256);
        add_banded_image(app, 800, bands, 256);
        const Band yellow[] = {{300, kYellow}};
        add_banded_image(app, 1000, yellow, 256);
        show_preview(app);
        app_draw_frame(app);
    }

    kestro_crop crop_of(size_t image) const { return app->workspace.document->sources[image].crop; }

    SDL_FPoint at(size_t image, double column, double row) {
        SDL_FPoint point{};
        EXPECT_TRUE(strip_point_of(app, image, column, row, &point)) << "row " << row << " of " << image;
        return point;
    }

    void select(size_t image) {
        const kestro_source &source = app->workspace.document->sources[image];
        const SDL_FPoint middle = at(image, source.width / 2.0, kestro_source_shown_first(&source) + 40.0);
        click(middle.x, middle.y);
        ASSERT_EQ(app_selection_image(app), int64_t(image));
        app_draw_frame(app);
    }

    // A point on the grip of `edge` of image `image`, a few units in from the edge.
    SDL_FPoint on_edge(size_t image, int32_t edge) {
        const kestro_source &source = app->workspace.document->sources[image];
        const double first = kestro_source_shown_first(&source), end = kestro_source_shown_end(&source);
        const double left = source.crop.left, right = source.width - source.crop.right;
        const SDL_FPoint top_left = at(image, left, first), bottom_right = at(image, right, end);
        // Away from the corners, where the image's own buttons sit.
        const float middle_x = (top_left.x + bottom_right.x) / 2;
        const float middle_y = at(image, left, (first + end) / 2).y;
        switch (edge) {
            case APP_CROP_LEFT:
                return {top_left.x + 3, middle_y};
            case APP_CROP_RIGHT:
                return {bottom_right.x - 3, middle_y};
            case APP_CROP_TOP:
                return {middle_x, top_left.y + 3};
            default:
                return {middle_x, bottom_right.y - 3};
        }
    }

    // Logical units one source pixel of image `image` takes along `edge`'s way, as the strip shows it now.
    float units_per_pixel(size_t image, int32_t edge) {
        const kestro_source &source = app->workspace.document->sources[image];
        const double row = kestro_source_shown_first(&source) + 1;
        const SDL_FPoint a = at(image, source.crop.left + 10.0, row);
        const SDL_FPoint b = at(image, source.crop.left + 11.0, row + 1);
        return edge == APP_CROP_LEFT || edge == APP_CROP_RIGHT ? b.x - a.x : b.y - a.y;
    }

    // Drags the handle of `edge` by `pixels` source pixels (positive inwards), in steps as a hand would;
    // returns where the pointer ends.
    SDL_FPoint drag_edge(size_t image, int32_t edge, double pixels, bool release_at_end = true) {
        const SDL_FPoint from = on_edge(image, edge);
        const float units = static_cast<float>(pixels) * units_per_pixel(image, edge);
        const float sign = edge == APP_CROP_LEFT || edge == APP_CROP_TOP ? 1.0f : -1.0f;
        const bool across = edge == APP_CROP_LEFT || edge == APP_CROP_RIGHT;
        const SDL_FPoint to{from.x + (across ? sign * units : 0), from.y + (across ? 0 : sign * units)};
        move(from.x, from.y);
        EXPECT_EQ(app_crop_handle_under_pointer(app), edge) << "no handle at " << from.x << ", " << from.y;
        press(from.x, from.y);
        for (int step = 1; step <= 6; ++step)
            move(from.x + (to.x - from.x) * float(step) / 6, from.y + (to.y - from.y) * float(step) / 6);
        if (release_at_end) release(to.x, to.y);
        return to;
    }
};
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, CropEditor, ::testing::Values(1.0f, 2.0f), display_scale_name);

TEST_P(CropEditor, EachHandleCutsTheSourcePixelsThePointerCrossedAsOneUndoableEdit) {
    images();
    select(0);
    const struct {
        int32_t edge;
        double pixels;
        kestro_crop expected;
    } cases[] = {
        {APP_CROP_LEFT, 120, {120, 0, 0, 0}},
        {APP_CROP_RIGHT, 75, {0, 0, 75, 0}},
        {APP_CROP_TOP, 44, {0, 44, 0, 0}},
        {APP_CROP_BOTTOM, 230, {0, 0, 0, 230}},
        // Past the far edge one row or column is left; past its own edge nothing is cut.
        {APP_CROP_TOP, 5000, {0, 599, 0, 0}},
        {APP_CROP_RIGHT, 5000, {0, 0, 799, 0}},
        {APP_CROP_LEFT, -40, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "edge " << c.edge << " by " << c.pixels);
        // An undo keeps the view on what it changed; the next case starts from the top again.
        app_scroll_pane(app, APP_PANE_STRIP, 0);
        app_draw_frame(app);
        drag_edge(0, c.edge, c.pixels);
        EXPECT_EQ(crop_of(0), c.expected);
        EXPECT_EQ(app->view.crop_drag_image, -1) << "the release ends the drag";
        if (c.expected == kestro_crop{}) {
            EXPECT_FALSE(app_undo(app)) << "a drag that cut nothing is no edit";
            continue;
        }
        key(SDLK_Z, SDL_KMOD_CTRL);
        EXPECT_EQ(crop_of(0), kestro_crop{}) << "one undo takes the whole drag back";
        EXPECT_FALSE(app_undo(app)) << "the drag was one step, not one per move";
        app_draw_frame(app);
    }
}

TEST_P(CropEditor, TheCropShowsWhileDraggingAndDraggingBackRestores) {
    images();
    select(0);
    const SDL_FPoint end = drag_edge(0, APP_CROP_TOP, 200, false);
    turn();
    EXPECT_EQ(crop_of(0), (kestro_crop{0, 200, 0, 0}))
        << "the preview follows the pointer before the release";
    release(end.x, end.y);
    ASSERT_EQ(crop_of(0), (kestro_crop{0, 200, 0, 0}));
    EXPECT_NE(std::string(app->workspace.status_text).find("200"), std::string::npos)
        << "the status says what was cut: " << app->workspace.status_text;

    // The red band is gone: the image now starts green, away from the handles and the outline.
    move(100, 300);
    const SDL_FPoint first_row = at(0, 200, 201);
    EXPECT_EQ(pixel_after_render(int(first_row.x), int(first_row.y + 4)), kGreen);

    // The top handle now sits on the first shown row; dragging it back out shows the red band again.
    app_draw_frame(app);
    drag_edge(0, APP_CROP_TOP, -200);
    EXPECT_EQ(crop_of(0), kestro_crop{});
    move(100, 300);
    const SDL_FPoint top = at(0, 200, 1);
    EXPECT_EQ(pixel_after_render(int(top.x), int(top.y + 4)), kRed);
}

TEST_P(CropEditor, EscapePutsTheCropBackAndThePointerSaysWhereAHandleIs) {
    images();
    select(0);
    const SDL_FPoint left = on_edge(0, APP_CROP_LEFT), top = on_edge(0, APP_CROP_TOP);
    const struct {
        SDL_FPoint at;
        int32_t cursor;
    } pointers[] = {{left, 0}, {top, 1}, {{left.x + 60, left.y}, -1}};
    for (const auto &p : pointers) {
        move(p.at.x, p.at.y);
        EXPECT_EQ(app->view.crop_cursor_shown, p.cursor) << p.at.x << ", " << p.at.y;
    }

    drag_edge(0, APP_CROP_LEFT, 300, false);
    turn();
    EXPECT_EQ(crop_of(0).left, 300u);
    key(SDLK_ESCAPE);
    EXPECT_EQ(crop_of(0), kestro_crop{});
    EXPECT_EQ(app->view.crop_drag_image, -1);
    EXPECT_FALSE(app_undo(app)) << "a dropped drag leaves no step";
    EXPECT_TRUE(app->view.running);
}

TEST_P(CropEditor, OnlyTheSelectedImageHasHandles) {
    images();
    const SDL_FPoint left_of_second = at(1, 2, 300);
    move(left_of_second.x, left_of_second.y);
    EXPECT_EQ(app_crop_handle_under_pointer(app), -1) << "nothing is selected";
    select(0);
    move(left_of_second.x, left_of_second.y);
    EXPECT_EQ(app_crop_handle_under_pointer(app), -1) << "image 1 is not the selected one";
    const SDL_FPoint left_of_first = at(0, 2, 300);
    move(left_of_first.x, left_of_first.y);
    EXPECT_EQ(app_crop_handle_under_pointer(app), APP_CROP_LEFT);
}

TEST_P(CropEditor, TheCropGoesToEveryImageOfTheSameSizeOnly) {
    const struct {
        const char *how;
        bool by_key;
    } ways[] = {{"the button", false}, {"Ctrl+Shift+C", true}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        images();
        select(0);
        drag_edge(0, APP_CROP_LEFT, 100);
        drag_edge(0, APP_CROP_BOTTOM, 60);
        const kestro_crop crop{100, 0, 0, 60};
        ASSERT_EQ(crop_of(0), crop);
        app_draw_frame(app);
        SDL_FRect button{};
        char label[APP_STATUS_TEXT_SIZE];
        ASSERT_TRUE(app_crop_size_button_now(app, &button, label, sizeof label))
            << "one other image is 800 x 600";
        if (way.by_key) {
            key(SDLK_R, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT));
        } else {
            move(button.x + button.w / 2, button.y + button.h / 2);
            click(button.x + button.w / 2, button.y + button.h / 2);
        }
        EXPECT_EQ(crop_of(1), crop);
        EXPECT_EQ(crop_of(2), kestro_crop{}) << "the 1000 x 300 image keeps its edges";
        EXPECT_NE(std::string(app->workspace.status_text).find("1 image"), std::string::npos)
            << app->workspace.status_text;
        EXPECT_FALSE(app_crop_size_button_now(app, &button, label, sizeof label))
            << "nothing is left to crop alike";

        key(SDLK_Z, SDL_KMOD_CTRL);
        EXPECT_EQ(crop_of(1), kestro_crop{}) << "one undo takes the batch back";
        EXPECT_EQ(crop_of(0), crop) << "and leaves the crop it copied";
        release_banded_images(app);
        stop();
        start(1440, 900, true, GetParam());
    }
}

}  // namespace
