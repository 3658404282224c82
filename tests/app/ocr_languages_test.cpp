// Recognition languages: "auto" tells each piece's script and reads it as
// well as the right fixed list does; without the script detection data it
// still reads, in the fallback languages; the window's languages menu
// changes what its exports read with and is remembered in the settings.
#include <SDL3_image/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "command_line.h"
#include "output_document.h"
#include "recognizer.h"
#include "scoped_variable.h"

namespace fs = std::filesystem;

namespace {

// Tesseract 5's data folder on the test machine; the second test symlinks single files from it
// into smaller folders to take data away.
constexpr const char *kDataPath = "/usr/share/tesseract-ocr/5/tessdata";

// Builds the path under the fixture tree's scripts folder, where each script has a .png to read
// and a .txt of its known text.
std::string fixture_path(const std::string &name) {
    return std::string(TOLVANE_FIXTURE_DIR) + "/scripts/" + name;
}

std::string read_text(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The characters of UTF-8 text, white space left out.
std::vector<std::string> characters_of(const std::string &text) {
    std::vector<std::string> characters;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string character = text.substr(i, length);
        if (character != " " && character != "\n" && character != "\t") characters.push_back(character);
        i += length;
    }
    return characters;
}

// The share of the known text's characters that the read text holds, each as often as it occurs.
double recall(const std::string &known, const std::string &read) {
    std::map<std::string, int> left;
    for (const std::string &c : characters_of(known))
        ++left[c];
    const size_t total = characters_of(known).size();
    size_t found = 0;
    for (const std::string &c : characters_of(read))
        if (left[c] > 0) {
            --left[c];
            ++found;
        }
    return total == 0 ? 0.0 : static_cast<double>(found) / static_cast<double>(total);
}

// Looks for a three-byte character whose lead byte is 0xE3 or more, which is code points U+3000
// and up, where the CJK scripts and their punctuation lie.
bool has_cjk(const std::string &text) {
    for (const std::string &c : characters_of(text))
        if (c.size() == 3 && static_cast<unsigned char>(c[0]) >= 0xE3) return true;
    return false;
}

// A fixture image as a sheet the engine reads: RGB, read at 96 DPI as a 1x capture is.
struct Sheet {
    std::vector<uint8_t> rgb;
    kestro_pdf_page page{};
};

std::unique_ptr<Sheet> load_sheet(const std::string &name) {
    // IMG_Load and SDL_ConvertSurface failures both give nullptr, and SDL_GetError then says why.
    SDL_Surface *loaded = IMG_Load(fixture_path(name).c_str());
    if (loaded == nullptr) return nullptr;
    SDL_Surface *rgb = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGB24);
    SDL_DestroySurface(loaded);
    if (rgb == nullptr) return nullptr;
    auto sheet = std::make_unique<Sheet>();
    sheet->rgb.resize(size_t(rgb->w) * size_t(rgb->h) * 3);
    // Copied one row at a time because a surface row is pitch bytes long, which can be more than w
    // * 3, while the sheet's rows are packed tightly.
    for (int y = 0; y < rgb->h; ++y)
        std::memcpy(sheet->rgb.data() + size_t(y) * size_t(rgb->w) * 3,
                    static_cast<const uint8_t *>(rgb->pixels) + y * rgb->pitch, size_t(rgb->w) * 3);
    sheet->page.width = static_cast<uint32_t>(rgb->w);
    sheet->page.height = static_cast<uint32_t>(rgb->h);
    sheet->page.rgb = sheet->rgb.data();
    SDL_DestroySurface(rgb);
    return sheet;
}

// The words read from the whole sheet with `languages`, joined by spaces.
std::string read_sheet(const Sheet &sheet, const char *languages, kestro_status *status = nullptr) {
    // One region covering the whole page is recognized at 96 DPI. The words come back as offsets
    // into layer.text, and each word is followed by a space. The instance is destroyed on every
    // path. When given, status gets create's failure or recognize's result.
    const app_recognizer_engine *engine = app_tesseract_engine();
    void *instance = nullptr;
    kestro_status result = engine->create(languages, &instance);
    std::string text;
    if (result == KESTRO_STATUS_OK) {
        const app_text_region whole{0, 0, sheet.page.width, sheet.page.height};
        kestro_pdf_text_layer layer{};
        result = engine->recognize(instance, &sheet.page, 96, &whole, 1, nullptr, &layer);
        for (uint64_t k = 0; k < layer.word_count; ++k)
            text += std::string(layer.text + layer.words[k].text_offset, layer.words[k].text_length) + " ";
        kestro_pdf_text_layer_destroy(&layer);
    }
    engine->destroy(instance);
    if (status != nullptr) *status = result;
    return text;
}

