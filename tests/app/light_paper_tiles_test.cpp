// Light paper in the preview: with the toggle on, a dark capture is drawn in
// both panes with its lightness inverted and its hues kept, read again from
// its file; a light one is drawn as it is; undo, and turning it off, bring
// the dark capture back; the key, the button and the overflow menu's row all
// toggle it as one undoable edit.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "output_document.h"

namespace {

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kLightText{235, 235, 235, 255};
constexpr Rgba kDarkText{30, 30, 30, 255};
constexpr Rgba kLinkBlue{30, 100, 250, 255};

bool near(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// What the export prints for a pixel of a dark image on light paper.
Rgba printed_light(Rgba colour) {
    uint8_t rgb[3] = {colour.r, colour.g, colour.b};
    kestro_lightness_invert_pixel(rgb);
    return {rgb[0], rgb[1], rgb[2], colour.a};
}

// A chat-like capture: lines of "text" 12 rows high every 30 rows, each line
// ending in a blue link, on a background of another colour.
PixelPainter chat(Rgba background, Rgba text) {
    return [=](uint32_t x, uint32_t y) {
        const bool line = y % 30 >= 9 && y % 30 < 21;
        if (!line || x < 40 || x >= 560) return background;
        if (x >= 440) return kLinkBlue;
        return x % 14 < 9 ? text : background;
    };
}

class LightPaperPreview : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
    }

    std::string write_chat(const std::string &name, Rgba background, Rgba text, uint32_t height = 1200) {
        const std::string path = dir + "/" + name;
        write_png(path, 600, height, chat(background, text));
        return path;
    }

    void settle() {
        ASSERT_TRUE(turn_until([&] { return !app_light_paper_pending(app); }))
            << "the images never came to show as the toggle wants";
        turn();
    }

    bool in_panes(const SDL_Surface *frame, int y) const {
        return y >= static_cast<int>(APP_TOOLBAR_HEIGHT) &&
               y < frame->h - static_cast<int>(APP_STATUS_BAR_HEIGHT);
    }

    // Pixels of the two panes (not the toolbar or the status bar) that differ between two frames.
    int pane_differences(SDL_Surface *a, SDL_Surface *b) {
        int differ = 0;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; in_panes(a, y) && x < a->w; ++x)
                differ += pixel_of(a, x, y) != pixel_of(b, x, y);
        return differ;
    }

    // For each colour of the dark capture: how many pane pixels showed it
    // before, how many of those show its light print after, per pane.
    struct Mapped {
        int sheets_before = 0, sheets_after = 0, strip_before = 0, strip_after = 0;
    };
    Mapped mapped(SDL_Surface *before, SDL_Surface *after, Rgba from, Rgba to) {
        Mapped m;
        for (int y = 0; y < before->h; ++y)
            for (int x = 0; in_panes(before, y) && x < before->w; ++x) {
                if (!near(pixel_of(before, x, y), from, 2)) continue;
                const bool printed = near(pixel_of(after, x, y), to, 4);
                if (x < before->w / 2)
                    ++m.sheets_before, m.sheets_after += printed;
                else
                    ++m.strip_before, m.strip_after += printed;
            }
        return m;
    }

    void toggle() { app_run_toolbar_action(app, TOOLBAR_LIGHT_PAPER); }

    std::string dir;
};

