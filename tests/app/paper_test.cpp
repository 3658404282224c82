// A4 or US Letter: the default the locale's LC_PAPER gives, and what the
// choice does to the layout, the sheets, their resolution and the PDF pages.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "command_line.h"
#include "output_document.h"
#include "scoped_variable.h"

namespace {

class Paper : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
    }

    // A locale of our own that defines only its paper, compiled into `dir`.
    bool make_locale(const std::string &name, int width_mm, int height_mm) {
        const std::string source = dir + "/" + name + ".def";
        std::ofstream(source) << "LC_PAPER\nheight " << height_mm << "\nwidth " << width_mm
                              << "\nEND LC_PAPER\n";
        const CommandResult made =
            run("localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + dir + "/" + name + "' 2>&1");
        return made.exit_status <= 1;  // 1: compiled, with warnings about the categories left out
    }

    std::string dir;
};

TEST_F(Paper, TheDefaultFollowsTheLocalesPaper) {
    EXPECT_EQ(app_paper_for_locale("C"), KESTRO_PAPER_A4);
    EXPECT_EQ(app_paper_for_locale("xx_NOWHERE"), KESTRO_PAPER_A4) << "an unknown locale falls back to A4";
    if (!make_locale("xx_LETTER", 216, 279) || !make_locale("xx_ISO", 210, 297))
        GTEST_SKIP() << "localedef cannot compile a locale here";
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

TEST_F(Paper, LetterAndA4SheetsHaveTheirPageSizeAndResolution) {
    const std::string image = dir + "/long.png";
    write_solid_png(image, 600, 2400, Rgba{30, 90, 160, 255});
    import_file(app, image);
    const struct {
        uint32_t paper;
        uint32_t layout_height;
        const char *page_size;    // as pdfinfo prints it
        const char *print_sheet;  // pixels at 300 DPI
    } cases[] = {
        {KESTRO_PAPER_LETTER, 1294, "612 x 792 pts (letter)", "2550 3300"},
        {KESTRO_PAPER_A4, 1414, "595 x 842 pts (A4)", "2480 3508"},
    };
    for (const auto &c : cases) {
        app_set_paper(app, c.paper);
        build_layout(app);
        EXPECT_EQ(app->workspace.layout_options.page_height, c.layout_height) << c.page_size;
        for (const int32_t for_print : {0, 1}) {
            const std::string pdf = dir + "/sheets.pdf";
            app_pdf_stats stats{};
            ASSERT_EQ(app_export_pdf(app, pdf.c_str(), 1, 0, for_print, app->workspace.margin, &stats),
                      KESTRO_STATUS_OK);
            const CommandResult info = run("pdfinfo '" + pdf + "'");
            EXPECT_NE(info.output.find(c.page_size), std::string::npos) << info.output;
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
            EXPECT_EQ(width, kestro_paper_width_px(c.paper, stats.min_dpi)) << images.output;
            EXPECT_EQ(height, kestro_paper_height_px(c.paper, stats.min_dpi)) << images.output;
        }
    }
}

TEST_F(Paper, TheToolbarChoiceIsRememberedAndUndone) {
    const std::string image = dir + "/long.png";
    write_solid_png(image, 600, 5000, Rgba{30, 90, 160, 255});
    import_file(app, image);
    app_set_paper(app, KESTRO_PAPER_A4);
    build_layout(app);
    const size_t a4_pages = app->workspace.layout.page_count;
    app->workspace.settings_ready = true;
    app_run_toolbar_action(app, TOOLBAR_PAPER);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_LETTER);
    EXPECT_STREQ(app->workspace.status_text, "Paper: US Letter");
    EXPECT_GT(app->workspace.layout.page_count, a4_pages) << "shorter pages need more of them";
    stop();
    start(1440, 900);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_A4) << "this locale's paper";
    app_load_settings(app);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_LETTER) << "the settings remember the paper";
    app_set_paper(app, app->workspace.paper);
    import_file(app, image);
    build_layout(app);
    app_run_toolbar_action(app, TOOLBAR_PAPER);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_A4);
    key(SDLK_Z, SDL_KMOD_CTRL);
    EXPECT_EQ(app->workspace.paper, KESTRO_PAPER_LETTER);
    EXPECT_EQ(app->workspace.layout_options.page_height, 1294u);
    EXPECT_STREQ(app->workspace.status_text, "Undone: paper size");
}

}  // namespace
