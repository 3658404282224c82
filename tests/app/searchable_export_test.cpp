// Searchable exports: words drawn into a capture must come back out of the PDF
// where they were drawn, the text layer must not change a pixel of the page,
// readers must agree on it, a canceled run must leave nothing, and missing
// language data must be plain in the tool and in the window.
#include <SDL3_ttf/SDL_ttf.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "output_document.h"
#include "recognizer.h"
#include "scoped_variable.h"

namespace fs = std::filesystem;

namespace {

// A word as drawn into the capture, in the capture's pixels.
struct DrawnWord {
    std::string text;
    SDL_Rect box;
};

// A word as pdftotext -bbox reads it, in points from the page's top left.
struct FoundWord {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

std::vector<FoundWord> words_of_page(const std::string &pdf, int page) {
    const CommandResult result = run("pdftotext -q -bbox -f " + std::to_string(page) + " -l " +
                                     std::to_string(page) + " " + quoted(pdf) + " -");
    std::vector<FoundWord> words;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        FoundWord word{};
        char text[512];
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%511[^<]",
                        &word.x_min, &word.y_min, &word.x_max, &word.y_max, text) == 5) {
            word.text = text;
            words.push_back(word);
        }
    }
    return words;
}

bool have_tools() {
    return std::system(
               "command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null && "
               "command -v qpdf >/dev/null && command -v mutool >/dev/null") == 0;
}

