// The Export and Print commands end to end: the save dialog's protocol and
// snapshot, destination naming, the status line, the PDF files themselves
// (checked with qpdf and poppler's tools) and the viewer started for printing.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command_line.h"
#include "output_document.h"

namespace {

constexpr Rgba kBlue{40, 60, 200, 255};

// Pixel sizes of every image in the file, one "width x height" per image.
std::vector<std::string> image_sizes(const std::string &pdf) {
    // The listing is read from pdfimages, so poppler's tools must be on the search path; a failing
    // listing is reported along with its output.
    const CommandResult listing = run("pdfimages -list '" + pdf + "'");
    EXPECT_EQ(listing.exit_status, 0) << listing.output;
    std::vector<std::string> sizes;
    std::istringstream lines(listing.output);
    std::string line;
    // Skips the two header lines of the listing: the column titles and the rule under them.
    for (int skipped = 0; skipped < 2 && std::getline(lines, line); ++skipped) {
    }
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, number, type, width, height;
        // The fourth and fifth fields of each row are the width and height. A row with fewer
        // fields is ignored.
        if (fields >> page >> number >> type >> width >> height) sizes.push_back(width + " x " + height);
    }
    return sizes;
}

std::string print_file() {
    // SDL_GetPrefPath returns a folder ending in a separator, so the file name is appended
    // directly. If it returns null, the result is a bare relative name.
    char *folder = SDL_GetPrefPath("Tolvane", "Tolvane");
    std::string path = std::string(folder ? folder : "") + "print-preview.pdf";
    SDL_free(folder);
    return path;
}

// The executable search path for one test.
class ScopedSearchPath {
  public:
    // Saves PATH and replaces it for the object's lifetime. If PATH was unset, the destructor sets
    // it to an empty string instead of unsetting it.
    explicit ScopedSearchPath(const std::string &path)
        : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~ScopedSearchPath() { setenv("PATH", saved_.c_str(), 1); }
    // Puts the directory ahead of the current PATH, so a fake program there is found before any
    // real one.
    static std::string with_first(const std::string &directory) {
        return directory + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    }

  private:
    std::string saved_;
};

// Drops events of one type, as a full or failing event queue would.
bool SDLCALL drop_event_type(void *userdata, SDL_Event *event) {
    // As an SDL event filter, returning false drops the event, so only events of the stored type
    // are lost.
    return event->type != *static_cast<Uint32 *>(userdata);
}

class ExportPrint : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
        // No desktop portal or zenity here: the save dialog reports failure at once.
        SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    }

    void add_sources(int count, uint32_t width, uint32_t height, const std::string &stem = "Trip to Rome ") {
        for (int i = 0; i < count; ++i) {
            const std::string path =
                dir + "/" + stem + std::to_string(app->workspace.tile_set_count + 1) + ".png";
            // Every source is the same solid blue, and each file name carries the next source
            // number after the stem.
            write_solid_png(path, width, height, kBlue);
            import_file(app, path);
        }
    }

    void show_document(int sources = 1) {
        add_sources(sources, 667, 900);
        build_layout(app);
    }

    // The record the Export command leaves behind while the dialog shows.
    app_file_dialog_result *open_fake_export_dialog() {
        // SDL_calloc zeroes the record, so all fields except those set here start at zero. The
        // export settings are copied just as the real command snapshots them.
        auto *record = static_cast<app_file_dialog_result *>(SDL_calloc(1, sizeof(app_file_dialog_result)));
        record->event_type = app->view.export_event;
        app->view.dialog = record;
        app->view.dialog_open = true;
        app->view.export_columns = app->workspace.columns;
        app->view.export_margin = app->workspace.margin;
        app->view.export_page_numbers = app->workspace.page_numbers;
        return record;
    }

    // What the dialog's thread does when the user picks a file.
    void choose(const std::string &path) {
        const char *files[] = {path.c_str(), nullptr};
        // The filter argument 0 stands for the dialog's first filter. The null-terminated list
        // follows SDL's file dialog callback convention.
        app_export_dialog_callback(app->view.dialog, files, 0);
    }

    // Runs the real Export command. The offline dialog has already reported
    // failure; that report is discarded so that the test can answer instead.
    void open_export_dialog_offline() {
        app_open_export_dialog(app);
        ASSERT_TRUE(app->view.dialog_open);
        // The failure answer of the "none" driver is dropped from the queue, and the record is
        // reset to running with no result, so that choose() can answer in its place.
        SDL_FlushEvent(app->view.export_event);
        SDL_SetAtomicInt(&app->view.dialog->state, APP_JOB_RUNNING);
        app->view.dialog->result = 0;
    }

    void install_fake_viewer() {
        const std::string bin = dir + "/bin";
        std::filesystem::create_directories(bin);
        const std::string script = bin + "/xdg-open";
        // The fake xdg-open writes its arguments, one per line, to a ".part" file and then renames
        // it. The polling in await_viewer_log therefore never sees a half-written log.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << viewer_log() << ".part'\nmv '"
                              << viewer_log() << ".part' '" << viewer_log() << "'\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }

    std::string viewer_log() const { return dir + "/viewer-args.txt"; }

    std::string await_viewer_log() {
        // Polls every 10 ms for up to ten seconds. The log is read even if it never appears, so a
        // missing viewer shows up as an empty string.
        const Uint64 deadline = SDL_GetTicks() + 10000;
        while (!std::filesystem::exists(viewer_log()) && SDL_GetTicks() < deadline)
            SDL_Delay(10);
        return read_file(viewer_log());
    }

    std::string dir;
};

