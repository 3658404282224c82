// The words read in each image, as the window keeps and uses them: they
// follow their image through moves, removal and undo, rows the pages do not
// show hide theirs, the find bar lights and scrolls to a typed phrase in both
// panes, and Ctrl+C / Ctrl+Shift+C put the text on the clipboard.
#include <cstring>
#include <string>
#include <vector>

#include "preview_document.h"

namespace {

// Builds white banded images with words stored as if read, then moves, removes, hides, covers,
// copies and searches them, checking which images the search finds. add_image stores words under
// the id of the newest image, so each image must be added before its words. found_in sets the
// query and reads the matches as image positions, so each check sees the state after the last
// edit. TearDown frees the banded images before the base fixture closes the window.
constexpr Rgba kWhite{255, 255, 255, 255};

// A word placed at a row of an image, one a line.
struct PlacedWord {
    const char *text;
    uint32_t row;
};

class TextWords : public AppFixture {
  protected:
    void TearDown() override {
        if (app != nullptr) release_banded_images(app);
        AppFixture::TearDown();
    }

    // A white image `rows` tall whose words, as if read, stand at the given rows.
    void add_image(uint32_t rows, std::vector<PlacedWord> placed) {
        const Band band[] = {{rows, kWhite}};
        add_banded_image(app, 1000, band, 512);
        kestro_source_words words{};
        for (const PlacedWord &word : placed) {
            // The box is built from the word's row and byte length: "alpha" at row 40 gives 100,
            // 40, 200, 64, 60. Every word is flagged to start its own line, which is why copied
            // text puts each word on a line of its own.
            const kestro_source_word box{100,
                                         word.row,
                                         100 + 20 * static_cast<uint32_t>(std::strlen(word.text)),
                                         word.row + 24,
                                         word.row + 20,
                                         0,
                                         0,
                                         90,
                                         KESTRO_WORD_STARTS_LINE};
            ASSERT_EQ(kestro_source_words_add(&words, &box, word.text, std::strlen(word.text)),
                      KESTRO_STATUS_OK);
        }
        // The words are keyed by the id of the image just added, the last tile set, not by its
        // position; this is what lets them follow the image when it moves.
        const uint64_t id = app->workspace.tile_sets[app->workspace.tile_set_count - 1].id;
        ASSERT_EQ(app_text_store(app, id, app_text_languages(app), &words), KESTRO_STATUS_OK);
    }

    // The images (by position) where the phrase is found, in order.
    std::vector<size_t> found_in(const char *phrase) {
        app_find_set_query(app, phrase);
        std::vector<size_t> sources;
        // The matches arrive in image order, and each carries the current position of its image in
        // `source`.
        const kestro_text_matches *matches = app_find_matches(app);
        for (size_t k = 0; k < matches->count; ++k)
            sources.push_back(matches->matches[k].source);
        return sources;
    }

    void three_images() {
        add_image(600, {{"alpha", 40}, {"shared", 300}});
        add_image(600, {{"bravo", 40}, {"shared", 300}});
        add_image(600, {{"charlie", 40}});
        show_preview(app);
        app_draw_frame(app);
    }

