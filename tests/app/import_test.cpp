// The import pipeline driven end to end on the offscreen driver: real PNG
// files decoded on the decode thread, committed on the main thread, and the
// status line, document, tile sets, row prints and cut profiles that result.
#include <SDL3_image/SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace {

using Painter = std::function<void(uint32_t x, uint32_t y, uint8_t *rgba)>;

void paint_white(uint32_t, uint32_t, uint8_t *rgba) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 255;
}

// Lines of "text" 14 rows tall every 24 rows; rows outside them are plain white background.
constexpr uint32_t kLinePitch = 24;
constexpr uint32_t kInkTop = 5;
constexpr uint32_t kInkBottom = 19;

bool is_ink_row(uint32_t y) {
    return y % kLinePitch >= kInkTop && y % kLinePitch < kInkBottom;
}

void paint_text_rows(uint32_t x, uint32_t y, uint8_t *rgba) {
    paint_white(x, y, rgba);
    if (is_ink_row(y) && x >= 40 && x % 9 < 5) rgba[0] = rgba[1] = rgba[2] = 30;
}

SDL_Surface *make_surface(uint32_t width, uint32_t height, const Painter &paint) {
    SDL_Surface *surface = SDL_CreateSurface(int(width), int(height), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        auto *row = static_cast<uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (uint32_t x = 0; x < width; ++x)
            paint(x, y, row + 4 * size_t(x));
    }
    return surface;
}

std::string write_png(const std::string &dir, const std::string &name, uint32_t width, uint32_t height,
                      const Painter &paint = paint_white) {
    const std::string path = dir + "/" + name;
    SDL_Surface *surface = make_surface(width, height, paint);
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_TRUE(IMG_SavePNG(surface, path.c_str())) << SDL_GetError();
    SDL_DestroySurface(surface);
    return path;
}

std::string write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The batch's summary; `first_skipped` names the first file skipped and why.
// English counts: "1 image", "0 images", "2 images".
std::string counted(size_t count, const std::string &noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string summary(size_t imported, size_t skipped, size_t images, size_t pages,
                    const std::string &first_skipped = "") {
    const std::string text = "Imported " + std::to_string(imported) + ", skipped " + std::to_string(skipped) +
                             " - " + counted(images, "image") + ", " + counted(pages, "page");
    return first_skipped.empty() ? text : text + " · Skipped " + first_skipped;
}

// Drops every import event the decode thread tries to push, so SDL_PushEvent fails.
bool SDLCALL drop_import_events(void *userdata, SDL_Event *event) {
    return event->type != *static_cast<const Uint32 *>(userdata);
}

class ImportTest : public AppFixture {
  protected:
    std::string status() const { return app->workspace.status_text; }

    // Starts the window again on the named renderer, which the fixture's SDL_Quit forgets.
    void use_renderer(const char *name) {
        stop();
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, name);
        start(1440, 900);
        ASSERT_STREQ(SDL_GetRendererName(app->view.renderer), name);
    }

    // The file committed next, and the ones behind it; null when there is none.
    app_import_job *in_flight(size_t place = 0) const {
        return place < app->import.job_count ? app->import.jobs[place] : nullptr;
    }

    void import(const std::vector<std::string> &paths) {
        path_batch batch{};
        for (const std::string &path : paths)
            ASSERT_TRUE(path_batch_append(&batch, path.c_str()));
        app_import_batch(app, &batch);
        path_batch_destroy(&batch);
    }

    void import_and_wait(const std::vector<std::string> &paths) {
        import(paths);
        ASSERT_TRUE(turn_until([&] { return !app->import.busy; }))
            << "the batch never finished: " << status();
    }

    // Routes exactly one import event, so a test can look between two files of a batch.
    bool handle_one_import_event(int timeout_ms = 20000) {
        const Uint64 deadline = SDL_GetTicks() + Uint64(timeout_ms);
        while (SDL_GetTicks() <= deadline) {
            SDL_PumpEvents();
            SDL_Event event;
            if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, app->view.import_event, app->view.import_event) ==
                1) {
                app_handle_event(app, &event);
                return true;
            }
            SDL_Delay(1);
        }
        return false;
    }

    void drop(SDL_EventType type, const char *path = nullptr, bool on_window = true) {
        SDL_Event event{};
        event.type = type;
        event.drop.windowID = on_window ? SDL_GetWindowID(app->view.window) : 0;
        event.drop.data = path;
        send(event);
    }

    uint32_t max_texture_size() const {
        const Sint64 value = SDL_GetNumberProperty(SDL_GetRendererProperties(app->view.renderer),
                                                   SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 4096);
        return value <= 0 ? 4096 : uint32_t(SDL_min(value, Sint64{UINT32_MAX}));
    }

    std::string source_path(size_t index) const {
        kestro_source_info info{};
        if (kestro_document_source_at(app->workspace.document, index, &info) != KESTRO_STATUS_OK) return "";
        return info.path;
    }

    std::vector<uint8_t> profile_of(size_t source) const {
        const kestro_source &s = app->workspace.document->sources[source];
        return std::vector<uint8_t>(s.cut_profile, s.cut_profile + s.cut_profile_rows);
    }

    std::vector<uint64_t> page_heights() const {
        std::vector<uint64_t> heights;
        for (size_t p = 0; p < app->workspace.layout.page_count; ++p)
            heights.push_back(app->workspace.layout.pages[p].height);
        return heights;
    }

    std::vector<kestro_split_hint> hints_of(size_t source) const {
        std::vector<kestro_split_hint> hints(
            kestro_document_split_hint_count(app->workspace.document, source));
        for (size_t i = 0; i < hints.size(); ++i)
            EXPECT_EQ(kestro_document_split_hint_at(app->workspace.document, source, i, &hints[i]),
                      KESTRO_STATUS_OK);
        return hints;
    }

    void expect_idle() const {
        EXPECT_FALSE(app->import.busy);
        EXPECT_EQ(app->import.paths.count, 0u);
        EXPECT_EQ(app->import.paths.items, nullptr);
        EXPECT_EQ(app->import.next, 0u);
        EXPECT_EQ(app->import.job_count, 0u);
    }

    // Strips of at most `max_size` rows, each cut into as few columns as a
    // texture of at most `max_size` pixels across takes: one for any image
    // not wider than that.
    void expect_tiles_cover(const app_tile_set &set, uint32_t max_size) const {
        const size_t columns = (size_t{set.width} + max_size - 1) / max_size;
        ASSERT_EQ(set.tile_count, (size_t{set.height} + max_size - 1) / max_size * columns);
        uint32_t next_row = 0;
        for (size_t i = 0; i < set.tile_count; ++i) {
            const app_tile &tile = set.tiles[i];
            ASSERT_NE(tile.texture, nullptr) << "tile " << i;
            EXPECT_EQ(tile.y, next_row) << "tile " << i;
            EXPECT_EQ(tile.x, i % columns * max_size) << "tile " << i;
            EXPECT_EQ(tile.height, SDL_min(max_size, set.height - tile.y)) << "tile " << i;
            EXPECT_EQ(tile.width, SDL_min(max_size, set.width - tile.x)) << "tile " << i;
            float w = 0, h = 0;
            ASSERT_TRUE(SDL_GetTextureSize(tile.texture, &w, &h));
            EXPECT_EQ(w, float(tile.width)) << "tile " << i;
            EXPECT_EQ(h, float(tile.height)) << "tile " << i;
            SDL_ScaleMode mode = SDL_SCALEMODE_NEAREST;
            ASSERT_TRUE(SDL_GetTextureScaleMode(tile.texture, &mode));
            EXPECT_EQ(mode, SDL_SCALEMODE_LINEAR) << "tile " << i;
            if (i % columns == columns - 1) next_row += tile.height;
        }
        EXPECT_EQ(next_row, set.height) << "the strips must cover every row once";
    }
};

