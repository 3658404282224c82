// The built tolvane-export against the window: the same images, layout
// options and manual breaks must give the window's Export byte for byte and
// the window's page breaks, and every way a run can fail must give its exit
// status, name what failed and leave the file system as it was. Every run
// has no display to reach, so none of them may start the video subsystem.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "json_scan.h"
#include "output_document.h"

namespace fs = std::filesystem;

namespace {

// First line of the tool's usage text: --help must begin with it on standard output, and every
// usage error must print it somewhere on standard error.
constexpr const char *kUsageHeadline = "Usage: tolvane-export [OPTIONS] IMAGE... [-o FILE.pdf]";

// One page break: the index of the image, counting from 0 in command-line order, and the row of
// that image where the next page begins. Defaulted equality lets vectors of breaks be compared
// with EXPECT_EQ and searched with std::ranges::find.
struct PageBreak {
    uint64_t image;
    uint64_t row;
    bool operator==(const PageBreak &) const = default;
};

// Prints a break as "image:row", the form --break takes, so a failure message shows a cut as it
// would be typed, for example "1:1240".
std::ostream &operator<<(std::ostream &out, const PageBreak &cut) {
    return out << cut.image << ":" << cut.row;
}

// What one run of the tool left behind: its exit status, with standard output and standard error
// kept apart so a test can require either of them to be empty.
struct ToolResult {
    int exit_status;
    std::string out;
    std::string err;
};

// Runs the tool with no display to connect to and no video driver chosen.
ToolResult run_tool(const std::vector<std::string> &arguments) {
    // Each argument is appended after quoted(), so a path with a space such as "capture 1.png"
    // reaches the tool as a single argument. The env prefix clears both display variables and sets
    // SDL_VIDEODRIVER to an empty value.
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY);
    for (const std::string &argument : arguments)
        command += " " + quoted(argument);
    ToolResult result{};
    // run_split returns standard output in its result and writes standard error into result.err
    // through the pointer; the status and the output are then copied across.
    const CommandResult ran = run_split(command, &result.err);
    result.exit_status = ran.exit_status;
    result.out = ran.output;
    return result;
}

// Streams a whole run, so an assertion on the exit status also shows what the tool printed on both
// streams.
std::ostream &operator<<(std::ostream &out, const ToolResult &result) {
    return out << "exit " << result.exit_status << "\nstdout: " << result.out << "\nstderr: " << result.err;
}

// Where each page but the last ends, as the tool's dry run reports it.
std::vector<PageBreak> page_breaks_of(const kestro_layout &layout) {
    // Skipping the last page leaves one break fewer than pages: a layout of 5 pages yields 4
    // breaks, and a one-page layout yields none.
    std::vector<PageBreak> breaks;
    // Written as p + 1 < page_count rather than p < page_count - 1, so a page_count of 0 gives an
    // empty result instead of an unsigned wrap to a huge bound.
    for (size_t p = 0; p + 1 < layout.page_count; ++p) {
        const kestro_page &page = layout.pages[p];
        // A page's slices lie together from first_slice on, so its last slice sits at first_slice
        // + slice_count - 1; every page before the last must hold at least one slice.
        const kestro_slice &last = layout.slices[page.first_slice + page.slice_count - 1];
        // The break is the row just past the page's last slice: a slice of image 0 that starts at
        // row 0 and holds 800 rows gives 0:800, the same pair that --break 0:800 asks for.
        // source_y is widened to 64 bits before the sum.
        breaks.push_back({last.source, uint64_t{last.source_y} + last.source_rows});
    }
    return breaks;
}

// The three facts a dry run reports, filled in by parse_dry_run; they stay zero and empty until a
// report is parsed.
struct DryRun {
    uint64_t sheets = 0;
    uint64_t pages = 0;
    std::vector<PageBreak> breaks;
};

// Succeeds only when from_chars reads a number and consumes the whole span. "12x", an empty span,
// a minus sign or a value beyond 64 bits all fail, and the caller then rejects the output.
bool parse_count(const char *start, const char *end, uint64_t *out) {
    const auto [stop, error] = std::from_chars(start, end, *out);
    return error == std::errc{} && stop == end;
}

// Finds the member named key inside the object's span and parses its value span as a count. A
// missing member and a value that is not a bare unsigned number both return false.
bool parse_count_member(const char *object, const char *object_end, const char *key, uint64_t *out) {
    const char *start = nullptr, *end = nullptr;
    return json_find_member(object, object_end, key, &start, &end) && parse_count(start, end, out);
}

// The dry run's JSON object, or nothing when it is not one valid object with the expected members.
std::optional<DryRun> parse_dry_run(const std::string &text) {
    // Every pointer below points into text, which must stay alive and unchanged while parsing
    // runs.
    const char *end = text.data() + text.size();
    const char *object = skip_json_space(text.data(), end);
    const char *object_end = skip_json_value(object, end, 0);
    // The output must be a single JSON value followed only by whitespace. A second object, a
    // trailing message or text that does not parse as a value rejects the whole report.
    if (object_end == nullptr || skip_json_space(object_end, end) != end) return std::nullopt;
    DryRun parsed;
    const char *array = nullptr, *array_end = nullptr;
    // All three members must be present. For breaks only the opening bracket is checked here; the
    // loop below checks its items one by one.
    if (!parse_count_member(object, object_end, "sheets", &parsed.sheets) ||
        !parse_count_member(object, object_end, "pages", &parsed.pages) ||
        !json_find_member(object, object_end, "breaks", &array, &array_end) || *array != '[')
        return std::nullopt;
    // Starts just past '[' and walks the items until the closing bracket or the end of the array's
    // span, so "[]" gives a report with no breaks.
    const char *item = skip_json_space(array + 1, array_end);
    while (item < array_end && *item != ']') {
        // Each item's end is found before its members are read, so the member lookup stays inside
        // that one item and cannot pick up an "image" or "row" from a later break.
        const char *item_end = skip_json_value(item, array_end, 1);
        PageBreak cut{};
        // Each item must carry both image and row as counts. One malformed item rejects the whole
        // report rather than dropping only that break.
        if (item_end == nullptr || !parse_count_member(item, item_end, "image", &cut.image) ||
            !parse_count_member(item, item_end, "row", &cut.row))
            return std::nullopt;
        parsed.breaks.push_back(cut);
        item = skip_json_space(item_end, array_end);
        // After an item, a comma and the whitespace after it are skipped, so the next pass starts
        // on the following item or on the closing bracket.
        if (item < array_end && *item == ',') item = skip_json_space(item + 1, array_end);
    }
    return parsed;
}

