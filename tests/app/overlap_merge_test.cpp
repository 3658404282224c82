// The window with a captured screen sequence: import joins the screens and
// says so, and the Merge overlaps toggle turns the joins off and on again at once.
#include <string>
#include <vector>

#include "app_fixture.h"

namespace {

const std::string kSequence = std::string(TOLVANE_FIXTURE_DIR) + "/overlap/chat-bars/";

class OverlapMergeTest : public AppFixture {
  protected:
    std::string status() const { return app->workspace.status_text; }

    void import_sequence() {
        path_batch batch{};
        for (const char *name : {"screen-0.png", "screen-1.png", "screen-2.png"})
            ASSERT_TRUE(path_batch_append(&batch, (kSequence + name).c_str()));
        app_import_batch(app, &batch);
        path_batch_destroy(&batch);
        ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
    }

    std::vector<std::pair<uint32_t, uint32_t>> shown_rows() const {
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        for (size_t j = 0; j < app->workspace.document->source_count; ++j)
            rows.emplace_back(app->workspace.document->sources[j].shown_top,
                              app->workspace.document->sources[j].shown_bottom);
        return rows;
    }
};

TEST_F(OverlapMergeTest, ImportJoinsTheScreensAndTheToggleUndoesAndRedoesIt) {
    ASSERT_TRUE(app->workspace.merge_overlaps) << "on by default";
    import_sequence();
    // Three screens imported in order give two joins, one between each pair of neighbours, and the
    // status line must report that count.
    EXPECT_NE(status().find("2 overlaps joined"), std::string::npos) << status();
    const auto merged = shown_rows();
    ASSERT_EQ(merged.size(), 3u);
    // With joins on, screen 1 starts below its own top row and screen 0 ends above row 320, so the
    // rows they share show once; 320 is the bottom every screen has when the joins are off.
    EXPECT_GT(merged[1].first, 0u);
    EXPECT_LT(merged[0].second, 320u);
    // Kept so the check after turning the joins back on can compare against exactly this height.
    const uint64_t merged_height = app->workspace.layout.total_height;

    app_run_toolbar_action(app, TOOLBAR_MERGE_OVERLAPS);
    EXPECT_FALSE(app->workspace.merge_overlaps);
    // rfind with a start position of 0 is a starts-with test: only the beginning of the status
    // text is compared.
    EXPECT_EQ(status().rfind("Merge overlaps off", 0), 0u) << status();
    for (const auto &[top, bottom] : shown_rows()) {
        EXPECT_EQ(top, 0u);
        EXPECT_EQ(bottom, 320u);
    }
    // Unjoined, every screen shows all of its rows, so the stack must be taller than the merged
    // one.
    EXPECT_GT(app->workspace.layout.total_height, merged_height) << "the plain stack is back";
    // Slices now reach the rows that were hidden.
    bool shows_hidden_rows = false;
    // Some slice must draw source 1 from its row 0, which the join had hidden while merging was
    // on.
    for (size_t i = 0; i < app->workspace.layout.slice_count; ++i)
        shows_hidden_rows = shows_hidden_rows || (app->workspace.layout.slices[i].source == 1 &&
                                                  app->workspace.layout.slices[i].source_y == 0);
    EXPECT_TRUE(shows_hidden_rows);

    app_run_toolbar_action(app, TOOLBAR_MERGE_OVERLAPS);
    EXPECT_TRUE(app->workspace.merge_overlaps);
    // Only the prefix up to the join count is compared, so the rest of the message can change
    // without breaking the test.
    EXPECT_EQ(status().rfind("Merge overlaps on — rows a screenshot repeats show once (2 joins", 0), 0u)
        << status();
    // Turning merging back on must give the same rows and total height as the import did.
    EXPECT_EQ(shown_rows(), merged);
    EXPECT_EQ(app->workspace.layout.total_height, merged_height);
}

TEST_F(OverlapMergeTest, ImportedWithTheToggleOffTheScreensStayApart) {
    // Merging is turned off before anything is imported, so the import must neither join the
    // screens nor report joins.
    app_run_toolbar_action(app, TOOLBAR_MERGE_OVERLAPS);
    import_sequence();
    EXPECT_EQ(status().find("overlaps joined"), std::string::npos) << status();
    for (const auto &[top, bottom] : shown_rows()) {
        EXPECT_EQ(top, 0u);
        EXPECT_EQ(bottom, 320u);
    }
}

TEST_F(OverlapMergeTest, MovingRemovingAndUndoingImagesJoinsTheScreensThatThenMeet) {
    import_sequence();
    const auto merged = shown_rows();
    const uint64_t merged_height = app->workspace.layout.total_height;
    // Every source carries a file identity after import; the same check is repeated after the
    // removal is undone.
    for (size_t j = 0; j < 3; ++j)
        EXPECT_TRUE(app->workspace.document->sources[j].has_identity) << "image " << j;

    // Out of order the screens no longer continue one another.
    ASSERT_TRUE(app_move_image(app, 2, -1));
    // After image 2 moves up one place, the order is 0, 2, 1, which is what the next check on
    // sources[1] relies on.
    EXPECT_NE(shown_rows(), merged);
    EXPECT_FALSE(app->workspace.document->sources[1].joins_previous) << "screen 2 does not continue screen 0";
    ASSERT_TRUE(app_undo(app));
    EXPECT_EQ(shown_rows(), merged) << "back in order, the joins are back";

    // The middle screen removed: the first and last share no rows once it is gone...
    ASSERT_TRUE(app_remove_image(app, 1));
    // With index 1 removed, sources[1] is the former screen 2, which now sits next to screen 0.
    ASSERT_EQ(app->workspace.document->source_count, 2u);
    EXPECT_FALSE(app->workspace.document->sources[1].joins_previous);
    // ...and brought back, it joins both neighbours again with its fingerprints and file identity intact.
    ASSERT_TRUE(app_undo(app));
    EXPECT_EQ(shown_rows(), merged);
    EXPECT_EQ(app->workspace.layout.total_height, merged_height);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_TRUE(app->workspace.document->sources[j].has_identity) << "image " << j;
        // 320 row prints for each image, one for each row of a 320-row screen.
        EXPECT_EQ(app->workspace.document->sources[j].row_print_count, 320u) << "image " << j;
    }
    // Redo removes the middle image again, which shows that the removal itself stayed on the undo
    // stack.
    ASSERT_TRUE(app_redo(app));
    EXPECT_EQ(app->workspace.document->source_count, 2u);

    // The toggle is an edit like any other.
    ASSERT_TRUE(app_undo(app));
    // The undo just before this restored all three images; the toggle is then undone like any move
    // or removal.
    app_run_toolbar_action(app, TOOLBAR_MERGE_OVERLAPS);
    EXPECT_FALSE(app->workspace.merge_overlaps);
    ASSERT_TRUE(app_undo(app));
    EXPECT_TRUE(app->workspace.merge_overlaps);
    EXPECT_EQ(shown_rows(), merged);
    EXPECT_EQ(status(), "Undone: merging overlaps");
}

}  // namespace
