// Undo and redo in the window, and removing and moving images: every edit is
// taken back to exactly the document, layout, settings and exported file it
// replaced, and an image's manual breaks travel with it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output_document.h"

namespace {

// The pointer height used for the top of the page strip, a few pixels below where pane content
// starts; tests pair it with x at three quarters of the 1440-wide window.
constexpr float kStripTop = KESTRO_PANE_CONTENT_TOP + 4.0f;

// One step of a history test: a name for failure messages and a call that performs it, so each
// case can list edits in any order and undo them in reverse.
struct Edit {
    const char *name;
    std::function<void(App *)> apply;
};

// The index is a position at the time the edit runs, so after an earlier remove or move "the
// second image" may be a different file.
const Edit kRemoveSecond{"remove the second image", [](App *app) { EXPECT_TRUE(app_remove_image(app, 1)); }};
const Edit kRemoveFirst{"remove the first image", [](App *app) { EXPECT_TRUE(app_remove_image(app, 0)); }};
const Edit kMoveFirstDown{"move the first image down",
                          [](App *app) { EXPECT_TRUE(app_move_image(app, 0, +1)); }};
// The last index is read when the edit runs, so it follows whatever count the earlier edits left.
const Edit kMoveLastUp{"move the last image up", [](App *app) {
                           EXPECT_TRUE(app_move_image(app, app->workspace.tile_set_count - 1, -1));
                       }};
// The layout action steps the column count through a cycle rather than setting a fixed value, so
// it always changes something.
const Edit kColumns{"columns", [](App *app) { app_run_toolbar_action(app, TOOLBAR_LAYOUT); }};
const Edit kMargin{"margin", [](App *app) { app_run_toolbar_action(app, TOOLBAR_MORE_MARGIN); }};
const Edit kNumbers{"page numbers", [](App *app) { app_run_toolbar_action(app, TOOLBAR_PAGE_NUMBERS); }};
// The hint goes in between app_edit_begin and app_edit_commit, so the history records it as one
// break step that undo can take back.
const Edit kBreak{
    "a manual break", [](App *app) {
        app_edit_begin(app);
        ASSERT_EQ(kestro_document_add_split_hint(app->workspace.document, 0, 700, KESTRO_SPLIT_HINT_MANUAL,
                                                 KESTRO_MANUAL_HINT_STRENGTH),
                  KESTRO_STATUS_OK);
        // The layout is rebuilt before the commit, so the committed state already shows the pages
        // the new break makes.
        app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
        app_edit_commit(app, KESTRO_EDIT_MOVE_BREAK);
    }};
// The paper button's menu, one row up from A4 and Enter: A3.
const Edit kPaper{"paper", [](App *app) {
                      app_run_toolbar_action(app, TOOLBAR_PAPER);
                      ASSERT_TRUE(app->view.paper_menu_open);
                      // The keys go through app_handle_event like real input, so the menu's own
                      // keyboard path makes the change.
                      for (const SDL_Keycode key : {SDLK_UP, SDLK_RETURN}) {
                          SDL_Event event{};
                          event.type = SDL_EVENT_KEY_DOWN;
                          event.key.key = key;
                          app_handle_event(app, &event);
                      }
                      EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_A3);
                  }};
// Clear empties the workspace; the history case with clear expects undo to bring every image and
// break back.
const Edit kClear{"clear", [](App *app) { app_run_toolbar_action(app, TOOLBAR_CLEAR); }};

