// The export pipeline against the plainest way of writing the same file:
// every sheet composing from sources decoded again, on the writer's thread.
// Decoding once per run and composing on another thread must not change a
// byte; progress, cancel and failures must leave the destination as it was.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "command_line.h"
#include "output_document.h"

namespace {

// Adds a temporary directory, set in SetUp, that holds the generated sources and every output file
// of a test.
class ExportPipeline : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
    }

    // Sources of different widths and lengths, striped so that a slice drawn
    // from the wrong rows or the wrong source changes the bytes.
    void show_mixed_document() {
        const struct {
            uint32_t width, height;
            uint8_t tint;
        } sources[] = {{667, 1800, 0}, {1042, 700, 80}, {480, 3000, 160}, {900, 500, 220}};
        // Each path is numbered by tile_set_count before its import, so the four sources get
        // distinct file names.
        for (const auto &s : sources) {
            const std::string path =
                dir + "/source-" + std::to_string(app->workspace.tile_set_count) + ".png";
            write_png(path, s.width, s.height, [&s](uint32_t x, uint32_t y) {
                // The shade steps every 7 rows and every 13 columns and is offset by the tint. For
                // example, x = 0, y = 0 and tint 80 give {80, 175, 80, 255}, and y = 7 raises the
                // shade to 117, so rows taken from the wrong place change the bytes.
                const auto shade = static_cast<uint8_t>((y / 7 * 37 + x / 13 * 11 + s.tint) % 256);
                return Rgba{shade, static_cast<uint8_t>(255 - shade), s.tint, 255};
            });
            import_file(app, path);
        }
        build_layout(app);
        // More slices than sources means at least one source was split across pages, so the
        // comparisons cover slices cut from inside a source.
        ASSERT_GT(app->workspace.layout.slice_count, app->workspace.tile_set_count)
            << "sources span several pages";
    }

    std::string dir;
};

// Collects the sheets_written value of every progress call. The default cancel_after of UINT64_MAX
// never asks the run to stop.
struct ProgressLog {
    std::vector<uint64_t> written;
    uint64_t cancel_after = UINT64_MAX;
};

bool log_progress(void *user, const app_export_progress *progress) {
    auto *log = static_cast<ProgressLog *>(user);
    log->written.push_back(progress->sheets_written);
    // Returning false asks the run to cancel. With cancel_after at 2, the first call whose count
    // reaches 2 stops it.
    return progress->sheets_written < log->cancel_after;
}

TEST_F(ExportPipeline, WritesTheSameBytesAsComposingEverySheetFromFreshDecodes) {
    show_mixed_document();
    const struct {
        uint64_t columns;
        int32_t for_print;
        kestro_pdf_encoding encoding;
    } cases[] = {{1, 0, KESTRO_PDF_ENCODING_FLATE},
                 {2, 1, KESTRO_PDF_ENCODING_RUN_LENGTH},
                 {3, 0, KESTRO_PDF_ENCODING_FLATE},
                 {2, 0, KESTRO_PDF_ENCODING_RUN_LENGTH}};
    // Each case changes the column count, print mode or encoding, so every combination must give
    // identical bytes by both routes.
    for (const auto [columns, for_print, encoding] : cases) {
        SCOPED_TRACE("columns " + std::to_string(columns) + ", for print " + std::to_string(for_print) +
                     ", encoding " + std::to_string(encoding));
        OutputJob job(app, columns, 0.05f, KESTRO_PAGE_NUMBER_BOTTOM_CENTER, for_print, encoding);
        const std::string plain = dir + "/plain.pdf", piped = dir + "/piped.pdf";
        // The writer compresses the plain way's Flate sheets itself, on its own thread.
        ASSERT_EQ(kestro_pdf_write_stream(plain.c_str(), app_export_sheet_count(&job.request), encoding,
                                          app_pdf_acquire_page, app_pdf_release_page, &job.context),
                  KESTRO_STATUS_OK);
        app_export_result result{};
        ASSERT_EQ(app_export_run(&job.request, piped.c_str(), &result), KESTRO_STATUS_OK);
        // The piped run, which decodes once and composes on another thread, must match the plain
        // file byte for byte.
        EXPECT_EQ(read_file(piped), read_file(plain));
        EXPECT_FALSE(result.canceled);
        EXPECT_EQ(result.stats.pages, job.stats.pages);
        EXPECT_EQ(result.stats.min_dpi, job.stats.min_dpi);
        EXPECT_EQ(result.stats.max_dpi, job.stats.max_dpi);
    }
}

