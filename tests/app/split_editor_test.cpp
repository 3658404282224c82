#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "preview_document.h"

namespace {

constexpr Rgba kRed{200, 40, 40, 255};
constexpr Rgba kBackdrop{150, 150, 150, 255};
constexpr Rgba kHandleIdle{132, 132, 132, 255};
constexpr Rgba kHandleHovered{74, 144, 226, 120};
constexpr Rgba kHandleActive{0, 102, 204, 225};

// A translucent colour as it comes out over an opaque one.
Rgba over(Rgba top, Rgba below) {
    const auto mix = [&](uint8_t a, uint8_t b) {
        return uint8_t((a * top.a + b * (255 - top.a) + 127) / 255);
    };
    return Rgba{mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 255};
}

bool near(Rgba a, Rgba b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && a.a == b.a;
}

struct Hint {
    uint32_t row;
    uint32_t kind;
    bool operator==(const Hint &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Hint &hint) {
    return out << "{row " << hint.row << ", kind " << hint.kind << "}";
}

constexpr uint32_t kSeam = KESTRO_SPLIT_HINT_SEAM;
constexpr uint32_t kManual = KESTRO_SPLIT_HINT_MANUAL;

// A4 layout at 1000 units: pages of 1414 rows, 1131 to 1696 allowed, sources 16 rows apart.
class Split : public AppFixture {
  protected:
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    void restart(int width, int height) {
        release_banded_images(app);
        stop();
        start(width, height);
    }

    // One image of one colour, a single tile.
    void add_image(uint32_t width, uint32_t height) {
        const Band bands[] = {{height, kRed}};
        add_banded_image(app, width, bands, height);
    }

    void add_hint(size_t source, uint32_t row, uint32_t kind) {
        ASSERT_EQ(kestro_document_add_split_hint(app->workspace.document, source, row, kind, 1.0f),
                  KESTRO_STATUS_OK);
    }

    std::vector<Hint> hints(size_t source) const {
        std::vector<Hint> all;
        for (size_t k = 0; k < kestro_document_split_hint_count(app->workspace.document, source); ++k) {
            kestro_split_hint hint{};
            EXPECT_EQ(kestro_document_split_hint_at(app->workspace.document, source, k, &hint),
                      KESTRO_STATUS_OK);
            all.push_back({hint.row, hint.kind});
        }
        return all;
    }

    // Layout row of the break below page i.
    uint64_t break_below(size_t page) const {
        return app->workspace.layout.pages[page].start + app->workspace.layout.pages[page].height;
    }

    void draw() { SDL_DestroySurface(render_frame()); }

    float output_width() const {
        int w = 0, h = 0;
        SDL_GetCurrentRenderOutputSize(app->view.renderer, &w, &h);
        return float(w);
    }
    float pane_x() const { return output_width() * app->view.divider_ratio + 3; }
    float pane_width() const { return output_width() - pane_x(); }

    // The page strip as the frame draws it.
    kestro_page_strip strip() const {
        int w = 0, h = 0;
        SDL_GetCurrentRenderOutputSize(app->view.renderer, &w, &h);
        return kestro_page_strip_geometry(pane_x(), pane_width(), float(h) - 80, app->workspace.layout.pages,
                                          app->workspace.layout.page_count, app->workspace.editor_scroll);
    }

    // The drawn rectangle of the handle below page i.
    SDL_FRect handle(size_t page) const {
        const kestro_page_strip s = strip();
        const float top = kestro_page_strip_page_top(s, app->workspace.layout.pages,
                                                     app->workspace.layout.page_count, page) +
                          kestro_page_strip_page_height(s, app->workspace.layout.pages[page].height);
        return SDL_FRect{s.page_x, top, s.page_width, KESTRO_SPLIT_HANDLE_HEIGHT};
    }

    // Presses the middle of handle i, drags it by dy pixels and lets go.
    void drag_handle(size_t page, float dy) {
        const SDL_FRect h = handle(page);
        const float x = h.x + h.w / 2, y = h.y + h.h / 2;
        press(x, y);
        ASSERT_EQ(app->view.split_drag_index, int64_t(page))
            << "the press at the handle's middle starts no drag";
        move(x, y + dy);
        release(x, y + dy);
    }