TEST_F(ImportTest, MixedBatchImportsTheGoodFilesAndSkipsEveryBadOne) {
    const std::string dir = temp_dir();
    const std::string tall = write_png(dir, "tall.png", 1000, 3000, paint_text_rows);
    const std::string wide = write_png(dir, "wide.png", 400, 300);
    const std::string missing = dir + "/missing.png";
    const std::string not_image = write_file(dir + "/notes.png", "plain text, not an image\n");
    const std::string truncated = write_file(dir + "/truncated.png", read_file(tall).substr(0, 100));

    import_and_wait({missing, tall, not_image, truncated, wide});

    // 3000 + 16 + 750 layout rows cut into pages of 1131 to 1697 rows: three, or four with a short last one.
    EXPECT_GE(app->workspace.layout.page_count, 3u);
    EXPECT_LE(app->workspace.layout.page_count, 4u);
    EXPECT_EQ(status(), summary(2, 3, 2, app->workspace.layout.page_count, "missing.png: not found"));
    EXPECT_STREQ(app->import.skip_list,
                 "Skipped notes.png: unsupported image format\nSkipped truncated.png: the file is truncated");
    float width = 0, height = 0;
    ASSERT_TRUE(app_output_size(app, &width, &height));
    app->view.pointer_y = 100;
    EXPECT_FALSE(app_pointer_hover_now(app).skip_list);
    app->view.pointer_y = height - 5;
    EXPECT_TRUE(app_pointer_hover_now(app).skip_list) << "the status line lists the others when hovered";
    EXPECT_TRUE(app_frame_needed(app)) << "hovering the status line draws the list";
    app_draw_frame(app);
    app->view.pointer_y = 100;
    expect_idle();
    EXPECT_TRUE(app->workspace.layout_ready);
    EXPECT_EQ(app->import.imported, 2u);
    EXPECT_EQ(app->import.skipped, 3u);

    ASSERT_EQ(kestro_document_source_count(app->workspace.document), 2u);
    ASSERT_EQ(app->workspace.tile_set_count, 2u);
    const struct {
        std::string path;
        uint32_t width, height;
    } expected[] = {{tall, 1000, 3000}, {wide, 400, 300}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].path);
        kestro_source_info info{};
        ASSERT_EQ(kestro_document_source_at(app->workspace.document, i, &info), KESTRO_STATUS_OK);
        EXPECT_EQ(std::string(info.path), expected[i].path);
        EXPECT_EQ(info.width, expected[i].width);
        EXPECT_EQ(info.height, expected[i].height);
        const app_tile_set &set = app->workspace.tile_sets[i];
        EXPECT_EQ(std::string(set.path), expected[i].path);
        EXPECT_NE(set.path, info.path) << "the tile set keeps its own copy of the path";
        EXPECT_EQ(set.width, expected[i].width);
        EXPECT_EQ(set.height, expected[i].height);
        expect_tiles_cover(set, max_texture_size());
    }
}

TEST_F(ImportTest, PlainWhiteImagesAreAllQuietRowsAndCutAtTheIdealHeight) {
    const std::string dir = temp_dir();
    const struct {
        uint32_t width, height;
        std::vector<uint64_t>
            pages;  // ceil(1000 h / w) layout rows, cut every 1414 while more than 1696 remain
    } cases[] = {
        {1000, 1414, {1414}},        // fits on one page
        {1000, 3000, {1414, 1586}},  //
        {500, 1500, {1414, 1586}},   // half the rows per layout unit
        {1000, 1697, {1414, 283}},   // one row more than the tallest page
        {1000, 5000, {1414, 1414, 1414, 758}},
    };
    for (const auto &c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        SCOPED_TRACE(name);
        app_clear_document(app);
        import_and_wait({write_png(dir, name, c.width, c.height)});
        ASSERT_EQ(app->workspace.tile_set_count, 1u) << status();
        EXPECT_TRUE(hints_of(0).empty()) << "the import suggests no breaks of its own";
        EXPECT_EQ(profile_of(0), std::vector<uint8_t>(c.height, 255)) << "every row of white is a clean cut";
        EXPECT_EQ(page_heights(), c.pages);
    }
}

TEST_F(ImportTest, TextLikeImageIsCutOnBlankRowsInsideEachSearchWindow) {
    const std::string dir = temp_dir();
    import_and_wait({write_png(dir, "text.png", 1000, 8000, paint_text_rows)});
    ASSERT_EQ(app->workspace.tile_set_count, 1u) << status();
    const std::vector<uint8_t> profile = profile_of(0);
    ASSERT_EQ(profile.size(), 8000u);
    for (uint32_t y = 1; y < 8000; ++y)
        ASSERT_EQ(profile[y] == 255, !is_ink_row(y) && !is_ink_row(y - 1))
            << "row " << y << ": only a blank row under a blank row is a clean cut";

    // A row a unit: each break lies within 212 rows of 1414 below the page's start.
    const std::vector<uint64_t> pages = page_heights();
    ASSERT_GE(pages.size(), 5u);
    uint64_t start = 0;
    for (size_t p = 0; p + 1 < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        EXPECT_GE(pages[p], 1414u - 212);
        EXPECT_LE(pages[p], 1414u + 212);
        start += pages[p];
        EXPECT_FALSE(is_ink_row(uint32_t(start - 1)) || is_ink_row(uint32_t(start)))
            << "the cut above row " << start << " must run through white space, not through a line of text";
    }
}

TEST_F(ImportTest, SearchWindowReachesExactly212RowsEitherSideOfTheIdealBreak) {
    // Dark everywhere but one white row: inside the first break's window
    // [1414 - 212, 1414 + 212] it takes the break, just outside it nothing does.
    const std::string dir = temp_dir();
    const struct {
        uint32_t white_row;
        uint64_t first_page;
    } cases[] = {{1202, 1202}, {1626, 1626}, {1201, 1414}, {1627, 1414}};
    for (const auto &c : cases) {
        SCOPED_TRACE("white row " + std::to_string(c.white_row));
        const auto paint = [&](uint32_t x, uint32_t y, uint8_t *rgba) {
            paint_white(x, y, rgba);
            if (y != c.white_row) rgba[0] = rgba[1] = rgba[2] = 30;
        };
        app_clear_document(app);
        import_and_wait({write_png(dir, "bands " + std::to_string(c.white_row) + ".png", 1000, 3000, paint)});
        ASSERT_EQ(app->workspace.tile_set_count, 1u) << status();
        // Clean but after a dark row: 0.82 + 0.18 x 30/255, which keeps 0.52 at the window's edge.
        EXPECT_NEAR(profile_of(0)[c.white_row], 255 * (0.82 + 0.18 * 30.0 / 255.0), 0.5);
        EXPECT_EQ(page_heights().front(), c.first_page);
    }
}

TEST_F(ImportTest, ProgressCountsTheImagesFinishedBeforeTheCurrentOne) {
    const std::string dir = temp_dir();
    // One file at a time, so that each event routed is the next file's.
    app->import.decoders = 1;
    import({write_png(dir, "a.png", 300, 200), write_png(dir, "b.png", 300, 200),
            write_png(dir, "c.png", 300, 200)});

    // File k of n shows (k - 1) x 100 / n percent, truncated: 66, not 67.
    EXPECT_EQ(status(), "Processing 1/3 (0%)");
    ASSERT_TRUE(handle_one_import_event());
    EXPECT_EQ(status(), "Processing 2/3 (33%)");
    ASSERT_TRUE(handle_one_import_event());
    EXPECT_EQ(status(), "Processing 3/3 (66%)");
    ASSERT_TRUE(handle_one_import_event());
    // 3 x 667 layout rows and two gaps: 2033 rows need two pages of at most 1697.
    EXPECT_EQ(status(), summary(3, 0, 3, 2));
    expect_idle();
}

TEST_F(ImportTest, SummaryCountsTheImagesOfEarlierBatchesToo) {
    const std::string dir = temp_dir();
    import_and_wait({write_png(dir, "first.png", 300, 200)});
    EXPECT_EQ(status(), summary(1, 0, 1, 1));
    import_and_wait({write_file(dir + "/empty.png", ""), write_png(dir, "second.png", 300, 200)});
    EXPECT_EQ(status(),
              summary(1, 1, 2, app->workspace.layout.page_count, "empty.png: unsupported image format"));
    EXPECT_EQ(source_path(1), dir + "/second.png");
}