// Returns the names, not the whole paths, of every entry directly in folder: files, folders and
// hidden entries alike. Sorting makes two listings of the same contents compare equal, whatever
// order the directory gives them in.
std::vector<std::string> files_in(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes a PNG header that declares a size and holds no pixels: enough for the probe to judge it.
void write_png_header(const std::string &path, uint32_t width, uint32_t height) {
    // PNG stores its integers most significant byte first. Each shift brings one byte down, and
    // the cast to char drops the bytes above it.
    const auto big_endian = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    // The chunk type opens body because a PNG chunk's CRC covers its type and data but not its
    // length. The data is 13 bytes: 4 for the width, 4 for the height and 5 more, which is why 13
    // is written as the length.
    const std::string body =
        "IHDR" + big_endian(width) + big_endian(height) + std::string("\x08\x06\0\0\0", 5);
    const std::string end = "IEND";
    // Writes the signature, then the IHDR chunk, then an IEND chunk of length 0 whose CRC covers
    // only its type; nothing else lies between them.
    std::ofstream(path, std::ios::binary)
        << "\x89PNG\r\n\x1a\n"
        << big_endian(13) << body << big_endian(SDL_crc32(0, body.data(), body.size())) << big_endian(0)
        << end << big_endian(SDL_crc32(0, end.data(), end.size()));
}

// Three captures of different widths and lengths: two striped without a
// quiet row, one with white bands whose quiet rows take its breaks.
class ExportTool : public AppFixture {
  protected:
    // The base fixture's setup runs first. The variable is set in this process, so every tool run
    // started from here inherits it through env.
    void SetUp() override {
        AppFixture::SetUp();
        // The window and the tool stamp the same creation date, so their files compare byte for byte.
        setenv("SOURCE_DATE_EPOCH", "1797458738", 1);
        // The folder must exist before write_sources, which builds every image path from it.
        dir = temp_dir();
        write_sources();
    }

    void write_sources() {
        // Widths 667, 1000 and 480, with heights 1800, 2600 and 900; only the second capture has
        // white bands. The file names carry a space, so every run also exercises argument quoting.
        const struct {
            uint32_t width, height;
            uint8_t tint;
            bool banded;
        } sources[] = {{667, 1800, 0, false}, {1000, 2600, 90, true}, {480, 900, 170, false}};
        for (const auto &s : sources) {
            // images.size() + 1 numbers the files from 1 in the order written. images keeps that
            // order, which is the order with_images passes them in and the index a break uses.
            const std::string path = dir + "/capture " + std::to_string(images.size() + 1) + ".png";
            write_png(path, s.width, s.height, [&s](uint32_t x, uint32_t y) {
                // In the banded capture, rows whose y % 100 is 80 to 99 are white: rows 80–99,
                // 180–199 and so on, 20 quiet rows in every 100.
                if (s.banded && y % 100 >= 80) return Rgba{255, 255, 255, 255};
                // The shade steps every 7 rows and every 13 columns, so no row is uniform. At x =
                // 0, y = 0 in the second capture it is 90, which gives the pixel {90, 165, 90,
                // 255}.
                const auto shade = static_cast<uint8_t>((y / 7 * 37 + x / 13 * 11 + s.tint) % 256);
                return Rgba{shade, static_cast<uint8_t>(255 - shade), s.tint, 255};
            });
            images.push_back(path);
        }
    }

    // The window's document as a fresh window shows it after importing the
    // captures and dragging breaks to the given rows.
    void show_in_fresh_window(const std::vector<PageBreak> &manual_breaks = {}) {
        // Restarting gives a window with no images, margin change or hints left over from an
        // earlier case, at the same size as every other fresh window in these tests.
        stop();
        start(1440, 900);
        for (const std::string &path : images)
            import_file(app, path);
        // The first layout is built over the imported images before any hint is added.
        // build_layout runs again after the hints, so the window's pages follow them.
        build_layout(app);
        // Each break becomes a manual hint on its image at its row, narrowed to 32 bits; a hint
        // the document does not accept stops the helper with a failure.
        for (const PageBreak &cut : manual_breaks)
            ASSERT_EQ(kestro_document_add_split_hint(app->workspace.document, cut.image,
                                                     static_cast<uint32_t>(cut.row), KESTRO_SPLIT_HINT_MANUAL,
                                                     1.0f),
                      KESTRO_STATUS_OK);
        build_layout(app);
    }

    // With steps below zero the less-margin action is used, otherwise the more-margin one. Each
    // step clicks every toolbar item bearing that action, so -6 clicks "less" six times and 0
    // clicks nothing.
    void click_margin_button(int steps) {
        // The case table pairs 4 steps with --margin 12, -6 with 2 and 14 with 22. The window's
        // margin therefore starts at 8 on the tool's scale, and each click moves it by 1.
        const int32_t action = steps < 0 ? TOOLBAR_LESS_MARGIN : TOOLBAR_MORE_MARGIN;
        for (int i = 0; i < std::abs(steps); ++i)
            for (const toolbar_item &item : toolbar_items)
                if (item.action == action) click(item.x + 17, 29);
    }

    // One slot a page: the window's pages fill columns² to a sheet.
    uint64_t window_sheet_count(uint64_t columns) const {
        // Sheets for the window's current page count at the given number of columns: two pages
        // make two sheets in one column and one sheet in two, as APageAcrossTwoImagesIsOneSheet
        // checks.
        return kestro_sheet_count(app->workspace.layout.page_count, columns);
    }

    // The images come first, in the order written, and the given options follow them.
    std::vector<std::string> with_images(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), images.begin(), images.end());
        return arguments;
    }

    // Asks the window's naming rule which file it would propose for these images. The answer
    // depends on what already exists in the folder, so calling it again after an export gives the
    // next free name.
    std::string suggested_path(uint64_t columns) const {
        std::vector<const char *> paths;
        for (const std::string &path : images)
            paths.push_back(path.c_str());
        char suggested[APP_PATH_SIZE];
        app_export_suggest_path(nullptr, paths.data(), paths.size(), columns, app_system_locale(), suggested,
                                sizeof suggested);
        return suggested;
    }

    std::string dir;
    std::vector<std::string> images;
};

// Builds the line the tool prints after writing: the destination, the sheet count, the paper's
// label and the lowest DPI, plus a separator and the highest DPI only when the two differ.
std::string summary_line(const std::string &destination, uint64_t sheets, uint32_t paper,
                         const app_pdf_stats &stats) {
    char label[64];
    // The label is always made for the English locale, whatever the system locale, because that is
    // the summary the tool must match.
    kestro_paper_label(KESTRO_LOCALE_ENGLISH, paper, label, sizeof label);
    std::string line = "wrote " + destination + ": " + std::to_string(sheets) + " sheets, " + label +
                       ", DPI " + std::to_string(stats.min_dpi);
    if (stats.max_dpi != stats.min_dpi) line += "\xE2\x80\x93" + std::to_string(stats.max_dpi);
    return line + "\n";
}

