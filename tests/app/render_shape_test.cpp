// The preview of a shaped image: a crop's rows and columns are not drawn and
// the rest fills the column at the crop's scale, and blacked-out rectangles
// cover what they hide, in both panes.
#include <cstdlib>

#include "preview_document.h"

namespace {

constexpr Rgba kRed{200, 40, 40, 255};
constexpr Rgba kBlue{40, 60, 200, 255};
constexpr Rgba kYellow{220, 200, 40, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

bool near(Rgba a, Rgba b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

class RenderShape : public AppFixture {
  protected:
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // One image 1000 wide: 256 red rows, 256 blue, 88 yellow, uploaded as strips of 256 rows.
    void banded_image() {
        const Band bands[] = {{256, kRed}, {256, kBlue}, {88, kYellow}};
        add_banded_image(app, 1000, bands, 256);
    }

    // How many pixels of the frame, left of the divider (the sheets) or right of it
    // (the page strip), are of a colour.
    struct Counts {
        int sheets = 0, strip = 0;
    };
    Counts count(SDL_Surface *frame, Rgba colour) {
        Counts counts;
        const int divider = frame->w / 2;
        for (int y = 0; y < frame->h; ++y)
            for (int x = 0; x < frame->w; ++x)
                if (near(pixel_of(frame, x, y), colour)) ++(x < divider ? counts.sheets : counts.strip);
        return counts;
    }

    // The rows of column x of the frame in a colour.
    int rows_of(SDL_Surface *frame, int x, Rgba colour) {
        int rows = 0;
        for (int y = 0; y < frame->h; ++y)
            rows += near(pixel_of(frame, x, y), colour);
        return rows;
    }
};

TEST_F(RenderShape, CroppedRowsAreNotDrawnInEitherPane) {
    banded_image();
    show_preview(app);
    SDL_Surface *whole = render_frame();
    ASSERT_NE(whole, nullptr);
    const Counts red_before = count(whole, kRed);
    EXPECT_GT(red_before.sheets, 0);
    EXPECT_GT(red_before.strip, 0);
    SDL_DestroySurface(whole);

    ASSERT_EQ(kestro_document_set_crop(app->workspace.document, 0, kestro_crop{0, 256, 0, 0}),
              KESTRO_STATUS_OK);
    show_preview(app);
    SDL_Surface *cropped = render_frame();
    ASSERT_NE(cropped, nullptr);
    const Counts red = count(cropped, kRed), blue = count(cropped, kBlue);
    EXPECT_EQ(red.sheets, 0) << "the crop's rows are gone from the sheets";
    EXPECT_EQ(red.strip, 0) << "and from the page strip";
    EXPECT_GT(blue.sheets, 0);
    EXPECT_GT(blue.strip, 0);
    SDL_DestroySurface(cropped);
}

TEST_F(RenderShape, ANarrowerCropIsDrawnLarger) {
    banded_image();
    show_preview(app);
    SDL_Surface *whole = render_frame();
    ASSERT_NE(whole, nullptr);
    const int sheet_x = whole->w / 4;
    const int blue_rows = rows_of(whole, sheet_x, kBlue);
    SDL_DestroySurface(whole);
    ASSERT_GT(blue_rows, 20);

    ASSERT_EQ(kestro_document_set_crop(app->workspace.document, 0, kestro_crop{250, 0, 250, 0}),
              KESTRO_STATUS_OK);
    show_preview(app);
    SDL_Surface *cropped = render_frame();
    ASSERT_NE(cropped, nullptr);
    EXPECT_NEAR(rows_of(cropped, sheet_x, kBlue), 2 * blue_rows, 3) << "half the width, twice the height";
    SDL_DestroySurface(cropped);
}

TEST_F(RenderShape, ABlackedOutRectangleCoversItsPartOfTheImage) {
    banded_image();
    // The left half of the blue band's middle, and a rectangle on the cropped red rows that must not show.
    ASSERT_EQ(kestro_document_add_black_out(app->workspace.document, 0, kestro_black_out{0, 320, 500, 128}),
              KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_add_black_out(app->workspace.document, 0, kestro_black_out{0, 0, 1000, 100}),
              KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_set_crop(app->workspace.document, 0, kestro_crop{0, 200, 0, 0}),
              KESTRO_STATUS_OK);
    show_preview(app);
    SDL_Surface *frame = render_frame();
    ASSERT_NE(frame, nullptr);
    const Counts black = count(frame, kBlack), red = count(frame, kRed);
    EXPECT_GT(black.sheets, 0);
    EXPECT_GT(black.strip, 0);
    EXPECT_GT(red.sheets, 0) << "the red rows the crop keeps are drawn, and none of them black";
    // Row by row, a black run lies left of the blue, never right of it, and is about half the image wide.
    int rows_with_black = 0;
    for (int y = 0; y < frame->h; ++y) {
        int last_black = -1, first_blue = -1, black_run = 0, blue_run = 0;
        for (int x = 0; x < frame->w / 2; ++x) {
            const Rgba p = pixel_of(frame, x, y);
            if (near(p, kBlack)) last_black = x, ++black_run;
            if (near(p, kBlue)) {
                if (first_blue < 0) first_blue = x;
                ++blue_run;
            }
        }
        if (last_black < 0) continue;
        ++rows_with_black;
        EXPECT_LT(last_black, first_blue) << "row " << y;
        EXPECT_NEAR(black_run, blue_run, 3) << "row " << y << ": the rectangle covers half the image's width";
    }
    EXPECT_GT(rows_with_black, 10);
    SDL_DestroySurface(frame);
}

}  // namespace