bool installed(const char *languages, std::string *package) {
    // The call fills name with the package to install; the tests only print it after a false
    // return.
    char name[64];
    const bool there = app_ocr_languages_installed(languages, name, sizeof name);
    *package = name;
    return there;
}

TEST(OcrLanguagesAuto, ReadsEachScriptAsWellAsTheRightFixedList) {
    const struct {
        const char *fixture;
        const char *fixed;
    } cases[] = {
        {"japanese", "jpn+eng"},
        {"chinese", "chi_sim+eng"},
        {"latin", "eng"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string package;
        // Because of the short-circuit, package names the fixed list's package when that is
        // missing, and otherwise the osd package. GTEST_SKIP returns from the whole test, so the
        // remaining cases are skipped too.
        if (!installed(c.fixed, &package) || !installed("osd", &package))
            GTEST_SKIP() << "install " << package;
        const std::unique_ptr<Sheet> sheet = load_sheet(std::string(c.fixture) + ".png");
        ASSERT_NE(sheet, nullptr) << SDL_GetError();
        const std::string known = read_text(fixture_path(std::string(c.fixture) + ".txt"));
        const std::string fixed = read_sheet(*sheet, c.fixed), automatic = read_sheet(*sheet, "auto");
        // The first check proves the fixture is readable at all. The second lets auto read at most
        // one point of recall worse than the fixed list, for example 0.95 against 0.96.
        EXPECT_GE(recall(known, fixed), 0.9) << "the fixture is one the fixed list reads: " << fixed;
        EXPECT_GE(recall(known, automatic), recall(known, fixed) - 0.01)
            << "auto read \"" << automatic << "\", the fixed list \"" << fixed << "\"";
        // Only for the Latin fixture, any CJK character in auto's output would mean detection
        // chose a CJK language for a Latin page.
        if (std::string(c.fixed) == "eng") {
            EXPECT_FALSE(has_cjk(automatic)) << "Latin stays Latin: " << automatic;
        }
    }
}

// Detection needs its data, and a fitting language too; without them "auto"
// reads what it can with what is there, English at least.
TEST(OcrLanguagesAuto, WithoutDetectionDataOrAFittingLanguageReadsWithEnglish) {
    std::string package;
    if (!installed("eng+osd", &package)) GTEST_SKIP() << "install " << package;
    // Three data folders are built from symlinks: eng alone, eng with osd, and nothing.
    // TESSDATA_PREFIX then points the engine at each in turn.
    const fs::path dir = fs::path(::testing::TempDir()) / "tessdata-partial";
    fs::remove_all(dir);
    fs::create_directories(dir / "eng-only");
    fs::create_directories(dir / "eng-and-osd");
    fs::create_directories(dir / "empty");
    for (const char *folder : {"eng-only", "eng-and-osd"})
        fs::create_symlink(fs::path(kDataPath) / "eng.traineddata", dir / folder / "eng.traineddata");
    fs::create_symlink(fs::path(kDataPath) / "osd.traineddata", dir / "eng-and-osd" / "osd.traineddata");
    const std::unique_ptr<Sheet> latin = load_sheet("latin.png"), japanese = load_sheet("japanese.png");
    ASSERT_TRUE(latin != nullptr && japanese != nullptr) << SDL_GetError();
    const std::string known = read_text(fixture_path("latin.txt"));
    // Sets the interface language to English for the reads below, so a fallback to the interface
    // language's list gives eng.
    const ScopedProcessVariable english("TOLVANE_LANG", "en");

    for (const char *folder : {"eng-only", "eng-and-osd"}) {
        SCOPED_TRACE(folder);
        const ScopedProcessVariable data("TESSDATA_PREFIX", (dir / folder).c_str());
        // In both folders, auto counts as installed and reads Latin at 0.9 or better. A Japanese
        // page with no jpn or chi_sim data still returns OK.
        EXPECT_TRUE(app_ocr_languages_installed("auto", nullptr, 0));
        kestro_status status = KESTRO_STATUS_IO_ERROR;
        EXPECT_GE(recall(known, read_sheet(*latin, "auto", &status)), 0.9);
        EXPECT_EQ(status, KESTRO_STATUS_OK);
        // Japanese with neither jpn nor chi_sim there: read, poorly, rather than fail.
        read_sheet(*japanese, "auto", &status);
        EXPECT_EQ(status, KESTRO_STATUS_OK);
    }

    const ScopedProcessVariable eng_only("TESSDATA_PREFIX", (dir / "eng-only").c_str());
    // With eng only, the window turns auto into the Japanese locale's list. An explicit list
    // passes through unchanged whatever the locale.
    EXPECT_STREQ(app_ocr_languages_resolved("auto", KESTRO_LOCALE_JAPANESE), "jpn+eng")
        << "the window falls back to the interface language's list";
    EXPECT_STREQ(app_ocr_languages_resolved("chi_sim+eng", KESTRO_LOCALE_ENGLISH), "chi_sim+eng");
    {
        const ScopedProcessVariable with_osd("TESSDATA_PREFIX", (dir / "eng-and-osd").c_str());
        // With osd present, auto stays auto, since detection can run.
        EXPECT_STREQ(app_ocr_languages_resolved("auto", KESTRO_LOCALE_JAPANESE), "auto");
    }
    const ScopedProcessVariable empty("TESSDATA_PREFIX", (dir / "empty").c_str());
    // With no data at all, auto is not installed and the missing package named is the English one.
    // The engine refuses to create, with NOT_FOUND, and leaves instance null.
    char missing[64];
    EXPECT_FALSE(app_ocr_languages_installed("auto", missing, sizeof missing));
    EXPECT_STREQ(missing, "tesseract-ocr-eng");
    void *instance = nullptr;
    EXPECT_EQ(app_tesseract_engine()->create("auto", &instance), KESTRO_STATUS_NOT_FOUND);
    EXPECT_EQ(instance, nullptr);
    fs::remove_all(dir);
}

class OcrLanguagesMenu : public AppFixture {
  protected:
    // A right click is a button-down then a button-up at the same point, addressed to the app's
    // window and passed through the fixture's send.
    void right_click(float x, float y) {
        for (const SDL_EventType type : {SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = SDL_GetWindowID(app->view.window);
            event.button.button = SDL_BUTTON_RIGHT;
            event.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
            event.button.x = x;
            event.button.y = y;
            send(event);
        }
    }
    std::string settings_text() {
        // SDL_GetPrefPath returns a folder ending in a separator, so the file name is appended
        // directly. The returned string must be released with SDL_free.
        char *folder = SDL_GetPrefPath("Tolvane", "Tolvane");
        const std::string text = read_text(std::string(folder) + "settings.ini");
        SDL_free(folder);
        return text;
    }
};

TEST_F(OcrLanguagesMenu, AChoiceChangesWhatExportsReadWithAndIsRemembered) {
    std::string package;
    if (!installed("eng+chi_sim+jpn", &package)) GTEST_SKIP() << "install " << package;
    app->workspace.settings_ready = true;
    app->view.locale = KESTRO_LOCALE_ENGLISH;
    ASSERT_EQ(app->workspace.ocr_choice, KESTRO_OCR_AUTOMATIC) << "automatic is the default";
    // The menu arrow's rect is asked for at 1440, and it must have width before it can be clicked.
    const SDL_FRect arrow = app_ocr_menu_arrow_rect(1440);
    ASSERT_GT(arrow.w, 0.0f);
    const struct {
        bool by_right_click;
        // Positive values press Down, negative values press Up. The cases run in order, each
        // starting from the previous case's choice. This implies the rows run Automatic, English,
        // Chinese, Japanese: three Down presses from Automatic reach Japanese, then each Up goes
        // back one row.
        int32_t steps_down;  // from the row of the choice in use
        const char *exports_read;
        const char *settings_line;  // null: none
    } cases[] = {
        {false, 3, "jpn+eng", "ocr_languages=jpn+eng\n"},
        {true, -1, "chi_sim+eng", "ocr_languages=chi_sim+eng\n"},
        {false, -1, "eng", "ocr_languages=eng\n"},
        {true, -1, "auto", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exports_read);
        const bool searchable = app->workspace.searchable_text;
        if (c.by_right_click) {
            // The menu opens either by right-clicking the searchable-text toolbar button, at 17 to
            // the right of its x and at y 29, or by left-clicking the middle of the arrow.
            for (const toolbar_item &item : toolbar_items)
                if (item.action == TOOLBAR_SEARCHABLE_TEXT) right_click(item.x + 17, 29);
        } else {
            click(arrow.x + arrow.w / 2, arrow.y + arrow.h / 2);
        }
        ASSERT_TRUE(app->view.ocr_menu_open);
        EXPECT_EQ(app->workspace.searchable_text, searchable) << "opening the menu leaves the toggle alone";
        for (int32_t k = 0; k < std::abs(c.steps_down); ++k)
            key(c.steps_down > 0 ? SDLK_DOWN : SDLK_UP);
        key(SDLK_RETURN);
        EXPECT_FALSE(app->view.ocr_menu_open) << "a choice closes the menu";
        EXPECT_STREQ(app_ocr_languages_chosen(app), c.exports_read);
        const std::string saved = settings_text();
        if (c.settings_line != nullptr) {
            EXPECT_NE(saved.find(c.settings_line), std::string::npos) << saved;
        } else {
            EXPECT_EQ(saved.find("ocr_languages"), std::string::npos) << saved;
        }
        // ocr_choice is set to -1 so that only app_load_settings can bring the choice back, and
        // the check cannot pass on the value still in memory.
        const int32_t chosen = app->workspace.ocr_choice;
        app->workspace.ocr_choice = -1;
        app_load_settings(app);
        EXPECT_EQ(app->workspace.ocr_choice, chosen) << "the settings file gives the choice back";
    }
}

TEST_F(OcrLanguagesMenu, ALanguageWhoseDataIsMissingCannotBeChosenAndNamesItsPackage) {
    // Only eng is installed here, so chi_sim cannot be chosen and auto lacks osd.
    const fs::path dir = fs::path(temp_dir()) / "eng-only";
    fs::create_directories(dir);
    fs::create_symlink(fs::path(kDataPath) / "eng.traineddata", dir / "eng.traineddata");
    const ScopedProcessVariable data("TESSDATA_PREFIX", dir.c_str());
    app->workspace.settings_ready = true;
    // Starting from English, one Down press reaches Chinese, and two Up presses from Chinese reach
    // Automatic.
    app->workspace.ocr_choice = KESTRO_OCR_ENGLISH;
    app_open_ocr_menu(app);
    key(SDLK_DOWN);  // Chinese
    key(SDLK_RETURN);
    // Return on a row whose data is missing changes nothing and keeps the menu open.
    EXPECT_EQ(app->workspace.ocr_choice, KESTRO_OCR_ENGLISH) << "chi_sim is not installed";
    EXPECT_TRUE(app->view.ocr_menu_open) << "the menu waits for a choice it can make";
    key(SDLK_UP);
    key(SDLK_UP);  // Automatic
    key(SDLK_RETURN);
    EXPECT_EQ(app->workspace.ocr_choice, KESTRO_OCR_AUTOMATIC);
    EXPECT_STREQ(app_ocr_languages_chosen(app), "eng")
        << "without the detection data the window reads in the interface language";
}

// The window's export reads in the languages the menu chose: a Japanese
// capture comes out Japanese with Japanese chosen or Automatic, and without
// a character of Japanese with English chosen.
TEST_F(OcrLanguagesMenu, TheWindowsExportReadsInTheChosenLanguages) {
    std::string package;
    if (!installed("eng+jpn+osd", &package)) GTEST_SKIP() << "install " << package;
    // pdftotext reads the exported PDF's text layer back, so without it the test is skipped.
    if (std::system("command -v pdftotext >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils reads the file back";
    const std::string dir = temp_dir();
    import_file(app, fixture_path("japanese.png"));
    build_layout(app);
    // Searchable text makes the export run recognition. One column with a margin of 0.08 fixes the
    // layout for every case.
    app->workspace.searchable_text = true;
    app->view.export_columns = 1;
    app->view.export_margin = 0.08f;
    const std::string known = read_text(fixture_path("japanese.txt"));
    const struct {
        int32_t choice;
        bool reads_japanese;
    } cases[] = {
        {KESTRO_OCR_ENGLISH, false},
        {KESTRO_OCR_JAPANESE, true},
        {KESTRO_OCR_AUTOMATIC, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(kestro_ocr_choice_languages(c.choice));
        app_choose_ocr_languages(app, c.choice);
        // Each choice exports to its own file, named by the choice's number.
        const std::string pdf = dir + "/export-" + std::to_string(c.choice) + ".pdf";
        app_export_replacing(app, pdf.c_str());
        const std::string text = run("pdftotext -q " + quoted(pdf) + " -").output;
        // A Japanese-reading choice must recall at least 0.9 of the known text. English must
        // produce some text, but no CJK character.
        if (c.reads_japanese) {
            EXPECT_GE(recall(known, text), 0.9) << text;
        } else {
            EXPECT_FALSE(has_cjk(text)) << text;
            EXPECT_FALSE(text.empty()) << "English reads something, if not the right thing";
        }
    }
}

}  // namespace
