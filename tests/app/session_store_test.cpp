// The session and settings files as the window writes and reads them: an
// image's crop and blacked-out rectangles, and the light-paper toggle, must
// come back after a restart exactly as they were left.
#include <string>
#include <vector>

#include "output_document.h"

namespace {

// Each test gets a fresh temporary directory for its images, and the workspace is marked
// settings-ready after the base fixture builds the app.
class SessionStore : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
        app->workspace.settings_ready = true;
    }
    std::string dir;
};

// Puts the four edges in one vector so a single comparison checks and prints all of them.
std::vector<uint32_t> edges(const kestro_crop &crop) {
    return {crop.left, crop.top, crop.right, crop.bottom};
}

TEST_F(SessionStore, CropsAndRectanglesComeBackWithTheirImages) {
    const std::string first = dir + "/first.png", second = dir + "/second.png";
    write_solid_png(first, 120, 300, Rgba{200, 10, 10, 255});
    write_solid_png(second, 90, 200, Rgba{10, 10, 200, 255});
    import_file(app, first);
    import_file(app, second);
    kestro_document *document = app->workspace.document;
    // Image 1 is second.png, 90 by 200; image 0 stays uncropped.
    ASSERT_EQ(kestro_document_set_crop(document, 1, kestro_crop{5, 40, 6, 7}), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_add_black_out(document, 0, kestro_black_out{10, 20, 30, 40}), KESTRO_STATUS_OK);
    // This rectangle starts at x 100 on the 120-wide first image, so only 120 - 100 = 20 of its
    // 500 columns lie inside it.
    ASSERT_EQ(kestro_document_add_black_out(document, 0, kestro_black_out{100, 0, 500, 5}), KESTRO_STATUS_OK);
    app_save_session(app);

    kestro_session session{};
    ASSERT_TRUE(app_read_session(&session));
    ASSERT_EQ(session.image_count, 2u);
    EXPECT_EQ(edges(session.images[0].crop), edges({}));
    EXPECT_EQ(edges(session.images[1].crop), edges({5, 40, 6, 7}));
    ASSERT_EQ(session.images[0].black_out_count, 2u);
    EXPECT_EQ(session.images[0].black_outs[1].width, 20u) << "kept as clipped to the image";
    EXPECT_EQ(session.images[1].black_out_count, 0u);

    // The next run reads each image anew and puts its shape back on it.
    ASSERT_EQ(kestro_document_set_crop(document, 1, kestro_crop{}), KESTRO_STATUS_OK);
    // Index 1 goes before index 0 so the second call still names an existing rectangle, leaving
    // image 0 with none.
    ASSERT_EQ(kestro_document_remove_black_out(document, 0, 1), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_remove_black_out(document, 0, 0), KESTRO_STATUS_OK);
    // The restore must rebuild the crop and both rectangles from the saved records alone, since
    // the document no longer holds them.
    app_restore_session_breaks(app, 0, session.images[0]);
    app_restore_session_breaks(app, 1, session.images[1]);
    kestro_crop crop{};
    ASSERT_EQ(kestro_document_crop(document, 1, &crop), KESTRO_STATUS_OK);
    EXPECT_EQ(edges(crop), edges({5, 40, 6, 7}));
    // Two, not four: the earlier rectangles were removed, so only restored ones count.
    ASSERT_EQ(kestro_document_black_out_count(document, 0), 2u);
    kestro_black_out area{};
    ASSERT_EQ(kestro_document_black_out_at(document, 0, 0, &area), KESTRO_STATUS_OK);
    EXPECT_EQ((std::vector<uint32_t>{area.x, area.y, area.width, area.height}),
              (std::vector<uint32_t>{10, 20, 30, 40}));
    kestro_session_destroy(&session);
}

TEST_F(SessionStore, LightPaperIsRememberedInTheSettingsAndTheHistory) {
    // Both values are tried so a toggle that merely keeps its default cannot pass.
    for (const bool on : {true, false}) {
        app->workspace.light_paper = on;
        app_save_settings(app);
        // Flipping the live value means only the saved file can bring the original back.
        app->workspace.light_paper = !on;
        kestro_settings settings{};
        ASSERT_TRUE(app_read_settings(&settings));
        app_apply_settings(app, settings);
        EXPECT_EQ(app->workspace.light_paper, on);

        // The toggle also travels in the snapshot kept for the edit history; applying it after a
        // flip is what undo relies on.
        const kestro_edit_settings recorded = app_edit_settings(app);
        app->workspace.light_paper = !on;
        app_apply_edit_settings(app, recorded);
        EXPECT_EQ(app->workspace.light_paper, on) << "undo puts the toggle back";
    }
}

}  // namespace
