// The paper: the default the locale's LC_PAPER gives, the menu that chooses
// a size and an orientation, and what the choice does to the layout, the
// sheets, their resolution and the PDF pages.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "command_line.h"
#include "output_document.h"
#include "scoped_variable.h"

namespace {

// Every test gets its own temporary directory for its images, its PDFs and any locales it
// compiles.
class Paper : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
    }

    // A locale of our own that defines only its paper, compiled into `dir`.
    bool make_locale(const std::string &name, int width_mm, int height_mm) {
        // The source defines only LC_PAPER, with height listed before width. localedef is run with
        // -c, which writes its output even when it warns, and the compiled locale goes to
        // dir/name.
        const std::string source = dir + "/" + name + ".def";
        std::ofstream(source) << "LC_PAPER\nheight " << height_mm << "\nwidth " << width_mm
                              << "\nEND LC_PAPER\n";
        const CommandResult made =
            run("localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + dir + "/" + name + "' 2>&1");
        // Any status above 1 means no usable locale was written, and the test that needs it is
        // then skipped.
        return made.exit_status <= 1;  // 1: compiled, with warnings about the categories left out
    }

    // Where the toolbar draws a button: the middle of its 34 x 40 box.
    static SDL_FPoint button_centre(int32_t action) {
        // The x position is the button's left edge plus half of its 34-pixel width, and y is 29
        // for every button. When no button matches, the test is marked failed and (0, 0) is
        // returned.
        for (const toolbar_item &item : toolbar_items)
            if (item.action == action) return {item.x + 17, 29};
        ADD_FAILURE() << "no button for action " << action;
        return {0, 0};
    }

    // The menu's row of an upright size.
    static int32_t row_of(uint32_t size) {
        // Rows 0 to KESTRO_PAPER_SIZE_COUNT - 1 list the upright sizes in the order of
        // KESTRO_PAPER_SIZES; -1 means the size has no row.
        for (int32_t row = 0; row < int32_t(KESTRO_PAPER_SIZE_COUNT); ++row)
            if (KESTRO_PAPER_SIZES[row] == size) return row;
        return -1;
    }

    void open_menu() {
        const SDL_FPoint button = button_centre(TOOLBAR_PAPER);
        click(button.x, button.y);
        // If the click did not open the menu, this helper returns at once, and its callers then
        // click over a closed menu.
        ASSERT_TRUE(app->view.paper_menu_open) << "the paper button opens the menu";
        turn();
    }

    void choose_from_menu(int32_t row) {
        open_menu();
        // The row rectangle is worked out from the menu's rectangle for a 1440-wide window, the
        // width also passed to start(1440, 900).
        const SDL_FRect rect = app_paper_menu_row_rect(app_paper_menu_rect(1440), row);
        click(rect.x + rect.w / 2, rect.y + rect.h / 2);
    }

    // The index is the number of sizes plus one. Pressing Up from row 0 wraps round to this row,
    // so it is the last row of the menu.
    static constexpr int32_t kLandscapeRow = int32_t(KESTRO_PAPER_SIZE_COUNT) + 1;
    std::string dir;
};

TEST_F(Paper, TheDefaultFollowsTheLocalesPaper) {
    // The C locale and a locale that does not exist both give A4.
    EXPECT_EQ(app_paper_for_locale("C"), KESTRO_PAPER_A4);
    EXPECT_EQ(app_paper_for_locale("xx_NOWHERE"), KESTRO_PAPER_A4) << "an unknown locale falls back to A4";
    // Both locales must compile, or the test is skipped because localedef does not work here.
    if (!make_locale("xx_LETTER", 216, 279) || !make_locale("xx_ISO", 210, 297))
        GTEST_SKIP() << "localedef cannot compile a locale here";
    // LOCPATH lets the C library find the compiled locales in dir. LC_ALL is set to nullptr for
    // this scope, because a set LC_ALL overrides LC_PAPER.
    const ScopedProcessVariable path("LOCPATH", dir.c_str());
    const ScopedProcessVariable all("LC_ALL", nullptr);
    EXPECT_EQ(app_paper_for_locale("xx_LETTER"), KESTRO_PAPER_LETTER);
    EXPECT_EQ(app_paper_for_locale("xx_ISO"), KESTRO_PAPER_A4);
    {
        const ScopedProcessVariable paper("LC_PAPER", "xx_LETTER");
        EXPECT_EQ(app_system_paper(), KESTRO_PAPER_LETTER) << "LC_PAPER of the environment decides";
    }
    const ScopedProcessVariable paper("LC_PAPER", "xx_ISO");
    EXPECT_EQ(app_system_paper(), KESTRO_PAPER_A4);
}

