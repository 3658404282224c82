// Crops, blacked-out rectangles and light paper as tolvane-export prints
// them: the page must show exactly the rows and columns a crop keeps, at the
// scale of the narrower image; no pixel of a blacked-out rectangle may reach
// the PDF's image data and no word read under one its text; a dark capture
// must come out light with its colours' hues kept.
#include <SDL3_ttf/SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "output_document.h"
#include "recognizer.h"

namespace fs = std::filesystem;

namespace {

// A decoded PPM (P6, 8-bit) picture.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;

    Rgba at(uint32_t x, uint32_t y) const {
        // Pixels are three bytes each, row after row with no padding, as read_ppm stores them.
        // size_t keeps the offset from overflowing 32 bits.
        const uint8_t *p = &rgb[(size_t{y} * width + x) * 3];
        return Rgba{p[0], p[1], p[2], 255};
    }
};

bool read_ppm(const std::string &path, Picture *out) {
    const std::string data = read_file(path);
    unsigned width = 0, height = 0, max = 0;
    int header = 0;
    // The spaces in the format skip any whitespace, and %n records how many bytes the header took.
    // Only 8-bit pictures with a maxval of 255 are accepted.
    if (std::sscanf(data.c_str(), "P6 %u %u %u%n", &width, &height, &max, &header) != 3 || max != 255)
        return false;
    // The +1 skips the single whitespace byte between maxval and the pixel data.
    const size_t start = static_cast<size_t>(header) + 1;
    // A file shorter than its header claims is refused rather than read past its end.
    if (data.size() < start + size_t{width} * height * 3) return false;
    out->width = width;
    out->height = height;
    out->rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                    data.begin() + static_cast<std::ptrdiff_t>(start + size_t{width} * height * 3));
    return true;
}

struct ToolResult {
    int exit_status;
    std::string err;
};

ToolResult run_tool(const std::vector<std::string> &arguments) {
    // Clearing DISPLAY and WAYLAND_DISPLAY and emptying SDL_VIDEODRIVER makes the tool run without
    // a display, as it would on a headless machine.
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY);
    for (const std::string &argument : arguments)
        command += " " + quoted(argument);
    ToolResult result{};
    result.exit_status = run_split(command, &result.err).exit_status;
    return result;
}

bool have_poppler() {
    return std::system(
               "command -v pdftoppm >/dev/null && command -v pdfimages >/dev/null && "
               "command -v pdftotext >/dev/null") == 0;
}

// Every image stream of the PDF, decoded (the sheets are RGB, so each one is a PPM).
std::vector<Picture> image_streams(const std::string &pdf, const std::string &dir) {
    const std::string prefix = dir + "/stream";
    EXPECT_EQ(run("pdfimages " + quoted(pdf) + " " + quoted(prefix)).exit_status, 0);
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("stream-")) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<Picture> pictures;
    for (const std::string &file : files) {
        Picture picture;
        EXPECT_TRUE(read_ppm(file, &picture)) << file;
        pictures.push_back(std::move(picture));
        // Each extracted file is removed once read, so a later call in the same directory finds
        // only its own streams.
        fs::remove(file);
    }
    return pictures;
}

// The first page rendered as the reader shows it.
Picture rendered_page(const std::string &pdf, int dpi) {
    const std::string base = pdf + ".render";
    // Only page 1 is rendered, and -singlefile drops the page number from the name, so the output
    // is base plus ".ppm".
    EXPECT_EQ(run("pdftoppm -q -f 1 -l 1 -singlefile -r " + std::to_string(dpi) + " " + quoted(pdf) + " " +
                  quoted(base))
                  .exit_status,
              0);
    Picture picture;
    EXPECT_TRUE(read_ppm(base + ".ppm", &picture));
    return picture;
}

// A pixel's colour names its place: red counts columns, green rows, in steps
// of four, and blue is one value no margin or number has.
constexpr uint8_t kPlaceBlue = 128;

Rgba place_colour(uint32_t x, uint32_t y) {
    // x * 4 fits in a byte for the widths used here. For example, the 60-pixel image reaches red
    // 236 at x = 59, and the 40-row image reaches green 156.
    return Rgba{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), kPlaceBlue, 255};
}

class ExportShape : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = temp_dir();
    }
    std::string dir;
};