    // Copies every image or only the selected one, then reads the clipboard back; a null clipboard
    // reads as empty, and the SDL string is freed.
    std::string copied(bool whole_document) {
        app_copy_text(app, whole_document);
        char *text = SDL_GetClipboardText();
        std::string out = text != nullptr ? text : "";
        SDL_free(text);
        return out;
    }
};

TEST_F(TextWords, WordsFollowTheirImageThroughMovesRemovalAndUndo) {
    three_images();
    EXPECT_EQ(found_in("bravo"), (std::vector<size_t>{1}));
    // The search ignores case: "SHARED" finds the lower-case word in the first two images.
    EXPECT_EQ(found_in("SHARED"), (std::vector<size_t>{0, 1}));
    // Moving position 1 one place down swaps it with position 2, so "bravo" is now found at 2 and
    // "charlie" at 1.
    ASSERT_TRUE(app_move_image_keeping_view(app, 1, +1));
    EXPECT_EQ(found_in("bravo"), (std::vector<size_t>{2}));
    EXPECT_EQ(found_in("charlie"), (std::vector<size_t>{1}));
    // Removing position 2 takes "bravo" with it. The first undo brings it back at 2, and the
    // second undoes the move and returns it to 1.
    ASSERT_TRUE(app_remove_image_keeping_view(app, 2));
    EXPECT_TRUE(found_in("bravo").empty());
    ASSERT_TRUE(app_undo_keeping_view(app));
    EXPECT_EQ(found_in("bravo"), (std::vector<size_t>{2}));
    ASSERT_TRUE(app_undo_keeping_view(app));
    EXPECT_EQ(found_in("bravo"), (std::vector<size_t>{1}));
    // After the undos, every image's text still counts as read.
    EXPECT_TRUE(app_text_all_read(app));
}

TEST_F(TextWords, RowsThePagesDoNotShowHideTheirWords) {
    three_images();
    // The second screen's first 200 rows repeat the first's, as an overlap join leaves them.
    ASSERT_EQ(kestro_document_set_shown_rows(app->workspace.document, 1, 200, 600, true), KESTRO_STATUS_OK);
    // The layout is rebuilt so the search sees the new shown rows.
    ASSERT_EQ(app_rebuild_layout(app, APP_LAYOUT_SCROLL_KEPT, APP_LAYOUT_FAILURE_KEEPS), KESTRO_STATUS_OK);
    EXPECT_TRUE(found_in("bravo").empty());
    EXPECT_EQ(found_in("shared"), (std::vector<size_t>{0, 1}));
    const kestro_black_out area{90, 290, 400, 40};
    // The area reaches over the first image's "shared" at row 300, so after the rebuild only the
    // second image still finds it.
    ASSERT_EQ(kestro_document_add_black_out(app->workspace.document, 0, area), KESTRO_STATUS_OK);
    ASSERT_EQ(app_rebuild_layout(app, APP_LAYOUT_SCROLL_KEPT, APP_LAYOUT_FAILURE_KEEPS), KESTRO_STATUS_OK);
    EXPECT_EQ(found_in("shared"), (std::vector<size_t>{1}));
    // Copying the whole document leaves out hidden and covered words: the first image keeps only
    // "alpha" and the second only "shared". Images are parted by a blank line.
    EXPECT_EQ(copied(true), "alpha\n\nshared\n\ncharlie");
}

TEST_F(TextWords, CopyTakesTheSelectedImageOrEveryImage) {
    three_images();
    // With nothing hidden, each image's words come one per line, and a blank line parts the
    // images.
    EXPECT_EQ(copied(true), "alpha\nshared\n\nbravo\nshared\n\ncharlie");
    // Once image 1 is selected, Ctrl+C copies that image alone, and the status names it "image 2",
    // counting from one.
    app->view.selected_image_id = app->workspace.tile_sets[1].id;
    key(SDLK_C, SDL_KMOD_CTRL);
    char *text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "bravo\nshared");
    SDL_free(text);
    EXPECT_NE(std::string(app->workspace.status_text).find("image 2"), std::string::npos)
        << app->workspace.status_text;
}

TEST_F(TextWords, PrivateDetailsAreBlackedOutAsOneEditThatUndoes) {
    add_image(600, {{"write", 40}, {"bob@example.com", 100}, {"+44-20-7946-0958", 200}, {"2024-01-15", 300}});
    add_image(600, {{"nothing", 40}});
    show_preview(app);
    app_draw_frame(app);
    // Ctrl+Shift+B covers the e-mail address and the phone number in the first image, two areas in
    // all. It leaves the date and the second image alone.
    key(SDLK_B, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT));
    EXPECT_EQ(kestro_document_black_out_count(app->workspace.document, 0), 2u);
    EXPECT_EQ(kestro_document_black_out_count(app->workspace.document, 1), 0u);
    EXPECT_NE(std::string(app->workspace.status_text).find("2 blacked out"), std::string::npos)
        << app->workspace.status_text;
    EXPECT_TRUE(found_in("example").empty());
    EXPECT_EQ(found_in("2024"), (std::vector<size_t>{0})) << "a date is no phone number";
    // A second time finds them all covered already.
    key(SDLK_B, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT));
    EXPECT_EQ(kestro_document_black_out_count(app->workspace.document, 0), 2u);
    // One undo removes both areas, so they were added as a single edit, and the address is found
    // again.
    ASSERT_TRUE(app_undo(app));
    EXPECT_EQ(kestro_document_black_out_count(app->workspace.document, 0), 0u);
    EXPECT_EQ(found_in("example"), (std::vector<size_t>{0}));
}