TEST_F(ExportTool, WritesTheWindowsExportByteForByteAndSummarisesIt) {
    // Each case pairs a window state (columns, page numbers, margin clicks, print flag and dragged
    // breaks) with the command-line options that should reproduce it.
    const struct {
        const char *what;
        uint64_t columns;
        int32_t page_numbers;
        int margin_steps;
        int32_t for_print;
        std::vector<PageBreak> manual_breaks;
        std::vector<std::string> arguments;
    } cases[] = {
        {"two columns, centred numbers",
         2,
         KESTRO_PAGE_NUMBER_BOTTOM_CENTER,
         0,
         0,
         {},
         {"--columns", "2", "--page-numbers", "center"}},
        {"three columns, numbers right, wider margin",
         3,
         KESTRO_PAGE_NUMBER_BOTTOM_RIGHT,
         4,
         0,
         {},
         {"--columns=3", "--page-numbers=right", "--margin", "12"}},
        {"one column, narrowest margin", 1, KESTRO_PAGE_NUMBER_HIDDEN, -6, 0, {}, {"--margin", "2"}},
        {"widest margin", 2, KESTRO_PAGE_NUMBER_HIDDEN, 14, 0, {}, {"--columns", "2", "--margin", "22"}},
        {"the print file",
         2,
         KESTRO_PAGE_NUMBER_BOTTOM_CENTER,
         0,
         1,
         {},
         {"--columns", "2", "--page-numbers", "center", "--print"}},
        {"dragged breaks",
         2,
         KESTRO_PAGE_NUMBER_BOTTOM_CENTER,
         0,
         0,
         {{0, 800}, {1, 1240}},
         {"--columns", "2", "--page-numbers", "center", "--break", "0:800", "--break=1:1240"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts in a fresh window, so the margin clicks and dragged breaks of one case
        // do not reach the next.
        show_in_fresh_window(c.manual_breaks);
        const std::vector<PageBreak> window_breaks = page_breaks_of(app->workspace.layout);
        // A dragged break must appear among the window's own breaks; otherwise matching the tool's
        // file would not show that the tool honours that break.
        for (const PageBreak &cut : c.manual_breaks)
            ASSERT_NE(std::ranges::find(window_breaks, cut), window_breaks.end())
                << "the window's layout breaks at " << cut;
        // The margin changes after the layout is built and before the export, and the export is
        // handed the resulting workspace.margin.
        click_margin_button(c.margin_steps);
        const std::string by_window = dir + "/window.pdf", by_tool = dir + "/tool.pdf";
        app_pdf_stats stats{};
        // The stats from the window's export feed the expected summary, so the DPI range the tool
        // reports must equal the window's.
        ASSERT_EQ(app_export_pdf(app, by_window.c_str(), c.columns, c.page_numbers, c.for_print,
                                 app->workspace.margin, &stats),
                  KESTRO_STATUS_OK);

        std::vector<std::string> arguments = with_images(c.arguments);
        // -o and --force go last. --force is needed because tool.pdf is left over from the
        // previous case.
        arguments.insert(arguments.end(), {"-o", by_tool, "--force"});
        const ToolResult result = run_tool(arguments);
        ASSERT_EQ(result.exit_status, 0) << result;
        // The comparison uses == inside EXPECT_TRUE, so a mismatch reports one line instead of
        // printing two whole PDFs.
        EXPECT_TRUE(read_file(by_tool) == read_file(by_window)) << "the tool's PDF differs from the window's";
        // The tool's standard output must be exactly one summary line, built from the window's
        // sheet count, paper and DPI range.
        EXPECT_EQ(result.out,
                  summary_line(by_tool, window_sheet_count(c.columns), app->workspace.paper, stats));
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(ExportTool, DryRunReportsTheWindowsSheetsPagesAndBreaks) {
    // Each case runs the dry run, then rebuilds the window with the same columns and breaks. The
    // JSON report must give the window's sheet count, page count and breaks, in the same order.
    const struct {
        uint64_t columns;
        std::vector<PageBreak> manual_breaks;
    } cases[] = {
        {1, {}},
        {3, {}},
        {2, {{1, 1240}}},
        {1, {{0, 500}, {1, 300}, {2, 450}}},
    };
    for (const auto &c : cases) {
        // --columns comes last, so the number pushed next is read as its value, and the --break
        // pairs follow it.
        std::vector<std::string> arguments = with_images({"--dry-run", "--json", "--columns"});
        arguments.push_back(std::to_string(c.columns));
        for (const PageBreak &cut : c.manual_breaks)
            arguments.insert(arguments.end(),
                             {"--break", std::to_string(cut.image) + ":" + std::to_string(cut.row)});
        SCOPED_TRACE(testing::PrintToString(arguments));
        show_in_fresh_window(c.manual_breaks);
        const std::vector<PageBreak> expected = page_breaks_of(app->workspace.layout);
        // The window must cut more times than there are images, so the comparison covers breaks
        // inside captures and not only breaks between them.
        ASSERT_GT(expected.size(), images.size()) << "every capture spans pages";

        const ToolResult result = run_tool(arguments);
        ASSERT_EQ(result.exit_status, 0) << result;
        const std::optional<DryRun> reported = parse_dry_run(result.out);
        ASSERT_TRUE(reported.has_value()) << "not the expected JSON object: " << result.out;
        EXPECT_EQ(reported->sheets, window_sheet_count(c.columns));
        EXPECT_EQ(reported->pages, app->workspace.layout.page_count);
        EXPECT_EQ(reported->breaks, expected);
    }
    // After all four dry runs the folder still holds exactly the three captures: no PDF, no
    // temporary file and no other entry.
    EXPECT_TRUE(files_in(dir) ==
                (std::vector<std::string>{"capture 1.png", "capture 2.png", "capture 3.png"}))
        << "a dry run writes nothing";
}

// A dark chat printed on light paper is cut where its print is blank, in the
// window as in the tool: on its own pixels its black blank rows would count
// as ink and its light text as paper, and the cuts would slice its lines.
TEST_F(ExportTool, LightPaperCutsADarkCaptureWhereTheToolDoes) {
    // Lines of light text on black, 14 rows of ink in every 23, with a wider gap every fifth line.
    const auto ink_row = [](uint32_t y) {
        // Rows repeat every 125. Rows 0–114 form five lines of 23 rows, the first 14 of each
        // inked, and rows 115–124 are blank. So row 14 is blank, row 23 is inked and row 120 is
        // blank.
        const uint32_t in_block = y % 125;
        return in_block < 115 && in_block % 23 < 14;
    };
    const std::string dark = dir + "/dark chat.png";
    // The image is 600 by 6000. Inked rows are light only in columns 30–569 where x % 11 < 7, so
    // even a text row has dark gaps; every other pixel is near black.
    write_png(dark, 600, 6000, [&](uint32_t x, uint32_t y) {
        if (ink_row(y) && x >= 30 && x < 570 && x % 11 < 7) return Rgba{230, 230, 230, 255};
        return Rgba{8, 8, 8, 255};
    });
    const struct {
        bool light_paper;
        std::vector<std::string> flags;
    } cases[] = {
        {false, {}},
        {true, {"--light-paper"}},
    };
    // Indexed by light_paper: 0 for the capture as it is and 1 for light paper, so the loop can be
    // followed by a comparison of both cases' window breaks.
    std::vector<PageBreak> breaks_of[2];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.light_paper ? "light paper" : "as it is");
        stop();
        start(1440, 900);
        import_file(app, dark);
        // A precondition: the document must judge the capture dark, or light paper would have
        // nothing to change in its cuts.
        ASSERT_TRUE(kestro_document_dark_background(app->workspace.document, 0));
        // The layout is rebuilt after the dark judgement and before light paper is chosen.
        ASSERT_EQ(app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS),
                  KESTRO_STATUS_OK);
        // Light paper is switched on through the same toolbar action a user would click.
        if (c.light_paper) app_run_toolbar_action(app, TOOLBAR_LIGHT_PAPER);
        // Exported at once, before the loop has turned: the export waits for the capture's light print.
        const std::string by_window = dir + "/window.pdf", by_tool = dir + "/tool.pdf";
        app_pdf_stats stats{};
        ASSERT_EQ(app_export_pdf(app, by_window.c_str(), 1, 0, 0, app->workspace.margin, &stats),
                  KESTRO_STATUS_OK);
        // Once the export returns, no light print may still be pending, so the layout read next is
        // the one the export used.
        EXPECT_FALSE(app_light_paper_pending(app));
        const std::vector<PageBreak> window_breaks = page_breaks_of(app->workspace.layout);
        // More than three cuts, so the placement check after the loop has several breaks to test.
        ASSERT_GT(window_breaks.size(), 3u);

        // The tool gets the same flag as the window and must write the same bytes.
        std::vector<std::string> arguments{dark, "-o", by_tool, "--force"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        const ToolResult written = run_tool(arguments);
        ASSERT_EQ(written.exit_status, 0) << written;
        EXPECT_TRUE(read_file(by_tool) == read_file(by_window)) << "the tool's PDF differs from the window's";

        // The dry run with the same flag must cut where the window cuts.
        arguments = {dark, "--dry-run", "--json"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        const ToolResult result = run_tool(arguments);
        ASSERT_EQ(result.exit_status, 0) << result;
        const std::optional<DryRun> reported = parse_dry_run(result.out);
        ASSERT_TRUE(reported.has_value()) << result.out;
        EXPECT_EQ(reported->breaks, window_breaks) << "the window cuts the capture as the tool does";
        breaks_of[c.light_paper] = window_breaks;
    }
    // Both the break's row and the row before it must be blank, that is, the first row of the next
    // page and the last row of the page before. A cut at 140 passes, since rows 139 and 140 are
    // both blank.
    for (const PageBreak &cut : breaks_of[true])
        EXPECT_TRUE(!ink_row(static_cast<uint32_t>(cut.row)) && !ink_row(static_cast<uint32_t>(cut.row - 1)))
            << "on light paper the cut at " << cut << " falls between lines";
    // The two sets of cuts must differ, which shows that light paper changes where the capture is
    // cut.
    EXPECT_NE(breaks_of[false], breaks_of[true]) << "on its own pixels the capture cuts elsewhere";
}

// `tolvane-export a.png b.png`: the first page ends inside the second image,
// and is still one sheet; the dry run, the written PDF and the window agree.
TEST_F(ExportTool, APageAcrossTwoImagesIsOneSheet) {
    const std::string a = dir + "/a.png", b = dir + "/b.png";
    // Two solid images of the same size, 1000 by 1000, which differ only in colour.
    write_solid_png(a, 1000, 1000, Rgba{200, 30, 30, 255});
    write_solid_png(b, 1000, 1000, Rgba{30, 60, 200, 255});
    // images is replaced, so with_images and show_in_fresh_window now use only these two files.
    images = {a, b};
    show_in_fresh_window();
    // Preconditions: two pages, the first holding a slice of each image, so the first page ends
    // inside the second image.
    ASSERT_EQ(app->workspace.layout.page_count, 2u);
    ASSERT_EQ(app->workspace.layout.pages[0].slice_count, 2u) << "the first page holds both images";
    for (const uint64_t columns : {1, 2}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const ToolResult result =
            run_tool({a, b, "--dry-run", "--json", "--columns", std::to_string(columns)});
        ASSERT_EQ(result.exit_status, 0) << result;
        const std::optional<DryRun> reported = parse_dry_run(result.out);
        ASSERT_TRUE(reported.has_value()) << result.out;
        EXPECT_EQ(reported->pages, 2u);
        // Two pages make two sheets in one column and one sheet in two columns.
        EXPECT_EQ(reported->sheets, columns == 1 ? 2u : 1u);
        ASSERT_EQ(reported->breaks.size(), 1u);
        EXPECT_EQ(reported->breaks[0].image, 1u) << "the break falls in the second image";
    }
    const std::string written = dir + "/both.pdf";
    // No --force is needed, because both.pdf does not exist yet.
    const ToolResult result = run_tool({a, b, "-o", written});
    ASSERT_EQ(result.exit_status, 0) << result;
    const CommandResult info = run("pdfinfo " + quoted(written));
    ASSERT_EQ(info.exit_status, 0) << info.output;
    const size_t pages_at = info.output.find("Pages:");
    ASSERT_NE(pages_at, std::string::npos) << info.output;
    // The value follows the 6 characters of "Pages:", and stoi skips the spaces before it. Two
    // pages in one column are two sheets, so the PDF has 2 pages.
    EXPECT_EQ(std::stoi(info.output.substr(pages_at + 6)), 2) << "two pages, two sheets";
}

// A break the user places ends its page wherever it lies, on the row asked
// for: far above the shortest page, several on one page's stretch, on the
// second row of an enlarged image. The window's layout agrees.
TEST_F(ExportTool, ABreakIsHonouredWhereverItLies) {
    // Row 1799 is the highest row a break accepts in the 1800-row capture. The fourth case lists
    // its breaks out of image order, and the report must still match the window's list.
    const std::vector<std::vector<PageBreak>> cases = {
        {{1, 1000}},           // 1000 units into a 1000-pixel-wide capture
        {{0, 100}},            // 667 wide: 1.5 units a row
        {{1, 200}, {1, 400}},  // two short pages
        {{2, 1}, {0, 1799}},   // the second row of a 480-wide capture, the last row of the first
    };
    for (const std::vector<PageBreak> &manual : cases) {
        std::vector<std::string> arguments = with_images({"--dry-run", "--json"});
        for (const PageBreak &cut : manual)
            arguments.insert(arguments.end(),
                             {"--break", std::to_string(cut.image) + ":" + std::to_string(cut.row)});
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ToolResult result = run_tool(arguments);
        ASSERT_EQ(result.exit_status, 0) << result;
        const std::optional<DryRun> reported = parse_dry_run(result.out);
        ASSERT_TRUE(reported.has_value()) << result.out;
        // Every requested break must be among the reported ones; other breaks may fall between
        // them.
        for (const PageBreak &cut : manual)
            EXPECT_NE(std::ranges::find(reported->breaks, cut), reported->breaks.end())
                << "no page starts at " << cut;
        // The window is built only after the tool's run, with the same hints, and must give the
        // same full list of breaks.
        show_in_fresh_window(manual);
        EXPECT_EQ(reported->breaks, page_breaks_of(app->workspace.layout));
    }
}

// An image one or two pixels wide after another is laid out and written,
// and the window lays it out as the tool does.
TEST_F(ExportTool, AnImageAPixelOrTwoWideIsLaidOutWithTheOthers) {
    const std::string wide = dir + "/wide.png", one = dir + "/one.png", two = dir + "/two.png";
    write_solid_png(wide, 1000, 1000, Rgba{200, 30, 30, 255});
    // Images 1 by 3 and 2 by 5 pixels, far narrower than the 1000-wide image before them.
    write_solid_png(one, 1, 3, Rgba{30, 60, 200, 255});
    write_solid_png(two, 2, 5, Rgba{30, 160, 20, 255});
    // The third case repeats the wide path, so a file given twice must also be laid out as two
    // images.
    const std::vector<std::vector<std::string>> cases = {{wide, one}, {wide, two}, {wide, one, wide}};
    for (const std::vector<std::string> &shown : cases) {
        SCOPED_TRACE(testing::PrintToString(shown));
        std::vector<std::string> arguments = shown;
        arguments.insert(arguments.end(), {"--dry-run", "--json"});
        const ToolResult dry = run_tool(arguments);
        ASSERT_EQ(dry.exit_status, 0) << dry;
        const std::optional<DryRun> reported = parse_dry_run(dry.out);
        ASSERT_TRUE(reported.has_value()) << dry.out;
        images = shown;
        show_in_fresh_window();
        // One tile set for each argument, the repeated path included.
        ASSERT_EQ(app->workspace.tile_set_count, shown.size()) << "every image stays in the window";
        ASSERT_TRUE(app->workspace.layout_ready);
        EXPECT_EQ(reported->pages, app->workspace.layout.page_count);
        EXPECT_EQ(reported->breaks, page_breaks_of(app->workspace.layout));

        const std::string written = dir + "/narrow.pdf";
        // --force is needed because narrow.pdf is left over from the previous case.
        arguments = shown;
        arguments.insert(arguments.end(), {"-o", written, "--force"});
        const ToolResult result = run_tool(arguments);
        // EXPECT rather than ASSERT, so a failed write still lets the remaining cases run.
        EXPECT_EQ(result.exit_status, 0) << result;
        EXPECT_TRUE(fs::is_regular_file(written));
    }
}

TEST_F(ExportTool, PlainDryRunListsTheSameBreaksOneALine) {
    show_in_fresh_window();
    // The plain report is a sheets line, a pages line, then one line per break numbered from 1,
    // each naming the image and the row. With no --columns given, the expected sheet count is the
    // one-column count.
    std::string expected = "sheets: " + std::to_string(window_sheet_count(1)) +
                           "\npages: " + std::to_string(app->workspace.layout.page_count) + "\n";
    const std::vector<PageBreak> breaks = page_breaks_of(app->workspace.layout);
    for (size_t i = 0; i < breaks.size(); ++i)
        expected += "break " + std::to_string(i + 1) + ": image " + std::to_string(breaks[i].image) +
                    ", row " + std::to_string(breaks[i].row) + "\n";
    const ToolResult result = run_tool(with_images({"--dry-run"}));
    EXPECT_EQ(result.exit_status, 0) << result;
    EXPECT_EQ(result.out, expected);
}

TEST_F(ExportTool, WithoutAnOutputItWritesTheSuggestedNameBesideTheFirstImageAndNeverOverwrites) {
    // Computed before the run, while no export exists yet, so it is the name the tool should pick
    // first.
    const std::string first = suggested_path(2);
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(dir));
    ASSERT_FALSE(fs::exists(first));
    ToolResult result = run_tool(with_images({"--columns", "2"}));
    ASSERT_EQ(result.exit_status, 0) << result;
    // rfind from position 0 can only match at the start, so this checks that the output begins
    // with the summary for that name.
    EXPECT_EQ(result.out.rfind("wrote " + first + ": ", 0), 0u) << result.out;
    const std::string first_bytes = read_file(first);
    ASSERT_FALSE(first_bytes.empty());

    // Now that the first file is there, the naming rule must offer a different name.
    const std::string second = suggested_path(2);
    ASSERT_NE(second, first);
    result = run_tool(with_images({"--columns", "2", "--quiet"}));
    ASSERT_EQ(result.exit_status, 0) << result;
    // --quiet silences both streams when the run succeeds.
    EXPECT_EQ(result.out + result.err, "") << "--quiet prints nothing";
    // The second export holds the same bytes, so the two runs differ only in the name they chose.
    EXPECT_EQ(read_file(second), first_bytes) << "the same export under the next free name";
    EXPECT_EQ(read_file(first), first_bytes) << "the earlier file is left alone";
}

TEST_F(ExportTool, AnImageThatCannotBeUsedNamesTheFileAndTheReasonAndWritesNothing) {
    // Each case makes one unusable file at bad and gives the reason the tool must name. cut.png is
    // the first half of the first capture's bytes, and wide.png declares 2^29 columns of one row.
    // The expected text for beyond-memory.png stops after the needed size and its comma, so
    // whatever the message adds after that is not compared.
    const struct {
        const char *name;
        std::function<void(const std::string &)> make;
        const char *reason;
    } cases[] = {
        {"missing.png", [](const std::string &) {}, "not found"},
        {"folder.png", [](const std::string &path) { fs::create_directories(path); }, "is a folder"},
        {"notes.png", [](const std::string &path) { std::ofstream(path) << "not an image"; },
         "unsupported image format"},
        {"cut.png",
         [this](const std::string &path) {
             const std::string whole = read_file(images[0]);
             std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() / 2);
         },
         "the file is truncated"},
        {"wide.png", [](const std::string &path) { write_png_header(path, uint32_t{1} << 29, 1); },
         "data is too large"},
        {"beyond-memory.png", [](const std::string &path) { write_png_header(path, 100000, 1000000); },
         "the image is too large for the memory available (needs 1144410 MB, "},
    };
    // A separate folder for the -o runs, so a file written there shows apart from the images'
    // folder.
    const std::string out = dir + "/out";
    fs::create_directories(out);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = dir + "/" + c.name;
        c.make(bad);
        // Listed after the bad file is made, so the bad file itself counts as part of the expected
        // contents.
        const std::vector<std::string> before = files_in(dir);
        // After a good image, so that a file begun before the bad one is decoded would show.
        for (const std::vector<std::string> &arguments :
             {std::vector<std::string>{images[0], bad, "-o", out + "/result.pdf"},
              std::vector<std::string>{images[0], bad}}) {
            // The first run writes with -o into out; the second gives no -o, so the tool would
            // choose a name beside the images.
            const ToolResult result = run_tool(arguments);
            // 2 is the status for an image that cannot be used, and nothing may reach standard
            // output.
            EXPECT_EQ(result.exit_status, 2) << result;
            EXPECT_NE(result.err.find("tolvane-export: " + bad + ": " + c.reason), std::string::npos)
                << result;
            EXPECT_EQ(result.out, "");
        }
        // Both folders are checked after the two runs of a case: nothing in out, and the images'
        // folder exactly as it was.
        EXPECT_TRUE(files_in(out).empty()) << "a file was left in the chosen folder";
        EXPECT_EQ(files_in(dir), before) << "a file was left beside the images";
    }
}