TEST_F(ExportShape, ACropRemovesExactlyItsRowsAndColumnsAndScalesAsANarrowerImage) {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils renders the file";
    const uint32_t width = 60, height = 40;
    const std::string image = dir + "/places.png";
    write_png(image, width, height, place_colour);
    const struct {
        const char *what;
        uint32_t left, top, right, bottom;
    } cases[] = {
        {"no crop", 0, 0, 0, 0},
        {"every edge", 10, 5, 20, 15},
        {"one column and one row kept", 30, 12, 29, 27},
        {"a top bar", 0, 8, 0, 0},
    };
    for (const auto &c : cases) {
        const std::string pdf = dir + "/crop.pdf";
        const std::string crop = std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                                 std::to_string(c.right) + "," + std::to_string(c.bottom);
        // Crop values are left, top, right and bottom margins in source pixels, passed as a
        // comma-separated list.
        const ToolResult ran = run_tool({"-q", "--force", "--crop", crop, "--paper", "a4", image, "-o", pdf});
        ASSERT_EQ(ran.exit_status, 0) << c.what << ": " << ran.err;
        const Picture page = rendered_page(pdf, 72);
        std::set<uint32_t> columns, rows;
        uint32_t min_x = UINT32_MAX, max_x = 0, min_y = UINT32_MAX, max_y = 0;
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t x = 0; x < page.width; ++x) {
                const Rgba p = page.at(x, y);
                // Only pixels whose blue is within 2 of kPlaceBlue belong to the image. This skips
                // the white page, the page numbers and blended edge pixels.
                if (std::abs(int{p.b} - kPlaceBlue) > 2) continue;
                // Adding 2 before dividing by 4 rounds to the nearest step. A render that gives
                // red 53 instead of 52 still maps to column 13.
                columns.insert((p.r + 2u) / 4);
                rows.insert((p.g + 2u) / 4);
                min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            }
        std::set<uint32_t> kept_columns, kept_rows;
        // The kept range runs from the left margin up to the width minus the right margin. For
        // example, "every edge" keeps columns 10 to 39 and rows 5 to 24, which is 30 by 20.
        for (uint32_t x = c.left; x < width - c.right; ++x)
            kept_columns.insert(x);
        for (uint32_t y = c.top; y < height - c.bottom; ++y)
            kept_rows.insert(y);
        EXPECT_EQ(columns, kept_columns) << c.what;
        EXPECT_EQ(rows, kept_rows) << c.what;
        // Both fill the column's width: the kept part's shape is the page's.
        const double drawn = static_cast<double>(max_y - min_y + 1) / (max_x - min_x + 1);
        const double kept = static_cast<double>(kept_rows.size()) / kept_columns.size();
        // The tolerance allows 3 percent of the expected ratio plus two pixels of rounding at the
        // drawn width.
        EXPECT_NEAR(drawn, kept, kept * 0.03 + 2.0 / (max_x - min_x + 1)) << c.what;
        EXPECT_GT(max_x - min_x, page.width / 2) << c.what << ": a narrower crop is scaled up to the column";
    }
}

TEST_F(ExportShape, ASourceIsPrintedAsTheDocumentShapesIt) {
    const std::string dark = dir + "/dark.png", light = dir + "/light.png";
    write_solid_png(dark, 80, 60, Rgba{25, 25, 30, 255});
    write_solid_png(light, 80, 60, Rgba{250, 250, 250, 255});
    import_file(app, dark);
    import_file(app, light);
    kestro_document *document = app->workspace.document;
    EXPECT_TRUE(kestro_document_dark_background(document, 0));
    EXPECT_FALSE(kestro_document_dark_background(document, 1));
    ASSERT_EQ(kestro_document_set_crop(document, 1, kestro_crop{1, 2, 3, 4}), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_add_black_out(document, 1, kestro_black_out{5, 6, 7, 8}), KESTRO_STATUS_OK);
    for (const bool light_paper : {false, true}) {
        const app_export_source first = app_export_source_of(document, 0, light_paper);
        const app_export_source second = app_export_source_of(document, 1, light_paper);
        // Inversion depends on the image's dark background and the paper flag, while crop,
        // rectangles, path and width pass through unchanged.
        EXPECT_EQ(first.invert, light_paper) << "a dark image is inverted only on light paper";
        EXPECT_FALSE(second.invert) << "a light image never is";
        EXPECT_EQ(first.black_out_count, 0u);
        ASSERT_EQ(second.black_out_count, 1u);
        EXPECT_EQ(second.black_outs[0].height, 8u);
        EXPECT_EQ(
            (std::vector<uint32_t>{second.crop.left, second.crop.top, second.crop.right, second.crop.bottom}),
            (std::vector<uint32_t>{1, 2, 3, 4}));
        EXPECT_EQ(std::string(second.path), light);
        EXPECT_EQ(second.width, 80u);
    }
    // An index past the last source gives a source with a null path instead of failing.
    EXPECT_EQ(app_export_source_of(document, 2, true).path, nullptr) << "no such source";
}

