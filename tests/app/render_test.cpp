#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "preview_document.h"

namespace {

constexpr Rgba kBackdrop{150, 150, 150, 255};
constexpr Rgba kPaper{255, 255, 255, 255};
constexpr Rgba kImportBackdrop{246, 240, 234, 255};
constexpr Rgba kDropZone{255, 248, 240, 255};
constexpr Rgba kDropZoneCollecting{255, 239, 232, 255};
constexpr Rgba kAccent{230, 74, 59, 255};
constexpr Rgba kTrack{225, 211, 202, 255};
constexpr Rgba kStatusFill{247, 247, 247, 255};
constexpr Rgba kStatusLine{195, 195, 195, 255};
constexpr Rgba kProgressLine{0, 122, 255, 255};
constexpr Rgba kDividerIdle{128, 128, 128, 255};
// Translucent colours as they come out over the grey backdrop.
constexpr Rgba kShadow{132, 132, 132, 255};
constexpr Rgba kDividerHovered{114, 147, 186, 255};
constexpr Rgba kDividerDragged{21, 109, 197, 255};
constexpr Rgba kGripOnIdle{193, 193, 193, 255};

constexpr Rgba kRed{200, 40, 40, 255};
constexpr Rgba kGreen{40, 160, 60, 255};
constexpr Rgba kBlue{40, 60, 200, 255};
constexpr Rgba kYellow{220, 200, 40, 255};

bool near(Rgba a, Rgba b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && a.a == b.a;
}

struct Probe {
    int x, y;
    Rgba expected;
    const char *what;
};

class Render : public AppFixture {
  protected:
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    void restart(int width, int height, bool with_font = true) {
        stop();
        start(width, height, with_font);
    }

    void expect_probes(std::initializer_list<Probe> probes) {
        SDL_Surface *frame = render_frame();
        ASSERT_NE(frame, nullptr) << SDL_GetError();
        for (const Probe &p : probes)
            EXPECT_TRUE(near(pixel_of(frame, p.x, p.y), p.expected))
                << p.what << " at " << p.x << ", " << p.y << ": got " << pixel_of(frame, p.x, p.y)
                << ", expected " << p.expected;
        SDL_DestroySurface(frame);
    }

    // Counts the pixels of a colour inside a rectangle of the last frame.
    int count_colour(SDL_Surface *frame, SDL_Rect area, Rgba colour, int tolerance = 0) {
        int count = 0;
        for (int y = area.y; y < area.y + area.h; ++y)
            for (int x = area.x; x < area.x + area.w; ++x)
                count += near(pixel_of(frame, x, y), colour, tolerance);
        return count;
    }

    // Two images 1000 wide and 600 tall, 16 layout rows apart: one page with two
    // slices, so one sheet. The first is three colour bands on three tiles, the
    // second one green tile.
    void two_image_preview() {
        const Band first[] = {{256, kRed}, {256, kBlue}, {88, kYellow}};
        const Band second[] = {{600, kGreen}};
        add_banded_image(app, 1000, first, 256);
        add_banded_image(app, 1000, second, 1024);
        show_preview(app);
    }

    void collect_drop() {
        SDL_Event event{};
        event.type = SDL_EVENT_DROP_BEGIN;
        send(event);
    }

    void importing(uint64_t files, uint64_t next) {
        for (uint64_t i = 0; i < files; ++i)
            ASSERT_TRUE(path_batch_append(&app->import.paths, "/images/a.png"));
        app->import.next = next;
        app->import.busy = true;
        app->import.percent_shown = app_import_percent(app);
    }
};

class ScaledRender : public AtDisplayScales<Render> {};
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, ScaledRender, ::testing::Values(1.0f, 2.0f), display_scale_name);

