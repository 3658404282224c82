// The PDF writer's image encodings on A4 sheets that look like screenshots.
//
// Run-length: its two passes on one 300-dpi sheet of text-like marks and a
// noisy photo, against a memcpy of the same bytes; each pass should stay
// within five times the memcpy time.
//
// Flate beside run-length: each encoding of one sheet (bytes out per raw byte
// in `ratio`, raw bytes per second), on sheets of text and interface with and
// without an inline photograph at 300 and 185 dpi, and on noise that neither
// can shrink. `of_run_length` is the Flate stream's size over the run-length
// stream's; the goal on screenshot sheets is 0.4 or less. Whole files of 25
// sheets, as a long capture exports, show the writer's own time per file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kestro.h"
#include "pdf_writer_internal.h"

namespace {

// The sheet of the run-length passes: 2480 x 3508 pixels at 3 bytes each, 26 099 520 raw bytes,
// the size labelled 300 dpi in kSheets.
constexpr uint32_t kWidth = 2480;
constexpr uint32_t kHeight = 3508;

// Writes one RGB pixel into a row-major sheet kWidth pixels wide; callers keep x below kWidth and
// y below kHeight.
void put(std::vector<uint8_t> &rgb, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t *px = &rgb[(size_t{y} * kWidth + x) * 3];
    px[0] = r;
    px[1] = g;
    px[2] = b;
}

// Builds a white sheet from seed 7: text-like marks in rows 150 to 1700, then a noisy gradient
// photo in rows 1800 to 3300 and columns 200 to 2280.
std::vector<uint8_t> screenshot_sheet() {
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3, 0xFF);
    std::mt19937 rng(7);
    // Text: 40-pixel lines of word-like clusters of dark, anti-aliased strokes.
    for (uint32_t line_top = 150; line_top + 30 < 1700; line_top += 48) {
        uint32_t x = 180;
        // A word starts only before column 2080 and is at most 199 pixels wide, so it ends before
        // column 2279, inside the sheet.
        while (x < kWidth - 400) {
            const uint32_t word = 40 + rng() % 160;
            for (uint32_t y = line_top; y < line_top + 28; ++y)
                for (uint32_t wx = x; wx < x + word; ++wx) {
                    // About 3 positions in every 17 are inked. Stroke 1 is near-black (20).
                    // Strokes 0 and 2 get a grey from 120 to 209, so blue at ink + 10 peaks at 219
                    // and never wraps.
                    const uint32_t stroke = (wx * 13 + y * 7 + (wx / 9) * 5) % 17;
                    if (stroke < 3) {
                        const uint8_t ink = static_cast<uint8_t>(stroke == 1 ? 20 : 120 + rng() % 90);
                        put(rgb, wx, y, ink, ink, static_cast<uint8_t>(ink + 10));
                    }
                }
            x += word + 24;
        }
    }
    // A photo: smooth colour gradients with sensor-like noise.
    for (uint32_t y = 1800; y < 3300; ++y)
        for (uint32_t x = 200; x < 2280; ++x) {
            // s lies in [-1, 1]. channel clamps base plus noise (-4..4) to 0..255; for example 128
            // + 100 + 4 gives 232 for red.
            const double s = std::sin(x * 0.004) * std::cos(y * 0.003);
            const int noise = static_cast<int>(rng() % 9) - 4;
            auto channel = [&](double base) {
                return static_cast<uint8_t>(std::clamp(static_cast<int>(base) + noise, 0, 255));
            };
            // Green rises 0.05 per row below 1800 and blue 0.08 per column past 200; at column
            // 2279 blue's base is about 226.
            put(rgb, x, y, channel(128 + 100 * s), channel(90 + 60 * s + (y - 1800) * 0.05),
                channel(60 + (x - 200) * 0.08));
        }
    return rgb;
}

// Built once on the first call and shared by the memcpy, length and write benchmarks and by
// make_sheet.
const std::vector<uint8_t> &sheet() {
    static const std::vector<uint8_t> rgb = screenshot_sheet();
    return rgb;
}