class EditHistory : public AppFixture {
  protected:
    // Each test gets its own temporary folder for the generated PNGs and the exported PDF.
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
    }

    // Three screenshots of different sizes and colours, each with a quiet gap every 300 rows.
    void add_images() {
        // Widths, heights and colours all differ, so swapping or dropping an image always changes
        // the exported file.
        const struct {
            uint32_t width, height;
            Rgba colour;
        } images[] = {{400, 2600, {200, 40, 40, 255}},
                      {300, 1500, {40, 160, 60, 255}},
                      {500, 3100, {40, 60, 200, 255}}};
        for (const auto &image : images) {
            // The number comes from the count before each import, so the files are "shot 1.png" to
            // "shot 3.png" in import order; later checks search for these names.
            const std::string path =
                dir + "/shot " + std::to_string(app->workspace.tile_set_count + 1) + ".png";
            write_png(path, image.width, image.height, [&](uint32_t, uint32_t y) {
                // Rows with y % 300 from 260 to 299 are white, e.g. rows 260–299 and 560–599: 40
                // plain rows in every 300 for the layout to cut in.
                return y % 300 < 260 ? image.colour : Rgba{255, 255, 255, 255};
            });
            import_file(app, path);
        }
        // One layout after all three imports gives each test the same starting pages.
        build_layout(app);
    }

    // The hint goes straight into the document with no edit begin or commit, so it is not an undo
    // step and becomes part of the starting state.
    void add_manual(size_t source, uint32_t row) {
        ASSERT_EQ(kestro_document_add_split_hint(app->workspace.document, source, row,
                                                 KESTRO_SPLIT_HINT_MANUAL, KESTRO_MANUAL_HINT_STRENGTH),
                  KESTRO_STATUS_OK);
    }

    // The file name and every hint of each image, in document order.
    std::string images() const {
        // Produces text like "shot 1.png:1000/K shot 2.png:", with each hint as row/kind; the
        // tests use a file name followed by a colon to find where an image's hints begin.
        std::ostringstream text;
        for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i) {
            text << std::filesystem::path(app->workspace.tile_sets[i].path).filename().string() << ":";
            for (size_t k = 0; k < kestro_document_split_hint_count(app->workspace.document, i); ++k) {
                kestro_split_hint hint{};
                EXPECT_EQ(kestro_document_split_hint_at(app->workspace.document, i, k, &hint),
                          KESTRO_STATUS_OK);
                text << hint.row << "/" << hint.kind << " ";
            }
            kestro_source_info info{};
            EXPECT_EQ(kestro_document_source_at(app->workspace.document, i, &info), KESTRO_STATUS_OK);
            // Comparing each source's path with tile set i's path checks that the document's order
            // and the tile set array still match after an edit.
            EXPECT_STREQ(info.path, app->workspace.tile_sets[i].path)
                << "document and tile sets must stay in step";
        }
        return text.str();
    }

    // Everything an edit can change: images, breaks, settings and the exported file's bytes.
    std::string picture() {
        std::ostringstream text;
        text << images() << "| breaks";
        // Each page's end row, start plus height, stands for where the layout broke the content.
        for (size_t i = 0; i < app->workspace.layout.page_count; ++i)
            text << " " << app->workspace.layout.pages[i].start + app->workspace.layout.pages[i].height;
        text << " | " << app->workspace.columns << " " << app->workspace.margin << " "
             << app->workspace.page_numbers << " " << app->workspace.paper << " | ";
        // Export runs only with images and a ready layout, so an empty workspace's picture is just
        // the text parts.
        if (app->workspace.tile_set_count > 0 && app->workspace.layout_ready) {
            OutputJob job(app, app->workspace.columns, app->workspace.margin, app->workspace.page_numbers);
            job.request.paper = app->workspace.paper;
            const std::string pdf = dir + "/state.pdf";
            EXPECT_EQ(app_export_run(&job.request, pdf.c_str(), nullptr), KESTRO_STATUS_OK);
            std::ifstream in(pdf, std::ios::binary);
            // The PDF bytes are reduced to a hash, so two states match only when their exports are
            // byte for byte alike, barring a hash collision.
            text << std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        return text.str();
    }

    std::string dir;
};