TEST_F(Paper, SheetsHaveTheirPapersPageSizeAndResolution) {
    const std::string image = dir + "/long.png";
    // A tall, solid 600 x 2400 image, so every paper needs pages of its own height.
    write_solid_png(image, 600, 2400, Rgba{30, 90, 160, 255});
    import_file(app, image);
    // The layout heights equal 1000 × page height / page width, rounded: for example A4 gives
    // 297/210 → 1414 and Letter gives 11/8.5 → 1294. The print sheets are the page in inches ×
    // 300: Letter 8.5 x 11 in gives 2550 x 3300.
    const struct {
        uint32_t paper;
        uint32_t layout_height;
        const char *page_size;    // as pdfinfo prints it
        const char *print_sheet;  // pixels at 300 DPI
    } cases[] = {
        {KESTRO_PAPER_LETTER, 1294, "612 x 792 pts (letter)", "2550 3300"},
        {KESTRO_PAPER_A4, 1414, "595 x 842 pts (A4)", "2480 3508"},
        {KESTRO_PAPER_LEGAL | KESTRO_PAPER_LANDSCAPE, 607, "1008 x 612 pts", "4200 2550"},
        {KESTRO_PAPER_A5 | KESTRO_PAPER_LANDSCAPE, 705, "595 x 420 pts", "2480 1748"},
    };
    for (const auto &c : cases) {
        app_set_paper(app, c.paper);
        build_layout(app);
        EXPECT_EQ(app->workspace.layout_options.page_height, c.layout_height) << c.page_size;
        // Each paper is exported twice. Only the print export has the fixed 300 DPI sheet, but
        // both must size their image from stats.min_dpi.
        for (const int32_t for_print : {0, 1}) {
            const std::string pdf = dir + "/sheets.pdf";
            app_pdf_stats stats{};
            ASSERT_EQ(app_export_pdf(app, pdf.c_str(), 1, 0, for_print, app->workspace.margin, &stats),
                      KESTRO_STATUS_OK);
            // pdfinfo's page-size line gives points, plus a name for the standard upright sizes;
            // the landscape cases carry no name.
            const CommandResult info = run("pdfinfo '" + pdf + "'");
            EXPECT_NE(info.output.find(c.page_size), std::string::npos) << info.output;
            // pdfimages -list prints two header lines and then one line per image. The third line
            // is the first image, and its fields begin with page, num, type, width and height.
            const CommandResult images = run("pdfimages -list '" + pdf + "'");
            // The image fills the page: its pixels over the page's inches are the sheet's DPI.
            std::istringstream lines(images.output);
            std::string line;
            std::getline(lines, line);
            std::getline(lines, line);
            std::getline(lines, line);
            std::istringstream fields(line);
            std::string page, number, type;
            uint64_t width = 0, height = 0;
            fields >> page >> number >> type >> width >> height;
            if (for_print == 1) {
                EXPECT_EQ(std::to_string(width) + " " + std::to_string(height), c.print_sheet)
                    << images.output;
            }
            // Whatever the DPI, the image must be the paper's exact pixel size at min_dpi, so it
            // fills the page.
            EXPECT_EQ(width, kestro_paper_width_px(c.paper, stats.min_dpi)) << images.output;
            EXPECT_EQ(height, kestro_paper_height_px(c.paper, stats.min_dpi)) << images.output;
        }
    }
}

