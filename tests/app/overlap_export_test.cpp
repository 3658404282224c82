// Screen-by-screen captures of real pages (headless Chromium scrolling Python's
// HTML documentation, with and without a chat app's fixed bars) given to the
// built tolvane-export: the rows its dry run says each image shows must stack
// into exactly the page a perfect merge gives, and screens that share no
// content must stay apart.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <SDL3_image/SDL_image.h>

#include "banded_image.h"
#include "command_line.h"
#include "json_scan.h"
#include "window.h"

namespace fs = std::filesystem;

namespace {

// Each fixture folder holds a meta.txt plus screen-* images, one for each scroll position.
const std::string kFixtures = std::string(TOLVANE_FIXTURE_DIR) + "/overlap/";

struct ShownRows {
    // A half-open range of rows, [top, bottom), of one image that the dry run says the image
    // shows.
    uint64_t top = 0, bottom = 0;
};

struct DryRun {
    // The page and sheet counts from the dry run's JSON, plus one row range per image in input
    // order.
    uint64_t sheets = 0;
    uint64_t pages = 0;
    std::vector<ShownRows> images;
};

// How a sequence was captured: the screen's rows, the fixed bars and where each screen was scrolled to.
struct Capture {
    uint32_t screen_rows = 0, top_bar = 0, bottom_bar = 0;
    std::vector<uint32_t> scrolls;
    std::vector<std::string> files;
};

Capture read_capture(const std::string &name) {
    Capture capture;
    std::ifstream meta(kFixtures + name + "/meta.txt");
    std::string key;
    // Each key is followed by one number, except scrolls, which takes every number on the rest of
    // its line. Unknown keys have their value read and dropped.
    while (meta >> key) {
        if (key == "scrolls") {
            std::string line;
            std::getline(meta, line);
            std::istringstream values(line);
            for (uint32_t value = 0; values >> value;)
                capture.scrolls.push_back(value);
        } else {
            uint32_t value = 0;
            meta >> value;
            if (key == "screen_rows") capture.screen_rows = value;
            if (key == "top_bar") capture.top_bar = value;
            if (key == "bottom_bar") capture.bottom_bar = value;
        }
    }
    // Files whose name starts with screen- are sorted by path. Files and scrolls are paired by
    // position, so the names must sort in scroll order.
    for (const auto &entry : fs::directory_iterator(kFixtures + name))
        if (entry.path().stem().string().starts_with("screen-"))
            capture.files.push_back(entry.path().string());
    std::sort(capture.files.begin(), capture.files.end());
    return capture;
}

bool parse_count(const char *object, const char *object_end, const char *key, uint64_t *out) {
    const char *start = nullptr, *end = nullptr;
    if (!json_find_member(object, object_end, key, &start, &end)) return false;
    // The member's whole text must be digits. For example, 12 gives 12, but "12" (with quotes) or
    // 12x fails because stop is not at end.
    const auto [stop, error] = std::from_chars(start, end, *out);
    return error == std::errc{} && stop == end;
}

std::optional<DryRun> dry_run(const std::vector<std::string> &images, const std::string &option) {
    // Display variables are removed and the video driver is left empty so the tool runs headless.
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY) +
        " --dry-run --json";
    if (!option.empty()) command += " " + option;
    for (const std::string &image : images)
        command += " " + quoted(image);
    std::string errors;
    const CommandResult ran = run_split(command, &errors);
    // A nonzero exit, or any missing or malformed member, gives nullopt. Each images entry must
    // carry an image index equal to its position (0, 1, 2, ...) plus top and bottom.
    if (ran.exit_status != 0) return std::nullopt;
    const std::string &text = ran.output;
    const char *end = text.data() + text.size();
    const char *object = skip_json_space(text.data(), end);
    const char *object_end = skip_json_value(object, end, 0);
    DryRun parsed;
    const char *array = nullptr, *array_end = nullptr;
    if (object_end == nullptr || !parse_count(object, object_end, "pages", &parsed.pages) ||
        !parse_count(object, object_end, "sheets", &parsed.sheets) ||
        !json_find_member(object, object_end, "images", &array, &array_end) || *array != '[')
        return std::nullopt;
    for (const char *item = skip_json_space(array + 1, array_end); item < array_end && *item != ']';) {
        const char *item_end = skip_json_value(item, array_end, 1);
        uint64_t index = 0;
        ShownRows rows;
        if (item_end == nullptr || !parse_count(item, item_end, "image", &index) ||
            index != parsed.images.size() || !parse_count(item, item_end, "top", &rows.top) ||
            !parse_count(item, item_end, "bottom", &rows.bottom))
            return std::nullopt;
        parsed.images.push_back(rows);
        item = skip_json_space(item_end, array_end);
        if (item < array_end && *item == ',') item = skip_json_space(item + 1, array_end);
    }
    return parsed;
}