TEST_F(LightPaperPreview, ADarkCaptureIsDrawnInvertedWithItsHuesKeptAndUndoBringsItBack) {
    // One page: cut on the light print, a longer capture may break elsewhere and move its pixels.
    const std::string path = write_chat("dark chat.png", kBlack, kLightText, 500);
    import_file(app, path);
    ASSERT_TRUE(kestro_document_dark_background(app->workspace.document, 0));
    ASSERT_EQ(app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS), KESTRO_STATUS_OK);
    SDL_Surface *before = render_frame();
    ASSERT_NE(before, nullptr);

    toggle();
    settle();
    EXPECT_STREQ(app->workspace.status_text, "Light paper on — dark captures print dark text on white");
    SDL_Surface *after = render_frame();
    ASSERT_NE(after, nullptr);
    const Rgba blue_printed = printed_light(kLinkBlue);
    ASSERT_GT(blue_printed.b, blue_printed.r + 100) << "the fixture's blue must print blue";
    const struct {
        const char *what;
        Rgba from, to;
    } cases[] = {
        {"the black background prints white", kBlack, kWhite},
        {"the light text prints dark", kLightText, printed_light(kLightText)},
        {"the blue link stays the same blue", kLinkBlue, blue_printed},
    };
    for (const auto &c : cases) {
        const Mapped m = mapped(before, after, c.from, c.to);
        EXPECT_GT(m.sheets_before, 200) << c.what << ": the sheets showed the colour";
        EXPECT_GT(m.strip_before, 200) << c.what << ": the page strip showed the colour";
        EXPECT_EQ(m.sheets_after, m.sheets_before) << c.what << " in the sheets";
        EXPECT_EQ(m.strip_after, m.strip_before) << c.what << " in the page strip";
    }

    ASSERT_TRUE(app_undo(app));
    EXPECT_FALSE(app->workspace.light_paper);
    settle();
    SDL_Surface *undone = render_frame();
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(pane_differences(before, undone), 0) << "undo shows the capture as it was";

    ASSERT_TRUE(app_redo(app));
    settle();
    SDL_Surface *redone = render_frame();
    ASSERT_NE(redone, nullptr);
    EXPECT_EQ(pane_differences(after, redone), 0) << "redo inverts it again";

    toggle();
    settle();
    EXPECT_STREQ(app->workspace.status_text, "Light paper off — dark captures print as they are");
    SDL_Surface *off = render_frame();
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(pane_differences(before, off), 0) << "turned off, the capture shows as it was";
    for (SDL_Surface *frame : {before, after, undone, redone, off})
        SDL_DestroySurface(frame);
}

TEST_F(LightPaperPreview, ALightCaptureIsLeftAsItIs) {
    import_file(app, write_chat("light chat.png", kWhite, kDarkText));
    ASSERT_FALSE(kestro_document_dark_background(app->workspace.document, 0));
    ASSERT_EQ(app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS), KESTRO_STATUS_OK);
    SDL_Surface *before = render_frame();
    ASSERT_NE(before, nullptr);
    toggle();
    EXPECT_FALSE(app_light_paper_pending(app)) << "a light capture is never read again";
    settle();
    SDL_Surface *after = render_frame();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(app->workspace.light_paper);
    EXPECT_EQ(pane_differences(before, after), 0);
    SDL_DestroySurface(before);
    SDL_DestroySurface(after);
}