// Stands in for the engine: two words per region, at fixed places in it.
kestro_status stub_create(const char *languages, void **out) {
    *out = nullptr;
    if (std::string(languages) == "none") return KESTRO_STATUS_NOT_FOUND;
    *out = new int(0);
    return KESTRO_STATUS_OK;
}
kestro_status stub_recognize(void *, const kestro_pdf_page *, uint32_t, const app_text_region *regions,
                             size_t count, const SDL_AtomicInt *, kestro_pdf_text_layer *out) {
    for (size_t k = 0; k < count; ++k) {
        const auto x = static_cast<int32_t>(regions[k].x), y = static_cast<int32_t>(regions[k].y);
        if (kestro_pdf_text_layer_add(out, x + 10, y + 10, x + 200, y + 40, y + 34, "Tolvane", 7) !=
                KESTRO_STATUS_OK ||
            kestro_pdf_text_layer_add(out, x + 220, y + 10, x + 300, y + 40, y + 34,
                                      "\xE6\x96\x87\xE5\xAD\x97", 6) != KESTRO_STATUS_OK)
            return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    return KESTRO_STATUS_OK;
}
void stub_destroy(void *instance) {
    delete static_cast<int *>(instance);
}
constexpr app_recognizer_engine kStub{stub_create, stub_recognize, stub_destroy};

bool has_ink(const kestro_pdf_page &page, const app_text_region &region) {
    for (uint32_t y = region.y; y < region.y + region.height; ++y)
        for (uint32_t x = region.x; x < region.x + region.width; ++x)
            if (page.rgb[(size_t{y} * page.width + x) * 3] < 128) return true;
    return false;
}

// Stands in for a slow engine: a region with ink takes long to read and gives one word.
kestro_status slow_recognize(void *, const kestro_pdf_page *page, uint32_t, const app_text_region *regions,
                             size_t count, const SDL_AtomicInt *, kestro_pdf_text_layer *out) {
    for (size_t k = 0; k < count; ++k) {
        if (!has_ink(*page, regions[k])) continue;
        SDL_Delay(400);
        const auto x = static_cast<int32_t>(regions[k].x), y = static_cast<int32_t>(regions[k].y);
        if (kestro_pdf_text_layer_add(out, x + 10, y + 10, x + 200, y + 40, y + 34, "slow", 4) !=
            KESTRO_STATUS_OK)
            return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    return KESTRO_STATUS_OK;
}
constexpr app_recognizer_engine kSlowStub{stub_create, slow_recognize, stub_destroy};

// Stands in for an engine that reads until it is told to stop, as a long
// page keeps Tesseract busy: it says when it has started, waits for the
// cancel flag (ten seconds at most) and tells what ended the wait.
struct StopwatchEngine {
    SDL_AtomicInt started{};
    SDL_AtomicInt saw_cancel{};
};
StopwatchEngine g_waiting_engine;

kestro_status waiting_recognize(void *, const kestro_pdf_page *, uint32_t, const app_text_region *, size_t,
                                const SDL_AtomicInt *cancel, kestro_pdf_text_layer *) {
    SDL_SetAtomicInt(&g_waiting_engine.started, 1);
    const Uint64 give_up = SDL_GetTicks() + 10000;
    while (SDL_GetTicks() < give_up) {
        if (cancel != nullptr && SDL_GetAtomicInt(const_cast<SDL_AtomicInt *>(cancel)) != 0) {
            SDL_SetAtomicInt(&g_waiting_engine.saw_cancel, 1);
            return KESTRO_STATUS_CANCELED;
        }
        SDL_Delay(1);
    }
    return KESTRO_STATUS_OK;
}
constexpr app_recognizer_engine kWaitingStub{stub_create, waiting_recognize, stub_destroy};

class SearchableExport : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
    }

    // A white capture with the words drawn in black by the interface font at
    // a desktop page's size, one word a line, lines 40 pixels apart, every
    // other line further right when staggered.
    std::vector<DrawnWord> draw_capture(const std::string &path, const std::vector<std::string> &texts,
                                        float size = 18.0f, bool staggered = true) {
        TTF_Font *font = TTF_OpenFont(TOLVANE_TEST_FONT, size);
        EXPECT_NE(font, nullptr) << SDL_GetError();
        SDL_Surface *capture = SDL_CreateSurface(1000, 1400, SDL_PIXELFORMAT_RGBA32);
        SDL_FillSurfaceRect(capture, nullptr, SDL_MapSurfaceRGBA(capture, 255, 255, 255, 255));
        std::vector<DrawnWord> drawn;
        int y = 60;
        for (const std::string &text : texts) {
            SDL_Surface *word = TTF_RenderText_Blended(font, text.c_str(), 0, SDL_Color{0, 0, 0, 255});
            const int column = staggered ? static_cast<int>(drawn.size() % 2) * 300 : 0;
            const SDL_Rect box{80 + column, y, word->w, word->h};
            SDL_BlitSurface(word, nullptr, capture, &box);
            SDL_DestroySurface(word);
            drawn.push_back({text, box});
            y += 40;
        }
        write_png(path, 1000, 1400, [capture](uint32_t x, uint32_t y) {
            const auto *p = static_cast<const uint8_t *>(capture->pixels) + y * capture->pitch + x * 4;
            return Rgba{p[0], p[1], p[2], 255};
        });
        SDL_DestroySurface(capture);
        TTF_CloseFont(font);
        return drawn;
    }

    // Exports the document with recognition in `languages` and checks that
    // every drawn word comes back, with its text, inside the box it was drawn in.
    // With `read_once`, the capture's own pixels are read before the export,
    // which lays those words on the sheet; else each sheet is read as it is made.
    void expect_words_in_their_boxes(const std::vector<std::string> &texts, const char *languages, float size,
                                     bool staggered, bool read_once = false) {
        const std::string capture = dir + "/capture.png", pdf = dir + "/searchable.pdf";
        const std::vector<DrawnWord> drawn = draw_capture(capture, texts, size, staggered);
        import_file(app, capture);
        build_layout(app);
        OutputJob job(app, 1, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 0, KESTRO_PDF_ENCODING_FLATE);
        job.request.recognizer = app_tesseract_engine();
        job.request.ocr_languages = languages;
        kestro_source_words words{};
        const kestro_source_words *source_words[] = {&words};
        if (read_once) {
            kestro_image_info info{};
            SDL_Surface *image = nullptr;
            ASSERT_EQ(app_decode_source(capture.c_str(), nullptr, &info, &image, nullptr), KESTRO_STATUS_OK);
            const app_image_reading reading{.engine = app_tesseract_engine(),
                                            .languages = languages,
                                            .rgba = static_cast<const uint8_t *>(image->pixels),
                                            .width = info.width,
                                            .height = info.height,
                                            .pitch = static_cast<size_t>(image->pitch)};
            ASSERT_EQ(app_read_image_words(&reading, &words), KESTRO_STATUS_OK);
            SDL_DestroySurface(image);
            job.request.source_words = source_words;
        }
        app_export_result result{};
        ASSERT_EQ(app_export_run(&job.request, pdf.c_str(), &result), KESTRO_STATUS_OK);
        ASSERT_EQ(result.stats.pages, 1u);

        // The capture's pixels to the page's points: the slot's place on the sheet, then the sheet on A4.
        const uint32_t dpi = result.stats.min_dpi;
        const auto sheet_width = static_cast<uint32_t>(kestro_a4_width_px(dpi));
        const auto sheet_height = static_cast<uint32_t>(kestro_a4_height_px(dpi));
        app_text_region slot{};
        ASSERT_EQ(app_sheet_text_regions(&job.request, 0, sheet_width, sheet_height, &slot, 1), 1u);
        const double to_sheet = static_cast<double>(slot.width) / 1000.0;
        const double to_points = 595.0 / sheet_width;
        const double slack = 1.5;  // points: the engine's boxes hug the ink, the drawn ones the font's line
        const std::vector<FoundWord> found = words_of_page(pdf, 1);
        for (const DrawnWord &word : drawn) {
            const double left = (slot.x + word.box.x * to_sheet) * to_points - slack;
            const double top = (slot.y + word.box.y * to_sheet) * to_points - slack;
            const double right = (slot.x + (word.box.x + word.box.w) * to_sheet) * to_points + slack;
            const double bottom = (slot.y + (word.box.y + word.box.h) * to_sheet) * to_points + slack;
            // Chinese has no spaces: the engine may cut a drawn word in two, and the pieces must
            // then lie in its box, in order.
            std::vector<FoundWord> inside;
            for (const FoundWord &f : found) {
                const double cx = (f.x_min + f.x_max) / 2, cy = (f.y_min + f.y_max) / 2;
                if (cx >= left && cx <= right && cy >= top && cy <= bottom) inside.push_back(f);
            }
            std::sort(inside.begin(), inside.end(),
                      [](const FoundWord &a, const FoundWord &b) { return a.x_min < b.x_min; });
            std::string text;
            for (const FoundWord &f : inside) {
                text += f.text;
                EXPECT_TRUE(f.x_min >= left && f.x_max <= right && f.y_min >= top && f.y_max <= bottom)
                    << "\"" << f.text << "\" found at [" << f.x_min << ", " << f.y_min << ", " << f.x_max
                    << ", " << f.y_max << "], drawn in [" << left << ", " << top << ", " << right << ", "
                    << bottom << "]";
            }
            EXPECT_EQ(text, word.text)
                << "the text the PDF gives back where \"" << word.text << "\" was drawn";
        }
        EXPECT_EQ(run("qpdf --check " + quoted(pdf) + " >/dev/null").exit_status, 0);
        kestro_source_words_destroy(&words);
    }

    std::string dir;
};