// The decoded screens, as the tool reads them.
struct Screens {
    // Surfaces are pushed even when decoding fails, so a failed file leaves a null at its index,
    // and the EXPECT records the failure.
    std::vector<SDL_Surface *> surfaces;
    explicit Screens(const std::vector<std::string> &files) {
        for (const std::string &file : files) {
            kestro_image_info info{};
            SDL_Surface *surface = nullptr;
            EXPECT_EQ(app_decode_image(file.c_str(), &info, &surface), KESTRO_STATUS_OK) << file;
            surfaces.push_back(surface);
        }
    }
    ~Screens() {
        for (SDL_Surface *surface : surfaces)
            SDL_DestroySurface(surface);
    }
    // Copying is deleted because the destructor frees the surfaces; a copy would free them twice.
    Screens(const Screens &) = delete;
    Screens &operator=(const Screens &) = delete;
};

struct RowRef {
    size_t screen;
    uint32_t row;
};

// A perfect merge: the first screen down to its bottom bar, then each screen's
// rows the one before it did not reach, then the last screen's bottom bar.
std::vector<RowRef> perfect_stack(const Capture &capture) {
    // content_end is the first row of the bottom bar. For example, with 320 rows, a 40-row bottom
    // bar and scrolls 0, 140: screen 0 gives rows 0 to 279, screen 1 gives its 140 new rows 140 to
    // 279, then screen 1's bar gives rows 280 to 319, for 460 rows in all. Rows of later screens
    // above the new part, top bar included, are never used.
    const uint32_t content_end = capture.screen_rows - capture.bottom_bar;
    std::vector<RowRef> rows;
    for (uint32_t y = 0; y < content_end; ++y)
        rows.push_back({0, y});
    for (size_t k = 1; k < capture.scrolls.size(); ++k)
        for (uint32_t y = content_end - (capture.scrolls[k] - capture.scrolls[k - 1]); y < content_end; ++y)
            rows.push_back({k, y});
    for (uint32_t y = content_end; y < capture.screen_rows; ++y)
        rows.push_back({capture.scrolls.size() - 1, y});
    return rows;
}

// Lays each image's shown rows end to end in image order, so index y of this stack and of
// perfect_stack name the same output row.
std::vector<RowRef> shown_stack(const DryRun &run) {
    std::vector<RowRef> rows;
    for (size_t k = 0; k < run.images.size(); ++k)
        for (uint64_t y = run.images[k].top; y < run.images[k].bottom; ++y)
            rows.push_back({k, static_cast<uint32_t>(y)});
    return rows;
}

// The mean difference of the channels of two rows; 0 for rows that are the same.
double row_difference(const Screens &screens, const RowRef &a, const RowRef &b) {
    const SDL_Surface *sa = screens.surfaces[a.screen], *sb = screens.surfaces[b.screen];
    const auto *pa = static_cast<const uint8_t *>(sa->pixels) + size_t{a.row} * size_t(sa->pitch);
    const auto *pb = static_cast<const uint8_t *>(sb->pixels) + size_t{b.row} * size_t(sb->pitch);
    uint64_t sum = 0;
    // Surfaces are read as 4 bytes a pixel across a's width. For example, a 360-pixel row is 1440
    // bytes, and a sum of 4320 gives a mean of 3.0, the JPEG case's tolerance.
    const size_t bytes = size_t(sa->w) * 4;
    for (size_t i = 0; i < bytes; ++i)
        sum += static_cast<uint64_t>(std::abs(int{pa[i]} - int{pb[i]}));
    return static_cast<double>(sum) / static_cast<double>(bytes);
}

TEST(OverlapExport, CapturedSequencesStackAsAPerfectMerge) {
    const struct {
        const char *name;
        double tolerance;  // mean channel difference a row may show; JPEG differs from screen to screen
    } cases[] = {
        {"chat-bars", 0.0},   // 360 x 320 at 1x, top and bottom bar, half a screen a step
        {"no-bars-2x", 0.0},  // 300 x 240 CSS at 2x, nine tenths of a screen a step
        {"chat-jpeg", 3.0},   // bars, a little over a third of a screen a step, JPEG at quality 85
    };
    for (const auto &c : cases) {
        const Capture capture = read_capture(c.name);
        ASSERT_EQ(capture.files.size(), capture.scrolls.size()) << c.name;
        const std::optional<DryRun> run = dry_run(capture.files, "");
        ASSERT_TRUE(run.has_value()) << c.name;
        ASSERT_EQ(run->images.size(), capture.files.size()) << c.name;
        const Screens screens(capture.files);
        const std::vector<RowRef> shown = shown_stack(*run), expected = perfect_stack(capture);
        // The heights must match before rows are compared. The first row over tolerance stops the
        // case and reports both sources.
        ASSERT_EQ(shown.size(), expected.size()) << c.name << ": the stack's height";
        for (size_t y = 0; y < shown.size(); ++y) {
            const double difference = row_difference(screens, shown[y], expected[y]);
            ASSERT_LE(difference, c.tolerance)
                << c.name << ": stack row " << y << " shows screen " << shown[y].screen << " row "
                << shown[y].row << ", expected screen " << expected[y].screen << " row " << expected[y].row;
        }
    }
}