TEST_F(ExportPrint, ChosenNameGetsPdfAppendedUnlessItAlreadyEndsInPdf) {
    show_document();
    struct Case {
        const char *chosen;
        const char *written;
    };
    // Any letter case of ".pdf" is kept as chosen, and another extension gets ".pdf" added after
    // it rather than replaced.
    const Case cases[] = {
        {"report", "report.pdf"},
        {"report.PDF", "report.PDF"},
        {"report.Pdf", "report.Pdf"},
        {"report.txt", "report.txt.pdf"},
        {"报告\xE3\x80\x82pdf", "报告\xE3\x80\x82pdf"},
        {"报告\xE3\x80\x82PDF", "报告\xE3\x80\x82PDF.pdf"},
    };
    for (const Case &c : cases) {
        open_fake_export_dialog();
        choose(dir + "/" + c.chosen);
        // One turn of the loop must consume the dialog's answer, write the file and close the
        // dialog.
        turn();
        const std::string written = dir + "/" + c.written;
        EXPECT_TRUE(std::filesystem::exists(written)) << c.chosen << " should be written as " << c.written;
        // rfind with position 0 only matches at the start, so this checks that the status begins
        // with the written path followed by the separator.
        EXPECT_EQ(std::string(app->workspace.status_text).rfind("PDF exported: " + written + " · ", 0), 0u)
            << app->workspace.status_text;
        EXPECT_FALSE(app->view.dialog_open);
    }
}

TEST_F(ExportPrint, SettingsAreSnapshotWhenTheDialogOpens) {
    // Five 667 by 900 sources. At two columns they fill two sheets of four slots, while three
    // columns would need fewer.
    show_document(5);
    app->workspace.columns = 2;
    app->workspace.margin = 0.1f;
    app->workspace.page_numbers = 1;
    open_export_dialog_offline();
    EXPECT_EQ(app->view.export_columns, 2u);
    EXPECT_EQ(app->view.export_margin, 0.1f);
    EXPECT_EQ(app->view.export_page_numbers, 1);
    // The suggested name is derived from the sources' shared stem and the snapshot column count,
    // not from the individual file names.
    EXPECT_TRUE(std::string(app->view.export_path).ends_with("/Trip to Rome-2 Columns.pdf"))
        << app->view.export_path;

    // Changed while the dialog shows: this export keeps two columns (two sheets of four slots).
    app->workspace.columns = 3;
    app->workspace.margin = 0.2f;
    const std::string destination = dir + "/snapshot.pdf";
    // The answer arrives after the workspace settings changed, so the sheet count in the status
    // and in pdfinfo shows which settings were used.
    choose(destination);
    turn();
    EXPECT_NE(std::string(app->workspace.status_text).find(" · 2 sheets of A4, 2 columns, "),
              std::string::npos)
        << app->workspace.status_text;
    EXPECT_NE(run("pdfinfo '" + destination + "'").output.find("Pages:           2\n"), std::string::npos);
}