TEST_F(EditHistory, CtrlZAndRedoKeysReturnEveryEarlierStateExactly) {
    const struct {
        const char *name;
        std::vector<Edit> edits;
    } cases[] = {
        {"remove, move and columns", {kRemoveSecond, kMoveFirstDown, kColumns}},
        {"settings and a break between reorders",
         {kMoveLastUp, kMargin, kBreak, kNumbers, kPaper, kRemoveSecond}},
        {"clear takes everything and gives it back", {kBreak, kClear}},
        {"remove down to nothing", {kRemoveSecond, kColumns, kRemoveSecond, kRemoveFirst}},
    };
    for (const auto &c : cases) {
        // Each case restarts the app at 1440×900, so no history or image carries over from the
        // case before.
        stop();
        start(1440, 900);
        add_images();
        // This break is added outside the history, so no undo in the case can remove it.
        add_manual(2, 1900);
        // The first picture shows the layout the break makes, as every undo rebuilds it.
        build_layout(app);
        // pictures[k] is the state after the first k edits; pictures[0] is the start.
        std::vector<std::string> pictures{picture()};
        for (const Edit &edit : c.edits) {
            edit.apply(app);
            pictures.push_back(picture());
            // An edit that changed nothing would make its undo check prove nothing.
            EXPECT_NE(pictures.back(), pictures[pictures.size() - 2])
                << c.name << ": " << edit.name << " changed nothing";
        }
        // `i-- > 0` counts i from the last edit down to 0 without unsigned wrap; undoing edit i
        // must give back pictures[i].
        for (size_t i = c.edits.size(); i-- > 0;) {
            key(SDLK_Z, SDL_KMOD_CTRL);
            EXPECT_EQ(picture(), pictures[i]) << c.name << ": undoing " << c.edits[i].name;
            EXPECT_NE(std::string(app->workspace.status_text).find("Undone: "), std::string::npos)
                << app->workspace.status_text;
        }
        // One undo past the start must report that the history is empty.
        key(SDLK_Z, SDL_KMOD_CTRL);
        EXPECT_STREQ(app->workspace.status_text, "Nothing to undo") << c.name;
        for (size_t i = 0; i < c.edits.size(); ++i) {
            // Both redo keys are in use: Ctrl+Shift+Z and Ctrl+Y.
            key(i % 2 == 0 ? SDLK_Z : SDLK_Y, i % 2 == 0 ? SDL_KMOD_CTRL | SDL_KMOD_SHIFT : SDL_KMOD_CTRL);
            // Redoing edit i must give back pictures[i + 1], the state recorded right after it
            // ran.
            EXPECT_EQ(picture(), pictures[i + 1]) << c.name << ": redoing " << c.edits[i].name;
            EXPECT_NE(std::string(app->workspace.status_text).find("Redone: "), std::string::npos)
                << app->workspace.status_text;
        }
        // Removed images wait in the graveyard instead of being dropped, so live plus waiting
        // always totals the three imports; e.g. after redoing "remove down to nothing", 3 wait and
        // 0 are live.
        EXPECT_EQ(app->edit.graveyard_count + app->workspace.tile_set_count, 3u)
            << c.name << ": every image is kept exactly once";
    }
}

TEST_F(EditHistory, RemovingAndMovingKeepEveryOtherImagesManualBreaks) {
    add_images();
    add_manual(0, 1000);
    add_manual(1, 800);
    add_manual(2, 1900);
    const std::string before = images();
    // Moving the third image up gives shot 1, shot 3, shot 2; removing index 0 then leaves shot 3,
    // shot 2.
    ASSERT_TRUE(app_move_image(app, 2, -1));
    ASSERT_TRUE(app_remove_image(app, 0));
    ASSERT_EQ(app->workspace.tile_set_count, 2u);
    const std::string after = images();
    // Each remaining image keeps its own hints, whatever its new place.
    for (const char *name : {"shot 2.png:", "shot 3.png:"}) {
        const size_t was = before.find(name), is = after.find(name);
        ASSERT_NE(is, std::string::npos) << after;
        // An image's slice runs from its name to the next "shot"; for the last image find gives
        // npos and substr takes the rest of the text.
        const std::string old_hints = before.substr(was, before.find("shot", was + 1) - was);
        EXPECT_EQ(after.substr(is, old_hints.size()), old_hints) << after;
    }
    EXPECT_EQ(after.find("shot 3.png:"), 0u) << "the third image moved up past the second";
    EXPECT_EQ(app->edit.graveyard_count, 1u) << "the removed image waits for an undo";
    // Index 0 cannot go up, and with two images left index 2 is past the end.
    EXPECT_FALSE(app_move_image(app, 0, -1)) << "the first image cannot move up";
    EXPECT_FALSE(app_remove_image(app, 2));
}