// 1440 x 900: workspace 58..872; drop zone x 110..1330, y 122..808; centre x 720;
// the illustration's front card has its top edge at y 343.
TEST_P(ScaledRender, EmptyImportScreen) {
    expect_probes({
        {50, 400, kImportBackdrop, "import backdrop left of the drop zone"},
        {720, 850, kImportBackdrop, "import backdrop below the drop zone"},
        {200, 700, kDropZone, "drop zone fill"},
        {110, 122, kAccent, "first dash at the zone's top-left corner"},
        {115, 122, kAccent, "first dash, 11 long"},
        {125, 122, kDropZone, "gap after the first dash"},
        {110, 127, kAccent, "first dash of the left side"},
        {700, 343, kAccent, "front card's top edge"},
        {700, 360, kDropZone, "front card's fill"},
        {700, 890, kStatusFill, "status bar fill"},
        {700, 872, kStatusLine, "status bar top line"},
    });
}

TEST_F(Render, ImportScreenWhileADropIsCollected) {
    collect_drop();
    expect_probes({
        {200, 700, kDropZoneCollecting, "drop zone fill while collecting"},
        {120, 122, kAccent, "dashes are 16 long while collecting"},
        {114, 300, kAccent, "inner outline 4 pixels in"},
    });
}

// 760 x 400: workspace 314 tall, below 330, so the compact sizes: zone y 83.12..346.88,
// centre x 380, and the front card's top at 215 - 88 = 127 instead of 215 - 122 = 93.
TEST_F(Render, CompactImportScreenBelowAShortWorkspace) {
    restart(760, 400);
    expect_probes({
        {360, 127, kAccent, "front card's top edge in the compact layout"},
        {360, 93, kDropZone, "where the roomy layout would put it"},
        {360, 372, kStatusLine, "status bar line at H - 28"},
    });
}

TEST_F(Render, CompactLayoutStartsBelow330) {
    restart(760, 416);  // workspace exactly 330: still roomy
    expect_probes({{360, 223 - 122, kAccent, "front card's top edge in the roomy layout"}});
}

// Five files, the third one decoding: 40 % on both bars.
TEST_F(Render, ImportProgressOnTheScreenAndTheStatusBar) {
    importing(5, 2);
    // Progress track at (570, 530) 300 x 8; 120 pixels filled.
    expect_probes({
        {575, 534, kAccent, "filled part of the progress bar"},
        {685, 534, kAccent, "end of the filled part"},
        {700, 534, kTrack, "rest of the progress track"},
        {860, 534, kTrack, "end of the track"},
        {100, 898, kProgressLine, "status bar progress line"},
        {570, 898, kProgressLine, "progress line end at 40 % of 1440"},
        {600, 898, kStatusFill, "status bar beyond the progress"},
    });
}

TEST_F(Render, ImportWithoutABatchShowsNoProgress) {
    app->import.busy = true;
    expect_probes({{575, 534, kDropZone, "no progress bar"}, {100, 898, kStatusFill, "no progress line"}});
}

// 1440 x 900, ratio 0.5, zoom 1, one column, margin 0.08: sheets 530.58 x 750.39 at
// x 93.21, the first at y 74; content from (135.66, 134.03), 445.68 wide. The first
// slice is 267.4 tall at that width: red to y 248, blue to 362, yellow to 401; the
// page's gap of 16 units is 7.1 tall, and the second slice follows from 408.6 to 676.
// The page strip puts 559.26-wide pages at x 801.87 with scale 0.55926.
TEST_P(ScaledRender, PreviewPanes) {
    two_image_preview();
    expect_probes({
        {50, 500, kBackdrop, "backdrop left of the sheet"},
        {110, 100, kPaper, "sheet paper above the content"},
        {625, 500, kShadow, "shadow on the right of the sheet"},
        {300, 826, kShadow, "shadow below the sheet"},
        {350, 190, kRed, "first tile of the first slice"},
        {350, 300, kBlue, "second tile"},
        {350, 385, kYellow, "third tile"},
        {350, 405, kPaper, "the page's gap between its two images"},
        {350, 450, kGreen, "the second image in the same slot"},
        {350, 700, kPaper, "paper below the page"},
        {790, 400, kBackdrop, "strip backdrop left of the pages"},
        {1000, 150, kRed, "strip page, first image"},
        {1000, 414, kPaper, "strip page between the images"},
        {1000, 600, kGreen, "strip page, second image"},
        {1380, 400, kBackdrop, "strip backdrop right of the pages"},
        {720, 300, kDividerIdle, "idle divider"},
        {719, 465, kGripOnIdle, "grip dot"},
        {721, 470, kGripOnIdle, "grip dot"},
        {719, 467, kDividerIdle, "between the grip dots"},
        {700, 890, kStatusFill, "status bar"},
    });
}