// ---------------------------------------------------------------------------
// Sheets drawn like a web page or a chat captured in a browser and scaled onto
// A4: margins, a coloured header bar, a grey sidebar, paragraphs of
// anti-aliased glyphs that repeat as letters do, buttons, and optionally a
// photograph (soft shapes and a little sensor noise) across the text column.

struct sheet_image {
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rgb;

    // Three bytes per pixel, row-major, with width pixels per row; it does no bounds check, so
    // callers stay inside the sheet.
    uint8_t *pixel(uint32_t x, uint32_t y) { return &rgb[(size_t{y} * width + x) * 3]; }
    // Fills the half-open box [x0, x1) x [y0, y1) and clips the right and bottom edges to the
    // sheet.
    void fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, std::array<uint8_t, 3> colour) {
        for (uint32_t y = y0; y < std::min(y1, height); ++y)
            for (uint32_t x = x0; x < std::min(x1, width); ++x)
                std::memcpy(pixel(x, y), colour.data(), 3);
    }
    // Pixels off the sheet are dropped. The ink is mixed in by coverage / 255 with rounding: 255
    // gives the ink, 0 keeps the pixel, and 128 of ink 0x22 over white gives (255*127 + 34*128 +
    // 127) / 255 = 144.
    void blend(uint32_t x, uint32_t y, unsigned coverage, std::array<uint8_t, 3> ink) {
        if (x >= width || y >= height) return;
        uint8_t *px = pixel(x, y);
        for (int c = 0; c < 3; ++c)
            px[c] = static_cast<uint8_t>((px[c] * (255 - coverage) + ink[c] * coverage + 127) / 255);
    }
};

// Glyphs of two to four strokes, rasterised with 4x4 samples per pixel at
// eight horizontal and four vertical sub-pixel offsets, since scaling a
// capture leaves the copies of one letter at different offsets.
class glyph_set {
  public:
    static constexpr int kCount = 70;
    static constexpr int kPhasesX = 8;
    static constexpr int kPhasesY = 4;

    // The box is em * 0.6 + 2 pixels wide; for em 34 that is 22. Each of the 70 glyphs gets 2 to 4
    // random strokes inside 0.1..0.9 of the box and 32 masks, one per sub-pixel phase.
    glyph_set(uint32_t em, uint32_t seed) : width_(em * 6 / 10 + 2), height_(em) {
        std::mt19937 rng(seed);
        for (int g = 0; g < kCount; ++g) {
            std::vector<float> strokes;  // x0, y0, x1, y1 per stroke, within the glyph box
            for (unsigned i = 0, n = 2 + rng() % 3; i < n; ++i)
                for (int k = 0; k < 4; ++k)
                    strokes.push_back(0.1f + 0.8f * static_cast<float>(rng() % 1000) / 1000.0f);
            const float thickness = 0.06f + 0.02f * static_cast<float>(rng() % 2);
            // Masks are stored glyph-major, with glyph g's phase p at g * 32 + p; draw indexes
            // them the same way.
            for (int phase = 0; phase < kPhasesX * kPhasesY; ++phase)
                coverage_.push_back(rasterise(strokes, thickness, phase % kPhasesX, phase / kPhasesX));
        }
    }

    // The advance is 0.55 em while the box is 0.6 em + 2, so neighbouring boxes overlap a little;
    // for em 34 that is 18.7 against 22. blend composites the overlap.
    float advance() const { return static_cast<float>(height_) * 0.55f; }
    uint32_t height() const { return height_; }

    // Splits the position into a whole pixel and a fraction, and the fraction picks the mask. For
    // x 10.3 and y 5.6, phase_x = int(0.3*8) = 2 and phase_y = int(0.6*4) = 2, so the phase is 2 +
    // 8*2 = 18. Zero coverage is skipped, and blend drops pixels past the sheet's edge.
    void draw(sheet_image &sheet, int glyph, float x, float y, std::array<uint8_t, 3> ink) const {
        const uint32_t ix = static_cast<uint32_t>(x), iy = static_cast<uint32_t>(y);
        const int phase = static_cast<int>((x - static_cast<float>(ix)) * kPhasesX) +
                          kPhasesX * static_cast<int>((y - static_cast<float>(iy)) * kPhasesY);
        const std::vector<uint8_t> &mask =
            coverage_[static_cast<size_t>(glyph * kPhasesX * kPhasesY + phase)];
        for (uint32_t gy = 0; gy < height_; ++gy)
            for (uint32_t gx = 0; gx < width_; ++gx)
                if (const uint8_t c = mask[size_t{gy} * width_ + gx]; c != 0)
                    sheet.blend(ix + gx, iy + gy, c, ink);
    }