// Two images alike but for the secret; the second is the one the rectangle names.
constexpr Rgba kSecret{10, 200, 30, 255};
constexpr Rgba kPaper{240, 240, 240, 255};

Rgba secret_image(uint32_t x, uint32_t y) {
    // The secret covers columns 50 to 149 and rows 30 to 69, and every other pixel is the paper
    // colour.
    return x >= 50 && x < 150 && y >= 30 && y < 70 ? kSecret : kPaper;
}

size_t count_of(const Picture &picture, Rgba colour) {
    size_t count = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
            count += picture.at(x, y) == colour;
    return count;
}

TEST_F(ExportShape, ABlackedOutRectangleLeavesNoPixelOfItInTheImageData) {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils decodes the image streams";
    const std::string first = dir + "/first.png", second = dir + "/second.png";
    write_png(first, 200, 100, secret_image);
    write_png(second, 200, 100, secret_image);
    const struct {
        const char *what;
        std::vector<std::string> options;
        bool first_keeps_secret;
        bool second_keeps_secret;
    } cases[] = {
        {"nothing hidden", {}, true, true},
        {"the second image's secret", {"--redact", "2:50,30,100,40"}, true, false},
        {"both, in pieces that overlap",
         {"--redact", "1:40,20,70,60", "--redact=1:100,30,60,40", "--redact", "2:50,30,100,40"},
         false,
         false},
        {"past the image's edges", {"--redact", "2:0,0,100000,100000"}, true, false},
        {"partly under a crop", {"--crop", "0,50,0,0", "--redact", "2:50,0,100,70"}, true, false},
        {"with light paper", {"--light-paper", "--redact", "2:50,30,100,40"}, true, false},
        {"two columns, for print", {"--columns", "2", "--print", "--redact", "2:50,30,100,40"}, true, false},
    };
    for (const auto &c : cases) {
        const std::string pdf = dir + "/hidden.pdf";
        std::vector<std::string> arguments{"-q", "--force", "--no-merge-overlaps"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {first, second, "-o", pdf});
        const ToolResult ran = run_tool(arguments);
        ASSERT_EQ(ran.exit_status, 0) << c.what << ": " << ran.err;
        const std::vector<Picture> streams = image_streams(pdf, dir);
        ASSERT_FALSE(streams.empty()) << c.what;
        size_t secret = 0, black = 0, paper = 0;
        for (const Picture &stream : streams) {
            secret += count_of(stream, kSecret);
            black += count_of(stream, Rgba{0, 0, 0, 255});
            paper += count_of(stream, kPaper);
        }
        EXPECT_GT(paper, 0u) << c.what << ": the rest of the images is printed";
        // The secret must be absent exactly when neither image keeps it, and black must appear as
        // soon as at least one image has a rectangle.
        const int kept = int{c.first_keeps_secret} + int{c.second_keeps_secret};
        if (kept == 0) {
            EXPECT_EQ(secret, 0u) << c.what;
        } else {
            EXPECT_GT(secret, 0u) << c.what;
        }
        EXPECT_EQ(black > 0, kept < 2) << c.what << ": the hidden pixels are black";
    }
}

TEST_F(ExportShape, ARectangleHidesOnlyTheImageItNames) {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils decodes the image streams";
    const std::string first = dir + "/first.png", second = dir + "/second.png";
    write_png(first, 200, 100, secret_image);
    // The second image keeps only the left half of the secret, columns 50 to 99. Finding any
    // secret pixel shows that a rectangle on image 1 did not reach image 2.
    write_png(second, 200, 100, [](uint32_t x, uint32_t y) { return x < 100 ? secret_image(x, y) : kPaper; });
    const std::string pdf = dir + "/one.pdf";
    ASSERT_EQ(run_tool({"-q", "--no-merge-overlaps", "--redact", "1:50,30,100,40", first, second, "-o", pdf})
                  .exit_status,
              0);
    size_t secret = 0;
    for (const Picture &stream : image_streams(pdf, dir))
        secret += count_of(stream, kSecret);
    EXPECT_GT(secret, 0u) << "the second image, counted from 1, keeps its half of the secret";
}