TEST_F(SearchableExport, LatinWordsComeBackInsideTheBoxesTheyWereDrawnIn) {
    if (!have_tools()) GTEST_SKIP() << "poppler-utils, qpdf and mupdf-tools read the file back";
    char package[64];
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    expect_words_in_their_boxes(
        {"Searchable", "documentation", "Screenshot", "printable", "Kestrel", "pages", "selection", "Quartz"},
        "eng", 18.0f, true);
}

TEST_F(SearchableExport, ChineseWordsComeBackInsideTheBoxesTheyWereDrawnIn) {
    if (!have_tools()) GTEST_SKIP() << "poppler-utils, qpdf and mupdf-tools read the file back";
    char package[64];
    if (!app_ocr_languages_installed("chi_sim+eng", package, sizeof package))
        GTEST_SKIP() << "install " << package;
    // Lines of a paragraph: the engine finds Chinese text as it stands on a page, not as lone words.
    expect_words_in_their_boxes(
        {"\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\xA1\xA3\xE7\x9A\x84\xE6\x90\x9C"
         "\xE7\xB4\xA2\xE9\xA1\xB5\xE9\x9D\xA2",  // 中文文档的搜索页面
         "\xE6\xAF\x8F\xE4\xB8\x80\xE9\xA1\xB5\xE9\x83\xBD\xE5\x8F\xAF\xE4\xBB"
         "\xA5\xE9\x80\x89\xE6\x8B\xA9\xE5\x92\x8C\xE5\xA4\x8D\xE5\x88\xB6",  // 每一页都可以选择和复制
         "\xE8\xAF\x86\xE5\x88\xAB\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\xB6\xE4\xBF"
         "\x9D\xE5\xAD\x98\xE5\x88\xB0\xE6\x96\x87\xE4\xBB\xB6\xE4\xB8\xAD"},  // 识别文字并保存到文件中
        "chi_sim+eng", 20.0f, false);
}