TEST_F(TextWords, PrivateDetailsWaitForTheTextToBeRead) {
    const Band band[] = {{600, kWhite}};
    add_banded_image(app, 1000, band, 512);
    show_preview(app);
    app_draw_frame(app);
    // This image has no words stored yet, so nothing is covered. The call asks for the text
    // instead and says so in the status line.
    EXPECT_EQ(app_text_black_out_private(app), 0u);
    EXPECT_TRUE(app->text.wanted_for_find) << "the text is asked for";
    EXPECT_NE(std::string(app->workspace.status_text).find("Reading the text first"), std::string::npos)
        << app->workspace.status_text;
}

// The frame's pixels of the current match's colour, over white, left and right of `split`.
struct LitPixels {
    int sheets = 0;
    int strip = 0;
};

// Scans every pixel below the toolbar, four bytes to a pixel. The toolbar height and the split are
// in units, so both are multiplied by the display scale to match the frame's pixels.
LitPixels lit_pixels(SDL_Surface *frame, float split, float scale) {
    LitPixels lit;
    for (int y = static_cast<int>(APP_TOOLBAR_HEIGHT * scale); y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x) {
            const auto *p = static_cast<const uint8_t *>(frame->pixels) + y * frame->pitch + x * 4;
            // Orange over white: full red, green and blue well apart.
            if (p[0] > 240 && p[1] > 150 && p[1] < 200 && p[2] > 80 && p[2] < 130)
                ++(x < split * scale ? lit.sheets : lit.strip);
        }
    return lit;
}

TEST_F(TextWords, TheFindBarLightsTheTypedPhraseAndBringsBothPanesToIt) {
    add_image(600, {{"alpha", 40}});
    // The needle sits at row 8000 of a 9000-row image, far below the first screen, so finding it
    // has to scroll both panes.
    add_image(9000, {{"filler", 100}, {"needle", 8000}, {"haystack", 8600}});
    show_preview(app);
    app_draw_frame(app);
    key(SDLK_F, SDL_KMOD_CTRL);
    EXPECT_TRUE(app->view.find_bar_open);
    SDL_Event typed{};
    typed.type = SDL_EVENT_TEXT_INPUT;
    // Each text input is appended to the query, building "Needle"; the match is still found
    // despite the capital.
    typed.text.text = "Need";
    send(typed);
    typed.text.text = "le";
    send(typed);
    EXPECT_STREQ(app->text.find_query, "Needle");
    const kestro_text_match *match = app_find_current(app);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->source, 1u);
    EXPECT_GT(app->workspace.editor_scroll, 0.0f) << "the page strip moved to the match";
    EXPECT_GT(app->workspace.preview_scroll, 0.0f) << "the sheets followed";

    float width = 0, height = 0;
    ASSERT_TRUE(app_output_size(app, &width, &height));
    // The frame is rendered after the scroll, so the lit match is in view in both panes.
    SDL_Surface *frame = render_frame();
    ASSERT_NE(frame, nullptr);
    // The x of the page strip pane, in units, splits the frame into the sheets on the left and the
    // strip on the right.
    const LitPixels lit = lit_pixels(frame, app_page_strip_pane(app, width).x, scale);
    SDL_DestroySurface(frame);
    EXPECT_GT(lit.sheets, 0) << "the match is lit on the sheet";
    EXPECT_GT(lit.strip, 0) << "the match is lit in the page strip";

    const float zoom = app->view.preview_scale;
    // While the bar is open, keys go to the query: minus does not zoom, and Backspace drops the
    // last letter instead of removing an image. Escape closes only the bar, and the app keeps
    // running.
    key(SDLK_MINUS);
    EXPECT_EQ(app->view.preview_scale, zoom) << "a character typed into the bar does not zoom";
    key(SDLK_BACKSPACE);
    EXPECT_STREQ(app->text.find_query, "Needl");
    EXPECT_EQ(app->workspace.tile_set_count, 2u) << "Backspace edits the query, not the document";
    key(SDLK_ESCAPE);
    EXPECT_FALSE(app->view.find_bar_open);
    EXPECT_TRUE(app->view.running);
}

}  // namespace