TEST_F(ExportPrint, ExportWithoutPagesOrWhileADialogShowsDoesNothingButSay) {
    app_set_status(app, "before");
    // Without a layout, the command only sets the failure status and opens no dialog.
    app_open_export_dialog(app);
    EXPECT_STREQ(app->workspace.status_text, "PDF export failed");
    EXPECT_FALSE(app->view.dialog_open);

    show_document();
    app_file_dialog_result *open = open_fake_export_dialog();
    app_open_export_dialog(app);
    // With a dialog already open, a second Export leaves the existing record in place. The choose
    // and turn that follow close it normally.
    EXPECT_EQ(app->view.dialog, open) << "a second dialog never replaces the first";
    choose(dir + "/x.pdf");
    turn();
}

TEST_F(ExportPrint, CancelChangesNothingAndDialogFailureIsReported) {
    show_document();
    app_set_status(app, "before");
    open_fake_export_dialog();
    const char *const nothing[] = {nullptr};
    // An empty, null-terminated list with filter -1 is SDL's cancel answer, which must leave the
    // status untouched.
    app_export_dialog_callback(app->view.dialog, nothing, -1);
    turn();
    EXPECT_STREQ(app->workspace.status_text, "before");
    EXPECT_FALSE(app->view.dialog_open);

    open_fake_export_dialog();
    SDL_SetError("the chooser crashed");
    // A null list is SDL's error answer, which must be reported as a failure and free the record.
    app_export_dialog_callback(app->view.dialog, nullptr, -1);
    turn();
    EXPECT_STREQ(app->workspace.status_text, "PDF export failed");
    EXPECT_EQ(app->view.dialog, nullptr);
}

TEST_F(ExportPrint, WithoutAFileChooserTheSuggestedFileIsWrittenAndNamed) {
    // The fixture's dialog driver "none" is what a system without a portal or zenity gives.
    add_sources(1, 667, 900, "Harbour walk");
    build_layout(app);
    std::vector<std::string> written;
    // Two rounds with the same sources check that each export picks a fresh suggested name.
    for (int round = 0; round < 2; ++round) {
        app_open_export_dialog(app);
        const std::string suggested = app->view.export_path;
        // The "none" driver answers at once with failure. The loop must then save to the suggested
        // path itself and close the dialog.
        ASSERT_TRUE(turn_until([&] { return !app->view.dialog_open; }));
        ASSERT_TRUE(std::filesystem::exists(suggested)) << suggested;
        EXPECT_EQ(std::string(app->workspace.status_text), "No file chooser — PDF saved as " + suggested);
        EXPECT_EQ(run("qpdf --check " + quoted(suggested)).exit_status, 0);
        written.push_back(suggested);
    }
    EXPECT_NE(written[0], written[1]) << "the second export must not replace the first";
    const char *documents = SDL_GetUserFolder(SDL_FOLDER_DOCUMENTS);
    // Only when SDL reports no documents folder can the location be checked: the file must then
    // sit beside the source image.
    if (documents == nullptr) {
        EXPECT_EQ(std::filesystem::path(written[0]).parent_path(), std::filesystem::path(dir))
            << "without a documents folder the PDF goes beside the image";
    }
}