TEST_F(SearchableExport, LatinWordsReadOnceInTheImageLandInsideTheBoxesTheyWereDrawnIn) {
    if (!have_tools()) GTEST_SKIP() << "poppler-utils, qpdf and mupdf-tools read the file back";
    char package[64];
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    expect_words_in_their_boxes(
        {"Searchable", "documentation", "Screenshot", "printable", "Kestrel", "pages", "selection", "Quartz"},
        "eng", 18.0f, true, true);
}

TEST_F(SearchableExport, ChineseWordsReadOnceInTheImageLandInsideTheBoxesTheyWereDrawnIn) {
    if (!have_tools()) GTEST_SKIP() << "poppler-utils, qpdf and mupdf-tools read the file back";
    char package[64];
    if (!app_ocr_languages_installed("chi_sim+eng", package, sizeof package))
        GTEST_SKIP() << "install " << package;
    expect_words_in_their_boxes(
        {"\xE6\xAF\x8F\xE4\xB8\x80\xE9\xA1\xB5\xE9\x83\xBD\xE5\x8F\xAF\xE4\xBB"
         "\xA5\xE9\x80\x89\xE6\x8B\xA9\xE5\x92\x8C\xE5\xA4\x8D\xE5\x88\xB6",  // 每一页都可以选择和复制
         "\xE8\xAF\x86\xE5\x88\xAB\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\xB6\xE4\xBF"
         "\x9D\xE5\xAD\x98\xE5\x88\xB0\xE6\x96\x87\xE4\xBB\xB6\xE4\xB8\xAD"},  // 识别文字并保存到文件中
        "chi_sim+eng", 20.0f, false, true);
}

TEST_F(SearchableExport, TheLayerChangesNoPixelAndReadersAgreeOnItsText) {
    if (!have_tools()) GTEST_SKIP() << "poppler-utils, qpdf and mupdf-tools read the file back";
    const std::string capture = dir + "/capture.png";
    draw_capture(capture, {"anything"});
    import_file(app, capture);
    build_layout(app);
    OutputJob job(app, 2, 0.08f, KESTRO_PAGE_NUMBER_BOTTOM_CENTER, 0, KESTRO_PDF_ENCODING_FLATE);
    const std::string plain = dir + "/plain.pdf", searchable = dir + "/searchable.pdf";
    ASSERT_EQ(app_export_run(&job.request, plain.c_str(), nullptr), KESTRO_STATUS_OK);
    job.request.recognizer = &kStub;
    ASSERT_EQ(app_export_run(&job.request, searchable.c_str(), nullptr), KESTRO_STATUS_OK);

    EXPECT_EQ(run("qpdf --check " + quoted(searchable) + " >/dev/null").exit_status, 0);
    const std::string poppler = run("pdftotext -q " + quoted(searchable) + " - | tr -s ' \\n\\f' ' '").output;
    const std::string mupdf =
        run("mutool draw -q -F txt -o - " + quoted(searchable) + " 2>/dev/null | tr -s ' \\n\\f' ' '").output;
    EXPECT_EQ(poppler, "Tolvane \xE6\x96\x87\xE5\xAD\x97 ");
    EXPECT_EQ(mupdf, poppler) << "MuPDF reads the text as Poppler does";

    for (const std::string &file : {plain, searchable})
        ASSERT_EQ(run("pdftoppm -q -r 60 " + quoted(file) + " " + quoted(file)).exit_status, 0);
    EXPECT_EQ(read_file(plain + "-1.ppm"), read_file(searchable + "-1.ppm"))
        << "the page looks exactly as it does without the layer";
    EXPECT_FALSE(read_file(plain + "-1.ppm").empty());
}