TEST_F(ImportTest, LayoutThatCannotBeBuiltKeepsThePreviousOneAndSaysWhy) {
    const std::string dir = temp_dir();
    import_and_wait({write_png(dir, "first.png", 300, 200)});
    ASSERT_TRUE(app->workspace.layout_ready);
    const kestro_page *pages = app->workspace.layout.pages;
    const size_t page_count = app->workspace.layout.page_count;
    app->workspace.layout_options.min_page_height = 0;  // options the build refuses

    import_and_wait({write_png(dir, "second.png", 300, 200)});
    EXPECT_EQ(status(), std::string("Layout failed: ") +
                            kestro_status_text(app->view.locale, KESTRO_STATUS_INVALID_ARGUMENT));
    EXPECT_FALSE(app->workspace.layout_ready);
    EXPECT_EQ(app->workspace.layout.pages, pages) << "the previous layout stays";
    EXPECT_EQ(app->workspace.layout.page_count, page_count);
    EXPECT_EQ(app->workspace.tile_set_count, 2u) << "the image itself was imported";
    expect_idle();
}

// The last session: its images come back in order with their manual breaks
// and the panes' scroll, the changed and the vanished one are left out and the
// first of them named, and files named besides join after them unchecked.
TEST_F(ImportTest, RestoringASessionLeavesOutWhatChangedAndPutsTheRestBack) {
    const std::string dir = temp_dir();
    const std::string tall = write_png(dir, "tall.png", 1000, 3000, paint_text_rows);
    const std::string changed = write_png(dir, "changed.png", 400, 300);
    const std::string gone = write_png(dir, "gone.png", 400, 300);
    const std::string wide = write_png(dir, "wide.png", 400, 300);
    import_and_wait({tall, changed, gone, wide});
    ASSERT_EQ(app->workspace.tile_set_count, 4u) << status();
    kestro_session session{};
    session.editor_scroll = 50.0f;
    for (size_t i = 0; i < 4; ++i) {
        kestro_source_identity identity{};
        ASSERT_EQ(kestro_document_source_identity(app->workspace.document, i, &identity), KESTRO_STATUS_OK);
        ASSERT_EQ(kestro_session_add_image(&session, app->workspace.tile_sets[i].path, &identity),
                  KESTRO_STATUS_OK);
    }
    ASSERT_EQ(kestro_session_add_break(&session, 0, 1210), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_session_add_break(&session, 3, 100), KESTRO_STATUS_OK);
    app_clear_document(app);
    write_png(dir, "changed.png", 400, 300, paint_text_rows);
    std::filesystem::remove(gone);
    const std::string added = write_png(dir, "added.png", 500, 200);
    path_batch more{};
    ASSERT_TRUE(path_batch_append(&more, added.c_str()));

    app_import_restore(app, &session, &more);
    path_batch_destroy(&more);
    EXPECT_EQ(session.image_count, 0u) << "the session is the import's now";
    ASSERT_TRUE(turn_until([&] { return !app->import.busy; })) << status();

    ASSERT_EQ(app->workspace.tile_set_count, 3u) << status();
    const char *const expected_paths[] = {tall.c_str(), wide.c_str(), added.c_str()};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_STREQ(app->workspace.tile_sets[i].path, expected_paths[i]) << "image " << i;
    const auto manual_rows = [&](size_t source) {
        std::vector<uint32_t> rows;
        for (size_t h = 0; h < kestro_document_split_hint_count(app->workspace.document, source); ++h) {
            kestro_split_hint hint{};
            kestro_document_split_hint_at(app->workspace.document, source, h, &hint);
            if (hint.kind == KESTRO_SPLIT_HINT_MANUAL) rows.push_back(hint.row);
        }
        return rows;
    };
    EXPECT_EQ(manual_rows(0), std::vector<uint32_t>{1210});
    EXPECT_EQ(manual_rows(1), std::vector<uint32_t>{100})
        << "the break follows its image past the left-out ones";
    EXPECT_TRUE(manual_rows(2).empty());
    EXPECT_EQ(app->workspace.editor_scroll, 50.0f);
    EXPECT_EQ(status().rfind("Last session restored - 3 images, ", 0), 0u) << status();
    EXPECT_NE(status().find(" · Skipped changed.png: changed since it was added"), std::string::npos)
        << status();
    EXPECT_STREQ(app->import.skip_list, "Skipped gone.png: not found");
    EXPECT_EQ(app->import.restore.image_count, 0u) << "nothing of the session is left to apply";
}

TEST_F(ImportTest, EscapeCancelsAnImportAndKeepsTheWindowAndWhatCameBefore) {
    const std::string dir = temp_dir();
    import_and_wait({write_png(dir, "first.png", 400, 300)});
    import({write_png(dir, "second.png", 400, 300), write_png(dir, "third.png", 400, 300)});
    ASSERT_TRUE(app->import.busy);
    key(SDLK_ESCAPE);
    EXPECT_TRUE(app->view.running) << "Escape during an import must not quit";
    EXPECT_FALSE(app->import.busy);
    EXPECT_EQ(status(), "Import canceled");
    // The decoders still at work return, and what they bring is dropped.
    ASSERT_TRUE(turn_until([&] { return app->import.job_count == 0; }));
    EXPECT_EQ(app->workspace.tile_set_count, 1u);
    EXPECT_TRUE(app->workspace.layout_ready) << "the image from before stays shown";

    key(SDLK_ESCAPE);
    EXPECT_TRUE(app->view.running) << "Escape with an image shown does nothing";
    EXPECT_EQ(app->workspace.tile_set_count, 1u);
    EXPECT_TRUE(app_undo(app)) << "the canceled batch added nothing to undo: the first one is undone";
    EXPECT_EQ(app->workspace.tile_set_count, 0u);
}