TEST_F(ExportShape, MalformedShapesAreUsageErrors) {
    const std::string image = dir + "/a.png";
    write_solid_png(image, 40, 30, Rgba{255, 255, 255, 255});
    const struct {
        const char *what;
        std::vector<std::string> options;
        const char *named;
    } cases[] = {
        {"three edges", {"--crop", "1,2,3"}, "--crop"},
        {"five edges", {"--crop", "1,2,3,4,5"}, "--crop"},
        {"a trailing comma", {"--crop", "1,2,3,4,"}, "--crop"},
        {"a negative edge", {"--crop", "-1,2,3,4"}, "--crop"},
        {"an edge past 32 bits", {"--crop", "4294967296,0,0,0"}, "--crop"},
        {"spaces", {"--crop", "1, 2,3,4"}, "--crop"},
        {"no value", {"--crop"}, "--crop"},
        {"a crop that leaves no column", {"--crop", "20,0,20,0"}, "--crop"},
        {"a crop that leaves no row", {"--crop", "0,30,0,0"}, "--crop"},
        {"image 0", {"--redact", "0:1,1,5,5"}, "--redact"},
        {"no image", {"--redact", "1,1,5,5"}, "--redact"},
        {"an image that is not there", {"--redact", "2:1,1,5,5"}, "--redact"},
        {"no width", {"--redact", "1:1,1,0,5"}, "--redact"},
        {"three numbers", {"--redact", "1:1,1,5"}, "--redact"},
        {"outside the image", {"--redact", "1:40,0,5,5"}, "--redact"},
        {"a value for light paper", {"--light-paper=yes"}, "--light-paper"},
    };
    for (const auto &c : cases) {
        const std::string pdf = dir + "/never.pdf";
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {image, "-o", pdf});
        const ToolResult ran = run_tool(arguments);
        // Each malformed case must exit with status 1, name the faulty option, print the usage and
        // create no file.
        EXPECT_EQ(ran.exit_status, 1) << c.what << ": " << ran.err;
        EXPECT_NE(ran.err.find(c.named), std::string::npos) << c.what << ": " << ran.err;
        EXPECT_NE(ran.err.find("Usage: tolvane-export"), std::string::npos) << c.what;
        EXPECT_FALSE(fs::exists(pdf)) << c.what;
    }
}