// While one recogniser is slow on the first sheet, the other reads the
// sheets after it and comes to a sheet whose slot still holds the first one:
// it must wait for its own sheet, not read the first one a second time.
TEST_F(SearchableExport, ASlowSheetIsReadOnceWhileTheOtherRecogniserGoesAhead) {
    if (!have_tools()) GTEST_SKIP() << "poppler-utils reads the file back";
    const std::string inked = dir + "/inked.png", blank = dir + "/blank.png", pdf = dir + "/out.pdf";
    draw_capture(inked, {"slow"});
    draw_capture(blank, {});
    import_file(app, inked);
    for (int k = 0; k < 9; ++k)
        import_file(app, blank);
    build_layout(app);
    OutputJob job(app, 1, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 0, KESTRO_PDF_ENCODING_FLATE);
    job.request.recognizer = &kSlowStub;
    const uint64_t sheets = app_export_sheet_count(&job.request);
    ASSERT_GE(sheets, 8u);
    ASSERT_EQ(app_export_run(&job.request, pdf.c_str(), nullptr), KESTRO_STATUS_OK);
    EXPECT_EQ(words_of_page(pdf, 1).size(), 1u) << "the first sheet was read more than once";
    for (uint64_t sheet = 2; sheet <= sheets; ++sheet)
        EXPECT_TRUE(words_of_page(pdf, static_cast<int>(sheet)).empty())
            << "sheet " << sheet << " holds words from another sheet";
}

TEST_F(SearchableExport, CancelOrMissingLanguageDataLeavesNoFile) {
    const std::string capture = dir + "/capture.png";
    draw_capture(capture, {"a", "b", "c"});
    for (int k = 0; k < 3; ++k)
        import_file(app, capture);
    build_layout(app);
    OutputJob job(app, 1, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 0, KESTRO_PDF_ENCODING_FLATE);
    job.request.recognizer = &kStub;
    ASSERT_GE(app_export_sheet_count(&job.request), 3u);
    const std::string destination = dir + "/out.pdf";

    struct Cancel {
        bool saw_recognition = false;
    } cancel;
    job.request.progress = [](void *user, const app_export_progress *progress) {
        auto *state = static_cast<Cancel *>(user);
        state->saw_recognition = state->saw_recognition || progress->recognizing;
        return progress->sheets_written < 1;
    };
    job.request.progress_user = &cancel;
    app_export_result result{};
    EXPECT_NE(app_export_run(&job.request, destination.c_str(), &result), KESTRO_STATUS_OK);
    EXPECT_TRUE(result.canceled);
    EXPECT_TRUE(cancel.saw_recognition) << "progress says that text is being recognised";

    job.request.progress = nullptr;
    job.request.ocr_languages = "none";
    EXPECT_EQ(app_export_run(&job.request, destination.c_str(), &result), KESTRO_STATUS_NOT_FOUND);
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path() << " was left behind";
}

// A run canceled while a sheet is being read must tell the engine, not wait
// for it to finish the sheet.
TEST_F(SearchableExport, CancelReachesTheEngineInTheMiddleOfASheet) {
    const std::string capture = dir + "/capture.png";
    draw_capture(capture, {"a", "b"});
    import_file(app, capture);
    build_layout(app);
    OutputJob job(app, 1, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 0, KESTRO_PDF_ENCODING_FLATE);
    job.request.recognizer = &kWaitingStub;
    SDL_SetAtomicInt(&g_waiting_engine.started, 0);
    SDL_SetAtomicInt(&g_waiting_engine.saw_cancel, 0);
    job.request.progress = [](void *, const app_export_progress *) {
        return SDL_GetAtomicInt(&g_waiting_engine.started) == 0;
    };
    app_export_result result{};
    EXPECT_NE(app_export_run(&job.request, (dir + "/out.pdf").c_str(), &result), KESTRO_STATUS_OK);
    EXPECT_TRUE(result.canceled);
    EXPECT_EQ(SDL_GetAtomicInt(&g_waiting_engine.saw_cancel), 1) << "the engine was left to finish the sheet";
    EXPECT_FALSE(fs::exists(dir + "/out.pdf"));
}