TEST_F(ImportTest, BatchThatCannotStartSaysWhy) {
    const struct {
        const char *name;
        std::vector<const char *> paths;
        bool error;
        const char *status;
    } cases[] = {
        {"producer failed", {"/tmp/a.png"}, true, "File dialog error"},
        {"no paths", {}, false, "Import canceled"},
        {"empty path", {"/tmp/a.png", ""}, false, "Unable to queue images: out of memory"},
        {"null path", {"/tmp/a.png", nullptr}, false, "Unable to queue images: out of memory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char *> items;
        for (const char *path : c.paths)
            items.push_back(const_cast<char *>(path));
        char error[] = "dialog failed";
        const path_batch batch{items.data(), items.size(), items.size(), c.error ? error : nullptr};
        app_import_batch(app, &batch);
        EXPECT_EQ(status(), c.status);
        expect_idle();
    }
    EXPECT_EQ(kestro_document_source_count(app->workspace.document), 0u);
}

TEST_F(ImportTest, SecondBatchWhileOneRunsIsRefused) {
    const std::string dir = temp_dir();
    const std::string a = write_png(dir, "a.png", 300, 200), b = write_png(dir, "b.png", 300, 200);
    import({a, b});
    ASSERT_TRUE(app->import.busy);

    import({write_png(dir, "late.png", 300, 200)});
    EXPECT_EQ(status(), "Please wait for the current import to finish");
    EXPECT_EQ(app->import.paths.count, 2u) << "the refused batch must not touch the running one";

    ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
    EXPECT_EQ(status(), summary(2, 0, 2, 1));
    EXPECT_EQ(source_path(0), a);
    EXPECT_EQ(source_path(1), b);
}

TEST_F(ImportTest, ClearDropsTheFileInFlightAndANewBatchStartsAtOnce) {
    const std::string dir = temp_dir();
    const std::string first = write_png(dir, "first.png", 1000, 3000, paint_text_rows);
    const std::string second = write_png(dir, "second.png", 300, 200);
    import({first});
    app_import_job *old = in_flight();
    ASSERT_NE(old, nullptr);
    ASSERT_NE(old->thread, nullptr);
    const uint64_t generation = app->import.generation;

    app_clear_document(app);
    EXPECT_EQ(status(), "Current content cleared");
    EXPECT_EQ(SDL_GetAtomicInt(&old->canceled), 1);
    EXPECT_NE(app->import.generation, generation);
    EXPECT_FALSE(app->import.busy);

    // The old decode has not been handled yet, but it no longer blocks a batch.
    import({second});
    EXPECT_EQ(status(), "Processing 1/1 (0%)");
    EXPECT_TRUE(app->import.busy);
    EXPECT_EQ(in_flight(), old) << "the new batch waits for the old decode to return";

    // Paths pending behind the old decode still make a third batch wait.
    import({second});
    EXPECT_EQ(status(), "Please wait for the current import to finish");

    ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
    EXPECT_EQ(status(), summary(1, 0, 1, 1));
    ASSERT_EQ(kestro_document_source_count(app->workspace.document), 1u);
    EXPECT_EQ(source_path(0), second);
    expect_idle();
}

TEST_F(ImportTest, ClearWithNothingQueuedDiscardsTheLateResult) {
    const std::string dir = temp_dir();
    import({write_png(dir, "first.png", 300, 200)});
    app_clear_document(app);
    ASSERT_TRUE(turn_until([&] { return in_flight() == nullptr; }));
    EXPECT_EQ(status(), "Current content cleared") << "a discarded result shows nothing";
    EXPECT_EQ(kestro_document_source_count(app->workspace.document), 0u);
    EXPECT_EQ(app->workspace.tile_set_count, 0u);
    expect_idle();
}

TEST_F(ImportTest, DecodeThreadBodyReportsWhetherItsEventWasPosted) {
    const std::string path = write_png(temp_dir(), "one.png", 30, 20);
    for (const bool push_fails : {false, true}) {
        SCOPED_TRACE(push_fails ? "push fails" : "push succeeds");
        auto *job = static_cast<app_import_job *>(SDL_calloc(1, sizeof(app_import_job)));
        ASSERT_NE(job, nullptr);
        job->path = SDL_strdup(path.c_str());
        job->event_type = app->view.import_event;
        if (push_fails) SDL_SetEventFilter(drop_import_events, &app->view.import_event);
        const int result = app_import_thread_main(job);
        SDL_SetEventFilter(nullptr, nullptr);

        EXPECT_EQ(result, push_fails ? 1 : 0);
        EXPECT_EQ(SDL_GetAtomicInt(&job->state), push_fails ? APP_JOB_UNPOSTED : APP_JOB_POSTED);
        EXPECT_EQ(job->status, KESTRO_STATUS_OK);
        ASSERT_NE(job->surface, nullptr);
        EXPECT_EQ(job->info.width, 30u);
        EXPECT_EQ(job->info.height, 20u);
        SDL_Event event{};
        const int queued =
            SDL_PeepEvents(&event, 1, SDL_GETEVENT, app->view.import_event, app->view.import_event);
        EXPECT_EQ(queued, push_fails ? 0 : 1);
        if (queued == 1) {
            EXPECT_EQ(event.user.data1, job);
            EXPECT_EQ(event.user.data2, nullptr);
            EXPECT_EQ(event.user.code, 0);
        }
        app_import_job_destroy(job);
    }
}

TEST_F(ImportTest, JobWhoseEventWasLostIsCommittedWhenTheQueueIsEmpty) {
    const std::string path = write_png(temp_dir(), "lost.png", 300, 200);
    SDL_SetEventFilter(drop_import_events, &app->view.import_event);
    import({path});
    app_import_job *job = in_flight();
    ASSERT_NE(job, nullptr);
    const Uint64 deadline = SDL_GetTicks() + 20000;
    while (SDL_GetAtomicInt(&job->state) == APP_JOB_RUNNING && SDL_GetTicks() < deadline)
        SDL_Delay(1);
    SDL_SetEventFilter(nullptr, nullptr);
    ASSERT_EQ(SDL_GetAtomicInt(&job->state), APP_JOB_UNPOSTED);
    EXPECT_FALSE(SDL_HasEvent(app->view.import_event));

    turn();
    EXPECT_EQ(status(), summary(1, 0, 1, 1));
    EXPECT_EQ(source_path(0), path);
    expect_idle();
}

TEST_F(ImportTest, TallImageIsUploadedAsFullWidthStrips) {
    const uint32_t max_size = max_texture_size();
    const uint32_t height = 2 * max_size + max_size / 2;
    SDL_Surface *surface = make_surface(8, height, paint_white);
    ASSERT_NE(surface, nullptr);
    const kestro_image_info info{KESTRO_IMAGE_FORMAT_PNG, 8, height};
    EXPECT_EQ(app_commit_decoded_image(app, "tall.png", &info, surface), KESTRO_STATUS_OK);
    SDL_DestroySurface(surface);

    ASSERT_EQ(app->workspace.tile_set_count, 1u);
    EXPECT_EQ(app->workspace.tile_sets[0].tile_count, 3u);
    expect_tiles_cover(app->workspace.tile_sets[0], max_size);
    EXPECT_EQ(source_path(0), "tall.png");
}

TEST_F(ImportTest, CommitRefusesImagesItCannotShowAndLeavesNoTrace) {
    SDL_Surface *small = make_surface(40, 30, paint_white);
    ASSERT_NE(small, nullptr);
    SDL_Surface *no_pixels = SDL_CreateSurfaceFrom(40, 30, SDL_PIXELFORMAT_RGBA32, nullptr, 0);
    ASSERT_NE(no_pixels, nullptr) << SDL_GetError();
    const struct {
        const char *name;
        const SDL_Surface *surface;
        kestro_image_info info;
        kestro_status status;
    } cases[] = {
        {"no surface", nullptr, {KESTRO_IMAGE_FORMAT_PNG, 40, 30}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"no pixels", no_pixels, {KESTRO_IMAGE_FORMAT_PNG, 40, 30}, KESTRO_STATUS_INVALID_ARGUMENT},
        // Seams are searched over info's size: a taller info would read past the pixels.
        {"info taller than the pixels",
         small,
         {KESTRO_IMAGE_FORMAT_PNG, 40, 3000},
         KESTRO_STATUS_INVALID_ARGUMENT},
        {"info wider than the pixels",
         small,
         {KESTRO_IMAGE_FORMAT_PNG, 41, 30},
         KESTRO_STATUS_INVALID_ARGUMENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app_commit_decoded_image(app, "x.png", &c.info, c.surface), c.status);
        EXPECT_EQ(app->workspace.tile_set_count, 0u);
        EXPECT_EQ(kestro_document_source_count(app->workspace.document), 0u);
    }
    SDL_DestroySurface(no_pixels);
    SDL_DestroySurface(small);
}

TEST_F(ImportTest, DroppedFilesImportAsOneBatch) {
    const std::string dir = temp_dir();
    const std::string a = write_png(dir, "a.png", 300, 200), b = write_png(dir, "b.png", 200, 300);
    drop(SDL_EVENT_DROP_BEGIN);
    EXPECT_EQ(status(), "Release to import the selected images");
    EXPECT_TRUE(app->import.drop_queue.collecting);
    drop(SDL_EVENT_DROP_FILE, a.c_str());
    drop(SDL_EVENT_DROP_FILE, b.c_str());
    EXPECT_FALSE(app->import.busy) << "nothing starts before the drop completes";
    drop(SDL_EVENT_DROP_COMPLETE);

    EXPECT_EQ(status(), "Processing 1/2 (0%)");
    EXPECT_FALSE(app->import.drop_queue.collecting);
    EXPECT_EQ(app->import.drop_queue.count, 0u);
    ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
    EXPECT_EQ(status(), summary(2, 0, 2, app->workspace.layout.page_count));
    EXPECT_EQ(source_path(0), a);
    EXPECT_EQ(source_path(1), b);
}

TEST_F(ImportTest, DropWithARejectedFileImportsNothing) {
    const std::string dir = temp_dir();
    drop(SDL_EVENT_DROP_BEGIN);
    drop(SDL_EVENT_DROP_FILE, write_png(dir, "a.png", 300, 200).c_str());
    drop(SDL_EVENT_DROP_FILE, "");
    EXPECT_EQ(status(), "Unable to accept the dropped file");
    EXPECT_TRUE(app->import.drop_rejected);
    drop(SDL_EVENT_DROP_FILE, write_png(dir, "b.png", 300, 200).c_str());
    drop(SDL_EVENT_DROP_COMPLETE);

    EXPECT_EQ(status(), "Unable to accept the dropped file");
    EXPECT_FALSE(app->import.drop_rejected);
    EXPECT_EQ(app->import.drop_queue.count, 0u);
    EXPECT_FALSE(app->import.drop_queue.collecting);
    expect_idle();
    turn();
    EXPECT_EQ(kestro_document_source_count(app->workspace.document), 0u);
}

TEST_F(ImportTest, FilesHandedOverOutsideADropAreEachABatch) {
    const std::string dir = temp_dir();
    const std::string a = write_png(dir, "a.png", 300, 200);
    drop(SDL_EVENT_DROP_FILE, a.c_str(), false);
    EXPECT_EQ(status(), "Processing 1/1 (0%)");
    drop(SDL_EVENT_DROP_FILE, write_png(dir, "b.png", 300, 200).c_str(), false);
    EXPECT_EQ(status(), "Please wait for the current import to finish");
    ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
    EXPECT_EQ(status(), summary(1, 0, 1, 1));
    EXPECT_EQ(source_path(0), a);
}

}  // namespace