TEST_F(EditHistory, EveryImageKeepsItsCutProfileThroughRemovingMovingUndoAndRedo) {
    add_images();
    // Each image's profile as the import took it, by file name.
    std::map<std::string, std::vector<uint8_t>> taken;
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i) {
        const kestro_source &source = app->workspace.document->sources[i];
        // Each import must record one profile byte per row of its image.
        ASSERT_EQ(source.cut_profile_rows, source.height) << "image " << i << " has no whole profile";
        // Profiles are keyed by path because positions change during the steps while paths do not.
        taken[source.path] = std::vector<uint8_t>(source.cut_profile, source.cut_profile + source.height);
    }
    const auto expect_profiles_kept = [&](const std::string &after) {
        for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i) {
            const kestro_source &source = app->workspace.document->sources[i];
            EXPECT_TRUE(
                std::vector<uint8_t>(source.cut_profile, source.cut_profile + source.cut_profile_rows) ==
                taken[source.path])
                << source.path << " lost its profile after " << after;
        }
    };
    const struct {
        const char *what;
        std::function<void()> step;
    } steps[] = {
        {"moving the last image up", [&] { ASSERT_TRUE(app_move_image(app, 2, -1)); }},
        {"removing the first image", [&] { ASSERT_TRUE(app_remove_image(app, 0)); }},
        {"undoing the removal", [&] { key(SDLK_Z, SDL_KMOD_CTRL); }},
        {"undoing the move", [&] { key(SDLK_Z, SDL_KMOD_CTRL); }},
        {"redoing the move", [&] { key(SDLK_Y, SDL_KMOD_CTRL); }},
        {"redoing the removal", [&] { key(SDLK_Y, SDL_KMOD_CTRL); }},
        {"clearing", [&] { app_run_toolbar_action(app, TOOLBAR_CLEAR); }},
        {"undoing the clear", [&] { key(SDLK_Z, SDL_KMOD_CTRL); }},
    };
    // Profiles are checked after every step, so a step that loses one is named in the failure.
    for (const auto &s : steps) {
        s.step();
        expect_profiles_kept(s.what);
    }
    // Trace: 3 images, move, remove → 2, undo both → 3, redo both → 2, clear → 0, undo clear → 2.
    EXPECT_EQ(app->workspace.tile_set_count, 2u) << "the steps end with two images back";
}

TEST_F(EditHistory, DeleteAndAltArrowsActOnTheImageUnderThePointer) {
    add_images();
    // A frame is drawn first so the strip has geometry for the pointer hit test.
    app_draw_frame(app);
    // The top of the page strip shows the first image.
    move(1440 * 0.75f, kStripTop);
    ASSERT_EQ(app_image_under_pointer(app), 0);
    key(SDLK_DOWN, SDL_KMOD_ALT);
    EXPECT_EQ(images().find("shot 2.png"), 0u) << images();
    EXPECT_STREQ(app->workspace.status_text, "Image moved down");
    EXPECT_EQ(app_image_under_pointer(app), 1) << "the view keeps the moved image under the pointer";
    key(SDLK_DELETE);
    ASSERT_EQ(app->workspace.tile_set_count, 2u);
    EXPECT_EQ(images().find("shot 1.png"), std::string::npos) << "the image under the pointer goes";
    EXPECT_NE(std::string(app->workspace.status_text).find("Image removed"), std::string::npos);
    key(SDLK_Z, SDL_KMOD_CTRL);
    EXPECT_EQ(app->workspace.tile_set_count, 3u);
    EXPECT_EQ(images().find("shot 2.png"), 0u) << images();
    EXPECT_STREQ(app->workspace.status_text, "Undone: removing an image");

    // At a quarter of the width the pointer is over the sheets pane, where no image is under it,
    // so Backspace removes nothing.
    move(1440 * 0.25f, kStripTop);
    key(SDLK_BACKSPACE);
    EXPECT_EQ(app->workspace.tile_set_count, 3u)
        << "the sheets pane is not the strip: nothing is under the pointer";
}