TEST_F(ExportTool, ADestinationThatCannotBeWrittenExitsThreeAndKeepsWhatWasThere) {
    const std::string kept = "previous contents";
    // Each case names the destination, what stands in the way of writing it, whether --force is
    // given, and the reason the message must contain.
    const struct {
        const char *what;
        std::string destination;
        std::string existing;  // a file left unchanged, or empty
        bool force;
        const char *reason;
    } cases[] = {
        {"missing folder", dir + "/missing/out.pdf", "", true, "cannot write"},
        {"folder is a file", dir + "/plain.txt/out.pdf", dir + "/plain.txt", true, "cannot write"},
        {"existing file without --force", dir + "/kept.pdf", dir + "/kept.pdf", false, "--force"},
        {"destination is a folder", dir + "/folder.pdf", dir + "/folder.pdf/inside", true, "is a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The existing entry is made together with its parent folders. In the folder case, writing
        // "inside" turns folder.pdf into a folder; in the plain.txt case, a file stands where a
        // folder is needed.
        if (!c.existing.empty()) {
            fs::create_directories(fs::path(c.existing).parent_path());
            std::ofstream(c.existing) << kept;
        }
        // Listed after the setup, so only what the tool adds or removes shows in the comparison.
        const std::vector<std::string> before = files_in(dir);
        std::vector<std::string> arguments = with_images({"-o", c.destination});
        if (c.force) arguments.push_back("--force");
        const ToolResult result = run_tool(arguments);
        // 3 is the status for a destination that cannot be written, and the message must name both
        // the destination and the reason.
        EXPECT_EQ(result.exit_status, 3) << result;
        EXPECT_NE(result.err.find(c.destination), std::string::npos) << result;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result;
        EXPECT_EQ(files_in(dir), before) << "nothing appears, nothing is left behind";
        if (!c.existing.empty()) {
            EXPECT_EQ(read_file(c.existing), kept);
        }
    }
}

TEST_F(ExportTool, AReadOnlyFolderIsNotWrittenInto) {
    // Root is not stopped by missing write permission, so the refusal this test expects could not
    // happen.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    const std::string folder = dir + "/read-only";
    fs::create_directories(folder);
    std::ofstream(folder + "/kept.pdf") << "previous contents";
    // 0555 removes write permission from the folder, so no new entry can be made in it, temporary
    // or final.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const ToolResult result = run_tool(with_images({"-o", folder + "/kept.pdf", "--force"}));
    // Restored before any check, so the folder can be listed and later removed whatever the
    // outcome.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(result.exit_status, 3) << result;
    // Only kept.pdf remains: no temporary file was left beside it.
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"kept.pdf"});
    EXPECT_EQ(read_file(folder + "/kept.pdf"), "previous contents");
}