// The document keeps what each file was when it came in; an export of a
// document whose file has changed since would cut new pixels at the old breaks.
TEST_F(ImportTest, ExportStopsAtASourceChangedSinceItWasImportedAndWritesNothing) {
    const std::string dir = temp_dir();
    const struct {
        const char *name;
        std::function<void(const std::string &path)> change;
    } cases[] = {
        {"other pixels of the same size",
         [&](const std::string &path) {
             write_png(dir, "other.png", 300, 600, paint_text_rows);
             std::filesystem::rename(dir + "/other.png", path);
         }},
        {"one byte edited, size and time kept",
         [](const std::string &path) {
             struct stat before {};
             ASSERT_EQ(stat(path.c_str(), &before), 0);
             std::string content = read_file(path);
             content[content.size() / 2] = static_cast<char>(content[content.size() / 2] ^ 0x20);
             { std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << content; }
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"deleted", [](const std::string &path) { std::filesystem::remove(path); }},
        {"moved away", [&](const std::string &path) { std::filesystem::rename(path, dir + "/moved.png"); }},
    };
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(cases); ++i)
        paths.push_back(write_png(dir, "source-" + std::to_string(i) + ".png", 300, 600));
    import_and_wait(paths);
    ASSERT_EQ(app->workspace.tile_set_count, paths.size()) << status();
    for (size_t i = 0; i < paths.size(); ++i) {
        kestro_source_identity identity{};
        ASSERT_EQ(kestro_document_source_identity(app->workspace.document, i, &identity), KESTRO_STATUS_OK);
        const std::string content = read_file(paths[i]);
        EXPECT_EQ(identity.size, content.size());
        EXPECT_EQ(identity.fingerprint,
                  kestro_fingerprint(reinterpret_cast<const uint8_t *>(content.data()), content.size()));
    }
    const std::string destination = dir + "/out.pdf";
    app_pdf_stats stats{};
    ASSERT_EQ(app_export_pdf(app, destination.c_str(), 1, 0, 0, 0.08f, &stats), KESTRO_STATUS_OK)
        << "every source unchanged";
    std::filesystem::remove(destination);

    // From the last source back, so that the first changed one is the one just changed.
    for (size_t i = std::size(cases); i-- > 0;) {
        SCOPED_TRACE(cases[i].name);
        cases[i].change(paths[i]);
        EXPECT_EQ(app_export_pdf(app, destination.c_str(), 1, 0, 0, 0.08f, &stats),
                  KESTRO_STATUS_SOURCE_CHANGED);
        EXPECT_FALSE(std::filesystem::exists(destination));
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path() << " was left";
    }
}

TEST_F(ImportTest, APipeInTheBatchIsSkippedAtOnce) {
    const std::string dir = temp_dir();
    const std::string fifo = dir + "/pipe.png";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = write_png(dir, "good.png", 200, 300);
    // Nobody writes to the pipe: an import that opened it for reading would wait forever.
    import_and_wait({fifo, good});
    EXPECT_EQ(app->import.imported, 1u);
    EXPECT_EQ(app->import.skipped, 1u);
    std::filesystem::remove(fifo);
}

// --- Long images arrive in bands -------------------------------------------------

// A strip's pixels, read back by drawing it unblended into a target of its size.
std::vector<uint8_t> strip_pixels(SDL_Renderer *renderer, SDL_Texture *strip) {
    float w = 0, h = 0;
    SDL_GetTextureSize(strip, &w, &h);
    SDL_Texture *target =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, int(w), int(h));
    if (target == nullptr) return {};
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(strip, &mode);
    SDL_SetTextureBlendMode(strip, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(renderer, target);
    SDL_RenderTexture(renderer, strip, nullptr, nullptr);
    SDL_Surface *read = SDL_RenderReadPixels(renderer, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetTextureBlendMode(strip, mode);
    SDL_DestroyTexture(target);
    SDL_Surface *rgba = read != nullptr ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888) : nullptr;
    SDL_DestroySurface(read);
    std::vector<uint8_t> pixels;
    for (int y = 0; rgba != nullptr && y < rgba->h; ++y) {
        const auto *row = static_cast<const uint8_t *>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        pixels.insert(pixels.end(), row, row + 4 * size_t(rgba->w));
    }
    SDL_DestroySurface(rgba);
    return pixels;
}

// Text lines whose blank gaps and ink vary down the image, with
// half-transparent marks, so the profile and the pixels both tell bands apart.
void paint_varied_rows(uint32_t x, uint32_t y, uint8_t *rgba) {
    paint_text_rows(x, y, rgba);
    rgba[0] = uint8_t(rgba[0] ^ (y * 7));
    if ((x + y) % 97 == 0) rgba[3] = uint8_t(x);
    if (y % 613 < 40) rgba[1] = uint8_t(x * y);
}