// Tesseract itself: a recognition of a long page stopped early returns the
// canceled status long before the page would have been read, and one stopped
// before it starts reads nothing.
TEST_F(SearchableExport, ACanceledRecognitionReturnsSoonWithTheCanceledStatus) {
    char package[64];
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    TTF_Font *font = TTF_OpenFont(TOLVANE_TEST_FONT, 20.0f);
    ASSERT_NE(font, nullptr) << SDL_GetError();
    SDL_Surface *sheet = SDL_CreateSurface(1400, 2600, SDL_PIXELFORMAT_RGB24);
    SDL_FillSurfaceRect(sheet, nullptr, SDL_MapSurfaceRGB(sheet, 255, 255, 255));
    for (int line = 0; line < 70; ++line) {
        const std::string text = "Line " + std::to_string(line) +
                                 ": the quick brown fox jumps over the lazy dog while tolvane reads it";
        SDL_Surface *words = TTF_RenderText_Blended(font, text.c_str(), 0, SDL_Color{0, 0, 0, 255});
        SDL_Rect at{60, 40 + line * 36, words->w, words->h};
        SDL_BlitSurface(words, nullptr, sheet, &at);
        SDL_DestroySurface(words);
    }
    TTF_CloseFont(font);
    std::vector<uint8_t> rgb(size_t{1400} * 2600 * 3);
    for (int y = 0; y < sheet->h; ++y)
        std::memcpy(rgb.data() + size_t(y) * 1400 * 3,
                    static_cast<uint8_t *>(sheet->pixels) + y * sheet->pitch, 1400 * 3);
    SDL_DestroySurface(sheet);
    kestro_pdf_page page{};
    page.width = 1400;
    page.height = 2600;
    page.rgb = rgb.data();
    const app_text_region whole{0, 0, page.width, page.height};
    const app_recognizer_engine *engine = app_tesseract_engine();
    void *instance = nullptr;
    ASSERT_EQ(engine->create("eng", &instance), KESTRO_STATUS_OK);
    using clock = std::chrono::steady_clock;

    kestro_pdf_text_layer all{};
    const clock::time_point began = clock::now();
    ASSERT_EQ(engine->recognize(instance, &page, 150, &whole, 1, nullptr, &all), KESTRO_STATUS_OK);
    const clock::duration whole_page = clock::now() - began;
    EXPECT_GT(all.word_count, 500u) << "the page is too easy to show a stop";
    kestro_pdf_text_layer_destroy(&all);

    SDL_AtomicInt cancel{};
    kestro_pdf_text_layer part{};
    kestro_status status = KESTRO_STATUS_OK;
    clock::time_point returned{};
    std::thread reader([&] {
        status = engine->recognize(instance, &page, 150, &whole, 1, &cancel, &part);
        returned = clock::now();
    });
    std::this_thread::sleep_for(whole_page / 4);
    const clock::time_point raised = clock::now();
    SDL_SetAtomicInt(&cancel, 1);
    reader.join();
    EXPECT_EQ(status, KESTRO_STATUS_CANCELED);
    EXPECT_LT(returned - raised, whole_page / 2)
        << "the stop took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(returned - raised).count() << " ms of a "
        << std::chrono::duration_cast<std::chrono::milliseconds>(whole_page).count() << " ms page";
    kestro_pdf_text_layer_destroy(&part);

    kestro_pdf_text_layer none{};
    EXPECT_EQ(engine->recognize(instance, &page, 150, &whole, 1, &cancel, &none), KESTRO_STATUS_CANCELED);
    EXPECT_EQ(none.word_count, 0u);
    kestro_pdf_text_layer_destroy(&none);
    engine->destroy(instance);
}

// What a call writes to standard error.
template <typename Call>
std::string standard_error_of(const std::string &scratch, Call call) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE *capture = std::fopen(scratch.c_str(), "w+");
    dup2(fileno(capture), STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(capture);
    return read_file(scratch);
}