  private:
    // Takes 16 samples per pixel, each shifted back by the phase's fraction of a pixel. x is
    // normalised by width_ - 2, so the two spare columns catch strokes that a shift pushes
    // rightwards. 16 hits give 255 and 8 give 127.
    std::vector<uint8_t> rasterise(const std::vector<float> &strokes, float thickness, int phase_x,
                                   int phase_y) const {
        std::vector<uint8_t> mask(size_t{width_} * height_);
        for (uint32_t y = 0; y < height_; ++y)
            for (uint32_t x = 0; x < width_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const float px = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4 -
                                          static_cast<float>(phase_x) / kPhasesX) /
                                         static_cast<float>(width_ - 2);
                        const float py = (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4 -
                                          static_cast<float>(phase_y) / kPhasesY) /
                                         static_cast<float>(height_);
                        hits += near_stroke(strokes, thickness, px, py) ? 1 : 0;
                    }
                mask[size_t{y} * width_ + x] = static_cast<uint8_t>(hits * 255 / 16);
            }
        return mask;
    }

    // Projects the point onto each segment with t clamped to [0, 1]; a zero-length segment falls
    // back to its start point. It is true when the squared distance is strictly below thickness
    // squared.
    static bool near_stroke(const std::vector<float> &strokes, float thickness, float px, float py) {
        for (size_t i = 0; i + 4 <= strokes.size(); i += 4) {
            const float ax = strokes[i], ay = strokes[i + 1], dx = strokes[i + 2] - ax,
                        dy = strokes[i + 3] - ay;
            const float length = dx * dx + dy * dy;
            const float t =
                length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0f, 1.0f) : 0;
            const float ex = ax + t * dx - px, ey = ay + t * dy - py;
            if (ex * ex + ey * ey < thickness * thickness) return true;
        }
        return false;
    }

    uint32_t width_;
    uint32_t height_;
    // kCount * kPhasesX * kPhasesY masks, each width_ * height_ bytes.
    std::vector<std::vector<uint8_t>> coverage_;
};

// Colours of the drawn web sheets: body, sidebar and link ink, header text, header bar, sidebar,
// and button fill and edge.
constexpr std::array<uint8_t, 3> kInk = {0x22, 0x22, 0x22};
constexpr std::array<uint8_t, 3> kGreyInk = {0x66, 0x66, 0x70};
constexpr std::array<uint8_t, 3> kLinkInk = {0x1a, 0x0d, 0xab};
constexpr std::array<uint8_t, 3> kWhite = {0xFF, 0xFF, 0xFF};
constexpr std::array<uint8_t, 3> kHeaderBar = {0x2b, 0x57, 0x97};
constexpr std::array<uint8_t, 3> kSidebar = {0xf2, 0xf2, 0xf4};
constexpr std::array<uint8_t, 3> kButton = {0xe8, 0xea, 0xed};
constexpr std::array<uint8_t, 3> kButtonEdge = {0xc0, 0xc0, 0xc8};

// Paints web-page parts onto one sheet. scale_ is the sheet's width over kWidth, so sizes written
// for a 2480-pixel sheet shrink with it, and em is 34 * scale_ but never below 8. Every random
// choice comes from rng_, so the same seed and the same order of calls give the same sheet.
class page_painter {
  public:
    page_painter(sheet_image &sheet, uint32_t seed)
        : sheet_(sheet),
          scale_(static_cast<float>(sheet.width) / kWidth),
          glyphs_(std::max<uint32_t>(8, static_cast<uint32_t>(34 * scale_)), seed),
          rng_(seed) {}