// A dark and a light capture in one document, brought in by the import
// pipeline (the long one arrives in bands, into strips of the renderer's
// own format): only the dark one turns.
TEST_F(LightPaperPreview, OnlyTheDarkImageOfADocumentTurns) {
    const std::string dark = write_chat("dark.png", kBlack, kLightText, 3000);
    const std::string light = write_chat("light.png", kWhite, kDarkText, 600);
    path_batch batch{};
    ASSERT_TRUE(path_batch_append(&batch, dark.c_str()));
    ASSERT_TRUE(path_batch_append(&batch, light.c_str()));
    app_import_batch(app, &batch);
    path_batch_destroy(&batch);
    ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
    ASSERT_EQ(app->workspace.tile_set_count, 2u);

    toggle();
    settle();
    EXPECT_TRUE(app->workspace.tile_sets[0].light);
    EXPECT_FALSE(app->workspace.tile_sets[1].light);
    // Each image's first line, read from its first strip: the dark one printed light, the light one as it
    // was.
    const struct {
        size_t image;
        Rgba background, text, link;
    } cases[] = {
        {0, kWhite, printed_light(kLightText), printed_light(kLinkBlue)},
        {1, kWhite, kDarkText, kLinkBlue},
    };
    for (const auto &c : cases) {
        app_tile_set &set = app->workspace.tile_sets[c.image];
        ASSERT_TRUE(SDL_SetRenderTarget(app->view.renderer, nullptr));
        SDL_Texture *first = set.tiles[0].texture;
        // Read the strip's own pixels back through a render target.
        SDL_Texture *target =
            SDL_CreateTexture(app->view.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, 600, 30);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(SDL_SetRenderTarget(app->view.renderer, target));
        const SDL_FRect source{0, 0, 600, 30};
        SDL_RenderTexture(app->view.renderer, first, &source, &source);
        SDL_Surface *read = SDL_RenderReadPixels(app->view.renderer, nullptr);
        SDL_SetRenderTarget(app->view.renderer, nullptr);
        SDL_DestroyTexture(target);
        ASSERT_NE(read, nullptr);
        SDL_Surface *rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(read);
        ASSERT_NE(rgba, nullptr);
        const Rgba background = pixel_of(rgba, 300, 2);
        const Rgba text = pixel_of(rgba, 42, 12);
        const Rgba link = pixel_of(rgba, 500, 12);
        SDL_DestroySurface(rgba);
        EXPECT_EQ(background, c.background) << "image " << c.image;
        EXPECT_EQ(text, c.text) << "image " << c.image;
        EXPECT_EQ(link, c.link) << "image " << c.image;
    }
}

// With the toggle already on (as a session brings it back), a dark capture
// imported later is shown inverted once its import has ended.
TEST_F(LightPaperPreview, ADarkCaptureImportedOnLightPaperTurnsAfterItsImport) {
    toggle();
    ASSERT_TRUE(app->workspace.light_paper) << "the toggle is there before any image";
    const std::string dark = write_chat("dark.png", kBlack, kLightText, 900);
    path_batch batch{};
    ASSERT_TRUE(path_batch_append(&batch, dark.c_str()));
    app_import_batch(app, &batch);
    path_batch_destroy(&batch);
    ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
    ASSERT_EQ(app->workspace.tile_set_count, 1u);
    settle();
    EXPECT_TRUE(app->workspace.tile_sets[0].light);

    // Its page breaks are looked for on the light print, as tolvane-export looks for them.
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    ASSERT_EQ(app_decode_image(dark.c_str(), &info, &surface), KESTRO_STATUS_OK);
    kestro_cut_profile_scan printed{};
    ASSERT_EQ(app_scan_inverted_profile(static_cast<const uint8_t *>(surface->pixels), info.width,
                                        info.height, static_cast<size_t>(surface->pitch), nullptr, &printed),
              KESTRO_STATUS_OK);
    SDL_DestroySurface(surface);
    const kestro_source &source = app->workspace.document->sources[0];
    ASSERT_EQ(source.cut_profile_rows, info.height);
    EXPECT_EQ(std::memcmp(source.cut_profile, printed.profile, info.height), 0);
    kestro_cut_profile_scan_end(&printed);
}