// An image taller than a band is uploaded band by band and its prints and
// profile are taken band by band; the strips, their pixels, the prints and
// the profile must be exactly those of the same image decoded and committed
// whole. Its top can
// be shown while the rest is still on its way. The software renderer keeps
// its strips in another pixel format than the decoded rows: the main thread
// converts the bands of a file imported alone, the decode thread those of a
// file in a batch.
TEST_F(ImportTest, LongImageImportedInBandsEqualsTheWholeImageCommit) {
    const std::string dir = temp_dir();
    const struct {
        const char *name;
        SDL_PixelFormat format;
        uint32_t width, height;
    } images[] = {
        {"rgba.png", SDL_PIXELFORMAT_RGBA32, 900, 4700},
        {"rgb.png", SDL_PIXELFORMAT_RGB24, 1170, 3001},
        {"one band and a row.png", SDL_PIXELFORMAT_RGBA32, 640, 513},
        {"palette.png", SDL_PIXELFORMAT_INDEX8, 800, 2600},
    };
    for (const auto &c : images) {
        SDL_Surface *painted = make_surface(c.width, c.height, paint_varied_rows);
        ASSERT_NE(painted, nullptr);
        SDL_Surface *saved = SDL_ConvertSurface(painted, c.format);
        SDL_DestroySurface(painted);
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(saved != nullptr && IMG_SavePNG(saved, path.c_str())) << SDL_GetError();
        SDL_DestroySurface(saved);
    }
    const std::string companion = write_png(dir, "companion.png", 40, 20);
    struct Case {
        const char *renderer;
        bool in_batch;
        uint32_t decoders;
        const char *name;
        uint32_t width, height;
    };
    // With two decoders a file opened alone has the free one help it from
    // its first band on; in a batch the help comes once the companion is in,
    // wherever the long image's decode has got to by then.
    const struct {
        const char *renderer;
        bool in_batch;
        uint32_t decoders;
    } ways[] = {
        {"", false, 1}, {"", false, 2}, {"software", false, 1}, {"software", true, 1}, {"software", true, 2}};
    std::vector<Case> cases;
    for (const auto &way : ways)
        for (const auto &image : images)
            cases.push_back(
                {way.renderer, way.in_batch, way.decoders, image.name, image.width, image.height});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.renderer[0] != '\0' ? " on the software renderer" : "") +
                     (c.in_batch ? " in a batch" : "") + (c.decoders > 1 ? " with two decoders" : ""));
        if (c.renderer[0] != '\0' && std::string(SDL_GetRendererName(app->view.renderer)) != c.renderer) {
            ASSERT_NO_FATAL_FAILURE(use_renderer(c.renderer));
        }
        const std::string path = dir + "/" + c.name;

        app_clear_document(app);
        ASSERT_TRUE(turn_until([&] { return in_flight() == nullptr; }));
        app->import.decoders = c.decoders;
        import(c.in_batch ? std::vector<std::string>{path, companion} : std::vector<std::string>{path});
        // Bands are taken here before any event is routed, so the job cannot be handled before they are seen.
        app_import_job *job = in_flight();
        ASSERT_NE(job, nullptr);
        // In a batch the image's size comes ahead of its first rows.
        app_streamed_image top{};
        const auto rows_came = [&] { return app_import_streamed_image(app, &top) && top.rows_taken > 0; };
        const Uint64 deadline = SDL_GetTicks() + 20000;
        while (!rows_came() && SDL_GetTicks() < deadline) {
            app_take_decoded_bands(app);
            SDL_Delay(1);
        }
        EXPECT_NE(job->intake, nullptr) << "the image never came in bands";
        if (!c.in_batch) {
            while (app_import_streamed_image(app, &top) && top.rows_taken < c.height &&
                   SDL_GetTicks() < deadline) {
                app_take_decoded_bands(app);
                SDL_Delay(1);
            }
            EXPECT_EQ(SDL_GetAtomicInt(&job->help),
                      c.decoders > 1 ? APP_IMPORT_HELP_GIVEN : APP_IMPORT_HELP_NONE)
                << "a free decoder should help a file opened alone, and only a free one";
        }
        EXPECT_TRUE(app_import_streamed_image(app, &top));
        EXPECT_TRUE(top.tile_count > 0 && top.tiles != nullptr && top.tiles[0].texture != nullptr);
        EXPECT_GT(top.rows_taken, 0u);
        EXPECT_LE(top.rows_taken, c.height);
        EXPECT_EQ(top.width, c.width);
        ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
        EXPECT_FALSE(app_import_streamed_image(app, &top)) << "the image is in the document now";
        const size_t whole_index = c.in_batch ? 2 : 1;
        ASSERT_EQ(app->workspace.tile_set_count, whole_index) << status();

        kestro_image_info info{};
        SDL_Surface *whole = nullptr;
        ASSERT_EQ(app_decode_image(path.c_str(), &info, &whole), KESTRO_STATUS_OK);
        ASSERT_EQ(app_commit_decoded_image(app, path.c_str(), &info, whole), KESTRO_STATUS_OK);
        SDL_DestroySurface(whole);
        ASSERT_EQ(app->workspace.tile_set_count, whole_index + 1);

        // What the window keeps of the file and its rows, whichever way the pixels came.
        kestro_source_identity identity{};
        EXPECT_EQ(kestro_document_source_identity(app->workspace.document, 0, &identity), KESTRO_STATUS_OK);
        EXPECT_EQ(identity.size, read_file(path).size());
        ASSERT_EQ(app->workspace.document->sources[0].row_print_count,
                  app->workspace.document->sources[whole_index].row_print_count);
        EXPECT_EQ(std::memcmp(app->workspace.document->sources[0].row_prints,
                              app->workspace.document->sources[whole_index].row_prints,
                              c.height * sizeof(kestro_row_print)),
                  0)
            << "the banded rows' fingerprints differ from the whole image's";
        const app_tile_set &banded = app->workspace.tile_sets[0];
        const app_tile_set &reference = app->workspace.tile_sets[whole_index];
        expect_tiles_cover(banded, max_texture_size());
        ASSERT_EQ(banded.tile_count, reference.tile_count);
        for (size_t i = 0; i < banded.tile_count; ++i) {
            EXPECT_EQ(banded.tiles[i].y, reference.tiles[i].y) << "strip " << i;
            EXPECT_EQ(banded.tiles[i].height, reference.tiles[i].height) << "strip " << i;
            SDL_BlendMode banded_mode = SDL_BLENDMODE_NONE, reference_mode = SDL_BLENDMODE_NONE;
            SDL_GetTextureBlendMode(banded.tiles[i].texture, &banded_mode);
            SDL_GetTextureBlendMode(reference.tiles[i].texture, &reference_mode);
            EXPECT_EQ(banded_mode, reference_mode) << "strip " << i;
            const auto format_of = [](SDL_Texture *texture) {
                return SDL_GetNumberProperty(SDL_GetTextureProperties(texture),
                                             SDL_PROP_TEXTURE_FORMAT_NUMBER, 0);
            };
            EXPECT_EQ(format_of(banded.tiles[i].texture), format_of(reference.tiles[i].texture))
                << "strip " << i << " is stored in another pixel format, which every frame would convert";
            const std::vector<uint8_t> got = strip_pixels(app->view.renderer, banded.tiles[i].texture);
            EXPECT_FALSE(got.empty()) << "strip " << i << " could not be read back";
            EXPECT_TRUE(got == strip_pixels(app->view.renderer, reference.tiles[i].texture))
                << "strip " << i << " holds other pixels";
        }
        const std::vector<uint8_t> banded_profile = profile_of(0);
        EXPECT_EQ(banded_profile.size(), c.height) << "the banded image has no whole profile";
        EXPECT_TRUE(banded_profile == profile_of(whole_index))
            << "the banded rows' cut profile differs from the whole image's";
    }
}

// The rows and columns of `image` (ABGR8888) that `tile` holds, as strip_pixels reads them.
std::vector<uint8_t> tile_region(const SDL_Surface *image, const app_tile &tile) {
    std::vector<uint8_t> pixels;
    for (uint32_t y = tile.y; y < tile.y + tile.height; ++y) {
        const auto *row = static_cast<const uint8_t *>(image->pixels) + size_t{y} * size_t(image->pitch);
        pixels.insert(pixels.end(), row + 4 * size_t{tile.x}, row + 4 * (size_t{tile.x} + tile.width));
    }
    return pixels;
}

// Screenshots of 5K displays are wider than the software renderer's
// textures: each strip is cut into columns the renderer takes, for an image
// decoded whole or in bands, opened alone (its bands converted on the main
// thread) or in a batch (on the decode thread), and every tile holds the
// image's own pixels.
TEST_F(ImportTest, ImageWiderThanATextureIsShownInColumns) {
    ASSERT_NO_FATAL_FAILURE(use_renderer("software"));
    const uint32_t max_size = max_texture_size();
    const std::string dir = temp_dir();
    const struct {
        const char *name;
        uint32_t width, height;
    } images[] = {
        {"one column more.png", max_size + 1, 500},  // decoded whole
        {"5k.png", max_size + 904, 2000},            // decoded in bands
    };
    std::vector<std::string> paths;
    for (const auto &image : images)
        paths.push_back(write_png(dir, image.name, image.width, image.height, paint_varied_rows));
    const std::vector<std::vector<std::string>> batches = {{paths[0]}, {paths[1]}, paths};
    for (const std::vector<std::string> &batch : batches) {
        SCOPED_TRACE(batch.size() > 1 ? "in a batch" : batch[0]);
        app_clear_document(app);
        import_and_wait(batch);
        EXPECT_EQ(status(), summary(batch.size(), 0, batch.size(), app->workspace.layout.page_count));
        ASSERT_EQ(app->workspace.tile_set_count, batch.size());
        for (size_t i = 0; i < batch.size(); ++i) {
            const app_tile_set &set = app->workspace.tile_sets[i];
            expect_tiles_cover(set, max_size);
            kestro_image_info info{};
            SDL_Surface *whole = nullptr;
            ASSERT_EQ(app_decode_image(batch[i].c_str(), &info, &whole), KESTRO_STATUS_OK);
            SDL_Surface *rgba = SDL_ConvertSurface(whole, SDL_PIXELFORMAT_ABGR8888);
            SDL_DestroySurface(whole);
            ASSERT_NE(rgba, nullptr);
            for (size_t t = 0; t < set.tile_count; ++t)
                EXPECT_TRUE(strip_pixels(app->view.renderer, set.tiles[t].texture) ==
                            tile_region(rgba, set.tiles[t]))
                    << "tile " << t << " at " << set.tiles[t].x << ", " << set.tiles[t].y
                    << " holds other pixels";
            SDL_DestroySurface(rgba);
        }
    }
}