// Leptonica complains on standard error about boxes the engine clips at a
// region's edge, even in a quiet run; once an engine exists its complaints
// go to the log instead.
TEST_F(SearchableExport, TheImageLibrarysComplaintsStayOffStandardError) {
    char package[64];
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    void *instance = nullptr;
    ASSERT_EQ(app_tesseract_engine()->create("eng", &instance), KESTRO_STATUS_OK);
    const std::string printed = standard_error_of(dir + "/stderr.txt", [] {
        BOX *outside = boxCreate(500, 500, 10, 10);
        BOX *clipped = boxClipToRectangle(outside, 100, 100);
        EXPECT_EQ(clipped, nullptr) << "the box lies outside the rectangle";
        boxDestroy(&clipped);
        boxDestroy(&outside);
    });
    EXPECT_EQ(printed, "");
    app_tesseract_engine()->destroy(instance);
}

TEST_F(SearchableExport, TheToolWritesEachSheetsTextWithOrWithoutAPdf) {
    if (!have_tools()) GTEST_SKIP() << "poppler-utils reads the file back";
    char package[64];
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    const std::string first = dir + "/first.png", second = dir + "/second.png", pdf = dir + "/both.pdf";
    draw_capture(first, {"Searchable", "documentation"}, 22.0f, false);
    draw_capture(second, {"Screenshot", "printable"}, 22.0f, false);
    const std::string tool = "env -u DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY) + " -q ";
    std::string error;
    const CommandResult alone = run_split(tool + "--text - " + quoted(first) + " " + quoted(second), &error);
    ASSERT_EQ(alone.exit_status, 0) << error;
    // Lines twice their height apart read as paragraphs.
    EXPECT_EQ(alone.output, "Searchable\n\ndocumentation\fScreenshot\n\nprintable\n");
    EXPECT_FALSE(fs::exists(dir + "/first.pdf")) << "the text alone writes no PDF";
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();

    const std::string text = dir + "/both.txt";
    const CommandResult both = run_split(tool + "--ocr --text " + quoted(text) + " -o " + quoted(pdf) + " " +
                                             quoted(first) + " " + quoted(second),
                                         &error);
    ASSERT_EQ(both.exit_status, 0) << error;
    EXPECT_EQ(read_file(text), alone.output);
    const auto texts_of_page = [&](int page) {
        std::vector<std::string> texts;
        for (const FoundWord &word : words_of_page(pdf, page))
            texts.push_back(word.text);
        return texts;
    };
    EXPECT_EQ(texts_of_page(1), (std::vector<std::string>{"Searchable", "documentation"}));
    EXPECT_EQ(texts_of_page(2), (std::vector<std::string>{"Screenshot", "printable"}));
}