TEST_F(Paper, TheMenuChoosesThePaperRemembersItAndUndoBringsBackThePrevious) {
    const std::string image = dir + "/long.png";
    write_solid_png(image, 600, 5000, Rgba{30, 90, 160, 255});
    import_file(app, image);
    app_set_paper(app, KESTRO_PAPER_A4);
    build_layout(app);
    const size_t a4_pages = app->workspace.layout.page_count;
    // The end of this test loads the settings back and expects the chosen paper to be there, so
    // the settings are marked ready before any choice is made.
    app->workspace.settings_ready = true;

    choose_from_menu(row_of(KESTRO_PAPER_LETTER));
    EXPECT_FALSE(app->view.paper_menu_open) << "a choice closes the menu";
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_LETTER);
    EXPECT_STREQ(app->workspace.status_text, "Paper: US Letter");
    // Letter pages are 1294 high against A4's 1414, so the 5000-row image needs more of them.
    EXPECT_GT(app->workspace.layout.page_count, a4_pages) << "shorter pages need more of them";
    choose_from_menu(kLandscapeRow);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_LETTER | KESTRO_PAPER_LANDSCAPE) << "the size stays, turned";
    // Letter turned to landscape: 1000 × 8.5 / 11 = 772.7, so 773.
    EXPECT_EQ(app->workspace.layout_options.page_height, 773u);
    EXPECT_STREQ(app->workspace.status_text, "Paper: US Letter landscape");
    // Choosing a size keeps the orientation: the A3 row yields A3 landscape.
    choose_from_menu(row_of(KESTRO_PAPER_A3));
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_A3 | KESTRO_PAPER_LANDSCAPE) << "the orientation stays, resized";

    // Each Ctrl+Z steps back one choice, newest first: from A3 landscape to Letter landscape, then
    // to Letter, then to A4.
    const struct {
        uint32_t paper;
        uint32_t page_height;
    } undone[] = {{KESTRO_PAPER_LETTER | KESTRO_PAPER_LANDSCAPE, 773},
                  {KESTRO_PAPER_LETTER, 1294},
                  {KESTRO_PAPER_A4, 1414}};
    for (const auto &u : undone) {
        key(SDLK_Z, SDL_KMOD_CTRL);
        EXPECT_EQ(app->workspace.paper, u.paper);
        EXPECT_EQ(app->workspace.layout_options.page_height, u.page_height);
        EXPECT_STREQ(app->workspace.status_text, "Undone: paper size");
    }
    EXPECT_EQ(app->workspace.layout.page_count, a4_pages) << "undo lays the document out as it was";
    // Two redos bring back Letter and then Letter landscape; A3 landscape stays undone.
    key(SDLK_Y, SDL_KMOD_CTRL);
    key(SDLK_Y, SDL_KMOD_CTRL);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_LETTER | KESTRO_PAPER_LANDSCAPE);

    // After a restart the paper is the locale's A4 until app_load_settings applies the saved one.
    stop();
    start(1440, 900);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_A4) << "this locale's paper";
    app_load_settings(app);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_LETTER | KESTRO_PAPER_LANDSCAPE) << "the settings remember the paper";
}

TEST_F(Paper, TheLocalesPaperIsNotWrittenDownUntilTheUserChoosesOne) {
    const std::string image = dir + "/long.png";
    write_solid_png(image, 600, 3000, Rgba{30, 90, 160, 255});
    import_file(app, image);
    build_layout(app);
    app->workspace.settings_ready = true;
    // The file is read from SDL's preference folder. If there is no folder, a bare settings.ini
    // path is used instead, and SDL_free is handed that null folder.
    const auto settings_file = [] {
        char *folder = SDL_GetPrefPath("Tolvane", "Tolvane");
        std::ifstream in(std::string(folder != nullptr ? folder : "") + "settings.ini");
        SDL_free(folder);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Changing the layout is an edit that writes settings.ini, so the file exists and can be
    // checked for the line it lacks.
    app_run_toolbar_action(app, TOOLBAR_LAYOUT);
    ASSERT_NE(settings_file().find("columns=2\n"), std::string::npos) << settings_file();
    EXPECT_EQ(settings_file().find("paper="), std::string::npos)
        << "a paper never chosen follows the locale in the next run too";
    // Choosing A4, the locale's own paper, still writes paper=0, so the choice holds even where
    // the locale would say otherwise.
    choose_from_menu(row_of(KESTRO_PAPER_A4));
    EXPECT_NE(settings_file().find("paper=0\n"), std::string::npos)
        << "the locale's own paper, once chosen, stays chosen: " << settings_file();
}

TEST_F(Paper, EscapeOrAClickElsewhereClosesTheMenuAndChangesNothing) {
    const std::string image = dir + "/long.png";
    write_solid_png(image, 600, 3000, Rgba{30, 90, 160, 255});
    import_file(app, image);
    build_layout(app);
    // Recorded so the test can show that the click which closes the menu changed no columns.
    const uint64_t columns = app->workspace.columns;

    open_menu();
    key(SDLK_ESCAPE);
    EXPECT_FALSE(app->view.paper_menu_open);
    EXPECT_TRUE(app->view.running) << "Escape closes the menu, not the application";

    open_menu();
    // While the menu is open, a click on the layout button only closes the menu.
    click(button_centre(TOOLBAR_LAYOUT).x, button_centre(TOOLBAR_LAYOUT).y);
    EXPECT_FALSE(app->view.paper_menu_open);
    EXPECT_EQ(app->workspace.columns, columns) << "the click that closes the menu does nothing else";

    open_menu();
    click(button_centre(TOOLBAR_PAPER).x, button_centre(TOOLBAR_PAPER).y);
    EXPECT_FALSE(app->view.paper_menu_open) << "the paper button closes its own menu";

    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_A4);
    // Nothing changed, so the undo stack must still be empty.
    key(SDLK_Z, SDL_KMOD_CTRL);
    EXPECT_STREQ(app->workspace.status_text, "Nothing to undo") << "opening and closing the menu is no edit";
}