    float scaled(float value) const { return value * scale_; }

    // Words of 2 to 9 glyphs up to `fill` of the span, now and then a link.
    void text_line(float x0, float x1, float y, std::array<uint8_t, 3> ink, float fill) {
        // The line ends at fill of the span. A word starts only while three advances still fit,
        // and it stops early at the end.
        const float advance = glyphs_.advance(), end = x0 + (x1 - x0) * fill;
        float x = x0;
        while (x + advance * 3 < end) {
            // About one word in 23 is drawn in link ink.
            const std::array<uint8_t, 3> colour = rng_() % 23 == 0 ? kLinkInk : ink;
            for (unsigned i = 0, n = 2 + rng_() % 8; i < n && x + advance < end; ++i, x += advance)
                glyphs_.draw(sheet_, static_cast<int>(rng_() % glyph_set::kCount), x, y, colour);
            // Words are 2 to 9 glyphs long and separated by 0.8 of an advance.
            x += advance * 0.8f;
        }
    }

    // Fills [x0, x1) x [y0, y1) without clipping, so callers keep the box inside the sheet; each
    // pixel gets noise from -3 to 3.
    void photo(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                const double u = (x - x0) / double(x1 - x0), v = (y - y0) / double(y1 - y0);
                const double shape = std::sin(u * 7 + v * 3) * std::cos(v * 5 - u * 2);
                const int noise = static_cast<int>(rng_() % 7) - 3;
                auto channel = [&](double base) {
                    return static_cast<uint8_t>(std::clamp(static_cast<int>(base) + noise, 0, 255));
                };
                uint8_t *px = sheet_.pixel(x, y);
                px[0] = channel(120 + 90 * shape + 40 * v);
                px[1] = channel(140 + 60 * shape - 30 * u);
                px[2] = channel(90 + 50 * u + 40 * shape);
            }
    }

    // Paragraphs down the text column from `y` to `bottom`, with a button now and then.
    float paragraphs(float left, float right, float y, float bottom) {
        const float em = static_cast<float>(glyphs_.height());
        while (y + em * 2 < bottom) {
            for (unsigned line = 0, lines = 2 + rng_() % 6; line < lines && y + em < bottom; ++line) {
                const bool last = line + 1 == lines;
                text_line(left, right, y, kInk,
                          last ? 0.3f + 0.6f * static_cast<float>(rng_() % 100) / 100 : 1);
                y += em * 1.537f;
            }
            y += em * 1.21f;
            if (rng_() % 4 == 0 && y + scaled(70) < bottom) {
                const uint32_t x0 = static_cast<uint32_t>(left),
                               x1 = static_cast<uint32_t>(left + scaled(260));
                sheet_.fill(x0, static_cast<uint32_t>(y), x1, static_cast<uint32_t>(y + scaled(64)), kButton);
                sheet_.fill(x0, static_cast<uint32_t>(y + scaled(63)), x1,
                            static_cast<uint32_t>(y + scaled(64)), kButtonEdge);
                y += scaled(100);
            }
        }
        // Returns how far down the column the paragraphs reached.
        return y;
    }

    // Grey panel with grey text lines every 1.73 em, each filled 50 to 99 %, inset 30 scaled units
    // on both sides.
    void sidebar(float left, float right, float top, float bottom) {
        sheet_.fill(static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(right),
                    static_cast<uint32_t>(bottom), kSidebar);
        const float em = static_cast<float>(glyphs_.height());
        for (float y = top + scaled(30); y + em < bottom; y += em * 1.73f)
            text_line(left + scaled(30), right - scaled(30), y, kGreyInk,
                      0.5f + 0.5f * static_cast<float>(rng_() % 100) / 100);
    }

  private:
    sheet_image &sheet_;
    float scale_;
    glyph_set glyphs_;
    std::mt19937 rng_;
};