TEST_F(ImportTest, LongImageWithADamagedChunkIsSkippedWithNothingLeftBehind) {
    const std::string dir = temp_dir();
    const std::string good = write_png(dir, "long.png", 800, 6000, paint_varied_rows);
    std::string bytes = read_file(good);
    // A byte inside a later chunk of the image data: that chunk's CRC fails.
    bytes[bytes.size() * 3 / 4] ^= 0x55;
    const std::string damaged = write_file(dir + "/damaged.png", bytes);
    import_and_wait({damaged});
    EXPECT_EQ(status(), summary(0, 1, 0, 0, "damaged.png: corrupt image"));
    EXPECT_EQ(app->workspace.tile_set_count, 0u);
    EXPECT_EQ(kestro_document_source_count(app->workspace.document), 0u);
    expect_idle();
}

TEST_F(ImportTest, ClearStopsALongImageAtItsNextBand) {
    const std::string dir = temp_dir();
    // Taller than a screenshot may be decoded ahead with all its bands queued
    // at once: this one's decoder fills its queue and waits for room, however
    // fast it decodes, so the test sees it mid-image. With two decoders the
    // free one is helping it when the Clear comes, and stops too.
    const std::string path = write_png(dir, "long.png", 1200, 16000, paint_text_rows);
    static_assert(uint64_t{1200} * 16000 > APP_IMPORT_AHEAD_PIXELS);
    for (const uint32_t decoders : {1u, 2u}) {
        SCOPED_TRACE(decoders == 1 ? "one decoder" : "two decoders");
        app->import.decoders = decoders;
        import({path});
        ASSERT_TRUE(turn_until([&] { return in_flight() != nullptr && in_flight()->intake != nullptr; }));
        app_clear_document(app);
        ASSERT_TRUE(turn_until([&] { return in_flight() == nullptr; })) << "the decoder did not stop";
        EXPECT_EQ(app->workspace.tile_set_count, 0u);
        EXPECT_EQ(kestro_document_source_count(app->workspace.document), 0u);
        expect_idle();
    }
}

// An image's progress moves with its bands, but the window is told of it at
// most every 33 ms: a frame for every band would take the main thread from
// the bands themselves.
// In a batch on the software renderer, whose strips are plain memory, the
// main thread offers a long image's first strip as soon as its size comes, and
// the decoder writes its bands into it: from the first band that comes
// without pixels on, the strip's rows all come so. The test takes the bands
// itself once the strip is offered.
TEST_F(ImportTest, InABatchOnTheSoftwareRendererTheDecoderWritesItsBandsIntoTheOfferedStrip) {
    ASSERT_NO_FATAL_FAILURE(use_renderer("software"));
    const std::string dir = temp_dir();
    import({write_png(dir, "tall.png", 600, 6000, paint_text_rows), write_png(dir, "companion.png", 40, 20)});
    app_import_job *job = in_flight();
    ASSERT_NE(job, nullptr);
    app_streamed_image image{};
    const Uint64 deadline = SDL_GetTicks() + 20000;
    while (!(app_import_streamed_image(app, &image) && image.tile_count > 0) && SDL_GetTicks() < deadline) {
        app_take_decoded_bands(app);
        SDL_Delay(1);
    }
    ASSERT_GT(image.tile_count, 0u) << "no strip was made for the image";
    const uint32_t strip_end = image.tiles[0].y + image.tiles[0].height;
    uint32_t next_row = image.rows_taken;
    size_t written = 0, carried_after_written = 0;
    while (next_row < strip_end && SDL_GetTicks() < deadline) {
        app_import_band band{};
        if (!app_band_queue_pop(job->bands, &band)) {
            SDL_Delay(1);
            continue;
        }
        ASSERT_EQ(band.first_row, next_row);
        if (band.pixels == nullptr)
            ++written;
        else if (written > 0)
            ++carried_after_written;
        next_row += band.pixels != nullptr ? static_cast<uint32_t>(band.pixels->h) : band.rows;
        SDL_DestroySurface(band.pixels);
    }
    EXPECT_EQ(next_row, strip_end) << "the strip's rows did not all come";
    EXPECT_GT(written, 0u) << "no band was written into the strip";
    EXPECT_EQ(carried_after_written, 0u) << "bands came with pixels after the strip was written into";
    app_clear_document(app);
    ASSERT_TRUE(turn_until([&] { return in_flight() == nullptr; }));
}

TEST_F(ImportTest, ALongImagesProgressIsShownAtMostEvery33Milliseconds) {
    const std::string dir = temp_dir();
    import({write_png(dir, "long.png", 1200, 16000, paint_text_rows)});
    std::vector<uint64_t> shown_at{app->import.progress_shown_at};
    uint32_t percent = app->import.percent_shown;
    bool moved_within = false;
    ASSERT_TRUE(turn_until([&] {
        if (!app->import.busy) return true;
        if (app->import.progress_shown_at != shown_at.back())
            shown_at.push_back(app->import.progress_shown_at);
        if (app->import.percent_shown != percent) moved_within = true;
        percent = app->import.percent_shown;
        return false;
    }));
    EXPECT_TRUE(moved_within) << "the progress stood still while the image came in";
    for (size_t i = 1; i < shown_at.size(); ++i)
        EXPECT_GE(shown_at[i] - shown_at[i - 1], 33u) << "step " << i << " of " << shown_at.size();
}

// --- Two decode threads ------------------------------------------------------------

// Everything an import leaves in the window, one line per fact, so that two
// imports compare line by line: the status and report, and per image its
// source, file identity, shown rows, row fingerprints, cut profile, hints and strips
// with their pixels, then the layout's pages and slices.
std::vector<std::string> import_result(const App *app) {
    std::vector<std::string> lines{app->workspace.status_text, app->import.skip_note, app->import.skip_list,
                                   "imported " + std::to_string(app->import.imported) + ", skipped " +
                                       std::to_string(app->import.skipped)};
    const auto fingerprint = [](const void *data, size_t size) {
        return std::to_string(kestro_fingerprint(static_cast<const uint8_t *>(data), size));
    };
    const kestro_document *document = app->workspace.document;
    for (size_t i = 0; i < document->source_count; ++i) {
        const kestro_source &source = document->sources[i];
        const std::string name = "image " + std::to_string(i) + ": ";
        lines.push_back(name + source.path + " " + std::to_string(source.width) + "x" +
                        std::to_string(source.height) + " file " + std::to_string(source.identity.size) +
                        " bytes, " + std::to_string(source.identity.fingerprint) + ", shown " +
                        std::to_string(source.shown_top) + ".." + std::to_string(source.shown_bottom) +
                        (source.joins_previous ? " joined" : ""));
        lines.push_back(name + "row prints " + std::to_string(source.row_print_count) + " " +
                        fingerprint(source.row_prints, source.row_print_count * sizeof(kestro_row_print)));
        lines.push_back(name + "cut profile " + std::to_string(source.cut_profile_rows) + " " +
                        fingerprint(source.cut_profile, source.cut_profile_rows));
        for (size_t h = 0; h < source.split_hint_count; ++h) {
            const kestro_split_hint &hint = source.split_hints[h];
            lines.push_back(name + "hint at " + std::to_string(hint.row) + " strength " +
                            std::to_string(hint.strength) + " kind " + std::to_string(hint.kind));
        }
        const app_tile_set &set = app->workspace.tile_sets[i];
        lines.push_back(name + "tile set " + set.path + " " + std::to_string(set.width) + "x" +
                        std::to_string(set.height));
        for (size_t t = 0; t < set.tile_count; ++t) {
            const std::vector<uint8_t> pixels = strip_pixels(app->view.renderer, set.tiles[t].texture);
            lines.push_back(name + "strip at " + std::to_string(set.tiles[t].y) + ", " +
                            std::to_string(set.tiles[t].height) + " rows, pixels " +
                            fingerprint(pixels.data(), pixels.size()));
        }
    }
    for (size_t p = 0; p < app->workspace.layout.page_count; ++p) {
        const kestro_page &page = app->workspace.layout.pages[p];
        lines.push_back("page " + std::to_string(p) + " at " + std::to_string(page.start) + ", " +
                        std::to_string(page.height) + " rows, slices " + std::to_string(page.first_slice) +
                        "+" + std::to_string(page.slice_count));
    }
    for (size_t s = 0; s < app->workspace.layout.slice_count; ++s) {
        const kestro_slice &slice = app->workspace.layout.slices[s];
        lines.push_back("slice " + std::to_string(s) + " of image " + std::to_string(slice.source) +
                        " rows " + std::to_string(slice.source_y) + "+" + std::to_string(slice.source_rows) +
                        " at " + std::to_string(slice.y) + ", " + std::to_string(slice.height));
    }
    return lines;
}