// Every way to the toggle is the same undoable edit, and turns the dark capture.
TEST_F(LightPaperPreview, TheKeyTheButtonAndTheMenuRowToggleAlike) {
    const std::string path = write_chat("dark chat.png", kBlack, kLightText);
    const struct {
        const char *how;
        int width;
        std::function<void()> run;
    } ways[] = {
        {"Ctrl+Shift+I", 1440, [&] { key(SDLK_I, SDL_KMOD_CTRL | SDL_KMOD_SHIFT); }},
        {"the toolbar button", 1440,
         [&] {
             float width = 0, height = 0;
             ASSERT_TRUE(app_output_size(app, &width, &height));
             click(app_toolbar_button_x(width, TOOLBAR_LIGHT_PAPER) + 17, 29);
         }},
        {"the overflow menu's row at the smallest window", APP_MINIMUM_WINDOW_WIDTH,
         [&] {
             float width = 0, height = 0;
             ASSERT_TRUE(app_output_size(app, &width, &height));
             click(app_toolbar_overflow_rect(width).x + 17, 29);
             ASSERT_TRUE(app->view.toolbar_menu_open);
             const SDL_FRect menu = app_toolbar_menu_rect(app, width);
             int32_t row = 0;
             while (app_toolbar_menu_action(width, row) != TOOLBAR_LIGHT_PAPER) {
                 ASSERT_NE(app_toolbar_menu_action(width, row), 0) << "the menu lists light paper";
                 ++row;
             }
             const SDL_FRect rect = app_toolbar_menu_row_rect(menu, row);
             click(rect.x + rect.w / 2, rect.y + rect.h / 2);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        stop();
        start(way.width, APP_MINIMUM_WINDOW_HEIGHT);
        import_file(app, path);
        ASSERT_EQ(app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS),
                  KESTRO_STATUS_OK);
        turn();
        way.run();
        EXPECT_TRUE(app->workspace.light_paper);
        EXPECT_STREQ(app->workspace.status_text, "Light paper on — dark captures print dark text on white");
        settle();
        EXPECT_TRUE(app->workspace.tile_sets[0].light);
        ASSERT_TRUE(app_undo(app));
        EXPECT_STREQ(app->workspace.status_text, "Undone: light paper");
        EXPECT_FALSE(app->workspace.light_paper);
        settle();
        EXPECT_FALSE(app->workspace.tile_sets[0].light);
    }
}

// An image an edit takes out while it is read (or part way through being
// filled) is left; once undo brings it back it is read again and turns.
TEST_F(LightPaperPreview, AnImageTakenOutWhileItIsReadTurnsWhenItComesBack) {
    import_file(app, write_chat("dark one.png", kBlack, kLightText, 500));
    import_file(app, write_chat("dark two.png", kBlack, kLightText, 500));
    ASSERT_EQ(app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS), KESTRO_STATUS_OK);
    toggle();
    turn();
    ASSERT_NE(app->workspace.light_job, nullptr) << "the first image is being read";
    const uint64_t first_id = app->workspace.tile_sets[0].id;
    ASSERT_TRUE(app_remove_image(app, 0));
    settle();
    ASSERT_EQ(app->workspace.tile_set_count, 1u);
    EXPECT_TRUE(app->workspace.tile_sets[0].light) << "the image left behind turns";

    // As if the image had left when half its strips were filled.
    app->workspace.tile_sets[0].light_partial = true;
    ASSERT_TRUE(app_light_paper_pending(app)) << "a half-filled image is filled again";
    settle();
    EXPECT_FALSE(app->workspace.tile_sets[0].light_partial);

    ASSERT_TRUE(app_undo(app));
    ASSERT_EQ(app->workspace.tile_set_count, 2u);
    ASSERT_EQ(app->workspace.tile_sets[0].id, first_id);
    settle();
    EXPECT_TRUE(app->workspace.tile_sets[0].light) << "the image brought back turns too";
    EXPECT_TRUE(app->workspace.tile_sets[1].light);
}

// A file that changed since it was read is not shown inverted from its new
// pixels: the image stays as it was, and nothing is tried again and again.
TEST_F(LightPaperPreview, AChangedFileLeavesTheImageAsItWas) {
    const std::string path = write_chat("dark chat.png", kBlack, kLightText);
    import_file(app, path);
    kestro_source_identity identity{};
    kestro_image_info info{};
    SDL_Surface *surface = nullptr;
    ASSERT_EQ(app_decode_source(path.c_str(), nullptr, &info, &surface, &identity), KESTRO_STATUS_OK);
    SDL_DestroySurface(surface);
    app_set_source_identity(app, 0, identity);
    write_png(path, 600, 1300, chat(kBlack, kLightText));

    toggle();
    settle();
    EXPECT_FALSE(app->workspace.tile_sets[0].light);
    EXPECT_TRUE(app->workspace.tile_sets[0].light_failed);
}

}  // namespace