TEST_F(Render, SliceTilesStackWithoutSeams) {
    two_image_preview();
    SDL_Surface *frame = render_frame();
    ASSERT_NE(frame, nullptr);
    // Down the middle of the first slice, rows 135..400: only its three colours and
    // their blends, never paper or backdrop between two tiles.
    for (int y = 136; y < 400; ++y) {
        const Rgba c = pixel_of(frame, 350, y);
        EXPECT_FALSE(near(c, kPaper, 20) || near(c, kBackdrop, 20)) << "gap at y " << y << ": " << c;
    }
    SDL_DestroySurface(frame);
}

TEST_F(Render, ColumnsShareASheet) {
    two_image_preview();
    app->workspace.columns = 2;
    // Two columns 216.2 wide; the page's two slices in the left one (slot 0), one under the other.
    // Column 0 spans x 135.66..351.86; first slice 129.7 tall from y 134.03, second 3.5 below it.
    expect_probes({
        {240, 150, kRed, "first slice at the top of the left column"},
        {240, 300, kGreen, "second slice right below the first"},
        {450, 300, kPaper, "right column empty"},
    });
}

TEST_P(ScaledRender, DividerLooks) {
    two_image_preview();
    move(720, 300);
    expect_probes({{718, 200, kDividerHovered, "hovered divider"}});
    press(720, 300);
    ASSERT_TRUE(app->view.divider_dragging);
    expect_probes({{718, 200, kDividerDragged, "dragged divider"}});
    release(720, 300);
    move(100, 300);
    expect_probes({{718, 200, kDividerIdle, "idle again"}});
}

TEST_F(Render, ScrollIsClampedAndStoredBack) {
    two_image_preview();
    app->view.preview_scale = 1.3f;
    app->workspace.preview_scroll = 1e6f;
    app->workspace.editor_scroll = 1e6f;
    SDL_DestroySurface(render_frame());
    // One sheet at zoom 1.3, 689.75 x 975.51 (wider than the pane less its insets): content
    // 975.51 + 24 + 24 over a workspace of 814.
    EXPECT_NEAR(app->workspace.preview_scroll, 227.51f, 0.01f);
    EXPECT_EQ(app->workspace.editor_scroll, 0.0f) << "one short page does not scroll";
    app->workspace.preview_scroll = -50;
    SDL_DestroySurface(render_frame());
    EXPECT_EQ(app->workspace.preview_scroll, 0.0f);
}

TEST_F(Render, SheetPartlyAboveTheWorkspaceIsStillDrawn) {
    two_image_preview();
    // At zoom 1.3 the one sheet is 685 x 968.79 and scrolls: from y -26, its slice from 51.5, red to
    // 198.8, then blue.
    app->view.preview_scale = 1.3f;
    app->workspace.preview_scroll = 100;
    expect_probes({{350, 70, kRed, "top of the slice just below the toolbar"},
                   {350, 250, kBlue, "the second tile below it"}});
}

TEST_F(Render, PageNumbersDrawnOnlyWhenEnabled) {
    two_image_preview();
    // Bottom right corner of sheet 0 inside its margins: x 500..581, y 740..764.
    const SDL_Rect corner{500, 730, 82, 35};
    for (int32_t mode : {0, 1}) {
        app->workspace.page_numbers = mode;
        SDL_Surface *frame = render_frame();
        ASSERT_NE(frame, nullptr);
        const int ink = int(corner.w * corner.h) - count_colour(frame, corner, kPaper);
        if (mode == 0)
            EXPECT_EQ(ink, 0) << "no number while hidden";
        else
            EXPECT_GT(ink, 0) << "the number 1 at the bottom right";
        SDL_DestroySurface(frame);
    }
}