TEST_F(ExportPrint, QuitWhileTheSaveDialogShowsEndsTheApplicationWithoutExporting) {
    show_document();
    open_fake_export_dialog();
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    // A quit request while the dialog shows is only recorded as pending. The loop keeps running
    // until the dialog answers.
    send(quit);
    EXPECT_TRUE(app->view.running) << "the dialog is still showing";
    EXPECT_TRUE(app->view.quit_pending);

    const std::string destination = dir + "/never.pdf";
    choose(destination);
    turn();
    // The answer that arrives after a pending quit ends the application instead of exporting, so
    // the chosen file is never created.
    EXPECT_FALSE(app->view.running);
    EXPECT_FALSE(app->view.dialog_open);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(ExportPrint, ExportedFileIsAValidA4PdfAndTheStatusNamesSheetsPaperColumnsAndResolution) {
    // Four screenshots that work out at 150 DPI in two columns, then one sharp enough for 300.
    add_sources(4, 506, 700);
    add_sources(1, 1100, 1500);
    build_layout(app);
    ASSERT_EQ(app->workspace.layout.slice_count, 5u);
    app->workspace.columns = 2;
    open_export_dialog_offline();
    const std::string destination = dir + "/trip";
    choose(destination);
    turn();

    const std::string written = destination + ".pdf";
    EXPECT_EQ(
        std::string(app->workspace.status_text),
        "PDF exported: " + written + " · 2 sheets of A4, 2 columns, images at 150 to 300 dots per inch");
    const CommandResult check = run("qpdf --check '" + written + "'");
    EXPECT_EQ(check.exit_status, 0) << check.output;
    const CommandResult info = run("pdfinfo '" + written + "'");
    EXPECT_NE(info.output.find("Pages:           2\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Page size:       595 x 842 pts (A4)"), std::string::npos) << info.output;
    // The image sizes are A4 pages at 150 and 300 DPI. For example, 210 mm is 8.27 in, which gives
    // 1240 pixels at 150 DPI and 2480 at 300 DPI, so each sheet is stored at its own resolution.
    EXPECT_EQ(image_sizes(written), (std::vector<std::string>{"1240 x 1754", "2480 x 3508"}));
}

TEST_F(ExportPrint, TheStatusAfterExportSaysItInTheInterfacesLanguage) {
    show_document();
    const struct {
        kestro_locale locale;
        uint32_t paper;
        const char *named;
        const char *page_size;  // as pdfinfo prints it
    } cases[] = {
        {KESTRO_LOCALE_ENGLISH, KESTRO_PAPER_LEGAL | KESTRO_PAPER_LANDSCAPE,
         " of US Legal landscape, 1 column, images at ", "1008 x 612 pts"},
        {KESTRO_LOCALE_ENGLISH, KESTRO_PAPER_A5, " of A5, 1 column, images at ", "420 x 595 pts"},
        {KESTRO_LOCALE_CHINESE, KESTRO_PAPER_A3 | KESTRO_PAPER_LANDSCAPE,
         " 张 A3 横向，1 栏，图像每英寸 ", "1191 x 842 pts"},
        {KESTRO_LOCALE_JAPANESE, KESTRO_PAPER_LETTER, " 枚、US レター、1 列、画像は 1 インチあたり ",
         "612 x 792 pts"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        app->view.locale = c.locale;
        app_set_paper(app, c.paper);
        open_export_dialog_offline();
        // Naming the file by the paper value gives each case its own destination, so no case meets
        // an existing file.
        const std::string destination = dir + "/paper-" + std::to_string(c.paper) + ".pdf";
        choose(destination);
        turn();
        EXPECT_NE(std::string(app->workspace.status_text).find(c.named), std::string::npos)
            << app->workspace.status_text;
        const CommandResult info = run("pdfinfo '" + destination + "'");
        EXPECT_NE(info.output.find(c.page_size), std::string::npos) << info.output;
    }
}

bool is_valid_utf8(const std::string &text) {
    const char *cursor = text.c_str();
    size_t left = text.size();
    // SDL_StepUTF8 advances the cursor and decreases the count left, returning the invalid code
    // point on a malformed sequence. Any such sequence fails the check.
    while (left > 0)
        if (SDL_StepUTF8(&cursor, &left) == SDL_INVALID_UNICODE_CODEPOINT) return false;
    return true;
}

TEST_F(ExportPrint, LongDestinationIsCutInTheStatusLineOnACharacterBoundary) {
    show_document();
    std::string name;
    // Each "漫" is three bytes in UTF-8, so the loop stops at 192 bytes. The 60-byte prefix used in
    // the folder name is exactly 20 whole characters.
    while (name.size() < 190)
        name += "漫";
    // One of three paddings puts the 180-byte cut inside a character.
    for (int padding = 0; padding < 3; ++padding) {
        // Padding of 0, 1 or 2 bytes shifts every later character by one byte per step, so one of
        // the three paddings lands the cut inside a character, whatever the directory's length.
        const std::string folder = dir + "/" + std::string(size_t(padding), 'x') + name.substr(0, 60);
        std::filesystem::create_directories(folder);
        open_fake_export_dialog();
        choose(folder + "/" + name);
        turn();
        const std::string status = app->workspace.status_text;
        // The status must keep the path's start and the full statistics tail. Only the middle of
        // the path is shortened, and the result must still be valid UTF-8.
        ASSERT_EQ(status.rfind("PDF exported: " + folder.substr(0, 100), 0), 0u) << status;
        EXPECT_NE(status.find(" · 1 sheet of A4, 1 column, images at 96 dots per inch"), std::string::npos)
            << status;
        EXPECT_TRUE(is_valid_utf8(status)) << "padding " << padding << ": " << status;
    }
}

TEST_F(ExportPrint, FailedExportLeavesTheDestinationAsItWas) {
    show_document(2);
    const std::string destination = dir + "/kept.pdf";
    std::ofstream(destination) << "previous contents";
    // The second source's file is removed, so the export fails while reading it. The destination
    // must keep its earlier text, and the status must give a reason after the prefix.
    std::filesystem::remove(app->workspace.tile_sets[1].path);
    open_fake_export_dialog();
    choose(destination);
    turn();
    const std::string status = app->workspace.status_text;
    EXPECT_EQ(status.rfind("PDF export failed: ", 0), 0u) << status;
    EXPECT_GT(status.size(), std::string("PDF export failed: ").size()) << "the reason is given";
    EXPECT_EQ(read_file(destination), "previous contents");
}

TEST_F(ExportPrint, ExportResultWhoseEventWasLostIsStillHandled) {
    show_document();
    open_fake_export_dialog();
    Uint32 type = app->view.export_event;
    // The filter drops the export event that choose() posts, so the record is left finished but
    // unposted. The loop must still notice it on its next turn.
    SDL_SetEventFilter(drop_event_type, &type);
    const std::string destination = dir + "/lost.pdf";
    choose(destination);
    SDL_SetEventFilter(nullptr, nullptr);
    ASSERT_EQ(SDL_GetAtomicInt(&app->view.dialog->state), APP_JOB_UNPOSTED);
    turn();
    EXPECT_EQ(app->view.dialog, nullptr);
    EXPECT_TRUE(std::filesystem::exists(destination));
}

TEST_F(ExportPrint, PrintWritesA300DpiFileAndOpensItInTheDesktopViewer) {
    install_fake_viewer();
    const ScopedSearchPath path(ScopedSearchPath::with_first(dir + "/bin"));
    show_document(2);
    app->workspace.columns = 1;
    // Two 667 by 900 sources in one column make two A4 sheets. Printing renders each at 300 DPI,
    // which is 2480 by 3508 pixels.
    app_start_print(app);
    EXPECT_STREQ(app->workspace.status_text, "Print dialog opened");
    const std::string file = print_file();
    EXPECT_EQ(await_viewer_log(), file + "\n") << "the viewer gets the print file as its one argument";
    EXPECT_EQ(image_sizes(file), (std::vector<std::string>{"2480 x 3508", "2480 x 3508"}));

    // A second Print, at the settings of that moment, replaces the file.
    app->workspace.columns = 2;
    app_start_print(app);
    // Printing again with two columns rewrites the same file, now with a single sheet.
    EXPECT_EQ(image_sizes(file), (std::vector<std::string>{"2480 x 3508"}));
    EXPECT_EQ(run("qpdf --check '" + file + "'").exit_status, 0);
}

TEST_F(ExportPrint, PrintFailsWithoutALayoutOrAViewer) {
    app_start_print(app);
    EXPECT_STREQ(app->workspace.status_text, "Unable to start printing");

    show_document();
    std::filesystem::create_directories(dir + "/empty");
    {
        // With only an empty directory on PATH, no xdg-open is found, so starting the viewer
        // fails. PATH is restored when the block ends.
        const ScopedSearchPath nothing_to_run(dir + "/empty");
        app_start_print(app);
    }
    EXPECT_STREQ(app->workspace.status_text, "Unable to start printing");
}

TEST_F(ExportPrint, ToolbarExportAndPrintWorkOnlyWithThePreview) {
    const auto toolbar_click = [this](int32_t action) {
        for (const toolbar_item &item : toolbar_items)
            if (item.action == action) click(item.x + 17, 29);
    };
    install_fake_viewer();
    const ScopedSearchPath path(ScopedSearchPath::with_first(dir + "/bin"));
    app_set_status(app, "before");
    // Before any layout exists, both buttons do nothing: no dialog opens and the status stays
    // "before".
    toolbar_click(TOOLBAR_EXPORT);
    toolbar_click(TOOLBAR_PRINT);
    EXPECT_FALSE(app->view.dialog_open);
    EXPECT_STREQ(app->workspace.status_text, "before");

    show_document();
    toolbar_click(TOOLBAR_EXPORT);
    EXPECT_TRUE(app->view.dialog_open);
    EXPECT_EQ(app->view.dialog->event_type, app->view.export_event);
    // The "none" driver's failure answer is already queued, so one turn saves to the suggested
    // path.
    turn();
    EXPECT_FALSE(app->view.dialog_open) << "the offline dialog's answer arrives";
    EXPECT_EQ(std::string(app->workspace.status_text).rfind("No file chooser — PDF saved as ", 0), 0u)
        << app->workspace.status_text;

    toolbar_click(TOOLBAR_PRINT);
    EXPECT_STREQ(app->workspace.status_text, "Print dialog opened");
    EXPECT_EQ(await_viewer_log(), print_file() + "\n");
}

// Sends one key press to the loop, as the window would.
void press_key(App *app, SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = key;
    // The event goes straight to app_handle_event, bypassing SDL's queue, so the key takes effect
    // before the next check.
    app_handle_event(app, &event);
}

TEST_F(ExportPrint, ADestinationThatIsAnImageOrNoRegularFileIsRefusedWithItsReason) {
    show_document(2);
    const std::string first = app->workspace.tile_sets[0].path;
    const std::string before = read_file(first);
    const std::string folder = dir + "/folder.pdf";
    std::filesystem::create_directories(folder);
    // The symlink and the hard link reach the two sources under names that already end in ".pdf".
    // That way, no ".pdf" is added and the chosen path leads to an image.
    std::filesystem::create_symlink(app->workspace.tile_sets[1].path, dir + "/second-link.pdf");
    // The window adds ".pdf" to an image's own name, so an image is reached through another name.
    std::filesystem::create_hard_link(first, dir + "/same-file.pdf");
    const struct {
        std::string chosen;
        std::string status;
    } cases[] = {
        {dir + "/same-file.pdf",
         "PDF not exported: " + first + " is one of the images — choose another name"},
        {dir + "/second-link.pdf", "PDF not exported: " + std::string(app->workspace.tile_sets[1].path) +
                                       " is one of the images — choose another name"},
        {folder, "PDF export failed: is a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        open_fake_export_dialog();
        choose(c.chosen);
        turn();
        EXPECT_EQ(std::string(app->workspace.status_text), c.status);
        EXPECT_FALSE(app->view.replace_panel_open);
    }
    // None of the refused destinations may be touched: the image bytes, the symlink and the empty
    // folder all stay as they were.
    EXPECT_EQ(read_file(first), before);
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/second-link.pdf"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(ExportPrint, ANameThatGainedPdfAsksBeforeReplacingAnExistingFile) {
    show_document();
    const std::string report = dir + "/report.pdf";
    std::ofstream(report) << "previous report";
    const struct {
        SDL_Keycode answer;
        const char *status;
        bool replaced;
    } answers[] = {
        {SDLK_ESCAPE, "PDF export canceled", false},
        {SDLK_RETURN, "PDF exported: ", true},
    };
    for (const auto &a : answers) {
        open_fake_export_dialog();
        // The name gains ".pdf" and then matches the existing report, which the dialog never asked
        // about. The window must ask instead, before writing anything.
        choose(dir + "/report");
        turn();
        ASSERT_TRUE(app->view.replace_panel_open)
            << "no question asked; status: " << app->workspace.status_text;
        EXPECT_EQ(read_file(report), "previous report") << "replaced before the answer";
        // A key other than the two answers must leave the panel open and the file untouched.
        press_key(app, SDLK_E);
        EXPECT_TRUE(app->view.replace_panel_open) << "the panel takes every key while it shows";
        press_key(app, a.answer);
        EXPECT_FALSE(app->view.replace_panel_open);
        EXPECT_EQ(std::string(app->workspace.status_text).rfind(a.status, 0), 0u)
            << app->workspace.status_text;
        // Only the Return answer replaces the file. Its new contents start with the PDF header,
        // while Escape leaves the old text in place.
        EXPECT_EQ(read_file(report).starts_with("%PDF-1.4"), a.replaced);
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/report"));

    // The name the dialog returned with its extension was asked about by the dialog itself.
    open_fake_export_dialog();
    // A name the dialog returned with the extension already present is written without the panel.
    choose(report);
    turn();
    EXPECT_FALSE(app->view.replace_panel_open);
    EXPECT_EQ(std::string(app->workspace.status_text).rfind("PDF exported: ", 0), 0u)
        << app->workspace.status_text;
}

}  // namespace