// A dark chat: white text lines on a near-black background, a blue link and a light-blue bubble.
constexpr Rgba kNight{18, 18, 22, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBubble{40, 90, 170, 255};

Rgba dark_chat(uint32_t x, uint32_t y) {
    // Text rows are tested first, so in rows 60 to 63 and 100 to 103 the white lines cover the
    // blue band and the bubble.
    if (y % 20 < 4 && x > 10 && x < 150) return Rgba{255, 255, 255, 255};
    if (y >= 60 && y < 80 && x >= 20 && x < 100) return kBlue;
    if (y >= 100 && y < 120 && x >= 20 && x < 100) return kBubble;
    return kNight;
}

// Every colour of the pictures with how often it occurs, most common first.
std::vector<std::pair<size_t, Rgba>> colours_of(const std::vector<Picture> &pictures) {
    std::vector<std::pair<size_t, Rgba>> counted;
    for (const Picture &picture : pictures)
        for (uint32_t y = 0; y < picture.height; ++y)
            for (uint32_t x = 0; x < picture.width; ++x) {
                const Rgba p = picture.at(x, y);
                // Each pixel is looked up by linear search among the colours seen so far, which is
                // quick only because the pictures have few distinct colours.
                auto found = std::find_if(counted.begin(), counted.end(),
                                          [&](const auto &c) { return c.second == p; });
                if (found == counted.end())
                    counted.push_back({1, p});
                else
                    ++found->first;
            }
    // std::sort is not stable, so colours with equal counts come out in no fixed order.
    std::sort(counted.begin(), counted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return counted;
}

bool has_colour(const std::vector<std::pair<size_t, Rgba>> &colours, Rgba colour) {
    return std::any_of(colours.begin(), colours.end(), [&](const auto &c) { return c.second == colour; });
}

TEST_F(ExportShape, LightPaperPrintsADarkCaptureLightWithItsHuesKept) {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils decodes the image streams";
    const std::string dark = dir + "/dark.png", light = dir + "/light.png";
    write_png(dark, 160, 140, dark_chat);
    write_png(light, 160, 140, [](uint32_t x, uint32_t y) {
        const Rgba p = dark_chat(x, y);
        return p == kNight ? Rgba{250, 250, 250, 255} : p;
    });
    const std::string plain_pdf = dir + "/plain.pdf", light_pdf = dir + "/light-paper.pdf";
    ASSERT_EQ(run_tool({"-q", "--no-merge-overlaps", dark, light, "-o", plain_pdf}).exit_status, 0);
    ASSERT_EQ(
        run_tool({"-q", "--no-merge-overlaps", "--light-paper", dark, light, "-o", light_pdf}).exit_status,
        0);
    const auto plain = colours_of(image_streams(plain_pdf, dir));
    const auto inverted = colours_of(image_streams(light_pdf, dir));
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(has_colour(plain, kNight)) << "without the toggle the dark capture prints dark";
    EXPECT_FALSE(has_colour(inverted, kNight)) << "the dark background is gone";
    // The expected colours mirror lightness, the mean of the largest and smallest channel, while
    // keeping the channel differences. For example, {40, 90, 170} has lightness 105, which mirrors
    // to 150, so every channel gains 45 and gives {85, 135, 215}. {18, 18, 22} becomes {233, 233,
    // 237}, not the plain inverse {237, 237, 233}.
    EXPECT_TRUE(has_colour(inverted, Rgba{233, 233, 237, 255})) << "it became its light twin";
    EXPECT_TRUE(has_colour(inverted, Rgba{0, 0, 0, 255})) << "white text became black";
    EXPECT_TRUE(has_colour(inverted, kBlue)) << "a pure blue keeps its colour";
    EXPECT_TRUE(has_colour(inverted, Rgba{85, 135, 215, 255})) << "a mid blue stays blue, a shade lighter";
    EXPECT_TRUE(has_colour(inverted, Rgba{250, 250, 250, 255})) << "the light capture is untouched";
    EXPECT_TRUE(has_colour(inverted, Rgba{255, 255, 255, 255})) << "and so is its white text";

    // Hidden pixels are black on light paper too: the rectangle is painted after the inversion.
    const std::string hidden_pdf = dir + "/hidden.pdf";
    ASSERT_EQ(
        run_tool({"-q", "--light-paper", "--redact", "1:0,0,160,140", dark, "-o", hidden_pdf}).exit_status,
        0);
    const auto hidden = colours_of(image_streams(hidden_pdf, dir));
    ASSERT_FALSE(hidden.empty());
    EXPECT_TRUE(has_colour(hidden, Rgba{0, 0, 0, 255}));
    EXPECT_FALSE(has_colour(hidden, Rgba{233, 233, 237, 255})) << "nothing of the image shows";
}

// A dark page of text: bands of 30 rows of white strokes, then 20 blank rows.
constexpr uint32_t kLinePitch = 50, kTextRows = 30;

Rgba dark_text(uint32_t x, uint32_t y) {
    // Each 50-row band has 30 rows of strokes three pixels wide, every six columns, then 20 blank
    // rows.
    const bool ink = y % kLinePitch < kTextRows && x % 6 < 3 && x > 20 && x < 380;
    return ink ? Rgba{235, 235, 235, 255} : Rgba{20, 20, 24, 255};
}

// The rows the dry run starts its pages with.
std::vector<uint64_t> break_rows(const std::string &json) {
    std::vector<uint64_t> rows;
    // The key "\"row\": " is 7 bytes long, so the number starts 7 bytes after each match. The
    // search resumes one byte further so that it finds the next key.
    for (size_t at = json.find("\"row\": "); at != std::string::npos; at = json.find("\"row\": ", at + 1))
        rows.push_back(std::stoull(json.substr(at + 7)));
    return rows;
}

TEST_F(ExportShape, ADarkCapturePrintedLightIsCutBetweenItsLines) {
    const std::string image = dir + "/dark-text.png";
    write_png(image, 400, 3000, dark_text);
    std::string json;
    const CommandResult ran = run_split("env -u DISPLAY SDL_VIDEODRIVER= " + quoted(TOLVANE_EXPORT_BINARY) +
                                            " --light-paper --dry-run --json " + quoted(image),
                                        &json);
    ASSERT_EQ(ran.exit_status, 0) << json;
    const std::vector<uint64_t> rows = break_rows(ran.output);
    ASSERT_GE(rows.size(), 3u) << ran.output;
    // A page must start in a blank row. For example, row 1030 gives 30 and passes, while row 1020
    // gives 20 and would cut a line.
    for (const uint64_t row : rows)
        EXPECT_GE(row % kLinePitch, kTextRows)
            << "the page starting at row " << row << " cuts a line: " << ran.output;
}

// Stands in for a recogniser that reads whatever it is told lies on the
// sheet: one word over each of the source's two halves, so that the filter,
// not the engine's failing eye, must keep the hidden one out.
kestro_status halves_create(const char *, void **out) {
    *out = new int(0);
    return KESTRO_STATUS_OK;
}
kestro_status halves_recognize(void *, const kestro_pdf_page *, uint32_t, const app_text_region *regions,
                               size_t count, const SDL_AtomicInt *, kestro_pdf_text_layer *out) {
    // For every region, one word is placed over the left half and one over the right half of its
    // top quarter. A failed add ends recognition with an out-of-memory status.
    for (size_t k = 0; k < count; ++k) {
        const auto x = static_cast<int32_t>(regions[k].x), y = static_cast<int32_t>(regions[k].y);
        const auto w = static_cast<int32_t>(regions[k].width), h = static_cast<int32_t>(regions[k].height);
        if (kestro_pdf_text_layer_add(out, x + 2, y + 2, x + w / 2 - 2, y + h / 4, y + h / 4 - 2, "Visible",
                                      7) != KESTRO_STATUS_OK ||
            kestro_pdf_text_layer_add(out, x + w / 2 + 2, y + 2, x + w - 2, y + h / 4, y + h / 4 - 2,
                                      "Hidden", 6) != KESTRO_STATUS_OK)
            return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    return KESTRO_STATUS_OK;
}
// The instance is the int allocated by halves_create, so it is freed with the matching delete.
void halves_destroy(void *instance) {
    delete static_cast<int *>(instance);
}
constexpr app_recognizer_engine kHalves{halves_create, halves_recognize, halves_destroy};

TEST_F(ExportShape, AWordWhoseBoxMeetsARectangleIsLeftOutOfTheTextLayer) {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils reads the text back";
    const std::string image = dir + "/page.png";
    write_solid_png(image, 400, 300, Rgba{255, 255, 255, 255});
    import_file(app, image);
    build_layout(app);
    const struct {
        const char *what;
        kestro_black_out area;
        bool visible_kept, hidden_kept;
    } cases[] = {
        {"nothing hidden", {0, 0, 0, 0}, true, true},
        {"the right half", {200, 0, 200, 300}, true, false},
        {"one pixel of the hidden word", {300, 10, 1, 1}, true, false},
        {"below both words", {0, 200, 400, 100}, true, true},
        {"across both", {150, 20, 100, 10}, false, false},
    };
    for (const auto &c : cases) {
        OutputJob job(app, 1, 0.08f, KESTRO_PAGE_NUMBER_HIDDEN, 0, KESTRO_PDF_ENCODING_FLATE);
        job.request.recognizer = &kHalves;
        job.sources[0].black_outs = &c.area;
        // A zero width stands for "no rectangle", so that case passes no rectangle at all.
        job.sources[0].black_out_count = c.area.width == 0 ? 0 : 1;
        const std::string pdf = dir + "/words.pdf";
        app_export_result result{};
        ASSERT_EQ(app_export_run(&job.request, pdf.c_str(), &result), KESTRO_STATUS_OK) << c.what;
        const std::string text = run("pdftotext -q " + quoted(pdf) + " -").output;
        EXPECT_EQ(text.find("Visible") != std::string::npos, c.visible_kept) << c.what << ": " << text;
        EXPECT_EQ(text.find("Hidden") != std::string::npos, c.hidden_kept) << c.what << ": " << text;
    }
}

// Words drawn large in black on white, one a line, with their boxes.
struct DrawnWord {
    std::string text;
    SDL_Rect box;
};

std::vector<DrawnWord> draw_words(const std::string &path, const std::vector<std::string> &texts) {
    TTF_Font *font = TTF_OpenFont(TOLVANE_TEST_FONT, 40.0f);
    EXPECT_NE(font, nullptr) << SDL_GetError();
    SDL_Surface *capture =
        SDL_CreateSurface(900, 120 * static_cast<int>(texts.size()) + 60, SDL_PIXELFORMAT_RGBA32);
    SDL_FillSurfaceRect(capture, nullptr, SDL_MapSurfaceRGBA(capture, 255, 255, 255, 255));
    std::vector<DrawnWord> drawn;
    int y = 40;
    for (const std::string &text : texts) {
        SDL_Surface *word = TTF_RenderText_Blended(font, text.c_str(), 0, SDL_Color{0, 0, 0, 255});
        // The box is the rendered word's own size at its blit position, which gives the exact
        // pixels the word covers.
        const SDL_Rect box{60, y, word->w, word->h};
        SDL_BlitSurface(word, nullptr, capture, &box);
        SDL_DestroySurface(word);
        drawn.push_back({text, box});
        y += 120;
    }
    write_png(path, static_cast<uint32_t>(capture->w), static_cast<uint32_t>(capture->h),
              [capture](uint32_t x, uint32_t y) {
                  // SDL_PIXELFORMAT_RGBA32 stores red, green, blue and alpha as bytes in that
                  // order. Rows are addressed through pitch because rows may be padded.
                  const auto *p = static_cast<const uint8_t *>(capture->pixels) + y * capture->pitch + x * 4;
                  return Rgba{p[0], p[1], p[2], 255};
              });
    SDL_DestroySurface(capture);
    TTF_CloseFont(font);
    return drawn;
}

TEST_F(ExportShape, RecognisedTextLeavesOutWhatARectangleHides) {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils reads the text back";
    char package[64];
    // The check names the package to install, which the skip message reports when the English data
    // is missing.
    if (!app_ocr_languages_installed("eng", package, sizeof package)) GTEST_SKIP() << "install " << package;
    const std::string image = dir + "/words.png";
    const std::vector<DrawnWord> drawn = draw_words(image, {"Harbour", "Lantern", "Meadow", "Orchard"});
    const SDL_Rect &secret = drawn[1].box;
    const SDL_Rect &half = drawn[3].box;
    // The rectangle over the second word extends 4 pixels past its box on every side.
    const std::string redact = "1:" + std::to_string(secret.x - 4) + "," + std::to_string(secret.y - 4) +
                               "," + std::to_string(secret.w + 8) + "," + std::to_string(secret.h + 8);
    // This rectangle starts at the fourth word's middle and is as wide as the word, so it covers
    // only its right half. That must still drop the whole word.
    const std::string redact_half = "1:" + std::to_string(half.x + half.w / 2) + "," +
                                    std::to_string(half.y - 4) + "," + std::to_string(half.w) + "," +
                                    std::to_string(half.h + 8);
    const std::string plain = dir + "/plain.pdf", hidden = dir + "/hidden.pdf";
    ASSERT_EQ(run_tool({"-q", "--ocr", image, "-o", plain}).exit_status, 0);
    const ToolResult ran =
        run_tool({"-q", "--ocr", "--redact", redact, "--redact", redact_half, image, "-o", hidden});
    ASSERT_EQ(ran.exit_status, 0) << ran.err;
    const std::string plain_text = run("pdftotext -q " + quoted(plain) + " -").output;
    const std::string hidden_text = run("pdftotext -q " + quoted(hidden) + " -").output;
    // The unredacted file must contain all four words, so any word missing from the redacted one
    // was removed by a rectangle, not missed by the engine.
    for (const DrawnWord &word : drawn)
        ASSERT_NE(plain_text.find(word.text), std::string::npos)
            << "the engine reads " << word.text << ": " << plain_text;
    EXPECT_NE(hidden_text.find("Harbour"), std::string::npos) << hidden_text;
    EXPECT_NE(hidden_text.find("Meadow"), std::string::npos) << hidden_text;
    EXPECT_EQ(hidden_text.find("Lantern"), std::string::npos) << hidden_text;
    EXPECT_EQ(hidden_text.find("Orchard"), std::string::npos) << hidden_text;
}

}  // namespace