    std::string status() const { return app->workspace.status_text; }
};

TEST_F(Split, PressAndReleasePinsAnAutomaticBreakAtTheNearestSourceRow) {
    struct Case {
        uint32_t width, height;  // both 5000 layout rows tall
        uint32_t pinned_row;
        uint64_t new_break;
    } cases[] = {
        {500, 2500, 707, 1414},  // two layout rows a pixel: row 707 lands back on 1414
        {300, 1500, 424, 1413},  // 10/3 layout rows a pixel: the nearest row lands on 1413
    };
    for (const Case &c : cases) {
        restart(1440, 900);
        add_image(c.width, c.height);
        show_preview(app);
        ASSERT_EQ(break_below(0), 1414u) << "the automatic break lies on the ideal page height";

        drag_handle(0, 0);
        EXPECT_EQ(status(), "Manual split updated");
        EXPECT_EQ(hints(0), (std::vector<Hint>{{c.pinned_row, kManual}})) << "image " << c.width << " wide";
        EXPECT_EQ(break_below(0), c.new_break) << "image " << c.width << " wide";
        EXPECT_EQ(app->view.split_drag_index, -1);
    }
}

TEST_F(Split, PressAndReleaseReplacesTheManualHintPinningTheBreak) {
    // 1250 x 2500 is 2000 layout rows: row 1627 lies at 1302, whose nearest row is 1628.
    add_image(1250, 2500);
    add_hint(0, 1627, kManual);
    add_hint(0, 1627, kSeam);
    add_hint(0, 2400, kManual);  // pins nothing: it lies on the last page
    show_preview(app);
    ASSERT_EQ(break_below(0), 1302u);

    drag_handle(0, 0);
    EXPECT_EQ(status(), "Manual split updated");
    EXPECT_EQ(hints(0), (std::vector<Hint>{{1627, kSeam}, {2400, kManual}, {1628, kManual}}))
        << "only the manual hint at the old break goes; the new one is added";
    EXPECT_EQ(break_below(0), 1302u);
}

TEST_F(Split, BreaksOutsideEverySourceAreRefused) {
    // The first image ends at 1400, the second starts at 1416.
    add_image(1000, 1400);
    add_image(1000, 3000);
    show_preview(app);
    ASSERT_EQ(break_below(0), 1400u) << "the break lies on the boundary between the images";
    const float rows = strip().scale;  // pixels per layout row

    struct Case {
        float rows_down;
        const char *status;
        std::vector<Hint> second_image_hints;
    } cases[] = {
        {0, "Unable to place split here", {}},   // the end of the first image
        {8, "Unable to place split here", {}},   // between the images
        {16, "Unable to place split here", {}},  // the second image's first row
        {17, "Manual split updated", {{1, kManual}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows_down);
        drag_handle(0, c.rows_down * rows);
        EXPECT_EQ(status(), c.status);
        EXPECT_TRUE(hints(0).empty());
        EXPECT_EQ(hints(1), c.second_image_hints);
        if (c.second_image_hints.empty()) {
            EXPECT_EQ(break_below(0), 1400u) << "the layout changed";
        }
    }
}

TEST_F(Split, ARefusedDropLeavesTheHandleAtTheUnchangedBreak) {
    add_image(1000, 1400);
    add_image(1000, 3000);
    show_preview(app);
    const SDL_FRect h = handle(0);
    press(h.x + 40, h.y + 9);
    move(h.x + 40, h.y - 200);
    SDL_Surface *frame = render_frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(near(pixel_of(frame, int(h.x + 40), int(h.y + 3)), kBackdrop))
        << "while dragged, nothing is painted at the old place: "
        << pixel_of(frame, int(h.x + 40), int(h.y + 3));
    SDL_DestroySurface(frame);

    move(h.x + 40, h.y + 9);
    release(h.x + 40, h.y + 9);
    ASSERT_EQ(status(), "Unable to place split here");
    move(10, 10);  // off the handle, which would show hovered
    const Rgba back = pixel_after_render(int(h.x + 40), int(h.y + 3));
    EXPECT_TRUE(near(back, kHandleIdle)) << "the handle is back below its page: " << back;
}

// A break is dropped wherever the user lets go, from the second row of the
// stack to its last: a short page is theirs to make, and a page longer than
// the maximum before the break gets an automatic break inside it.
TEST_F(Split, DragsPlaceTheBreakAnywhereInTheStack) {
    struct Case {
        float rows;  // moved, in layout rows of the strip
        uint32_t pinned_row;
        std::vector<uint64_t> breaks;
    } cases[] = {
        {-1000, 414, {414, 1828, 3000}},    // far above the shortest page
        {+300, 1714, {1414, 1714, 3000}},   // below the longest: an automatic break above it
        {-5000, 1, {1, 1415, 3000}},        // past the top: the second row
        {+5000, 2999, {1414, 2999, 3000}},  // past the end: the last row
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        restart(1440, 900);
        add_image(1000, 3000);
        show_preview(app);
        ASSERT_EQ(break_below(0), 1414u);
        drag_handle(0, c.rows * strip().scale);
        EXPECT_EQ(status(), "Manual split updated");
        EXPECT_EQ(hints(0), (std::vector<Hint>{{c.pinned_row, kManual}}));
        std::vector<uint64_t> breaks;
        for (size_t i = 0; i < app->workspace.layout.page_count; ++i)
            breaks.push_back(break_below(i));
        EXPECT_EQ(breaks, c.breaks);
    }
}

TEST_F(Split, DragDistanceIsScaledByTheStrip) {
    struct Case {
        int output_width;  // the strip is W / 2 - 3 wide
        uint64_t new_break;
    } cases[] = {
        {1288, 1614},  // scale 0.49998: 100 pixels are 200 rows
        {1440, 1593},  // scale 0.55926: 178.8 rows
    };
    for (const Case &c : cases) {
        restart(c.output_width, 900);
        add_image(1000, 3000);
        show_preview(app);
        SCOPED_TRACE(strip().scale);
        drag_handle(0, 100);
        EXPECT_EQ(status(), "Manual split updated");
        EXPECT_EQ(break_below(0), c.new_break);
    }
}

TEST_F(Split, ADropNearAQuietGapSnapsToItsRow) {
    // 1000 x 3000, a row a layout row, all ink but for two blank gaps in its
    // cut profile: the automatic break takes the one at 1300..1309, nearer the ideal 1414.
    add_image(1000, 3000);
    auto *profile = static_cast<uint8_t *>(SDL_malloc(3000));
    ASSERT_NE(profile, nullptr);
    SDL_memset(profile, 40, 3000);
    SDL_memset(profile + 1300, 255, 10);
    SDL_memset(profile + 1571, 255, 9);
    ASSERT_EQ(kestro_document_set_cut_profile(app->workspace.document, 0, profile, 3000), KESTRO_STATUS_OK);
    const struct {
        float dy;  // at the strip's scale of 0.55926 for a 1440-pixel window
        uint32_t pinned_row;
        const char *what;
    } cases[] = {
        {140, 1571, "dropped on ink at 1559, 12 rows above the gap: the gap's first row"},
        {79, 1450, "dropped on ink at 1450, out of reach of both gaps: the nearest row"},
        {-3, 1304, "dropped inside a gap, at 1304: that row"},
    };
    for (const auto &c : cases) {
        show_preview(app);
        ASSERT_EQ(break_below(0), 1309u) << "the automatic break lies on the last row of the first gap";
        ASSERT_NEAR(strip().scale, 0.55926, 1e-4);
        drag_handle(0, c.dy);
        EXPECT_EQ(status(), "Manual split updated");
        EXPECT_EQ(hints(0), (std::vector<Hint>{{c.pinned_row, kManual}})) << c.what;
        EXPECT_EQ(break_below(0), c.pinned_row) << c.what;
        kestro_document_remove_split_hint(app->workspace.document, 0, 0);
    }
}

TEST_F(Split, HandlesAreHitExactlyWhereTheyAreDrawn) {
    add_image(1000, 5000);
    show_preview(app);
    app->workspace.editor_scroll = 200;
    draw();
    ASSERT_EQ(app->workspace.layout.page_count, 4u);
    const float px = pane_x(), pw = pane_width();
    for (size_t i = 0; i < 3; ++i) {
        const SDL_FRect h = handle(i);
        const float right = h.x + h.w, bottom = h.y + h.h;
        struct Probe {
            float x, y;
            int64_t expected;
        } probes[] = {
            {h.x, h.y, int64_t(i)},
            {right, bottom, int64_t(i)},
            {h.x + 1, std::nextafter(h.y, 0.0f), -1},
            {h.x + 1, std::nextafter(bottom, 1e9f), -1},
            {std::nextafter(h.x, 0.0f), h.y + 9, -1},
            {std::nextafter(right, 1e9f), h.y + 9, -1},
        };
        for (const Probe &p : probes)
            EXPECT_EQ(editor_split_at(app, p.x, p.y, px, pw), p.expected)
                << "handle " << i << " drawn from y " << h.y << ", probed at " << p.x << ", " << p.y;
    }
}

TEST_F(Split, APressOutsideEveryHandleStartsNoDrag) {
    add_image(1000, 3000);
    show_preview(app);
    // Selected already, so that the press on the page selects nothing new, which the status would tell.
    app->view.selected_image_id = app->workspace.tile_sets[0].id;
    app_set_status(app, "before");
    const SDL_FRect h = handle(0);
    const struct {
        float x, y;
        const char *where;
    } presses[] = {
        {h.x + h.w / 2, 300, "on a page"},
        {h.x - 5, h.y + 9, "left of the pages at the handle's height"},
        {h.x + h.w + 5, h.y + 9, "right of the pages"},
        {300, h.y + 9, "in the sheets pane"},
    };
    for (const auto &p : presses) {
        press(p.x, p.y);
        EXPECT_EQ(app->view.split_drag_index, -1) << p.where;
        release(p.x, p.y);
        EXPECT_EQ(status(), "before") << p.where;
    }
    EXPECT_TRUE(hints(0).empty());
}

TEST_F(Split, AOnePageLayoutHasNoHandle) {
    add_image(1000, 1000);
    show_preview(app);
    ASSERT_EQ(app->workspace.layout.page_count, 1u);
    const kestro_page_strip s = strip();
    const float bottom = s.first_top + kestro_page_strip_page_height(s, 1000);
    for (float y = 58; y < 900 - APP_STATUS_BAR_HEIGHT; y += 0.5f)
        for (float x : {s.page_x, s.page_x + s.page_width / 2, s.page_x + s.page_width})
            ASSERT_EQ(editor_split_at(app, x, y, pane_x(), pane_width()), -1) << "at " << x << ", " << y;
    const Rgba below = pixel_after_render(int(s.page_x + 40), int(bottom + 5));
    EXPECT_TRUE(near(below, kBackdrop)) << "below the only page: " << below;
}

TEST_F(Split, HandlesArePaintedIdleHoveredAndActive) {
    add_image(1000, 5000);
    show_preview(app);
    app->view.divider_ratio = 0.8f;  // a narrow strip with pages 314 pixels tall
    const SDL_FRect first = handle(0), second = handle(1);
    ASSERT_LT(second.y + 18, 900 - APP_STATUS_BAR_HEIGHT) << "both handles are on screen";
    const int x = int(first.x + 40);  // clear of the grip dots, above and below the middle line
    const int first_y = int(first.y + 3), second_y = int(second.y + 3);

    SDL_Surface *idle = render_frame();
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(near(pixel_of(idle, x, first_y), kHandleIdle)) << pixel_of(idle, x, first_y);
    SDL_DestroySurface(idle);

    move(first.x + first.w, first.y + first.h);  // the corner is still on the handle
    SDL_Surface *hovered = render_frame();
    ASSERT_NE(hovered, nullptr);
    EXPECT_TRUE(near(pixel_of(hovered, x, first_y), over(kHandleHovered, kBackdrop)))
        << "hovered: " << pixel_of(hovered, x, first_y);
    EXPECT_TRUE(near(pixel_of(hovered, x, second_y), kHandleIdle)) << "the other handle stays idle";
    SDL_DestroySurface(hovered);

    // Dragged 300 pixels up: painted active over the first page, nothing at its place.
    press(first.x + 100, first.y + 9);
    move(first.x + 100, first.y + 9 - 300);
    SDL_Surface *dragged = render_frame();
    ASSERT_NE(dragged, nullptr);
    EXPECT_TRUE(near(pixel_of(dragged, x, first_y - 300), over(kHandleActive, kRed)))
        << "active over the page: " << pixel_of(dragged, x, first_y - 300);
    EXPECT_TRUE(near(pixel_of(dragged, x, first_y), kBackdrop))
        << "the old place shows the gap: " << pixel_of(dragged, x, first_y);
    EXPECT_TRUE(near(pixel_of(dragged, x, first_y - 310), kRed)) << "the pages do not move during the drag";
    EXPECT_TRUE(near(pixel_of(dragged, x, second_y), kHandleIdle)) << "other handles stay";
    SDL_DestroySurface(dragged);
}

TEST_F(Split, TheDraggedHandleIsPaintedEvenWhenItsPageIsBelowTheView) {
    add_image(1000, 5000);
    show_preview(app);
    const SDL_FRect last = handle(2);
    ASSERT_GT(last.y, 900 - APP_STATUS_BAR_HEIGHT) << "the last handle starts below the workspace";
    // Pressed where it was last drawn (a taller window then), dragged into view.
    app->view.split_drag_index = 2;
    app->view.split_drag_start_y = last.y + 9;
    app->view.split_drag_y = 400 + 9;
    const Rgba c = pixel_after_render(int(last.x + 40), 403);
    EXPECT_TRUE(near(c, over(kHandleActive, kRed))) << c;
}

TEST_F(Split, AMoveKeepsBothScrollPositions) {
    // 250 x 5000 is 20000 layout rows: 15 pages and 15 sheets, both panes scroll.
    add_image(250, 5000);
    show_preview(app);
    app->workspace.preview_scroll = 1000;
    app->workspace.editor_scroll = 2000;
    draw();
    ASSERT_EQ(app->workspace.preview_scroll, 1000);
    ASSERT_EQ(app->workspace.editor_scroll, 2000);
    size_t on_screen = 0;
    while (handle(on_screen).y < 200)
        ++on_screen;

    drag_handle(on_screen, 30);
    EXPECT_EQ(status(), "Manual split updated");
    EXPECT_EQ(app->workspace.preview_scroll, 1000);
    EXPECT_EQ(app->workspace.editor_scroll, 2000);
}

TEST_F(Split, AReleaseOverAToolbarButtonAfterADragRunsNoCommand) {
    add_image(1000, 3000);
    show_preview(app);
    const float layout_x = toolbar_items[TOOLBAR_LAYOUT - 1].x + 17;
    const SDL_FRect h = handle(0);
    press(h.x + 40, h.y + 9);
    move(layout_x, 30);
    release(layout_x, 30);
    EXPECT_EQ(app->workspace.columns, 1u) << "the Layout command ran";
    EXPECT_EQ(status(), "Manual split updated");

    click(layout_x, 30);
    EXPECT_EQ(app->workspace.columns, 2u) << "a plain click there is the Layout button";
}

TEST_F(Split, MovesThatCannotBeCommittedSayWhy) {
    add_image(1000, 1);
    // Two pages built by hand on a stack one layout row tall: no row lies below the page above.
    app->workspace.layout.pages = static_cast<kestro_page *>(std::calloc(2, sizeof(kestro_page)));
    ASSERT_NE(app->workspace.layout.pages, nullptr);
    app->workspace.layout.pages[0] = kestro_page{0, 1, 0, 0};
    app->workspace.layout.pages[1] = kestro_page{1, 0, 0, 0};
    app->workspace.layout.page_count = 2;
    app->workspace.layout.total_height = 1;
    app->workspace.layout_ready = true;
    drag_handle(0, 0);
    EXPECT_EQ(status(), "Split position is outside the document");
    EXPECT_TRUE(hints(0).empty());
    EXPECT_EQ(app->workspace.layout.page_count, 2u);
}

TEST_F(Split, AFailedRebuildKeepsTheLayoutAndTheNewHint) {
    add_image(1000, 3000);
    add_hint(0, 1500, kManual);
    show_preview(app);
    ASSERT_EQ(break_below(0), 1500u);
    const kestro_page *pages = app->workspace.layout.pages;
    app->workspace.layout_options.page_width = 0;  // no layout can be built from these
    drag_handle(0, 100 * strip().scale);
    EXPECT_EQ(status(), "Unable to place split here");
    EXPECT_EQ(hints(0), (std::vector<Hint>{{1600, kManual}})) << "the new hint replaces the old one";
    EXPECT_EQ(app->workspace.layout.pages, pages) << "the previous layout stays";
}

}  // namespace