class RenderWithoutFont : public Render {
  protected:
    void SetUp() override { start(1440, 900, /*with_font=*/false); }
};

TEST_F(RenderWithoutFont, StatusAndPageNumbersInDebugText) {
    two_image_preview();
    app->workspace.page_numbers = 1;
    app->workspace.columns = 3;
    app_set_status(app, "##########");
    SDL_Surface *frame = render_frame();
    ASSERT_NE(frame, nullptr);
    // Status text at (8, 880), 8 x 8 per byte; the version label "v3.0.19" ends 8 from the right.
    EXPECT_GT(count_colour(frame, {8, 880, 80, 8}, {102, 102, 102, 255}), 80);
    EXPECT_EQ(count_colour(frame, {88, 880, 200, 8}, {102, 102, 102, 255}), 0);
    EXPECT_GT(count_colour(frame, {1440 - 8 - 56, 880, 56, 8}, {102, 102, 102, 255}), 0);
    // Sheet 0's number "1": right edge on the right margin (x 581.37), centred in its band from y 752.81
    // down to the bottom margin at 764.36.
    EXPECT_GT(count_colour(frame, {573, 756, 8, 8}, {110, 110, 110, 255}), 0);
    SDL_DestroySurface(frame);
}

TEST_F(Render, SteadyFrameRendersNoNewText) {
    two_image_preview();
    app->workspace.page_numbers = 2;
    app_set_status(app, "Ready");
    SDL_DestroySurface(render_frame());
    text_cache_entry before[APP_TEXT_CACHE_SLOTS];
    SDL_memcpy(before, app->view.text_cache, sizeof(before));
    const uint64_t cursor = app->view.text_cache_cursor;
    SDL_DestroySurface(render_frame());
    for (int i = 0; i < APP_TEXT_CACHE_SLOTS; ++i) {
        EXPECT_EQ(app->view.text_cache[i].text, before[i].text) << "slot " << i;
        EXPECT_EQ(app->view.text_cache[i].texture, before[i].texture) << "slot " << i;
    }
    EXPECT_EQ(app->view.text_cache_cursor, cursor);
    int used = 0;
    for (const text_cache_entry &entry : app->view.text_cache)
        used += entry.text != nullptr;
    EXPECT_GT(used, 0) << "the frame drew its texts through the cache";
    EXPECT_LT(used, APP_TEXT_CACHE_SLOTS) << "one frame's texts fit with room to spare";
}

TEST_F(Render, EmptyLayoutShowsEmptyPanes) {
    const Band bands[] = {{600, kRed}};
    add_banded_image(app, 1000, bands, 600);
    app->workspace.layout_ready = true;  // a layout without pages or slices
    expect_probes({
        {300, 300, kBackdrop, "no sheet"},
        {1000, 300, kBackdrop, "no page"},
        {720, 300, kDividerIdle, "divider"},
    });
}

TEST(DrawShapes, DashedRectangleStartsEachSideWithADashAndCutsAtTheCorner) {
    SDL_Surface *surface = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    const SDL_FRect rect{4, 4, 40, 30};
    draw_dashed_rect(renderer, &rect, 11, 7);
    SDL_RenderPresent(renderer);
    auto lit = [&](int x, int y) {
        Rgba c{};
        SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
        return c.r == 255;
    };
    // Top edge: dashes at 4..15, 22..33, 40..44.
    const std::vector<std::pair<int, bool>> top = {{4, true},  {14, true}, {17, false}, {21, false},
                                                   {22, true}, {33, true}, {36, false}, {42, true}};
    for (auto [x, expected] : top)
        EXPECT_EQ(lit(x, 4), expected) << "top edge at x " << x;
    EXPECT_TRUE(lit(4, 34)) << "bottom edge";
    EXPECT_TRUE(lit(44, 10)) << "right edge";
    EXPECT_FALSE(lit(44, 19)) << "gap on the right edge";
    EXPECT_FALSE(lit(20, 20)) << "inside";
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
}