// `photo_share` of the text column's height is a photograph.
sheet_image web_page_sheet(uint32_t dpi, float photo_share) {
    // Sheet size comes from kestro_a4_width_px and kestro_a4_height_px at dpi, on a white ground.
    sheet_image sheet{
        static_cast<uint32_t>(kestro_a4_width_px(dpi)), static_cast<uint32_t>(kestro_a4_height_px(dpi)), {}};
    sheet.rgb.assign(size_t{sheet.width} * sheet.height * 3, 0xFF);
    // Seed 11 for every web sheet. The header and sidebar draw from rng_ before any paragraph, so
    // at one dpi the sheets with and without a photo share them.
    page_painter painter(sheet, 11);
    const float left = painter.scaled(150), right = static_cast<float>(sheet.width) - painter.scaled(150);
    const float top = painter.scaled(120), bottom = static_cast<float>(sheet.height) - painter.scaled(120);
    // The sidebar takes the right 520 scaled units of the content width, and the text column stops
    // 50 units before it.
    const float sidebar = right - painter.scaled(520), column_right = sidebar - painter.scaled(50);
    sheet.fill(static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(right),
               static_cast<uint32_t>(top + painter.scaled(110)), kHeaderBar);
    painter.text_line(left + painter.scaled(40), right - painter.scaled(800), top + painter.scaled(35),
                      kWhite, 1);
    const float body = top + painter.scaled(170);
    painter.sidebar(sidebar, right, body, bottom);
    // The photo takes photo_share of the body height and sits 45 % of the way down the room left
    // over. For 1000 rows of body and share 0.3, the photo is 300 rows tall and starts 315 rows
    // down.
    const float photo_height = (bottom - body) * photo_share;
    const float photo_top = body + (bottom - body - photo_height) * 0.45f;
    // A share of 0 gives a photo under one row, so the whole column is paragraphs.
    if (photo_height < 1) {
        painter.paragraphs(left, column_right, body, bottom);
        return sheet;
    }
    painter.paragraphs(left, column_right, body, photo_top - painter.scaled(40));
    painter.photo(static_cast<uint32_t>(left), static_cast<uint32_t>(photo_top),
                  static_cast<uint32_t>(column_right), static_cast<uint32_t>(photo_top + photo_height));
    painter.paragraphs(left, column_right, photo_top + photo_height + painter.scaled(40), bottom);
    return sheet;
}

// Every byte is the low 8 bits of a seed-3 Mersenne Twister draw, content that neither encoding
// can shrink.
sheet_image noise_sheet(uint32_t dpi) {
    sheet_image sheet{
        static_cast<uint32_t>(kestro_a4_width_px(dpi)), static_cast<uint32_t>(kestro_a4_height_px(dpi)), {}};
    sheet.rgb.resize(size_t{sheet.width} * sheet.height * 3);
    std::mt19937 rng(3);
    for (uint8_t &byte : sheet.rgb)
        byte = static_cast<uint8_t>(rng());
    return sheet;
}

enum class content { text, text_and_photo, noise, marks_and_noisy_photo };

struct sheet_kind {
    const char *name;
    uint32_t dpi;
    content drawn;
};

// The index of each entry is the benchmark argument, and acquire_file_sheet and BM_WriteFile pick
// entries 1 and 3 by that index, so the order matters.
constexpr sheet_kind kSheets[] = {
    {"text, 300 dpi", 300, content::text},
    {"text, 185 dpi", 185, content::text},
    {"text and photo, 300 dpi", 300, content::text_and_photo},
    {"text and photo, 185 dpi", 185, content::text_and_photo},
    {"noise, 185 dpi", 185, content::noise},
    {"the run-length passes' sheet, 300 dpi", 300, content::marks_and_noisy_photo},
};
// The photo takes 30 % of the body height on the "text and photo" sheets.
constexpr float kPhotoShare = 0.3f;

// The run-length passes' sheet is a copy of sheet() at kWidth x kHeight; its dpi field is not used
// here.
sheet_image make_sheet(const sheet_kind &kind) {
    switch (kind.drawn) {
        case content::text:
            return web_page_sheet(kind.dpi, 0);
        case content::text_and_photo:
            return web_page_sheet(kind.dpi, kPhotoShare);
        case content::noise:
            return noise_sheet(kind.dpi);
        case content::marks_and_noisy_photo:
            break;
    }
    return sheet_image{kWidth, kHeight, sheet()};
}