// The window reads an image once, in the background, as soon as searchable
// text is on; the find and the export then use those words, and an image
// added later is read by the export itself.
TEST_F(SearchableExport, TheWindowReadsEachImageOnceAndItsExportLaysThoseWords) {
    if (!have_tools()) GTEST_SKIP() << "poppler-utils reads the file back";
    char package[64];
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    app->view.locale = KESTRO_LOCALE_ENGLISH;
    const std::string first = dir + "/first.png", second = dir + "/second.png", pdf = dir + "/window.pdf";
    draw_capture(first, {"Searchable", "documentation"}, 22.0f, false);
    draw_capture(second, {"Screenshot", "printable"}, 22.0f, false);
    import_file(app, first);
    build_layout(app);
    app->workspace.searchable_text = true;
    ASSERT_TRUE(turn_until([&] { return app_text_all_read(app); }, 60000));
    EXPECT_EQ(app->text.job, nullptr);
    app_find_set_query(app, "DOCUMENTATION");
    ASSERT_EQ(app_find_matches(app)->count, 1u);
    EXPECT_NE(std::string(app->workspace.status_text).find("Text read"), std::string::npos)
        << app->workspace.status_text;

    // An image added while searchable text was off is read by the export itself.
    app->workspace.searchable_text = false;
    import_file(app, second);
    build_layout(app);
    EXPECT_FALSE(app_text_all_read(app));
    app->workspace.searchable_text = true;
    app_export_replacing(app, pdf.c_str());
    EXPECT_TRUE(app_text_all_read(app)) << app->workspace.status_text;
    std::vector<std::string> texts;
    for (int page = 1; page <= 2; ++page)
        for (const FoundWord &word : words_of_page(pdf, page))
            texts.push_back(word.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Searchable", "documentation", "Screenshot", "printable"}));
}

TEST_F(SearchableExport, MissingLanguageDataNamesThePackageInTheToolAndTheWindow) {
    const std::string capture = dir + "/capture.png", pdf = dir + "/never.pdf";
    draw_capture(capture, {"word"});
    const struct {
        const char *data_path;
        const char *languages;
        const char *package;
    } cases[] = {
        {"/nonexistent", "eng", "tesseract-ocr-eng"},
        {"", "chi_sim+xyz", "tesseract-ocr-xyz"},
        {"", "eng+klingon", "tesseract-ocr-klingon"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.languages);
        std::string error;
        const std::string prefix =
            c.data_path[0] != '\0' ? "TESSDATA_PREFIX=" + std::string(c.data_path) + " " : "";
        const CommandResult ran =
            run_split(prefix + "env -u DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY) +
                          " --ocr --ocr-languages " + quoted(c.languages) + " -o " + quoted(pdf) + " " +
                          quoted(capture),
                      &error);
        EXPECT_EQ(ran.exit_status, 1) << error;
        EXPECT_NE(error.find(c.package), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(pdf));
    }

    // The window: with no data for the interface's language the toggle is
    // off and disabled, and its tooltip names the package.
    const ScopedProcessVariable no_data("TESSDATA_PREFIX", "/nonexistent");
    app->view.locale = KESTRO_LOCALE_CHINESE;
    app->workspace.searchable_text = true;
    char package[64];
    EXPECT_FALSE(app_searchable_text_available(app, package, sizeof package));
    EXPECT_STREQ(package, "tesseract-ocr-chi-sim");
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_SEARCHABLE_TEXT));
    EXPECT_FALSE(app_searchable_text_on(app)) << "a remembered choice cannot switch on what is missing";
    app_run_toolbar_action(app, TOOLBAR_SEARCHABLE_TEXT);
    EXPECT_TRUE(app->workspace.searchable_text) << "a disabled toggle does not change";
}

TEST_F(SearchableExport, OcrOptionsThatCannotWorkAreUsageErrors) {
    const std::string capture = dir + "/capture.png", pdf = dir + "/never.pdf";
    draw_capture(capture, {"word"});
    const struct {
        const char *options;
        const char *reason;
    } cases[] = {
        {"--ocr --print", "--ocr is for exports, not --print"},
        {"--ocr --ocr-languages=", "empty list for --ocr-languages"},
        {"--ocr --ocr-languages", "missing value for --ocr-languages"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        std::string error;
        const CommandResult ran =
            run_split("env -u DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY) + " -o " +
                          quoted(pdf) + " " + quoted(capture) + " " + c.options,
                      &error);
        EXPECT_EQ(ran.exit_status, 1) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(pdf));
    }
}

TEST_F(SearchableExport, TheToggleIsRememberedInTheSettingsFile) {
    char package[64];
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    app->workspace.settings_ready = true;
    app->view.locale = KESTRO_LOCALE_ENGLISH;
    app->workspace.searchable_text = false;
    ASSERT_TRUE(toolbar_action_enabled(app, TOOLBAR_SEARCHABLE_TEXT));
    app_run_toolbar_action(app, TOOLBAR_SEARCHABLE_TEXT);
    EXPECT_TRUE(app_searchable_text_on(app));
    app->workspace.searchable_text = false;
    app_load_settings(app);
    EXPECT_TRUE(app->workspace.searchable_text) << "the choice came back from the settings file";
    app_run_toolbar_action(app, TOOLBAR_SEARCHABLE_TEXT);
    app->workspace.searchable_text = true;
    app_load_settings(app);
    EXPECT_FALSE(app->workspace.searchable_text);
}

}  // namespace