// Grey levels of a white shape drawn on black into a canvas `scale` device
// pixels per logical unit, read back.
struct ShapeCanvas {
    SDL_Surface *surface = nullptr;
    SDL_Renderer *renderer = nullptr;
    ShapeCanvas(int logical_size, float scale) {
        surface = SDL_CreateSurface(int(float(logical_size) * scale), int(float(logical_size) * scale),
                                    SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) renderer = SDL_CreateSoftwareRenderer(surface);
        if (renderer == nullptr) return;
        SDL_SetRenderScale(renderer, scale, scale);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    }
    ~ShapeCanvas() {
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
    int grey(int x, int y) const {
        Rgba c{};
        SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
        return c.r;
    }
};

TEST(DrawShapes, CircleIsAnEvenRingWithSoftEdgesAtEveryScale) {
    for (float scale : {1.0f, 2.0f, 3.0f}) {
        ShapeCanvas canvas(32, scale);
        ASSERT_NE(canvas.renderer, nullptr) << SDL_GetError();
        constexpr float kRadius = 8;
        draw_circle(canvas.renderer, 16, 16, kRadius);
        SDL_RenderPresent(canvas.renderer);
        // The drawn pixel (16, 16) has its centre at 16.5 logical units.
        const float centre = 16.5f * scale;
        bool soft = false;
        for (int y = 0; y < canvas.surface->h; ++y) {
            for (int x = 0; x < canvas.surface->w; ++x) {
                const float distance = std::hypot(float(x) + 0.5f - centre, float(y) + 0.5f - centre) / scale;
                const int grey = canvas.grey(x, y);
                if (std::abs(distance - kRadius) > 2.0f) {
                    EXPECT_EQ(grey, 0) << "scale " << scale << ": ink off the ring at " << x << ", " << y;
                }
                soft = soft || (grey > 40 && grey < 215);
            }
        }
        EXPECT_TRUE(soft) << "scale " << scale << ": no pixel is partly covered";
        // Walking out from the centre in any direction crosses about one
        // logical unit of full ink: no gap, however the ring falls on pixels.
        for (int step = 0; step < 64; ++step) {
            const float angle = 6.2831853f * float(step) / 64;
            constexpr float kStep = 0.125f;
            float ink = 0;
            for (float r = kRadius - 2.0f; r <= kRadius + 2.0f; r += kStep) {
                const int x = int(centre + r * scale * std::cos(angle));
                const int y = int(centre + r * scale * std::sin(angle));
                ink += float(canvas.grey(x, y)) / 255.0f * kStep;
            }
            EXPECT_GT(ink, 0.6f) << "scale " << scale << ": a gap in the ring at step " << step;
        }
    }
}

TEST(DrawShapes, SlopedLineCoversItsPathWithoutStairs) {
    for (float scale : {1.0f, 2.0f}) {
        ShapeCanvas canvas(40, scale);
        ASSERT_NE(canvas.renderer, nullptr) << SDL_GetError();
        draw_line(canvas.renderer, 4, 30, 34, 10);
        SDL_RenderPresent(canvas.renderer);
        // Along the line every column is inked, with about one logical unit's
        // width of full ink (a little more where edges overlap), with soft edges.
        int soft_columns = 0, columns = 0;
        for (int x = int(6 * scale); x < int(32 * scale); ++x, ++columns) {
            int total = 0;
            bool partly = false;
            for (int y = 0; y < canvas.surface->h; ++y) {
                const int grey = canvas.grey(x, y);
                total += grey;
                partly = partly || (grey > 20 && grey < 235);
            }
            const float coverage = float(total) / 255.0f / scale;  // logical units of full ink
            EXPECT_GT(coverage, 0.8f) << "scale " << scale << ", column " << x;
            EXPECT_LT(coverage, 3.0f) << "scale " << scale << ", column " << x;
            soft_columns += partly;
        }
        EXPECT_GT(soft_columns, columns * 3 / 4) << "scale " << scale << ": the line has stairs";
    }
}

}  // namespace