// All six sheets are built together on the first call and kept for the whole run; at() throws on
// an index past kSheets.
const sheet_image &cached_sheet(size_t index) {
    static const std::vector<sheet_image> sheets = [] {
        std::vector<sheet_image> made;
        for (const sheet_kind &kind : kSheets)
            made.push_back(make_sheet(kind));
        return made;
    }();
    return sheets.at(index);
}

// The page points into the sheet's pixels, so the sheet must outlive it; cached sheets are static
// and do.
kestro_pdf_page page_of(const sheet_image &sheet) {
    return kestro_pdf_page{sheet.width, sheet.height, 0, 0, sheet.rgb.data()};
}

// Run-length size of a sheet, used below as the denominator of the ratio and of_run_length
// counters.
uint64_t run_length_size(const sheet_image &sheet) {
    uint64_t length = 0;
    pdf_run_length_size(sheet.rgb, &length);
    return length;
}

// A scratch file that the run-length pass writes into, as the writer does.
class scratch_file {
  public:
    // The path is per process and per suffix under /tmp. open truncates any earlier file and
    // leaves fd_ at -1 on failure. The destructor closes the file and unlinks it.
    explicit scratch_file(const char *suffix)
        : path_("/tmp/pdf_writer_bench." + std::to_string(::getpid()) + suffix),
          fd_(::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600)) {}
    ~scratch_file() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::string &path() const { return path_; }
    // Empties the file and seeks to its start, so each iteration writes the same bytes into an
    // empty file.
    bool rewind() const { return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

  private:
    std::string path_;
    int fd_;
};

// The baseline for the passes. DoNotOptimize and ClobberMemory keep the copy from being removed,
// and bytes processed makes its throughput comparable.
void BM_Memcpy(benchmark::State &state) {
    const std::vector<uint8_t> &rgb = sheet();
    std::vector<uint8_t> copy(rgb.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), rgb.data(), rgb.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rgb.size()));
}

// Times only the sizing pass. encoded_MB reports the length from the last iteration.
void BM_LengthPass(benchmark::State &state) {
    const std::vector<uint8_t> &rgb = sheet();
    uint64_t length = 0;
    for (auto _ : state) {
        if (!pdf_run_length_size(rgb, &length)) state.SkipWithError("length overflow");
        benchmark::DoNotOptimize(length);
    }
    state.counters["encoded_MB"] = static_cast<double>(length) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rgb.size()));
}

// The rewind runs with the clock paused. The stream is opened and closed in each iteration, so
// whatever close does is timed. Encoding is tried only when open succeeded, but close runs either
// way.
void BM_WritePass(benchmark::State &state) {
    const std::vector<uint8_t> &rgb = sheet();
    const scratch_file file(".rle");
    if (file.fd() < 0) {
        state.SkipWithError("cannot create the output file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!file.rewind()) state.SkipWithError("cannot rewind");
        state.ResumeTiming();
        pdf_stream stream;
        const bool opened = pdf_stream_open(&stream, file.fd());
        const bool encoded = opened && pdf_write_run_length(&stream, rgb.data(), rgb.size());
        if (!pdf_stream_close(&stream) || !encoded) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rgb.size()));
}

// Both run-length passes of one sheet, the second into a file.
void BM_RunLengthSheet(benchmark::State &state) {
    const size_t index = static_cast<size_t>(state.range(0));
    const sheet_image &sheet = cached_sheet(index);
    state.SetLabel(kSheets[index].name);
    const scratch_file file(".rle");
    for (auto _ : state) {
        state.PauseTiming();
        if (!file.rewind()) state.SkipWithError("cannot rewind");
        state.ResumeTiming();
        uint64_t length = 0;
        pdf_stream stream;
        const bool opened = pdf_stream_open(&stream, file.fd());
        const bool encoded = opened && pdf_run_length_size(sheet.rgb, &length) &&
                             pdf_write_run_length(&stream, sheet.rgb.data(), sheet.rgb.size());
        if (!pdf_stream_close(&stream) || !encoded) state.SkipWithError("write failed");
    }
    state.counters["ratio"] =
        static_cast<double>(run_length_size(sheet)) / static_cast<double>(sheet.rgb.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sheet.rgb.size()));
}