// One thread decodes the files one after another; two decode the next file
// while the previous one is still to be committed. What the window ends up
// with must not tell them apart: same images in batch order, same report;
// also on the software renderer, whose strips keep another pixel format.
TEST_F(ImportTest, TwoDecodeThreadsImportABatchExactlyAsOneDoes) {
    const std::string dir = temp_dir();
    const std::string long_image = write_png(dir, "long.png", 900, 4700, paint_varied_rows);
    const std::vector<std::string> paths = {
        write_png(dir, "screen.png", 600, 1800, paint_varied_rows),  // four bands: fits the band queue
        write_png(dir, "small.png", 300, 200, paint_text_rows),      // decoded whole
        long_image,                                                  // too large to decode ahead of its turn
        write_file(dir + "/truncated.png", read_file(long_image).substr(0, 4000)),
        write_png(dir, "narrow.png", 200, 3000, paint_varied_rows),  // six bands: waits for room ahead
        write_png(dir, "wide.png", 1170, 700, paint_text_rows),
        dir + "/missing.png",
        write_png(dir, "last.png", 400, 900, paint_varied_rows),
    };
    for (const char *renderer : {"", "software"}) {
        SCOPED_TRACE(renderer[0] != '\0' ? "software renderer" : "default renderer");
        if (renderer[0] != '\0') {
            ASSERT_NO_FATAL_FAILURE(use_renderer(renderer));
        }
        // Below the long image's 4.2 million pixels, above every other one's.
        app->import.ahead_pixels = 2000000;

        app->import.decoders = 1;
        import_and_wait(paths);
        ASSERT_EQ(app->workspace.tile_set_count, 6u) << status();
        const std::vector<std::string> one_thread = import_result(app);

        app_clear_document(app);
        app->import.decoders = 2;
        import(paths);
        EXPECT_NE(in_flight(1), nullptr) << "the second file starts on the second thread at once";
        ASSERT_TRUE(turn_until([&] { return !app->import.busy; })) << status();
        EXPECT_EQ(import_result(app), one_thread);
        expect_idle();
    }
}

// The order of commits is the batch's whichever thread returns first: a
// result that comes back early is kept until the one before it is committed.
TEST_F(ImportTest, AFileDecodedBeforeThePreviousOneIsCommittedAfterIt) {
    const std::string dir = temp_dir();
    const std::string first = write_png(dir, "first.png", 900, 2000, paint_varied_rows);
    const std::string second = write_png(dir, "second.png", 300, 200);
    app->import.decoders = 2;
    // The events are lost, so that the test routes them in the order it chooses.
    SDL_SetEventFilter(drop_import_events, &app->view.import_event);
    import({first, second});
    app_import_job *oldest = in_flight(), *ahead = in_flight(1);
    ASSERT_NE(oldest, nullptr);
    ASSERT_NE(ahead, nullptr);
    const auto running = [](app_import_job *job) { return SDL_GetAtomicInt(&job->state) == APP_JOB_RUNNING; };
    const Uint64 deadline = SDL_GetTicks() + 20000;
    while ((running(oldest) || running(ahead)) && SDL_GetTicks() < deadline) {
        app_take_decoded_bands(app);
        SDL_Delay(1);
    }
    SDL_SetEventFilter(nullptr, nullptr);
    ASSERT_EQ(SDL_GetAtomicInt(&oldest->state), APP_JOB_UNPOSTED);
    ASSERT_EQ(SDL_GetAtomicInt(&ahead->state), APP_JOB_UNPOSTED);

    app_handle_import_event(app, ahead);
    EXPECT_EQ(app->workspace.tile_set_count, 0u) << "the second file was committed before the first";
    EXPECT_EQ(app->import.next, 0u);
    EXPECT_EQ(in_flight(1), ahead) << "the returned job waits for its turn";
    EXPECT_EQ(ahead->thread, nullptr) << "its thread was not joined";
    EXPECT_TRUE(app->import.busy);

    app_handle_import_event(app, oldest);
    EXPECT_EQ(status(), summary(2, 0, 2, app->workspace.layout.page_count));
    ASSERT_EQ(app->workspace.tile_set_count, 2u);
    EXPECT_EQ(source_path(0), first);
    EXPECT_EQ(source_path(1), second);
    EXPECT_EQ(app->workspace.tile_sets[1].path, second);
    expect_idle();
}

// A decoder done with its file starts on the next one at once, while the
// files before it still wait to be committed; the files in flight are at most
// APP_IMPORT_WINDOW, and the results still come in batch order.
TEST_F(ImportTest, AFreeDecoderStartsTheNextFileWhileTheOnesBeforeItWaitToBeCommitted) {
    const std::string dir = temp_dir();
    std::vector<std::string> files;
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        files.push_back(write_png(dir, name, 300, 200, paint_varied_rows));
    static_assert(APP_IMPORT_WINDOW == 3);
    const auto returned = [](app_import_job *job) {
        const Uint64 deadline = SDL_GetTicks() + 20000;
        while (SDL_GetAtomicInt(&job->state) == APP_JOB_RUNNING && SDL_GetTicks() < deadline)
            SDL_Delay(1);
        return SDL_GetAtomicInt(&job->state) == APP_JOB_UNPOSTED;
    };
    app->import.decoders = 2;
    // The events are lost, so that the test routes them in the order it chooses.
    SDL_SetEventFilter(drop_import_events, &app->view.import_event);
    import(files);
    ASSERT_EQ(app->import.job_count, 2u) << "one file a decoder";
    app_import_job *first = in_flight(), *second = in_flight(1);
    ASSERT_TRUE(returned(first) && returned(second));

    app_handle_import_event(app, second);
    EXPECT_EQ(app->workspace.tile_set_count, 0u) << "the second file was committed before the first";
    ASSERT_EQ(app->import.job_count, 3u) << "the free decoder did not start the third file";
    app_import_job *third = in_flight(2);
    EXPECT_EQ(std::string(third->path), files[2]);
    ASSERT_TRUE(returned(third));
    app_handle_import_event(app, third);
    EXPECT_EQ(app->import.job_count, 3u) << "a fourth file started with three waiting";
    EXPECT_EQ(app->workspace.tile_set_count, 0u);

    SDL_SetEventFilter(nullptr, nullptr);
    app_handle_import_event(app, first);
    EXPECT_EQ(app->workspace.tile_set_count, 3u)
        << "the files waiting behind the first were not committed with it";
    ASSERT_TRUE(turn_until([&] { return !app->import.busy; })) << status();
    ASSERT_EQ(app->workspace.tile_set_count, files.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(source_path(i), files[i]) << "file " << i;
    expect_idle();
}

// Both decoders stop, however far each one is: the first waiting for room in
// its band queue, the second for its turn to decode a large image; nothing
// they made stays behind (the sanitizer build checks for leaks).
TEST_F(ImportTest, ClearOrQuitWithTwoFilesInFlightStopsAndFreesBoth) {
    const std::string dir = temp_dir();
    const std::string first = write_png(dir, "first.png", 1200, 4000, paint_text_rows);
    const std::string second = write_png(dir, "second.png", 1200, 4000, paint_varied_rows);
    const struct {
        const char *name;
        std::function<void()> stop;
    } cases[] = {
        {"Clear",
         [&] {
             app_clear_document(app);
             EXPECT_EQ(status(), "Current content cleared");
             ASSERT_TRUE(turn_until([&] { return in_flight() == nullptr; })) << "a decoder did not stop";
         }},
        {"quit", [&] { app_stop_import_jobs(app); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        app->import.decoders = 2;
        app->import.ahead_pixels = 1000000;
        import({first, second});
        ASSERT_NE(in_flight(), nullptr);
        ASSERT_NE(in_flight(1), nullptr);
        c.stop();
        EXPECT_EQ(app->import.job_count, 0u);
        EXPECT_EQ(app->workspace.tile_set_count, 0u);
        EXPECT_EQ(kestro_document_source_count(app->workspace.document), 0u);
    }
}
