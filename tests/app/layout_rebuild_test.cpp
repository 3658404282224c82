/*
 * Checks `app_rebuild_layout` on a bare App that holds a document, A4 layout options and a tile
 * set count. A successful rebuild installs a fresh layout and resets both scrolls to the top. A
 * refused build leaves layout, scroll and readiness as they were. A count of zero drops the
 * layout. SetUp creates the document and TearDown destroys both document and layout, and
 * `add_source` must be called before each rebuild for there to be anything to lay out.
 */
#include <gtest/gtest.h>

#include <memory>

#include "window.h"

namespace {

// An application record with only what a layout rebuild reads: a document,
// the A4 options and a count of tile sets.
struct RebuildFixture : ::testing::Test {
    std::unique_ptr<App> app = std::make_unique<App>();

    void SetUp() override {
        ASSERT_EQ(kestro_document_create(&app->workspace.document), KESTRO_STATUS_OK);
        kestro_layout_options_a4(&app->workspace.layout_options, 1000);
        // Non-zero scrolls, so a reset to 0 shows in the checks.
        app->workspace.preview_scroll = 120.0f;
        app->workspace.editor_scroll = 45.0f;
    }
    void TearDown() override {
        // Destroyed whether or not the test left a layout in place.
        kestro_layout_destroy(&app->workspace.layout);
        kestro_document_destroy(app->workspace.document);
    }
    void add_source(uint32_t width, uint32_t height) {
        const kestro_source_info info{"/shot.png", width, height};
        ASSERT_EQ(kestro_document_add_source(app->workspace.document, &info, nullptr), KESTRO_STATUS_OK);
        // The rebuild looks at this count, not only at the document's sources.
        ++app->workspace.tile_set_count;
    }
};

using AppRebuildLayout = RebuildFixture;

TEST_F(AppRebuildLayout, InstallsTheNewLayoutAndScrollsToTheTop) {
    add_source(1000, 3000);
    app->workspace.layout_ready = true;
    app_rebuild_layout(app.get(), APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    // A 1000 by 3000 source lays out on two pages, the second starting at row 1414.
    ASSERT_EQ(app->workspace.layout.page_count, 2u);
    EXPECT_EQ(app->workspace.layout.pages[1].start, 1414u);
    EXPECT_EQ(app->workspace.preview_scroll, 0.0f);
    EXPECT_EQ(app->workspace.editor_scroll, 0.0f);

    // A manual hint at row 1500 of source 0 must move the second page's start there on the next
    // rebuild.
    ASSERT_EQ(
        kestro_document_add_split_hint(app->workspace.document, 0, 1500, KESTRO_SPLIT_HINT_MANUAL, 1.0f),
        KESTRO_STATUS_OK);
    app_rebuild_layout(app.get(), APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    ASSERT_EQ(app->workspace.layout.page_count, 2u);
    EXPECT_EQ(app->workspace.layout.pages[1].start, 1500u)
        << "the rebuild must see the document's current hints";
    EXPECT_TRUE(app->workspace.layout_ready);
}

TEST_F(AppRebuildLayout, FailedBuildChangesNothing) {
    add_source(1000, 3000);
    app_rebuild_layout(app.get(), APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    const kestro_page *const pages = app->workspace.layout.pages;
    app->workspace.preview_scroll = 120.0f;
    app->workspace.layout_ready = true;
    // A page width of 0 makes the build fail, so the rebuild must keep the old layout.
    app->workspace.layout_options.page_width = 0;  // inconsistent options: the build is refused
    app_rebuild_layout(app.get(), APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    // The same pages pointer shows that the old layout was kept, not rebuilt.
    EXPECT_EQ(app->workspace.layout.pages, pages);
    EXPECT_EQ(app->workspace.layout.page_count, 2u);
    EXPECT_EQ(app->workspace.preview_scroll, 120.0f);
    EXPECT_TRUE(app->workspace.layout_ready);
}

TEST_F(AppRebuildLayout, WithoutTileSetsTheLayoutIsDropped) {
    add_source(1000, 3000);
    app_rebuild_layout(app.get(), APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    // The document still holds its source, but a count of zero makes the rebuild drop the layout
    // and clear `layout_ready`.
    app->workspace.tile_set_count = 0;
    app->workspace.layout_ready = true;
    app->workspace.preview_scroll = 120.0f;
    app_rebuild_layout(app.get(), APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
    EXPECT_EQ(app->workspace.layout.pages, nullptr);
    EXPECT_EQ(app->workspace.layout.total_height, 0u);
    EXPECT_FALSE(app->workspace.layout_ready);
    EXPECT_EQ(app->workspace.preview_scroll, 0.0f);
    EXPECT_EQ(app->workspace.editor_scroll, 0.0f);
    // A null app is passed as well; this only needs the call to return.
    app_rebuild_layout(nullptr, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
}

}  // namespace