TEST_F(Paper, TheKeysMoveThroughTheMenuAndEnterChooses) {
    const std::string image = dir + "/long.png";
    write_solid_png(image, 600, 3000, Rgba{30, 90, 160, 255});
    import_file(app, image);
    build_layout(app);
    open_menu();
    // The menu opens with the row of the paper in use lit.
    EXPECT_EQ(app->view.paper_menu_highlight, row_of(KESTRO_PAPER_A4)) << "the menu opens on the paper in use";
    // Up from the first row comes round to the last: Landscape.
    for (int32_t i = 0; i <= row_of(KESTRO_PAPER_A4); ++i)
        key(SDLK_UP);
    // Up is pressed row_of(A4) + 1 times: it climbs from A4's row to row 0, then wraps to the last
    // row, Landscape.
    EXPECT_EQ(app->view.paper_menu_highlight, kLandscapeRow);
    key(SDLK_RETURN);
    EXPECT_FALSE(app->view.paper_menu_open);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_A4 | KESTRO_PAPER_LANDSCAPE);
    // Reopened, two Downs and keypad Enter choose Letter, and the landscape orientation is kept.
    open_menu();
    key(SDLK_DOWN);
    key(SDLK_DOWN);
    key(SDLK_KP_ENTER);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_LETTER | KESTRO_PAPER_LANDSCAPE);
    // A single undo goes back to A4 landscape, so a choice made with the keys is one edit.
    key(SDLK_Z, SDL_KMOD_CTRL);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_A4 | KESTRO_PAPER_LANDSCAPE);
}

TEST_F(Paper, TheMenuMarksThePaperInUseAndLightsTheRowUnderThePointer) {
    const std::string image = dir + "/long.png";
    write_solid_png(image, 600, 3000, Rgba{30, 90, 160, 255});
    import_file(app, image);
    // A5 landscape, so exactly two rows should be marked: the A5 size and Landscape.
    app_set_paper(app, KESTRO_PAPER_A5 | KESTRO_PAPER_LANDSCAPE);
    build_layout(app);
    open_menu();
    const SDL_FRect menu = app_paper_menu_rect(1440);
    // The mark is read from a pixel 14 pixels in from the row's left edge, at the row's vertical
    // middle.
    const auto mark = [&](int32_t row) {
        const SDL_FRect rect = app_paper_menu_row_rect(menu, row);
        return pixel_after_render(int(rect.x + 14), int(rect.y + rect.h / 2));
    };
    const Rgba chosen{230, 74, 59, 255};
    for (int32_t row = 0; row < app_paper_menu_row_count(); ++row) {
        // Each row is marked in the chosen colour exactly when it is A5 or Landscape.
        const bool in_use = row == row_of(KESTRO_PAPER_A5) || row == kLandscapeRow;
        EXPECT_EQ(mark(row) == chosen, in_use) << "row " << row << ": " << mark(row);
    }
    const SDL_FRect legal = app_paper_menu_row_rect(menu, row_of(KESTRO_PAPER_LEGAL));
    // A pixel near the top right of the Legal row, read before and after the pointer moves onto
    // that row.
    const Rgba before = pixel_after_render(int(legal.x + legal.w - 4), int(legal.y + 3));
    move(legal.x + legal.w / 2, legal.y + legal.h / 2);
    const Rgba lit = pixel_after_render(int(legal.x + legal.w - 4), int(legal.y + 3));
    EXPECT_NE(lit, before) << "the row under the pointer lights up";
    EXPECT_EQ(app->view.paper_menu_highlight, row_of(KESTRO_PAPER_LEGAL));
}

}  // namespace