TEST_F(ExportPipeline, ReportsEverySheetInOrderAndCancelsWhenAsked) {
    show_mixed_document();
    OutputJob job(app, 1, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 0, KESTRO_PDF_ENCODING_FLATE);
    const uint64_t sheets = app_export_sheet_count(&job.request);
    ASSERT_GE(sheets, 4u);
    const std::string destination = dir + "/out.pdf";

    ProgressLog complete;
    job.request.progress = log_progress;
    job.request.progress_user = &complete;
    app_export_result result{};
    ASSERT_EQ(app_export_run(&job.request, destination.c_str(), &result), KESTRO_STATUS_OK);
    // Every sheet index below the count must be reported at least once, and the reported values
    // must never go backwards.
    for (uint64_t k = 0; k < sheets; ++k)
        EXPECT_NE(std::find(complete.written.begin(), complete.written.end(), k), complete.written.end())
            << "sheet " << k << " was never reported";
    EXPECT_TRUE(std::is_sorted(complete.written.begin(), complete.written.end()));

    const std::string before = read_file(destination);
    // A mode set by the test lets the later stat show whether the canceled run kept the existing
    // file's permissions.
    ASSERT_EQ(chmod(destination.c_str(), 0640), 0);
    ProgressLog canceled;
    canceled.cancel_after = 2;
    job.request.progress_user = &canceled;
    // The run must stop with canceled set and no pages counted, and leave the earlier file in
    // place.
    EXPECT_NE(app_export_run(&job.request, destination.c_str(), &result), KESTRO_STATUS_OK);
    EXPECT_TRUE(result.canceled);
    EXPECT_EQ(result.stats.pages, 0u);
    EXPECT_EQ(read_file(destination), before) << "a canceled export leaves the old file";
    struct stat info {};
    ASSERT_EQ(stat(destination.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Temporary files starting with ".tolvane-" must all be gone after the cancel.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tolvane-"))
            << entry.path() << " was left behind";
}

TEST_F(ExportPipeline, SourceThatNoLongerDecodesFailsTheRunWithoutAFile) {
    show_mixed_document();
    OutputJob job(app, 2, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 0, KESTRO_PDF_ENCODING_FLATE);
    // The source file is removed after the job is built, so the failure comes from decoding during
    // the run.
    std::filesystem::remove(app->workspace.tile_sets[2].path);
    const std::string destination = dir + "/out.pdf";
    app_export_result result{};
    EXPECT_EQ(app_export_run(&job.request, destination.c_str(), &result), KESTRO_STATUS_CORRUPT_IMAGE);
    EXPECT_FALSE(result.canceled);
    EXPECT_EQ(result.stats.pages, 0u);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(ExportPipeline, RefusesARequestWithoutSheetsOrDestination) {
    show_mixed_document();
    OutputJob job(app, 1);
    // Every field starts nonzero, so the later checks show that the run clears the result even
    // when it rejects the empty destination.
    app_export_result result{{7, 7, 7}, true, true, 7};
    EXPECT_EQ(app_export_run(&job.request, "", &result), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(result.stats.pages, 0u) << "the result is cleared first";
    EXPECT_FALSE(result.canceled);
    EXPECT_FALSE(result.source_changed);
    EXPECT_EQ(app_export_run(nullptr, (dir + "/x.pdf").c_str(), &result), KESTRO_STATUS_INVALID_ARGUMENT);
    // Zero slices is refused just like a null request or an empty path, and none of the three
    // calls creates the file.
    job.request.slice_count = 0;
    EXPECT_EQ(app_export_run(&job.request, (dir + "/x.pdf").c_str(), &result),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.pdf"));
}

}  // namespace