TEST_F(EditHistory, TheHoverControlMovesAndRemovesTheImageItShowsOn) {
    add_images();
    move(1440 * 0.75f, kStripTop);
    app_image_controls controls{};
    // The controls exist only while the pointer is over an image; their button rectangles are used
    // below as click targets.
    ASSERT_TRUE(app_image_controls_now(app, &controls));
    EXPECT_EQ(controls.image, 0);
    EXPECT_FALSE(controls.enabled[APP_IMAGE_CONTROL_UP]) << "the first image cannot move up";
    const auto centre = [&](int32_t button) {
        const SDL_FRect &b = controls.buttons[button];
        return SDL_FPoint{b.x + b.w / 2, b.y + b.h / 2};
    };
    // Each arrow is widest away from its tip: at the bottom for up, at the top for down.
    const struct {
        int32_t button;
        Rgba glyph;  // white when enabled, grey when not
        int wide_dy;
    } arrows[] = {{APP_IMAGE_CONTROL_UP, {150, 150, 150, 255}, +2},
                  {APP_IMAGE_CONTROL_DOWN, {255, 255, 255, 255}, -2}};
    for (const auto &arrow : arrows) {
        const SDL_FPoint c = centre(arrow.button);
        // Sampling 3 px right of centre, two rows above and below: the glyph colour shows on the
        // arrow's wide side only, which tells the arrow's direction and whether it is enabled.
        const int x = int(c.x + 3), y = int(c.y);
        EXPECT_EQ(pixel_after_render(x, y + arrow.wide_dy), arrow.glyph) << "button " << arrow.button;
        EXPECT_NE(pixel_after_render(x, y - arrow.wide_dy), arrow.glyph) << "button " << arrow.button;
    }
    SDL_FPoint at = centre(APP_IMAGE_CONTROL_UP);
    move(at.x, at.y);
    EXPECT_EQ(app_pointer_hover_now(app).image_control, APP_IMAGE_CONTROL_UP)
        << "the frame lights the button";
    // The up button is disabled for the first image, so this click must leave the order alone.
    click(at.x, at.y);
    EXPECT_EQ(images().find("shot 1.png"), 0u) << "a disabled button does nothing";

    at = centre(APP_IMAGE_CONTROL_DOWN);
    click(at.x, at.y);
    EXPECT_EQ(images().find("shot 2.png"), 0u) << images();
    ASSERT_TRUE(app_image_controls_now(app, &controls));
    // After the move the control follows its image to index 1, so the remove button now acts on
    // shot 1.
    EXPECT_EQ(controls.image, 1) << "the moved image stays under the pointer, its control with it";
    at = centre(APP_IMAGE_CONTROL_REMOVE);
    click(at.x, at.y);
    EXPECT_EQ(app->workspace.tile_set_count, 2u);
    EXPECT_EQ(images().find("shot 1.png"), std::string::npos) << images();
}

TEST_F(EditHistory, ZoomScrollingAndExportAreNoEdits) {
    add_images();
    app_run_toolbar_action(app, TOOLBAR_ZOOM_IN);
    app_run_toolbar_action(app, TOOLBAR_ZOOM_IN);
    key(SDLK_0, SDL_KMOD_CTRL);
    EXPECT_EQ(app->view.preview_scale, KESTRO_PREVIEW_ZOOM_FIT) << "Ctrl+0 shows a whole page";
    EXPECT_STREQ(app->workspace.status_text, "Whole page in view");
    app_run_toolbar_action(app, TOOLBAR_AUTO_SPLIT);  // lays out what is there already: no change
    // Zooming, fitting and an auto split that changes nothing add no undo step; the margin change
    // below adds exactly one.
    EXPECT_EQ(app->edit.history.undo_count, 0u);
    app_run_toolbar_action(app, TOOLBAR_LESS_MARGIN);
    EXPECT_EQ(app->edit.history.undo_count, 1u);
}

}  // namespace