TEST_F(ExportTool, AUsageErrorPrintsTheUsageAndExitsOne) {
    // 1800 rows means a break must leave at least one row on each side, hence the range 1 to 1799
    // in the last two cases.
    const std::string image = images[0];  // 667 × 1800
    const struct {
        std::vector<std::string> arguments;
        const char *reason;
    } cases[] = {
        {{}, "no image given"},
        {{image, "--frobnicate"}, "unknown option --frobnicate"},
        {{image, "--force=yes"}, "unknown option --force=yes"},
        {{image, "--columns", "4"}, "'4' for --columns"},
        {{image, "--columns", "0"}, "'0' for --columns"},
        {{image, "--margin", "1"}, "'1' for --margin"},
        {{image, "--margin", "23"}, "'23' for --margin"},
        {{image, "--margin", "8.5"}, "'8.5' for --margin"},
        {{image, "--page-numbers", "left"}, "'left' for --page-numbers"},
        {{image, "--encoding", "zip"}, "'zip' for --encoding"},
        {{image, "--paper", "b5"}, "'b5' for --paper"},
        {{image, "--landscape=yes"}, "unknown option --landscape=yes"},
        {{image, "--break", "3"}, "'3' for --break"},
        {{image, "--break", "a:3"}, "'a:3' for --break"},
        {{image, "-o"}, "missing value for -o"},
        {{image, "--output="}, "empty name for --output"},
        {{image, "--json"}, "--json needs --dry-run"},
        {{image, "--break", "1:10"}, "--break 1:10: there is no image 1"},
        {{image, "--break", "0:0"}, "--break 0:0: the row must lie between 1 and 1799"},
        {{image, "--break", "0:1800"}, "--break 0:1800: the row must lie between 1 and 1799"},
    };
    for (const auto &c : cases) {
        // Every case starts with -o and a destination. In the {image, "-o"} case it is therefore
        // the second -o that lacks a value.
        std::vector<std::string> arguments{"-o", dir + "/never.pdf"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ToolResult result = run_tool(arguments);
        // Every usage error gives status 1, with the reason and the usage headline on standard
        // error and nothing on standard output.
        EXPECT_EQ(result.exit_status, 1) << result;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result;
        EXPECT_NE(result.err.find(kUsageHeadline), std::string::npos) << result;
        EXPECT_EQ(result.out, "");
        // No case may create the output file.
        EXPECT_FALSE(fs::exists(dir + "/never.pdf"));
    }
}

TEST_F(ExportTool, HelpAndVersionAnswerOnStandardOutput) {
    ToolResult result = run_tool({"--help"});
    EXPECT_EQ(result.exit_status, 0) << result;
    // rfind from position 0: the help text must begin with the usage headline.
    EXPECT_EQ(result.out.rfind(kUsageHeadline, 0), 0u) << result.out;
    // Each option, and the list of paper choices, must appear somewhere in the help.
    for (const char *option : {"--output", "--force", "--columns", "--margin", "--page-numbers", "--print",
                               "--encoding", "--break", "--dry-run", "--json", "--quiet", "--version",
                               "--paper", "a3|a4|a5|letter|legal", "--landscape"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option << " is not explained";
    EXPECT_EQ(result.err, "");

    result = run_tool({"--version"});
    EXPECT_EQ(result.exit_status, 0) << result;
    // The version answer is exactly the program name, the version and a newline.
    EXPECT_EQ(result.out, "tolvane-export " KESTRO_VERSION "\n");
    EXPECT_EQ(result.err, "");
    // Neither --help nor --version writes any file.
    EXPECT_TRUE(files_in(dir) ==
                (std::vector<std::string>{"capture 1.png", "capture 2.png", "capture 3.png"}));
}

// The tool's process as the shell sees it, started without waiting for it;
// `exec` makes the shell's process the tool's, so a signal sent to it reaches
// the tool.
pid_t start_tool(const std::vector<std::string> &arguments) {
    // --quiet is always added, because nobody reads this child's output.
    std::string command =
        "exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY) +
        " --quiet";
    for (const std::string &argument : arguments)
        command += " " + quoted(argument);
    // The child is not waited for here, so it runs alongside the test until wait_for_exit reaps
    // it.
    const pid_t child = fork();
    // This code runs in the child, between fork and exec.
    if (child == 0) {
        // A test started in the background may have these ignored, and the tool rightly keeps an ignored
        // signal ignored; a user's terminal has them at their defaults.
        signal(SIGHUP, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        // _exit rather than exit, so a failed execl does not run the test process's exit handlers
        // in the child; 127 then marks the failure.
        _exit(127);
    }
    // The parent gets the child's pid and must reap it with wait_for_exit.
    return child;
}

// Returns the status of a normal exit, 128 plus the signal number when a signal ended the process,
// or -1 if waitpid fails. A tool killed by SIGHUP would therefore read 129, and one killed by
// SIGQUIT 131.
int wait_for_exit(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool has_temporary_file(const std::string &folder) {
    // True as soon as any entry begins with the tool's temporary-name prefix.
    for (const std::string &name : files_in(folder))
        if (name.starts_with(".tolvane-")) return true;
    return false;
}

// A small file system that fills up, where root may mount one; unmounted on destruction.
struct small_disk {
    std::string folder;
    bool mounted = false;
    // The folder is created whether or not the mount succeeds, so a caller can use its path either
    // way.
    explicit small_disk(const std::string &at) : folder(at) {
        fs::create_directories(folder);
        // mounted is true only for root, and only when the 64k tmpfs mount succeeds; mount's error
        // output is discarded.
        mounted =
            geteuid() == 0 &&
            run("mount -t tmpfs -o size=64k tmpfs " + ::quoted(folder) + " 2>/dev/null").exit_status == 0;
    }
    // Unmounts only what this object mounted.
    ~small_disk() {
        if (mounted) run("umount " + ::quoted(folder));
    }
};

// Each row is something a hostile tester did that used to destroy a file or
// report the wrong thing. Whatever the row, the images, the links and the
// special files stay what they were, and nothing is left beside them.
TEST_F(ExportTool, RefusesToWriteOverAnImageOrAnythingButARegularFileAndSaysWhy) {
    const std::string target = dir + "/target.pdf";
    std::ofstream(target) << "old target";
    // A relative link, resolved against dir, that names the first capture.
    fs::create_symlink("capture 1.png", dir + "/image-link.pdf");
    // Two links that name each other, so resolving either one never ends.
    fs::create_symlink(dir + "/loop-b.pdf", dir + "/loop-a.pdf");
    fs::create_symlink(dir + "/loop-a.pdf", dir + "/loop-b.pdf");
    const std::string pipe = dir + "/pipe.pdf";
    // A named pipe; opening it to write would block until a reader opens it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const std::string device = dir + "/null.pdf";
    // Making a character device node can fail without privilege; has_device then stays false and
    // the device case is skipped.
    const bool has_device = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // The images' bytes before any run, to show afterwards that none of them changed.
    std::vector<std::string> image_bytes;
    for (const std::string &image : images)
        image_bytes.push_back(read_file(image));
    const std::string out = dir + "/out.pdf";
    // Destination errors exit 3 and image errors exit 2. Another spelling of the first image's
    // path, and a link to it, must still be recognised as that image.
    const struct {
        const char *what;
        std::vector<std::string> arguments;
        int exit_status;
        std::string message;
    } cases[] = {
        {"the first image", with_images({"-o", images[0], "--force"}), 3,
         "cannot write " + images[0] + ": it is the image " + images[0]},
        {"the first image by another path", with_images({"-o", dir + "/./capture 1.png", "--force"}), 3,
         "it is the image " + images[0]},
        {"the second image", with_images({"-o", images[1], "--force"}), 3, "it is the image " + images[1]},
        {"a link to an image", with_images({"-o", dir + "/image-link.pdf", "--force"}), 3,
         "it is the image " + images[0]},
        {"a pipe", with_images({"-o", pipe, "--force"}), 3, "cannot write " + pipe + ": is a pipe"},
        {"a device", with_images({"-o", device, "--force"}), 3, "cannot write " + device + ": is a device"},
        {"a loop of links", with_images({"-o", dir + "/loop-a.pdf", "--force"}), 3,
         "loop-a.pdf: too many levels of symbolic links"},
        {"an existing file without --force", with_images({"-o", target}), 3,
         target + " exists; --force replaces it"},
        {"a pipe as an image", {images[0], pipe, "-o", out}, 2, pipe + ": is a pipe"},
        {"a loop of links as an image",
         {images[0], dir + "/loop-a.pdf", "-o", out},
         2,
         "loop-a.pdf: too many levels of symbolic links"},
    };
    // One listing serves all cases, because every case must leave the folder exactly as it was set
    // up.
    const std::vector<std::string> before = files_in(dir);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The device case runs only where the node could be made.
        if (std::string(c.what) == "a device" && !has_device) continue;
        // A blocking open of the pipe would hang here; the time limit turns that into a failure.
        std::vector<std::string> arguments{"20", TOLVANE_EXPORT_BINARY};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // timeout runs under env, so the cleared display variables reach the tool through it.
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= timeout";
        for (const std::string &argument : arguments)
            command += " " + quoted(argument);
        std::string err;
        const CommandResult ran = run_split(command, &err);
        // The status must be the case's, and the message must carry the tool's name and the case's
        // text.
        EXPECT_EQ(ran.exit_status, c.exit_status) << err;
        EXPECT_NE(err.find("tolvane-export: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(ran.output, "");
        EXPECT_EQ(files_in(dir), before) << "nothing appears, nothing is left behind";
        // No run may change any image.
        for (size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(read_file(images[i]), image_bytes[i]) << images[i] << " changed";
        EXPECT_EQ(read_file(target), "old target");
        // After every case the link is still a link, the pipe still a pipe and the device node
        // still a device.
        EXPECT_TRUE(fs::is_symlink(dir + "/image-link.pdf"));
        EXPECT_TRUE(fs::is_fifo(pipe));
        if (has_device) {
            EXPECT_TRUE(fs::is_character_file(device));
        }
    }
}

TEST_F(ExportTool, ThroughASymbolicLinkTheFileItNamesIsReplacedAndTheLinkKept) {
    const std::string target = dir + "/target.pdf";
    const std::string link = dir + "/link.pdf";
    std::ofstream(target) << "old target";
    // A relative link beside its target, naming it by file name only.
    fs::create_symlink("target.pdf", link);
    ToolResult result = run_tool(with_images({"-o", link, "--quiet"}));
    // Without --force the link counts as an existing file, and the message names the link.
    EXPECT_EQ(result.exit_status, 3) << result;
    EXPECT_NE(result.err.find(link + " exists; --force replaces it"), std::string::npos) << result;
    EXPECT_EQ(read_file(target), "old target");

    result = run_tool(with_images({"-o", link, "--force", "--quiet"}));
    ASSERT_EQ(result.exit_status, 0) << result;
    // The link must still be a link after the run, and must still name target.pdf.
    ASSERT_TRUE(fs::is_symlink(link)) << "the link was replaced by a plain file";
    EXPECT_EQ(fs::read_symlink(link), "target.pdf");
    // The export went into the file the link names.
    EXPECT_TRUE(read_file(target).starts_with("%PDF-1.4")) << "the linked file holds the export";

    // A link whose file is not there yet is a name someone made: kept without
    // --force, and with it the file is made where the link points.
    const std::string dangling = dir + "/dangling.pdf";
    // The link names made.pdf, which does not exist yet.
    fs::create_symlink("made.pdf", dangling);
    result = run_tool(with_images({"-o", dangling, "--quiet"}));
    EXPECT_EQ(result.exit_status, 3) << result;
    EXPECT_NE(result.err.find(dangling + " exists; --force replaces it"), std::string::npos) << result;
    // Without --force nothing is created where the link points.
    EXPECT_FALSE(fs::exists(dir + "/made.pdf")) << "written through the link without --force";
    result = run_tool(with_images({"-o", dangling, "--force", "--quiet"}));
    ASSERT_EQ(result.exit_status, 0) << result;
    EXPECT_TRUE(fs::is_symlink(dangling));
    // With --force the file is created at the link's target and the link stays in place.
    EXPECT_TRUE(read_file(dir + "/made.pdf").starts_with("%PDF-1.4"));
    EXPECT_FALSE(has_temporary_file(dir));
}

// A folder that is not there is named as the reason, also at the end of a
// link, and nothing is made on the way.
TEST_F(ExportTool, AMissingFolderIsNamedAsTheReason) {
    const std::string missing = dir + "/no such folder/out.pdf";
    // A link that points into a folder that does not exist.
    fs::create_symlink("gone/out.pdf", dir + "/into-missing.pdf");
    // A plain file, used below as if it were a folder.
    std::ofstream(dir + "/plain") << "a file";
    // The folder is missing in three ways: absent, absent behind a link, and a file standing in
    // its place. Each gives status 3 and the same reason.
    for (const std::string &destination : {missing, dir + "/into-missing.pdf", dir + "/plain/out.pdf"}) {
        const ToolResult result = run_tool(with_images({"-o", destination, "--force"}));
        EXPECT_EQ(result.exit_status, 3) << result;
        EXPECT_NE(result.err.find("cannot write " + destination + ": the folder does not exist"),
                  std::string::npos)
            << result;
    }
    // Neither missing folder may be created on the way.
    EXPECT_FALSE(fs::exists(dir + "/no such folder"));
    EXPECT_FALSE(fs::exists(dir + "/gone"));
}

TEST_F(ExportTool, ALongNameIsWrittenAndAFullDiskSaysSo) {
    // 250 characters and ".pdf": a temporary name made from it would not fit the file system's limit.
    const std::string long_name = dir + "/" + std::string(250, 'n') + ".pdf";
    ToolResult result = run_tool(with_images({"-o", long_name, "--quiet"}));
    EXPECT_EQ(result.exit_status, 0) << result;
    EXPECT_TRUE(read_file(long_name).starts_with("%PDF-1.4"));
    EXPECT_FALSE(has_temporary_file(dir));

    // The disk is made after the long-name run, so that part runs even where the mount is skipped.
    const small_disk disk(dir + "/small");
    if (!disk.mounted) GTEST_SKIP() << "a small file system needs root and mount";
    const std::string on_disk = disk.folder + "/full.pdf";
    // No --force is needed, since full.pdf is a new name; the run must fail only because the disk
    // fills up.
    result = run_tool(with_images({"-o", on_disk}));
    EXPECT_EQ(result.exit_status, 3) << result;
    EXPECT_NE(result.err.find("cannot write " + on_disk + ": the disk is full"), std::string::npos) << result;
    // The small file system must be empty afterwards.
    EXPECT_TRUE(files_in(disk.folder).empty()) << "the partial file is removed";
}

TEST_F(ExportTool, TwoExportsToOneNewNameNeverReplaceEachOther) {
    const std::string destination = dir + "/shared.pdf";
    // Both runs are started before either is waited on, so they overlap.
    const pid_t first = start_tool(with_images({"-o", destination}));
    const pid_t second = start_tool(with_images({"-o", destination}));
    const int statuses[] = {wait_for_exit(first), wait_for_exit(second)};
    // Sorted, because which of the two runs wins is not fixed.
    std::vector<int> sorted(std::begin(statuses), std::end(statuses));
    std::sort(sorted.begin(), sorted.end());
    // One run must exit 0 and the other 3; the file must hold a PDF and no temporary file may
    // remain.
    EXPECT_EQ(sorted, (std::vector<int>{0, 3})) << "one writes, the other finds the file there";
    EXPECT_TRUE(read_file(destination).starts_with("%PDF-1.4"));
    EXPECT_FALSE(has_temporary_file(dir));
}

// How often each file of `folder` was opened while `action` ran.
std::map<std::string, int> opens_in(const std::string &folder, const std::function<void()> &action) {
    std::map<std::string, int> opens;
    // Non-blocking, so the reads after the action stop with an error once the queue is empty,
    // instead of waiting for more events.
    const int watcher = inotify_init1(IN_NONBLOCK);
    // If the watch cannot be set up, the test fails here and an empty map is returned.
    if (watcher < 0 || inotify_add_watch(watcher, folder.c_str(), IN_OPEN) < 0) {
        ADD_FAILURE() << "cannot watch " << folder << ": " << std::strerror(errno);
        if (watcher >= 0) close(watcher);
        return opens;
    }
    // The action runs to the end before any event is read; its events wait in the queue meanwhile.
    action();
    // Aligned, so an event header can be read from the start of the buffer.
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t got; (got = read(watcher, events, sizeof events)) > 0;) {
        for (char *at = events; at < events + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // Events on entries of the watched folder carry the entry's name; len is 0 for events
            // on the folder itself, and those are not counted.
            if (event->len > 0) ++opens[event->name];
            // Each event is its header plus len bytes of name, padding included, so this steps to
            // the next event.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watcher);
    return opens;
}

TEST_F(ExportTool, EachImageIsOpenedOnceToBeLaidOut) {
    std::map<std::string, int> opens =
        opens_in(dir, [&] { EXPECT_EQ(run_tool(with_images({"--dry-run"})).exit_status, 0); });
    // Each image must be opened exactly once. A name with no entry in opens reads as 0, so an
    // image that was never opened also fails.
    for (const std::string &image : images)
        EXPECT_EQ(opens[fs::path(image).filename().string()], 1) << image;
}

TEST_F(ExportTool, HangupAndQuitSignalsStopTheRunAndLeaveNoFile) {
    // Noise compresses slowly, so the writing lasts long enough to be interrupted.
    const std::string long_capture = dir + "/long.png";
    // Each pixel mixes x and y through multiplications, so neighbouring pixels differ.
    write_png(long_capture, 1200, 24000, [](uint32_t x, uint32_t y) {
        const uint32_t h = (x * 2654435761u) ^ (y * 2246822519u);
        return Rgba{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16),
                    255};
    });
    const std::string out = dir + "/out";
    fs::create_directories(out);
    for (const int signal_number : {SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal_number));
        const pid_t child = start_tool({long_capture, "-o", out + "/long.pdf"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Polls every 2 ms until a temporary file appears in out, 120 seconds pass, or the tool
        // exits; waitpid with WNOHANG returns 0 while the tool still runs.
        while (!has_temporary_file(out) && std::chrono::steady_clock::now() < deadline &&
               waitpid(child, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(has_temporary_file(out)) << "the export never started writing";
        // Sent only once writing has begun, so a partial file exists that the tool has to remove.
        kill(child, signal_number);
        // 130 for both signals; a tool killed outright would read 129 or 131 here.
        EXPECT_EQ(wait_for_exit(child), 130);
        // The folder must be empty: neither the temporary file nor a partial PDF may remain.
        EXPECT_TRUE(files_in(out).empty()) << "a partial file was left";
    }
}

TEST_F(ExportTool, TitlePaperAndProducerReachThePdfFromTheWindowAndTheTool) {
    // Chinese names: the title is a PDF text string, so any script must survive.
    std::vector<std::string> trip;
    for (int i = 1; i <= 2; ++i) {
        // Two names that share the stem before " 1" and " 2", written in a non-Latin script.
        trip.push_back(dir + "/罗马之旅 " + std::to_string(i) + ".png");
        fs::copy_file(images[static_cast<size_t>(i - 1)], trip.back());
    }
    // For each paper, the page-size text pdfinfo must print for the tool's file.
    const struct {
        const char *paper;
        const char *page_size;
    } cases[] = {{"letter", "612 x 792 pts (letter)"}, {"a4", "595 x 842 pts (A4)"}};
    for (const auto &c : cases) {
        std::vector<std::string> arguments = trip;
        const std::string by_tool = dir + "/tool-" + c.paper + ".pdf";
        arguments.insert(arguments.end(), {"--paper", c.paper, "-o", by_tool});
        const ToolResult result = run_tool(arguments);
        ASSERT_EQ(result.exit_status, 0) << result;
        const CommandResult info = run("pdfinfo " + quoted(by_tool));
        // The title is the shared stem alone, ending the line, without the numbers.
        EXPECT_NE(info.output.find("罗马之旅\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Tolvane " KESTRO_VERSION "\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find(c.page_size), std::string::npos) << info.output;
    }
    // An unknown paper name is a usage error.
    const ToolResult refused = run_tool(with_images({"--paper", "tabloid", "-o", dir + "/no.pdf"}));
    EXPECT_EQ(refused.exit_status, 1) << refused;

    stop();
    start(1440, 900);
    for (const std::string &path : trip)
        import_file(app, path);
    build_layout(app);
    const std::string by_window = dir + "/window.pdf", for_print = dir + "/print.pdf";
    // The window's own export, once as a normal file and once with the print flag set.
    ASSERT_EQ(app_export_pdf(app, by_window.c_str(), 1, 0, 0, app->workspace.margin, nullptr),
              KESTRO_STATUS_OK);
    ASSERT_EQ(app_export_pdf(app, for_print.c_str(), 1, 0, 1, app->workspace.margin, nullptr),
              KESTRO_STATUS_OK);
    const CommandResult window_info = run("pdfinfo -isodates " + quoted(by_window));
    EXPECT_NE(window_info.output.find("罗马之旅\n"), std::string::npos) << window_info.output;
    EXPECT_NE(window_info.output.find("CreationDate:"), std::string::npos) << window_info.output;
    // The print file's bytes hold no "/Info" at all.
    EXPECT_EQ(read_file(for_print).find("/Info"), std::string::npos)
        << "the print file carries no information";
}

// The options a text names: "-o", "--page-numbers" and the like.
std::set<std::string> options_named_in(const std::string &text) {
    // An option starts at the text's start or after whitespace, a comma, '[' or '(', then has one
    // or two dashes, a lowercase letter and then lowercase letters and hyphens. "[-o FILE]" gives
    // "-o", "--page-numbers=right" gives "--page-numbers", and a hyphen inside a word such as
    // "read-only" is not taken.
    static const std::regex option(R"((^|[\s,\[(])(--?[a-z][a-z-]*))");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        names.insert((*it)[2].str());
    return names;
}

// The manual page as a reader sees its words: troff's escaped hyphens and font changes undone.
std::string manual_page_words(const std::string &path) {
    std::string page = read_file(path);
    // troff writes a hyphen as "\-", so after this "\-\-force" reads "--force".
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    // The font changes \fB, \fI, \fR and \fP are removed, so an option wrapped in them is matched
    // as written.
    return std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
}

// The exit statuses the --help text lists, and those the manual page's EXIT STATUS section lists.
std::set<std::string> exit_statuses_in_help(const std::string &help) {
    // Only the text from "Exit status:" onwards is searched.
    const std::string listed = help.substr(help.find("Exit status:"));
    // A status is a number after ": " or ", " and followed by a space: "Exit status: 0 done, 1
    // usage" gives 0 and 1.
    static const std::regex status(R"((^|[:,] )(\d+) )");
    std::set<std::string> statuses;
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), status); it != std::sregex_iterator();
         ++it)
        statuses.insert((*it)[2].str());
    return statuses;
}

std::set<std::string> exit_statuses_in_manual(const std::string &page) {
    // The section runs to the next ".SH". When it is the last section, find returns npos and
    // substr takes the rest of the page.
    const size_t start = page.find(".SH EXIT STATUS"), end = page.find(".SH", start + 1);
    const std::string section = page.substr(start, end - start);
    // Each status is a ".TP" line followed by a ".B" line holding the number alone.
    static const std::regex status(R"(\.TP\n\.B (\d+)\n)");
    std::set<std::string> statuses;
    for (auto it = std::sregex_iterator(section.begin(), section.end(), status); it != std::sregex_iterator();
         ++it)
        statuses.insert((*it)[1].str());
    return statuses;
}

// tolvane-export(1) and --help must not drift apart: every option and exit
// status of one is in the other.
TEST_F(ExportTool, TheManualPageAndHelpNameTheSameOptionsAndExitStatuses) {
    const ToolResult help = run_tool({"--help"});
    ASSERT_EQ(help.exit_status, 0) << help;
    // The manual page is read from the packaging folder, with troff's escapes undone before any
    // search.
    const std::string page = manual_page_words(TOLVANE_PACKAGING_DIR "/tolvane-export.1");
    ASSERT_NE(page.find(".SH OPTIONS"), std::string::npos) << "no manual page for tolvane-export";
    const std::set<std::string> in_help = options_named_in(help.out), in_page = options_named_in(page);
    // At least 20 names, so a help text the pattern fails to read cannot pass the comparisons
    // below by being empty.
    EXPECT_GE(in_help.size(), 20u) << "the options were not found in --help";
    for (const std::string &name : in_help)
        EXPECT_TRUE(in_page.contains(name)) << name << " is in --help but not in the manual page";
    for (const std::string &name : in_page)
        EXPECT_TRUE(in_help.contains(name)) << name << " is in the manual page but not in --help";
    const std::set<std::string> statuses = exit_statuses_in_help(help.out);
    // Exactly these six statuses, and the manual page must list the same set.
    EXPECT_EQ(statuses, (std::set<std::string>{"0", "1", "2", "3", "4", "130"}));
    EXPECT_EQ(exit_statuses_in_manual(page), statuses);
}

// The title pdfinfo reads from the file, or "" when it has none.
std::string title_of(const std::string &pdf) {
    const CommandResult info = run("pdfinfo " + quoted(pdf));
    std::istringstream lines(info.output);
    std::string line;
    // pdfinfo pads the value after "Title:"; skipping from position 6 to the first non-space gives
    // the title itself.
    while (std::getline(lines, line))
        if (line.starts_with("Title:")) return line.substr(line.find_first_not_of(' ', 6));
    return "";
}

// The tool is given names relative to its folder and the window whole paths;
// both must title the file alike: one image by its own name, however short,
// and several by the name their files share or their folder's.
TEST_F(ExportTool, TheWindowAndTheToolTitleAFileByOneRule) {
    const std::string folder = dir + "/Quarterly";
    fs::create_directories(folder);
    // All three are copies of the first capture, so only their names differ.
    for (const char *name : {"ab.png", "x1.png", "x2.png"})
        fs::copy_file(images[0], folder + "/" + name);
    const struct {
        std::vector<std::string> names;
        const char *title;
    } cases[] = {{{"ab.png"}, "ab"}, {{"x1.png", "x2.png"}, "Quarterly"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // The tool runs from inside the folder, so it is given bare file names and writes tool.pdf
        // there.
        std::string command =
            "cd " + quoted(folder) +
            " && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY);
        for (const std::string &name : c.names)
            command += " " + quoted(name);
        // The short quiet flag and a relative output name.
        command += " -q -o tool.pdf";
        std::string err;
        ASSERT_EQ(run_split(command, &err).exit_status, 0) << err;
        EXPECT_EQ(title_of(folder + "/tool.pdf"), c.title);

        stop();
        start(1440, 900);
        // The window imports the same files by their whole paths.
        for (const std::string &name : c.names)
            import_file(app, folder + "/" + name);
        build_layout(app);
        const std::string by_window = folder + "/window.pdf";
        ASSERT_EQ(app_export_pdf(app, by_window.c_str(), 1, 0, 0, app->workspace.margin, nullptr),
                  KESTRO_STATUS_OK);
        EXPECT_EQ(title_of(by_window), c.title);
        // Both files are removed, so the next case's run, which has no --force, finds tool.pdf
        // absent.
        fs::remove(folder + "/tool.pdf");
        fs::remove(by_window);
    }
}

// Width and height of every page's MediaBox, in points, as pdfinfo reads them.
std::vector<std::string> media_boxes(const std::string &pdf) {
    // -f 1 -l 9999 covers every page up to 9999, so pdfinfo prints a box line for each page rather
    // than only the first.
    const CommandResult info = run("pdfinfo -box -f 1 -l 9999 " + quoted(pdf));
    EXPECT_EQ(info.exit_status, 0) << info.output;
    std::vector<std::string> boxes;
    std::istringstream lines(info.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("MediaBox:");
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 9));
        double left = 0, bottom = 0, right = 0, top = 0;
        fields >> left >> bottom >> right >> top;
        // Width and height come from the box's corners, truncated to whole points: "0 0 612 792"
        // gives "612 x 792".
        boxes.push_back(std::to_string(int(right - left)) + " x " + std::to_string(int(top - bottom)));
    }
    return boxes;
}

TEST_F(ExportTool, PaperAndLandscapeGiveEveryPageItsMediaBoxAndTheWindowsLayout) {
    // The last case names no paper, so its expected box comes from the system paper turned
    // landscape, through kestro_paper_points.
    const struct {
        std::vector<std::string> arguments;
        uint32_t paper;
        const char *box;
    } cases[] = {
        {{"--paper", "legal", "--landscape"}, KESTRO_PAPER_LEGAL | KESTRO_PAPER_LANDSCAPE, "1008 x 612"},
        {{"--landscape", "--paper=a3"}, KESTRO_PAPER_A3 | KESTRO_PAPER_LANDSCAPE, "1191 x 842"},
        {{"--paper", "a5"}, KESTRO_PAPER_A5, "420 x 595"},
        {{"--landscape"}, kestro_paper_oriented(app_system_paper(), true), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Chosen before the images come in, as the tool has it from the start.
        stop();
        start(1440, 900);
        app_set_paper(app, c.paper);
        for (const std::string &path : images)
            import_file(app, path);
        build_layout(app);
        const std::string by_window = dir + "/window.pdf", by_tool = dir + "/tool.pdf";
        app_pdf_stats stats{};
        ASSERT_EQ(app_export_pdf(app, by_window.c_str(), 1, 0, 0, app->workspace.margin, &stats),
                  KESTRO_STATUS_OK);

        std::vector<std::string> arguments = with_images(c.arguments);
        arguments.insert(arguments.end(), {"-o", by_tool, "--force"});
        const ToolResult result = run_tool(arguments);
        ASSERT_EQ(result.exit_status, 0) << result;
        EXPECT_TRUE(read_file(by_tool) == read_file(by_window)) << "the tool's PDF differs from the window's";
        // The summary must carry the case's paper label together with the window's sheet count and
        // DPI range.
        EXPECT_EQ(result.out, summary_line(by_tool, window_sheet_count(1), c.paper, stats));

        const std::vector<std::string> boxes = media_boxes(by_tool);
        // One MediaBox per sheet, and each one is checked against the expected size.
        ASSERT_EQ(boxes.size(), window_sheet_count(1));
        uint32_t width = 0, height = 0;
        kestro_paper_points(c.paper, &width, &height);
        const std::string expected =
            c.box != nullptr ? c.box : std::to_string(width) + " x " + std::to_string(height);
        for (const std::string &box : boxes)
            EXPECT_EQ(box, expected);

        // The dry run takes the same paper options and must report the window's pages and breaks,
        // which depend on the paper.
        std::vector<std::string> dry_run = c.arguments;
        dry_run.insert(dry_run.end(), {"--dry-run", "--json"});
        const ToolResult dry = run_tool(with_images(dry_run));
        const std::optional<DryRun> reported = parse_dry_run(dry.out);
        ASSERT_TRUE(reported.has_value()) << dry;
        EXPECT_EQ(reported->pages, app->workspace.layout.page_count);
        EXPECT_EQ(reported->breaks, page_breaks_of(app->workspace.layout));
    }
}

}  // namespace