// One sheet into a Flate stream with an encoder and a stream reused from call
// to call, as on a worker thread.
void BM_FlateSheet(benchmark::State &state) {
    const size_t index = static_cast<size_t>(state.range(0));
    const sheet_image &sheet = cached_sheet(index);
    state.SetLabel(kSheets[index].name);
    const kestro_pdf_page page = page_of(sheet);
    kestro_pdf_flate_encoder *encoder = nullptr;
    if (kestro_pdf_flate_encoder_create(&encoder) != KESTRO_STATUS_OK) {
        state.SkipWithError("no encoder");
        return;
    }
    kestro_pdf_image_stream stream{};
    for (auto _ : state)
        if (kestro_pdf_flate_encode(encoder, &page, &stream) != KESTRO_STATUS_OK)
            state.SkipWithError("encode failed");
    // ratio is output bytes per raw byte. of_run_length of 0.4 means the Flate stream is 40 % the
    // size of the run-length stream.
    const double raw = static_cast<double>(sheet.rgb.size()), size = static_cast<double>(stream.size);
    state.counters["ratio"] = size / raw;
    state.counters["of_run_length"] = size / static_cast<double>(run_length_size(sheet));
    state.counters["predicted"] = stream.predicted ? 1 : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sheet.rgb.size()));
    kestro_pdf_image_stream_destroy(&stream);
    kestro_pdf_flate_encoder_destroy(encoder);
}

// 25 sheets at 185 dpi, two of text for every one with a photo, written by the
// writer alone: the share of an export's time that is the file's.
constexpr uint64_t kFileSheets = 25;

// Index % 3 == 2 picks sheet 3, text and photo at 185 dpi; other indices pick sheet 1, text at 185
// dpi. Of 25 sheets, indices 2, 5, ..., 23 give 8 with a photo and 17 without. The user pointer is
// not used.
kestro_status acquire_file_sheet(void *, uint64_t index, kestro_pdf_page *page) {
    *page = page_of(cached_sheet(index % 3 == 2 ? 3 : 1));
    return KESTRO_STATUS_OK;
}

// raw follows the same choice as acquire_file_sheet, so the throughput counts raw pixel bytes in.
// Real time is reported, not this thread's CPU time.
void BM_WriteFile(benchmark::State &state) {
    const auto encoding = static_cast<kestro_pdf_encoding>(state.range(0));
    state.SetLabel(encoding == KESTRO_PDF_ENCODING_FLATE ? "Flate" : "run-length");
    const scratch_file file(".pdf");
    uint64_t raw = 0;
    for (uint64_t k = 0; k < kFileSheets; ++k)
        raw += cached_sheet(k % 3 == 2 ? 3 : 1).rgb.size();
    for (auto _ : state)
        if (kestro_pdf_write_stream(file.path().c_str(), kFileSheets, encoding, acquire_file_sheet, nullptr,
                                    nullptr) != KESTRO_STATUS_OK)
            state.SkipWithError("write failed");
    // The file size is read once, after the last write of the loop.
    FILE *written = std::fopen(file.path().c_str(), "rb");
    if (written != nullptr) {
        std::fseek(written, 0, SEEK_END);
        state.counters["file_MB"] = static_cast<double>(std::ftell(written)) / 1e6;
        std::fclose(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw));
}

// Adds one run per kSheets entry, with its index as the argument that state.range(0) reads back.
void each_sheet(benchmark::internal::Benchmark *benchmark) {
    for (size_t k = 0; k < std::size(kSheets); ++k)
        benchmark->Arg(static_cast<int64_t>(k));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LengthPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLengthSheet)->Apply(each_sheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateSheet)->Apply(each_sheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFile)
    ->Arg(KESTRO_PDF_ENCODING_RUN_LENGTH)
    ->Arg(KESTRO_PDF_ENCODING_FLATE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Runs every registered benchmark with the library's standard main.
BENCHMARK_MAIN();