// With merging off, each image keeps rows 0 to screen_rows, and merging must save at least one
// page.
TEST(OverlapExport, TurnedOffEveryImageShowsAllItsRowsOnMorePages) {
    const Capture capture = read_capture("chat-bars");
    const std::optional<DryRun> merged = dry_run(capture.files, "--merge-overlaps");
    const std::optional<DryRun> plain = dry_run(capture.files, "--no-merge-overlaps");
    ASSERT_TRUE(merged.has_value() && plain.has_value());
    for (size_t k = 0; k < plain->images.size(); ++k) {
        EXPECT_EQ(plain->images[k].top, 0u) << "image " << k;
        EXPECT_EQ(plain->images[k].bottom, capture.screen_rows) << "image " << k;
    }
    EXPECT_LT(merged->pages, plain->pages);
}

TEST(OverlapExport, ScreensSharingNoContentStayApart) {
    const fs::path folder = fs::path(TOLVANE_TEST_TMPDIR) / "overlap-export";
    fs::create_directories(folder);
    const std::string red = (folder / "red.png").string(), blue = (folder / "blue.png").string();
    // Two flat banded images of equal size in different colours. They share only flat and blank
    // rows, which must not be taken as overlap.
    ASSERT_TRUE(write_banded_png(red, 360, 320, {200, 30, 30}));
    ASSERT_TRUE(write_banded_png(blue, 360, 320, {30, 30, 200}));
    const struct {
        const char *what;
        std::vector<std::string> files;
    } cases[] = {
        {"the same bars over another page",
         {kFixtures + "chat-bars/screen-0.png", kFixtures + "other-page/screen-0.png"}},
        {"unrelated screenshots",
         {kFixtures + "chat-jpeg/screen-2.jpg", kFixtures + "chat-bars/screen-2.png"}},
        {"only flat and blank rows in common", {red, blue}},
    };
    for (const auto &c : cases) {
        const std::optional<DryRun> run = dry_run(c.files, "");
        ASSERT_TRUE(run.has_value()) << c.what;
        for (size_t k = 0; k < run->images.size(); ++k) {
            // Each image in every case stays whole, rows 0 to 320, since all the inputs here are
            // 320 rows high.
            EXPECT_EQ(run->images[k].top, 0u) << c.what << ", image " << k;
            EXPECT_EQ(run->images[k].bottom, 320u) << c.what << ", image " << k;
        }
    }
}

// The merged stack printed as one image: the rows a perfect merge shows, one under the other.
bool write_stack_png(const std::string &path, const Screens &screens, const std::vector<RowRef> &rows) {
    // The width and the 4-byte rows are taken from the first screen, and every screen must share
    // that width.
    const int width = screens.surfaces[0]->w;
    SDL_Surface *stack = SDL_CreateSurface(width, int(rows.size()), SDL_PIXELFORMAT_RGBA32);
    if (stack == nullptr) return false;
    for (size_t y = 0; y < rows.size(); ++y) {
        const SDL_Surface *from = screens.surfaces[rows[y].screen];
        std::memcpy(static_cast<uint8_t *>(stack->pixels) + y * size_t(stack->pitch),
                    static_cast<const uint8_t *>(from->pixels) + size_t{rows[y].row} * size_t(from->pitch),
                    size_t(width) * 4);
    }
    const bool saved = IMG_SavePNG(stack, path.c_str());
    SDL_DestroySurface(stack);
    return saved;
}

TEST(OverlapExport, MergedScreensPrintOnAsManySheetsAsOneImageOfTheirStack) {
    const fs::path folder = fs::path(TOLVANE_TEST_TMPDIR) / "overlap-sheets";
    fs::create_directories(folder);
    for (const char *name : {"chat-bars", "no-bars-2x"}) {
        const Capture capture = read_capture(name);
        const Screens screens(capture.files);
        const std::string stacked = (folder / (std::string(name) + ".png")).string();
        ASSERT_TRUE(write_stack_png(stacked, screens, perfect_stack(capture))) << name;
        // Merged screens must give the same pages and sheets as one tall image of their perfect
        // stack, at one and at two columns. At one column, merged or not, each page fills its own
        // sheet.
        for (const char *columns : {"--columns 1", "--columns 2"}) {
            const std::string merge = std::string("--merge-overlaps ") + columns;
            const std::optional<DryRun> merged = dry_run(capture.files, merge);
            const std::optional<DryRun> single = dry_run({stacked}, columns);
            const std::optional<DryRun> plain =
                dry_run(capture.files, std::string("--no-merge-overlaps ") + columns);
            ASSERT_TRUE(merged.has_value() && single.has_value() && plain.has_value())
                << name << " " << columns;
            EXPECT_EQ(merged->pages, single->pages) << name << " " << columns;
            EXPECT_EQ(merged->sheets, single->sheets)
                << name << " " << columns << ": a page crossing a join is one slot";
            if (std::string(columns) == "--columns 1") {
                EXPECT_EQ(merged->sheets, merged->pages) << name << ": one sheet a page";
                EXPECT_EQ(plain->sheets, plain->pages) << name << ": one sheet a page, joined or not";
            }
        }
    }
}

}  // namespace
