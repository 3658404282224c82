/*
 * Tests the PDF writer from its encoders up to finished files. Run-length output is pinned to a
 * byte-by-byte reference encoder and checked with a separate decoder. Flate output is read back
 * with zlib and a local undo of the PNG predictors. Whole files are parsed through their
 * cross-reference table and compared with the bitmaps that a scripted page source handed out. That
 * source records every acquire and release, so the tests also check call order, descriptor
 * clearing, and that each failure leaves an existing destination untouched with no temporary file
 * behind; qpdf, poppler and MuPDF validate files where installed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "kestro.h"
#include "pdf_writer_internal.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// The run-length rules, byte by byte: the reference the fast
// encoder must match, and an independent RunLengthDecode to read it back.

size_t reference_run(const bytes &data, size_t q) {
    // A run needs two bytes to compare; with one byte left the run is 1, so a final lone byte
    // always lands in a literal.
    if (data.size() - q < 2) return 1;
    // A repeat block holds at most 128 copies, so a run of 130 splits as 128 plus 2.
    const size_t cap = std::min<size_t>(128, data.size() - q);
    size_t run = 1;
    while (run < cap && data[q + run] == data[q])
        ++run;
    return run;
}

// Runs of three or more become a repeat block: the length byte 257 − r and one value, so 3 gives
// 0xFE and 128 gives 0x81. Everything else gathers into literal blocks of up to 128 bytes, which
// also take in pairs. One byte of 128 ends the data.
bytes reference_run_length(const bytes &data) {
    bytes out;
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t r = reference_run(data, pos);
        if (r >= 3) {
            out.push_back(static_cast<uint8_t>(257 - r));
            out.push_back(data[pos]);
            pos += r;
            continue;
        }
        // A literal grows run by run over singles and pairs. It stops before a run of three or
        // more, at the end of the data, or at 128 bytes.
        size_t g = pos + r;
        while (g < data.size()) {
            const size_t j = reference_run(data, g);
            // A pair that would push the literal past 128 is not split. With 127 bytes gathered, a
            // following pair opens the next literal instead, as the example of a pair at the 128th
            // byte expects.
            if (j >= 3 || g - pos + j > 128) break;
            g += j;
            if (g == data.size() || g - pos == 128) break;
        }
        // The length byte is count − 1, so 1 to 128 literal bytes use 0 to 127.
        out.push_back(static_cast<uint8_t>(g - pos - 1));
        out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(pos),
                   data.begin() + static_cast<ptrdiff_t>(g));
        pos = g;
    }
    // The marker follows even empty input, which thus encodes as the single byte 0x80.
    out.push_back(128);
    return out;
}

// Null when the data is malformed or does not end with exactly one end-of-data byte.
std::optional<bytes> run_length_decode(const uint8_t *data, size_t size) {
    bytes out;
    size_t i = 0;
    while (i < size) {
        // Below 128, copy length + 1 literal bytes; above 128, repeat the next byte 257 − length
        // times; 128 ends the data.
        const uint8_t length = data[i++];
        // Bytes after the marker count as malformed, which pins the encoder's output length
        // exactly.
        if (length == 128) return i == size ? std::optional<bytes>(out) : std::nullopt;
        if (length < 128) {
            // A literal cut short by the end of the input is malformed instead of being read past
            // the end.
            if (size - i < size_t{length} + 1) return std::nullopt;
            out.insert(out.end(), data + i, data + i + length + 1);
            i += length + 1;
        } else {
            if (i == size) return std::nullopt;
            out.insert(out.end(), 257 - length, data[i++]);
        }
    }
    // Input that ends without a marker is malformed too.
    return std::nullopt;
}

std::optional<bytes> run_length_decode(const bytes &data) {
    return run_length_decode(data.data(), data.size());
}

// ---------------------------------------------------------------------------
// Flate read back with zlib's inflate, which shares no code with the
// libdeflate that compressed it, and the PNG predictors undone here.

// Null unless `data` is exactly one zlib stream, checksum included, of
// exactly `expected` bytes.
std::optional<bytes> inflate_exactly(const uint8_t *data, size_t size, size_t expected) {
    bytes out(expected + 1);  // the spare byte shows a stream that is too long
    uLongf out_size = out.size();
    uLong in_size = size;
    // uncompress2 reports how much input it used, so bytes after the stream fail the in_size
    // check. A short stream fails the out_size check, and a long one fills the spare byte.
    if (uncompress2(out.data(), &out_size, data, &in_size) != Z_OK || out_size != expected || in_size != size)
        return std::nullopt;
    out.resize(expected);
    return out;
}

// The PNG Paeth predictor picks whichever of left, above and upper-left is closest to left + above
// − upper-left; a tie goes to left, then to above.
uint8_t paeth_predictor(int left, int above, int upper_left) {
    const int p = left + above - upper_left;
    const int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - upper_left);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(pb <= pc ? above : upper_left);
}

// Undoes the PNG filters of /Predictor 15 rows of three-byte pixels, any of
// the five filter types; null on a malformed row.
std::optional<bytes> unpredict(const bytes &rows, uint32_t width, uint32_t height) {
    // Each row is one filter-type byte followed by width × 3 bytes, so the input must be exactly
    // (row + 1) × height bytes.
    const size_t row = size_t{width} * 3;
    if (rows.size() != (row + 1) * height) return std::nullopt;
    bytes out(row * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t type = rows[y * (row + 1)];
        const uint8_t *in = &rows[y * (row + 1) + 1];
        uint8_t *cur = &out[y * row];
        // Predictions use bytes already decoded. Left is three bytes back, the same channel of the
        // previous pixel, and above is the decoded row before; both are zero at the left edge and
        // in the first row.
        const uint8_t *up = y > 0 ? cur - row : nullptr;
        for (size_t i = 0; i < row; ++i) {
            const int a = i >= 3 ? cur[i - 3] : 0, b = up != nullptr ? up[i] : 0;
            const int c = up != nullptr && i >= 3 ? up[i - 3] : 0;
            int prediction = 0;
            switch (type) {
                case 0:
                    prediction = 0;
                    break;
                case 1:
                    prediction = a;
                    break;
                case 2:
                    prediction = b;
                    break;
                case 3:
                    // The average rounds down: left 3 and above 4 predict 3.
                    prediction = (a + b) / 2;
                    break;
                case 4:
                    prediction = paeth_predictor(a, b, c);
                    break;
                default:
                    return std::nullopt;
            }
            // The sum wraps modulo 256, as the PNG filters define it.
            cur[i] = static_cast<uint8_t>(in[i] + prediction);
        }
    }
    return out;
}

// The pixels of a Flate image of `width` x `height`, or null.
std::optional<bytes> flate_decode(const uint8_t *data, size_t size, bool predicted, uint32_t width,
                                  uint32_t height) {
    // Without predictors the stream inflates straight to the pixels. With them each row carries
    // one extra filter byte, so a 3 × 2 image inflates to 18 + 2 = 20 bytes.
    const size_t pixel_bytes = size_t{width} * height * 3;
    if (!predicted) return inflate_exactly(data, size, pixel_bytes);
    const std::optional<bytes> rows = inflate_exactly(data, size, pixel_bytes + height);
    return rows ? unpredict(*rows, width, height) : std::nullopt;
}

std::optional<bytes> flate_decode(const kestro_pdf_image_stream &stream, uint32_t width, uint32_t height) {
    return flate_decode(stream.bytes, stream.size, stream.predicted, width, height);
}

// ---------------------------------------------------------------------------
// Files.

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path &path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A folder for each test under the build's temporary directory, named suite.test. Leftovers from
// an earlier run are removed first, so entries() sees only what this test made. The destructor
// removes the folder again and ignores errors.
class scratch_dir {
  public:
    scratch_dir() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // A slash would nest the folder one level deeper, so it is replaced.
        std::replace(name.begin(), name.end(), '/', '_');
        path_ = fs::path(TOLVANE_TEST_TMPDIR) / "pdf_writer" / name;
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~scratch_dir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }
    // Names are sorted, so comparisons do not depend on directory order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path path_;
};

// Encodes with the writer's own stream into a scratch file and reads it back.
class stream_capture {
  public:
    // Opens the scratch file itself and hands the descriptor to the writer's stream; opened() is
    // false if either step failed.
    explicit stream_capture(const std::string &path) : path_(path) {
        fd_ = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        opened_ = fd_ >= 0 && pdf_stream_open(&stream_, fd_);
    }
    // Closes the writer's stream before the descriptor it writes to, and skips the stream if
    // finish already closed it.
    ~stream_capture() {
        if (opened_) pdf_stream_close(&stream_);
        if (fd_ >= 0) ::close(fd_);
    }
    bool opened() const { return opened_; }
    pdf_stream *stream() { return &stream_; }
    // Closing flushes the stream's buffer, so the file is read only afterwards. Clearing opened_
    // keeps the destructor from closing the stream a second time.
    bytes finish() {
        const bool closed = pdf_stream_close(&stream_);
        opened_ = false;
        EXPECT_TRUE(closed);
        const std::string text = read_file(path_);
        return bytes(text.begin(), text.end());
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool opened_ = false;
    pdf_stream stream_{};
};

// Two hex digits and a space per byte, so a failure shows which bytes differ; the four-byte cell
// holds "XX " and its NUL.
std::string hex(const bytes &data) {
    std::string text;
    char cell[4];
    for (uint8_t byte : data) {
        std::snprintf(cell, sizeof cell, "%02X ", byte);
        text += cell;
    }
    return text;
}

bytes repeated(size_t count, uint8_t value) {
    return bytes(count, value);
}

bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// n bytes in which no byte equals its neighbour.
bytes unequal(size_t count, uint8_t start = 0) {
    // Consecutive values from start, wrapping at 256. Neighbours always differ by one modulo 256,
    // so no two equal bytes ever meet.
    bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(start + i);
    return out;
}

// The encoder the writer uses and the portable one other platforms build.
struct encoder {
    const char *name;
    bool (*length_pass)(std::span<const uint8_t>, uint64_t *);
    bool (*write_pass)(pdf_stream *, const uint8_t *, size_t);
};
// Both run-length implementations, each with its length pass and its write pass, go through the
// same checks.
constexpr encoder kEncoders[] = {{"native", pdf_run_length_size, pdf_write_run_length},
                                 {"portable", pdf_run_length_size_portable, pdf_write_run_length_portable}};

// The length pass computes the encoded size without writing. It must report success and agree with
// the bytes the write pass produces.
uint64_t length_pass(const encoder &enc, const bytes &data) {
    uint64_t length = 0;
    EXPECT_TRUE(enc.length_pass(data, &length)) << enc.name;
    return length;
}

// ---------------------------------------------------------------------------
// Run-length encoding.

TEST(PdfRunLength, EncodesEveryKindOfBlock) {
    // Each case comes with its exact encoding. 200 unequal bytes fill one 128-byte literal (0x7F)
    // and one of 72 bytes (0x47). Three equal bytes inside otherwise unequal data end the literal
    // and become the repeat block 0xFE.
    struct example {
        const char *name;
        bytes input;
        bytes expected;
    };
    const bytes u128 = unequal(128), u72 = unequal(72, 128), u127 = unequal(127, 1);
    const std::vector<example> examples = {
        {"three equal bytes", {0xFF, 0xFF, 0xFF}, {0xFE, 0xFF, 0x80}},
        {"three unequal bytes", {1, 2, 3}, {0x02, 1, 2, 3, 0x80}},
        {"130 equal bytes", repeated(130, 7), {0x81, 7, 0x01, 7, 7, 0x80}},
        {"run then pair", {5, 5, 5, 5, 1, 1}, {0xFD, 5, 0x01, 1, 1, 0x80}},
        {"run of 128", repeated(128, 9), {0x81, 9, 0x80}},
        {"run of 129", repeated(129, 9), {0x81, 9, 0x00, 9, 0x80}},
        {"200 unequal bytes", unequal(200), concat({{0x7F}, u128, {0x47}, u72, {0x80}})},
        {"one byte", {42}, {0x00, 42, 0x80}},
        {"a pair alone", {4, 4}, {0x01, 4, 4, 0x80}},
        {"a pair stays in its literal", {1, 2, 2, 3}, {0x03, 1, 2, 2, 3, 0x80}},
        {"three equal bytes end a literal", {1, 2, 3, 3, 3, 4}, {0x01, 1, 2, 0xFE, 3, 0x00, 4, 0x80}},
        {"run of 3 inside unequal bytes", {1, 6, 6, 6, 2}, {0x00, 1, 0xFE, 6, 0x00, 2, 0x80}},
        {"a pair at the 128th byte opens the next block", concat({u127, {0xEE, 0xEE}, {1}}),
         concat({{0x7E}, u127, {0x02, 0xEE, 0xEE, 1}, {0x80}})},
        {"a single byte fills the block to 128", concat({u127, {0xEE}, {0xDD, 0xDD}}),
         concat({{0x7F}, u127, {0xEE}, {0x01, 0xDD, 0xDD}, {0x80}})},
        {"empty input", {}, {0x80}},
    };
    scratch_dir dir;
    for (const example &e : examples) {
        // The reference is first pinned to every expected encoding, so the random test below
        // compares the encoders against a reference that was checked.
        EXPECT_EQ(hex(reference_run_length(e.input)), hex(e.expected)) << e.name << " (reference)";
        for (const encoder &enc : kEncoders) {
            // The same file name is reused; O_TRUNC empties it for each encoder and each example.
            stream_capture capture(dir.file("encoded"));
            ASSERT_TRUE(capture.opened());
            ASSERT_TRUE(enc.write_pass(capture.stream(), e.input.data(), e.input.size())) << e.name;
            const bytes written = capture.finish();
            EXPECT_EQ(hex(written), hex(e.expected)) << e.name << " (" << enc.name << ")";
            EXPECT_EQ(length_pass(enc, e.input), e.expected.size())
                << e.name << " (" << enc.name << " length)";
            // The separate decoder must get the input back, so the encoding loses nothing and ends
            // with exactly one marker.
            EXPECT_EQ(run_length_decode(written), e.input) << e.name << " does not decode back";
        }
    }
}

// Inputs built from stretches that sit on the rules' edges: runs near the
// 128-byte cap, pairs, triples, few-valued noise where equal neighbours come
// by chance, and long unequal stretches that fill literal blocks.
bytes random_pattern(std::mt19937 &rng, size_t target) {
    // Lengths around 128, the repeat cap, and around 256, two caps, plus the short lengths where
    // the repeat and literal rules meet.
    static constexpr size_t kRunLengths[] = {1, 2, 3, 4, 5, 126, 127, 128, 129, 130, 131, 255, 256, 257, 258};
    bytes out;
    // Uniform over 0 to bound − 1.
    auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng); };
    while (out.size() < target) {
        // Half the values come from just three, so neighbouring stretches often join into longer
        // runs by chance.
        const uint8_t value = static_cast<uint8_t>(pick(pick(2) == 0 ? 3 : 256));
        switch (pick(5)) {
            case 0:
                out.insert(out.end(), kRunLengths[pick(std::size(kRunLengths))], value);
                break;
            case 1:
                out.insert(out.end(), 1 + pick(300), value);
                break;
            case 2:
                for (size_t i = 0, n = 1 + pick(400); i < n; ++i)
                    out.push_back(static_cast<uint8_t>(pick(3)));
                break;
            case 3:
                for (size_t i = 0, n = 1 + pick(300); i < n; ++i)
                    out.push_back(static_cast<uint8_t>(value + i));
                break;
            default:
                for (size_t i = 0, n = 1 + pick(100); i < n; ++i) {
                    const uint8_t v = static_cast<uint8_t>(pick(256));
                    out.insert(out.end(), 1 + pick(2), v);
                }
                break;
        }
    }
    // The last stretch is cut to reach the target exactly, which can leave a run of any length at
    // the end.
    out.resize(target);
    return out;
}

// The seed is fixed, so any failure reproduces. Inputs are every size from 1 to 300 bytes, then
// 400 inputs of up to 20000 bytes.
TEST(PdfRunLength, FastEncodersMatchTheReferenceOnRandomPatterns) {
    scratch_dir dir;
    std::mt19937 rng(20240611);
    std::vector<bytes> inputs;
    for (size_t size = 1; size <= 300; ++size)
        inputs.push_back(random_pattern(rng, size));
    for (int i = 0; i < 400; ++i)
        inputs.push_back(random_pattern(rng, std::uniform_int_distribution<size_t>(1, 20000)(rng)));

    for (const encoder &enc : kEncoders) {
        // All encodings go through one stream; positions mark where each begins.
        stream_capture capture(dir.file("encoded"));
        ASSERT_TRUE(capture.opened());
        std::vector<uint64_t> starts;
        for (const bytes &input : inputs) {
            // The stream's position counts every byte handed to it, buffered or not, so
            // consecutive positions bound each encoding in the finished file.
            starts.push_back(pdf_stream_position(capture.stream()));
            ASSERT_TRUE(enc.write_pass(capture.stream(), input.data(), input.size()));
        }
        starts.push_back(pdf_stream_position(capture.stream()));
        const bytes written = capture.finish();
        // Once the buffer is flushed, the final position equals the file size.
        ASSERT_EQ(written.size(), starts.back());

        for (size_t i = 0; i < inputs.size(); ++i) {
            const bytes encoded(written.begin() + static_cast<ptrdiff_t>(starts[i]),
                                written.begin() + static_cast<ptrdiff_t>(starts[i + 1]));
            // The message shows the first 200 bytes of the input in hex, enough to turn a failure
            // into a hand-made example.
            ASSERT_EQ(encoded, reference_run_length(inputs[i]))
                << enc.name << ", input " << i << " of " << inputs[i].size()
                << " bytes: " << hex(inputs[i]).substr(0, 600);
            ASSERT_EQ(length_pass(enc, inputs[i]), encoded.size()) << enc.name << " length of input " << i;
            ASSERT_EQ(run_length_decode(encoded), inputs[i]) << enc.name << " round trip of input " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Whole files.

struct bitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    // Zero points mean the writer's default page size, A4, as the tests below show.
    uint32_t page_width_pt = 0;
    uint32_t page_height_pt = 0;
    bytes rgb;

    // The page record points into rgb, so the bitmap must outlive it.
    kestro_pdf_page page() const { return {width, height, page_width_pt, page_height_pt, rgb.data()}; }
};

// A photo is a soft gradient with a little sensor noise; a screenshot has
// text above a photo, so its rows are of both kinds.
enum class fill { white, noise, text, gradient, photo, screenshot };

// Starts all white, 0xFF in every channel, then paints the chosen pattern; the seed makes the
// noise repeatable. Text marks dark pixels in 8 rows out of every 12, where (7x + 3y) mod 11 < 4.
// The photo ramp is 60 + (x(c + 1) + 2y) / 3 plus 0 to 4 of noise, and it wraps past 255 on wide
// bitmaps.
bitmap make_bitmap(uint32_t width, uint32_t height, fill kind, uint32_t seed = 1) {
    bitmap b{width, height, 0, 0, bytes(size_t{width} * height * 3, 0xFF)};
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t *px = &b.rgb[(size_t{y} * width + x) * 3];
            switch (kind) {
                case fill::white:
                    break;
                case fill::noise:
                    for (int c = 0; c < 3; ++c)
                        px[c] = static_cast<uint8_t>(rng());
                    break;
                case fill::text:
                    if (y % 12 < 8 && (x * 7 + y * 3) % 11 < 4)
                        px[0] = px[1] = px[2] = static_cast<uint8_t>(rng() % 64);
                    break;
                case fill::gradient:
                    px[0] = static_cast<uint8_t>(x);
                    px[1] = static_cast<uint8_t>(y);
                    px[2] = static_cast<uint8_t>((x + y) / 2);
                    break;
                case fill::photo:
                case fill::screenshot:
                    // A screenshot's upper half is text, marks of grey 40 on white; its lower half
                    // is the photo ramp.
                    if (kind == fill::screenshot && y < height / 2) {
                        if (y % 12 < 8 && (x * 7 + y * 3) % 11 < 4) px[0] = px[1] = px[2] = 40;
                        break;
                    }
                    for (int c = 0; c < 3; ++c)
                        px[c] = static_cast<uint8_t>(60 + (x * (c + 1) + y * 2) / 3 + rng() % 5);
                    break;
            }
        }
    }
    return b;
}

// Hands out copies of its bitmaps, allocated in acquire and freed in release,
// or its encoded streams in their place, and records the calls.
struct page_source {
    std::vector<bitmap> bitmaps;
    std::vector<kestro_pdf_image_stream>
        encoded{};                  // when not empty: one per bitmap, handed out without pixels
    uint64_t fail_at = UINT64_MAX;  // acquire returns `failure` for this page
    kestro_status failure = KESTRO_STATUS_OK;
    uint64_t raw_at = UINT64_MAX;  // acquire hands out `raw` unchanged for this page
    kestro_pdf_page raw{};
    // Each acquire and release, as "acquire k" or "release k", in call order.
    std::vector<std::string> calls{};
    // Cleared by any acquire that finds a field of its descriptor set, which would mean the writer
    // passed on what the last release left.
    bool descriptor_was_clear = true;
};

// For page index, hands out a failure status at fail_at, the raw record at raw_at, the caller's
// encoded stream when encoded is filled, or else a malloc'd copy of the pixels, which release
// frees.
kestro_status source_acquire(void *user, uint64_t index, kestro_pdf_page *page) {
    auto *source = static_cast<page_source *>(user);
    source->calls.push_back("acquire " + std::to_string(index));
    if (page->width != 0 || page->height != 0 || page->page_width_pt != 0 || page->page_height_pt != 0 ||
        page->rgb != nullptr || page->encoded != nullptr)
        source->descriptor_was_clear = false;
    if (index == source->fail_at) return source->failure;
    if (index == source->raw_at) {
        *page = source->raw;
        return KESTRO_STATUS_OK;
    }
    // at throws for an index beyond the bitmaps, so an acquire past the page count fails loudly.
    const bitmap &b = source->bitmaps.at(index);
    *page = b.page();
    if (!source->encoded.empty()) {
        // The pixels are withheld, so the writer can use only the encoded stream.
        page->rgb = nullptr;
        page->encoded = &source->encoded.at(index);
        return KESTRO_STATUS_OK;
    }
    if (!b.rgb.empty()) {
        auto *copy = static_cast<uint8_t *>(std::malloc(b.rgb.size()));
        std::memcpy(copy, b.rgb.data(), b.rgb.size());
        page->rgb = copy;
    }
    return KESTRO_STATUS_OK;
}

void source_release(void *user, uint64_t index, kestro_pdf_page *page) {
    auto *source = static_cast<page_source *>(user);
    source->calls.push_back("release " + std::to_string(index));
    // The raw page's pixels belong to the test, so only copies are freed; for encoded pages the
    // pointer is null, and free does nothing with it.
    if (index != source->raw_at) std::free(const_cast<uint8_t *>(page->rgb));
    // Leave junk behind: the writer must clear the descriptor before the next acquire.
    *page = kestro_pdf_page{7,
                            7,
                            7,
                            7,
                            reinterpret_cast<const uint8_t *>(page),
                            reinterpret_cast<const kestro_pdf_image_stream *>(page)};
}

// All bitmaps through the pixel-only entry point with its default encoding.
kestro_status write_source(const std::string &path, page_source &source) {
    return kestro_pdf_write_rgb_stream(path.c_str(), source.bitmaps.size(), source_acquire, source_release,
                                       &source);
}

// The same through the entry point that takes an encoding.
kestro_status write_source(const std::string &path, page_source &source, kestro_pdf_encoding encoding) {
    return kestro_pdf_write_stream(path.c_str(), source.bitmaps.size(), encoding, source_acquire,
                                   source_release, &source);
}

// Owners that free what the code under test made, also when a test stops early.
struct owned_encoder {
    // Destroys the encoder even when an ASSERT ends the test early.
    kestro_pdf_flate_encoder *encoder = nullptr;
    ~owned_encoder() { kestro_pdf_flate_encoder_destroy(encoder); }
};

struct owned_streams {
    std::vector<kestro_pdf_image_stream> streams;
    explicit owned_streams(size_t count) : streams(count) {}
    // The moved-from vector is cleared, so its destructor destroys no stream twice.
    owned_streams(owned_streams &&other) noexcept : streams(std::move(other.streams)) {
        other.streams.clear();
    }
    ~owned_streams() {
        for (kestro_pdf_image_stream &stream : streams)
            kestro_pdf_image_stream_destroy(&stream);
    }
};

// Each bitmap encoded on its own, as a worker thread would.
owned_streams flate_encode_all(const std::vector<bitmap> &bitmaps) {
    // One encoder for every bitmap in order, so the results are what the writer's own Flate must
    // reproduce.
    owned_streams out(bitmaps.size());
    owned_encoder encoder;
    EXPECT_EQ(kestro_pdf_flate_encoder_create(&encoder.encoder), KESTRO_STATUS_OK);
    for (size_t k = 0; k < bitmaps.size(); ++k) {
        const kestro_pdf_page page = bitmaps[k].page();
        EXPECT_EQ(kestro_pdf_flate_encode(encoder.encoder, &page, &out.streams[k]), KESTRO_STATUS_OK)
            << "bitmap " << k;
    }
    return out;
}

// The exact 684-byte file for one white pixel. The image data 0xFE 0xFF 0x80 is one repeat of
// three 0xFF bytes, the pixel's channels, then the marker. The content stream's /Length 31 counts
// its 30 operator characters plus the newline before endstream. The offsets 15, 64, 121, 251 and
// 331, and startxref 501, are byte positions in this string.
constexpr char kSingleWhitePixelFile[] =
    "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 5 0 R >> "
    ">> "
    "/Contents 4 0 R >>\nendobj\n"
    "4 0 obj\n<< /Length 31 >>\nstream\nq 595 0 0 842 0 0 cm /Im0 Do Q\nendstream\nendobj\n"
    "5 0 obj\n<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent "
    "8 "
    "/Filter /RunLengthDecode /Length 3 >>\nstream\n\xFE\xFF\x80\nendstream\nendobj\n"
    "xref\n0 6\n0000000000 65535 f \n0000000015 00000 n \n0000000064 00000 n \n0000000121 00000 n \n"
    "0000000251 00000 n \n0000000331 00000 n \n"
    "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n501\n%%EOF\n";

TEST(PdfWriter, SingleWhitePixelIsAnExact684ByteFile) {
    scratch_dir dir;
    const bitmap white = make_bitmap(1, 1, fill::white);
    const kestro_pdf_page page = white.page();
    const std::string path = dir.file("white.pdf");
    ASSERT_EQ(kestro_pdf_write_rgb(path.c_str(), &page, 1), KESTRO_STATUS_OK);

    const std::string file = read_file(path);
    ASSERT_EQ(file.size(), 684u);
    // sizeof counts the literal's terminating NUL, hence the − 1.
    EXPECT_EQ(file, std::string(kSingleWhitePixelFile, sizeof kSingleWhitePixelFile - 1));
    // Each cross-reference offset must land exactly on its object's header.
    const std::pair<size_t, std::string_view> landmarks[] = {{15, "1 0 obj\n"},  {64, "2 0 obj\n"},
                                                             {121, "3 0 obj\n"}, {251, "4 0 obj\n"},
                                                             {331, "5 0 obj\n"}, {501, "xref\n"}};
    for (const auto &[offset, text] : landmarks)
        EXPECT_EQ(file.substr(offset, text.size()), text) << "at offset " << offset;
    // Writing goes through a temporary file in the same folder, and none may remain after success.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"white.pdf"}) << "the temporary file was left behind";
}

// A zero width or height falls back to A4's 595 or 842, each on its own, and the largest 32-bit
// values are written out in full. The content /Length follows the digits: 31 for 595 × 842, 29 for
// 595 × 7, and 45 for two ten-digit numbers.
TEST(PdfWriter, PageSizeInPointsDefaultsToA4) {
    struct example {
        uint32_t width_pt, height_pt;
        const char *media_box;
        const char *content;
    };
    const example examples[] = {
        {0, 0, "/MediaBox [0 0 595 842]",
         "<< /Length 31 >>\nstream\nq 595 0 0 842 0 0 cm /Im0 Do Q\nendstream"},
        {200, 0, "/MediaBox [0 0 200 842]",
         "<< /Length 31 >>\nstream\nq 200 0 0 842 0 0 cm /Im0 Do Q\nendstream"},
        {0, 7, "/MediaBox [0 0 595 7]", "<< /Length 29 >>\nstream\nq 595 0 0 7 0 0 cm /Im0 Do Q\nendstream"},
        {4294967295u, 4294967295u, "/MediaBox [0 0 4294967295 4294967295]",
         "<< /Length 45 >>\nstream\nq 4294967295 0 0 4294967295 0 0 cm /Im0 Do Q\nendstream"},
    };
    scratch_dir dir;
    for (const example &e : examples) {
        // The bitmap is the same in every example; only the point size changes.
        bitmap b = make_bitmap(3, 2, fill::gradient);
        b.page_width_pt = e.width_pt;
        b.page_height_pt = e.height_pt;
        const kestro_pdf_page page = b.page();
        const std::string path = dir.file("sized.pdf");
        ASSERT_EQ(kestro_pdf_write_rgb(path.c_str(), &page, 1), KESTRO_STATUS_OK);
        const std::string file = read_file(path);
        EXPECT_NE(file.find(e.media_box), std::string::npos) << e.media_box;
        EXPECT_NE(file.find(e.content), std::string::npos) << e.content;
    }
}

// The structure every reader relies on, checked without any reader: each
// cross-reference entry points at its object's header, startxref at the
// table, every image decodes back to the bitmap that went in.
struct parsed_pdf {
    std::string file;
    std::vector<uint64_t> offsets;  // by object number; entry 0 unused
    uint64_t startxref = 0;
};

// Finds the last startxref, reads the table it points to, and keeps each entry's 10-digit offset
// by object number. Only a table starting at object 0 is accepted, and the generation and the n or
// f kind are not checked.
std::optional<parsed_pdf> parse_pdf(std::string file) {
    parsed_pdf pdf;
    pdf.file = std::move(file);
    const std::string &f = pdf.file;
    const size_t marker = f.rfind("startxref\n");
    if (marker == std::string::npos) return std::nullopt;
    // stoull stops at the newline after the number.
    pdf.startxref = std::stoull(f.substr(marker + 10));
    std::istringstream table(f.substr(pdf.startxref));
    std::string word;
    size_t first = 0, count = 0;
    if (!(table >> word) || word != "xref" || !(table >> first >> count) || first != 0) return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        std::string offset, generation, kind;
        if (!(table >> offset >> generation >> kind) || offset.size() != 10) return std::nullopt;
        pdf.offsets.push_back(std::stoull(offset));
    }
    return pdf;
}

// The dictionary and the data of the image object `object`.
struct image_object {
    std::string dictionary;
    bytes data;
};

// Takes the first /Length and the first ">>\nstream\n" after the object's start. The data must
// then be followed by exactly the 18 bytes "\nendstream\nendobj\n", which shows /Length is exact.
// The dictionary kept runs from the object header through its closing ">>".
std::optional<image_object> find_image(const parsed_pdf &pdf, size_t object) {
    const std::string &f = pdf.file;
    const size_t start = pdf.offsets.at(object);
    const size_t length_at = f.find("/Length ", start);
    const size_t data_at = f.find(">>\nstream\n", start);
    if (length_at == std::string::npos || data_at == std::string::npos) return std::nullopt;
    const size_t length = std::stoull(f.substr(length_at + 8));
    const size_t begin = data_at + 10;
    if (f.compare(begin + length, 18, "\nendstream\nendobj\n") != 0) return std::nullopt;
    return image_object{
        f.substr(start, data_at + 2 - start),
        bytes(f.begin() + static_cast<ptrdiff_t>(begin), f.begin() + static_cast<ptrdiff_t>(begin + length))};
}

// The decoded pixels of the run-length image object `object`.
std::optional<bytes> image_pixels(const parsed_pdf &pdf, size_t object) {
    const std::optional<image_object> image = find_image(pdf, object);
    return image ? run_length_decode(image->data) : std::nullopt;
}

// Five pages: a single pixel, 37 × 23 noise, 300 × 200 text, a 129 × 65 gradient and a tall white
// page. Only the gradient sets a page size, 200 × 100 points.
std::vector<bitmap> assorted_pages() {
    std::vector<bitmap> pages = {make_bitmap(1, 1, fill::white), make_bitmap(37, 23, fill::noise, 3),
                                 make_bitmap(300, 200, fill::text, 4), make_bitmap(129, 65, fill::gradient),
                                 make_bitmap(64, 480, fill::white)};
    pages[3].page_width_pt = 200;
    pages[3].page_height_pt = 100;
    return pages;
}

TEST(PdfWriter, CrossReferenceAndImagesDescribeEveryPage) {
    scratch_dir dir;
    page_source source{assorted_pages()};
    const size_t n = source.bitmaps.size();
    const std::string path = dir.file("pages.pdf");
    ASSERT_EQ(write_source(path, source), KESTRO_STATUS_OK);

    const std::optional<parsed_pdf> pdf = parse_pdf(read_file(path));
    ASSERT_TRUE(pdf.has_value()) << "no readable cross-reference table";
    const std::string &f = pdf->file;
    // Object 0, catalog and pages tree, then three objects per page: 18 entries for five pages,
    // matching /Size 18.
    ASSERT_EQ(pdf->offsets.size(), 3 * n + 3);
    EXPECT_EQ(f.substr(pdf->startxref, 5), "xref\n");
    EXPECT_TRUE(f.ends_with("\n%%EOF\n"));
    EXPECT_NE(f.find("<< /Type /Pages /Kids [3 0 R 6 0 R 9 0 R 12 0 R 15 0 R] /Count 5 >>"),
              std::string::npos);
    EXPECT_NE(f.find("trailer\n<< /Size 18 /Root 1 0 R >>"), std::string::npos);
    for (size_t object = 1; object < pdf->offsets.size(); ++object) {
        const std::string header = std::to_string(object) + " 0 obj\n";
        EXPECT_EQ(f.substr(pdf->offsets[object], header.size()), header) << "object " << object;
    }
    // Page k is object 3k + 3 and refers to its content at 3k + 4 and its image at 3k + 5; the
    // 200-byte window covers the page dictionary.
    for (size_t k = 0; k < n; ++k) {
        const std::string page_dict = f.substr(pdf->offsets[3 * k + 3], 200);
        const std::string refs = "/XObject << /Im0 " + std::to_string(3 * k + 5) + " 0 R >> >> /Contents " +
                                 std::to_string(3 * k + 4) + " 0 R >>";
        EXPECT_NE(page_dict.find(refs), std::string::npos) << "page " << k;
        EXPECT_EQ(image_pixels(*pdf, 3 * k + 5), source.bitmaps[k].rgb) << "image of page " << k;
    }
}

// Each page must be released before the next is acquired, so a source holds one page at a time.
// Every acquire must also see a zeroed descriptor despite the junk that release leaves.
TEST(PdfWriter, CallsAcquireAndReleaseInTurnWithAClearedDescriptor) {
    scratch_dir dir;
    page_source source{assorted_pages()};
    ASSERT_EQ(write_source(dir.file("out.pdf"), source), KESTRO_STATUS_OK);
    std::vector<std::string> expected;
    for (size_t k = 0; k < source.bitmaps.size(); ++k) {
        expected.push_back("acquire " + std::to_string(k));
        expected.push_back("release " + std::to_string(k));
    }
    EXPECT_EQ(source.calls, expected);
    EXPECT_TRUE(source.descriptor_was_clear);
}

// Each refusal comes before the source is called or a file is made. A page count of UINT64_MAX is
// too large even with a null release, which the writer otherwise accepts.
TEST(PdfWriter, RefusesMissingArgumentsAndCreatesNothing) {
    scratch_dir dir;
    const bitmap white = make_bitmap(1, 1, fill::white);
    const kestro_pdf_page page = white.page();
    page_source source{{white}};
    const std::string path = dir.file("out.pdf");
    EXPECT_EQ(kestro_pdf_write_rgb_stream(nullptr, 1, source_acquire, source_release, &source),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_pdf_write_rgb_stream("", 1, source_acquire, source_release, &source),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_pdf_write_rgb_stream(path.c_str(), 1, nullptr, source_release, &source),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_pdf_write_rgb_stream(path.c_str(), 0, source_acquire, source_release, &source),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_pdf_write_rgb(path.c_str(), nullptr, 1), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_pdf_write_rgb(path.c_str(), &page, 0), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_pdf_write_rgb_stream(path.c_str(), UINT64_MAX, source_acquire, nullptr, &source),
              KESTRO_STATUS_TOO_LARGE);
    EXPECT_TRUE(source.calls.empty());
    EXPECT_TRUE(dir.entries().empty());
}

// Every failure once the temporary file exists leaves the destination as it
// was and no temporary file behind.
TEST(PdfWriter, FailedPagesLeaveAnExistingDestinationUnchanged) {
    const uint8_t pixel[3] = {1, 2, 3};
    struct example {
        const char *name;
        std::optional<kestro_pdf_page> third_page;  // none: its acquire fails
        kestro_status expected;
    };
    // The third page fails after two pages went into the temporary file. UINT32_MAX squared times
    // three is about 5.5e19, past the 1.8e19 a 64-bit count can hold.
    const example examples[] = {
        {"acquire fails", std::nullopt, KESTRO_STATUS_CORRUPT_IMAGE},
        {"zero width", kestro_pdf_page{0, 1, 0, 0, pixel}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"zero height", kestro_pdf_page{1, 0, 0, 0, pixel}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"no pixels", kestro_pdf_page{1, 1, 0, 0, nullptr}, KESTRO_STATUS_INVALID_ARGUMENT},
        // The byte count would not fit in 64 bits; the pixels must never be read.
        {"too many pixels", kestro_pdf_page{UINT32_MAX, UINT32_MAX, 0, 0, pixel},
         KESTRO_STATUS_INVALID_ARGUMENT},
    };
    scratch_dir dir;
    const std::string path = dir.file("existing.pdf");
    write_file(path, "the previous export\n");
    // Release is called even for the failing page, so what acquire handed out is always given
    // back.
    const std::vector<std::string> calls = {"acquire 0", "release 0", "acquire 1",
                                            "release 1", "acquire 2", "release 2"};
    for (const example &e : examples) {
        page_source source{assorted_pages()};
        if (e.third_page) {
            source.raw_at = 2;
            source.raw = *e.third_page;
        } else {
            source.fail_at = 2;
            source.failure = KESTRO_STATUS_CORRUPT_IMAGE;
        }
        EXPECT_EQ(write_source(path, source), e.expected) << e.name;
        EXPECT_EQ(source.calls, calls) << e.name;
        EXPECT_EQ(read_file(path), "the previous export\n") << e.name;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"existing.pdf"}) << e.name;
    }
}

// New files get 0666 masked by the umask: 022 gives 0644, 077 gives 0600 and 002 gives 0664. A
// replaced file keeps its own mode, even 0644 under a umask of 077.
TEST(PdfWriter, NewFilesGetTheUsualPermissionsAndExistingFilesKeepTheirs) {
    scratch_dir dir;
    const bitmap white = make_bitmap(2, 2, fill::white);
    const kestro_pdf_page page = white.page();
    // Sets a known umask and restores the process's own however the test ends.
    struct umask_guard {
        mode_t previous = ::umask(022);
        ~umask_guard() { ::umask(previous); }
    } restore_umask;
    struct example {
        const char *name;
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    const example examples[] = {
        {"new.pdf", 022, std::nullopt, 0644},
        {"private.pdf", 077, std::nullopt, 0600},
        {"shared.pdf", 077, 0644, 0644},
        {"group.pdf", 022, 0640, 0640},
        {"group-writable.pdf", 002, std::nullopt, 0664},
    };
    for (const example &e : examples) {
        const std::string path = dir.file(e.name);
        if (e.existing) {
            write_file(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), *e.existing), 0);
        }
        ::umask(e.umask);
        ASSERT_EQ(kestro_pdf_write_rgb(path.c_str(), &page, 1), KESTRO_STATUS_OK) << e.name;
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, e.expected) << e.name;
        EXPECT_TRUE(read_file(path).starts_with("%PDF-1.4")) << e.name;
    }
}

// Temporary names sit in the destination's folder: a dot-prefixed name with the process id and a
// number from 0 to 999. With 0 to 998 held by other files, the writer must leave them alone and
// use 999; with all thousand held, it gives up with an I/O error.
TEST(PdfWriter, TriesAThousandTemporaryNamesAndNeverTouchesOthers) {
    scratch_dir dir;
    const bitmap white = make_bitmap(1, 1, fill::white);
    const kestro_pdf_page page = white.page();
    const std::string path = dir.file("busy.pdf");
    const std::string prefix = dir.file(".tolvane-" + std::to_string(::getpid()) + "-");
    const auto temporary = [&](int i) { return prefix + std::to_string(i) + ".tmp"; };
    for (int i = 0; i < 999; ++i)
        write_file(temporary(i), "someone else's");

    ASSERT_EQ(kestro_pdf_write_rgb(path.c_str(), &page, 1), KESTRO_STATUS_OK) << "name 999 was free";
    EXPECT_EQ(read_file(path).size(), 684u);
    EXPECT_FALSE(fs::exists(temporary(999)));

    write_file(temporary(999), "someone else's");
    write_file(path, "kept");
    EXPECT_EQ(kestro_pdf_write_rgb(path.c_str(), &page, 1), KESTRO_STATUS_IO_ERROR);
    EXPECT_EQ(read_file(path), "kept");
    // 1000 foreign files plus busy.pdf, so the failed write left nothing of its own.
    EXPECT_EQ(dir.entries().size(), 1001u);
    for (int i : {0, 500, 999})
        EXPECT_EQ(read_file(temporary(i)), "someone else's");
}

// A missing parent folder, or a file where the parent should be, is NO_SUCH_FOLDER. A destination
// that is a non-empty directory fails the rename and is an I/O error, and the temporary file is
// removed.
TEST(PdfWriter, CreationRenameAndWriteFailuresAreIoErrorsButAMissingFolderIsNamed) {
    scratch_dir dir;
    const bitmap noise = make_bitmap(200, 200, fill::noise);
    const kestro_pdf_page page = noise.page();

    const std::string missing = dir.file("missing/out.pdf");
    EXPECT_EQ(kestro_pdf_write_rgb(missing.c_str(), &page, 1), KESTRO_STATUS_NO_SUCH_FOLDER)
        << "missing directory";
    write_file(dir.file("plain"), "a file, not a folder");
    EXPECT_EQ(kestro_pdf_write_rgb(dir.file("plain/out.pdf").c_str(), &page, 1), KESTRO_STATUS_NO_SUCH_FOLDER)
        << "a file where the folder should be";
    fs::remove(dir.file("plain"));

    const std::string directory = dir.file("occupied");
    fs::create_directories(fs::path(directory) / "inside");
    EXPECT_EQ(kestro_pdf_write_rgb(directory.c_str(), &page, 1), KESTRO_STATUS_IO_ERROR)
        << "rename over a directory";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"occupied"});

    // A file size limit makes the writes fail: for a small page only when the
    // stream is flushed at the end, for a page larger than the stream's
    // buffer while the image is being encoded.
    const std::string path = dir.file("limited.pdf");
    write_file(path, "before");
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
    // process.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    const bitmap large_noise = make_bitmap(700, 700, fill::noise);
    for (const bitmap *b : {&noise, &large_noise}) {
        const kestro_pdf_page limited_page = b->page();
        struct rlimit limited = saved;
        // A 16 KiB limit. Noise barely compresses, and 200 × 200 is 120000 bytes of pixels, 700 ×
        // 700 is 1470000. The limit is restored right after the call, so the test's own reads and
        // writes are not limited.
        limited.rlim_cur = 16 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const kestro_status status = kestro_pdf_write_rgb(path.c_str(), &limited_page, 1);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(status, KESTRO_STATUS_IO_ERROR) << b->width << " pixels wide, beyond the file size limit";
        EXPECT_EQ(read_file(path), "before");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"limited.pdf", "occupied"}));
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
}

// Hands out one page, first creating whatever file `appears` names, as
// another program saving under the same name while this one writes would.
struct arriving_file {
    const kestro_pdf_page *page;
    std::string appears;
};

// Creates the destination during acquire, after the writer has started and before it renames, as
// another program saving under the same name would.
kestro_status acquire_while_a_file_arrives(void *user, uint64_t, kestro_pdf_page *page) {
    const auto *arriving = static_cast<const arriving_file *>(user);
    if (!arriving->appears.empty()) write_file(arriving->appears, "someone else's");
    *page = *arriving->page;
    return KESTRO_STATUS_OK;
}

// KEEP_EXISTING must refuse with EXISTS even when the file appears after the writer began, and
// must leave that file as it is; REPLACE_EXISTING overwrites it. In no case may a temporary file
// remain.
TEST(PdfWriter, KeepingExistingFilesNeverReplacesOneEvenIfItAppearsMeanwhile) {
    scratch_dir dir;
    const bitmap white = make_bitmap(2, 2, fill::white);
    const kestro_pdf_page page = white.page();
    const std::string path = dir.file("shared.pdf");
    struct example {
        const char *name;
        kestro_pdf_replace replace;
        bool appears;
        kestro_status expected;
        bool written;  // the file holds the new PDF afterwards
    };
    const example examples[] = {
        {"kept, nothing there", KESTRO_PDF_KEEP_EXISTING, false, KESTRO_STATUS_OK, true},
        {"kept, a file appears", KESTRO_PDF_KEEP_EXISTING, true, KESTRO_STATUS_EXISTS, false},
        {"replaced, a file appears", KESTRO_PDF_REPLACE_EXISTING, true, KESTRO_STATUS_OK, true},
    };
    for (const example &e : examples) {
        // Each example starts with no destination.
        fs::remove(path);
        arriving_file arriving{&page, e.appears ? path : std::string()};
        EXPECT_EQ(kestro_pdf_write_stream_to(path.c_str(), e.replace, 1, KESTRO_PDF_ENCODING_RUN_LENGTH,
                                             nullptr, acquire_while_a_file_arrives, nullptr, &arriving),
                  e.expected)
            << e.name;
        EXPECT_EQ(read_file(path).starts_with("%PDF-1.4"), e.written) << e.name;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"shared.pdf"})
            << e.name << ": a file was left behind";
    }
    // A replace mode outside the enum is refused. The user pointer is null, so the refusal must
    // come before any acquire.
    EXPECT_EQ(kestro_pdf_write_stream_to(path.c_str(), static_cast<kestro_pdf_replace>(2), 1,
                                         KESTRO_PDF_ENCODING_RUN_LENGTH, nullptr,
                                         acquire_while_a_file_arrives, nullptr, nullptr),
              KESTRO_STATUS_INVALID_ARGUMENT);
}

// A 251-byte stem plus ".pdf" is 255 bytes; success shows the temporary name does not grow with
// the destination's name.
TEST(PdfWriter, TheTemporaryNameStaysShortBesideTheLongestName) {
    scratch_dir dir;
    const bitmap white = make_bitmap(2, 2, fill::white);
    const kestro_pdf_page page = white.page();
    // 255 bytes: the most a name may have on the usual file systems.
    const std::string path = dir.file(std::string(251, 'n') + ".pdf");
    ASSERT_EQ(kestro_pdf_write_rgb(path.c_str(), &page, 1), KESTRO_STATUS_OK);
    EXPECT_TRUE(read_file(path).starts_with("%PDF-1.4"));
    EXPECT_EQ(dir.entries().size(), 1u);
}

// Cross-reference entries have 10 digits, so every object must start below 10^10. Starting at
// 10^10 − 211, the page takes 130 bytes and the content 80, which leaves the image at 10^10 − 1,
// the last offset allowed. One byte later the image would start at 10^10; it is refused, and its
// offset stays 0.
TEST(PdfWriter, ObjectsMustBeginBelowTenDigitOffsets) {
    scratch_dir dir;
    const bitmap white = make_bitmap(4, 4, fill::white);
    const kestro_pdf_page page = white.page();
    constexpr int64_t kLimit = 10'000'000'000;
    struct example {
        int64_t start;
        kestro_status expected;
        std::array<int64_t, 3> offsets;  // recorded for the page, content and image objects
    };
    // The page object takes 130 bytes and the content object 80.
    const example examples[] = {
        {kLimit - 1000, KESTRO_STATUS_OK, {kLimit - 1000, kLimit - 870, kLimit - 790}},
        {kLimit - 211, KESTRO_STATUS_OK, {kLimit - 211, kLimit - 81, kLimit - 1}},
        {kLimit - 210, KESTRO_STATUS_IO_ERROR, {kLimit - 210, kLimit - 80, 0}},
        {kLimit - 130, KESTRO_STATUS_IO_ERROR, {kLimit - 130, 0, 0}},
        {kLimit, KESTRO_STATUS_IO_ERROR, {0, 0, 0}},
    };
    for (const example &e : examples) {
        // A sparse file: the stream starts counting where the descriptor stands.
        const std::string path = dir.file("sparse");
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, static_cast<off_t>(e.start), SEEK_SET), static_cast<off_t>(e.start));
        pdf_stream stream;
        ASSERT_TRUE(pdf_stream_open(&stream, fd));
        // Slots by object number; page 0's objects are 3, 4 and 5.
        int64_t offsets[6] = {};
        // Offsets are recorded only for the objects the call began.
        EXPECT_EQ(pdf_write_page(&stream, offsets, 0, &page), e.expected) << e.start;
        EXPECT_EQ((std::array<int64_t, 3>{offsets[3], offsets[4], offsets[5]}), e.offsets) << e.start;
        pdf_stream_close(&stream);
        ::close(fd);
        fs::remove(path);
    }
}

// ---------------------------------------------------------------------------
// Flate encoding.

std::string describe(const bitmap &b, const char *kind) {
    // Names a sheet in failure messages.
    return std::string(kind) + " " + std::to_string(b.width) + "x" + std::to_string(b.height);
}

// Sheets of every kind at edge sizes and random ones, through one encoder and
// one stream reused from sheet to sheet, as a worker thread uses them.
TEST(PdfFlate, RandomSheetsDecodeBackExactly) {
    constexpr std::pair<fill, const char *> kKinds[] = {
        {fill::white, "white"},       {fill::noise, "noise"}, {fill::text, "text"},
        {fill::gradient, "gradient"}, {fill::photo, "photo"}, {fill::screenshot, "screenshot"}};
    // Single rows and columns, tiny squares and odd widths, each in all six kinds.
    constexpr std::pair<uint32_t, uint32_t> kEdgeSizes[] = {{1, 1}, {1, 9},   {9, 1},   {2, 2},
                                                            {3, 5}, {37, 23}, {1, 300}, {301, 2}};
    std::mt19937 rng(20250611);
    auto pick = [&](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(rng);
    };
    std::vector<std::pair<bitmap, std::string>> sheets;
    for (const auto &[width, height] : kEdgeSizes)
        for (const auto &[kind, name] : kKinds)
            sheets.emplace_back(make_bitmap(width, height, kind, pick(0, 1000)), name);
    for (int i = 0; i < 150; ++i) {
        const auto &[kind, name] = kKinds[pick(0, std::size(kKinds) - 1)];
        sheets.emplace_back(make_bitmap(pick(1, 257), pick(1, 129), kind, pick(0, 1000)), name);
    }

    // Encoder and stream are reused, so nothing left from a larger earlier sheet may leak into a
    // smaller one's result.
    owned_encoder encoder;
    ASSERT_EQ(kestro_pdf_flate_encoder_create(&encoder.encoder), KESTRO_STATUS_OK);
    owned_streams out(1);
    kestro_pdf_image_stream &stream = out.streams[0];
    size_t predicted = 0;
    for (const auto &[b, kind] : sheets) {
        const kestro_pdf_page page = b.page();
        ASSERT_EQ(kestro_pdf_flate_encode(encoder.encoder, &page, &stream), KESTRO_STATUS_OK)
            << describe(b, kind.c_str());
        EXPECT_EQ(stream.encoding, KESTRO_PDF_ENCODING_FLATE);
        // The used size never exceeds the capacity the stream reports.
        ASSERT_LE(stream.size, stream.capacity);
        const std::optional<bytes> decoded = flate_decode(stream, b.width, b.height);
        ASSERT_TRUE(decoded.has_value())
            << describe(b, kind.c_str()) << " is no complete zlib stream of its rows";
        EXPECT_TRUE(*decoded == b.rgb) << describe(b, kind.c_str()) << " decodes to other pixels";
        predicted += stream.predicted ? 1 : 0;
    }
    // Sheets with predicted rows and sheets without both went through the checks.
    EXPECT_GT(predicted, 0u);
    // If every sheet or none were predicted, one of the two decode paths would go unchecked.
    EXPECT_LT(predicted, sheets.size());
}

// A gentle slope is a byte that differs by 1 to 8, either way, from the byte three before, the
// same channel of the previous pixel. The first pixel has nothing to compare with, zero
// differences do not count, and differences use true values, not modulo 256: 255 after 0 is 255,
// not −1.
TEST(PdfFlate, GentleSlopesAreDifferencesOf1To8FromTheSameChannelToTheLeft) {
    struct example {
        const char *name;
        bytes row;
        size_t expected;
    };
    // In 10, 11, …, 16, 200, 18, five bytes differ by 3 from their channel's previous byte; 200 −
    // 14 does not count.
    const example examples[] = {
        {"one pixel", {4, 5, 6}, 0},
        {"one byte of a second pixel", {100, 0, 0, 101}, 1},
        {"equal bytes", {7, 7, 7, 7, 7, 7}, 0},
        {"differences of 1 and 8 either way", {100, 100, 100, 101, 92, 108}, 3},
        {"differences of 9", {100, 100, 100, 109, 91, 100}, 0},
        {"from the same channel only", {10, 11, 12, 13, 14, 15, 16, 200, 18}, 5},
        {"wrapping does not count", {0, 255, 0, 255, 0, 250}, 0},
    };
    for (const example &e : examples) {
        EXPECT_EQ(pdf_gentle_slopes_portable(e.row.data(), e.row.size()), e.expected) << e.name;
        EXPECT_EQ(pdf_gentle_slopes(e.row.data(), e.row.size()), e.expected) << e.name;
    }
}

// The SSE2 kernels against the byte loops, on every row length up to a few
// blocks and on long rows, with values from a narrow range (ties of the
// Paeth predictor, slopes at the limits of 1 and 8) to the full one.
TEST(PdfFlate, FastRowKernelsMatchTheByteLoops) {
    std::mt19937 rng(7411);
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 100; ++length)
        lengths.push_back(length);
    for (int i = 0; i < 40; ++i)
        lengths.push_back(std::uniform_int_distribution<size_t>(101, 9000)(rng));
    // Every length from 0 to 100 covers the short and partial-block cases, and the random lengths
    // add rows of many blocks.
    for (const size_t length : lengths) {
        for (const unsigned spread : {3u, 12u, 40u, 256u}) {
            // Values are base plus up to spread − 1, wrapping past 255. A spread of 3 makes Paeth
            // ties frequent, and 12 puts slopes near the limits of 1 and 8.
            const unsigned base = rng() % 256;
            auto random_row = [&] {
                bytes row(length);
                for (uint8_t &byte : row)
                    byte = static_cast<uint8_t>(base + rng() % spread);
                return row;
            };
            const bytes row = random_row(), above = random_row();
            ASSERT_EQ(pdf_gentle_slopes(row.data(), row.size()),
                      pdf_gentle_slopes_portable(row.data(), row.size()))
                << length << " bytes spread over " << spread;
            // A null above row stands for the first row.
            for (const uint8_t *up : {above.data(), static_cast<const uint8_t *>(nullptr)}) {
                bytes fast(length), plain(length);
                pdf_paeth_row(row.data(), up, length, fast.data());
                pdf_paeth_row_portable(row.data(), up, length, plain.data());
                ASSERT_EQ(hex(fast), hex(plain))
                    << length << " bytes spread over " << spread << (up != nullptr ? "" : ", first row");
            }
        }
    }
}

// Predictors cost time and make text larger; they are only for the soft
// slopes of photographs and gradients.
TEST(PdfFlate, PredictsPhotographsAndGradientsOnly) {
    struct example {
        const char *name;
        fill kind;
        bool predicted;
    };
    const example examples[] = {
        {"white", fill::white, false}, {"text", fill::text, false},
        {"noise", fill::noise, false}, {"gradient", fill::gradient, true},
        {"photo", fill::photo, true},  {"text above a photo", fill::screenshot, true},
    };
    owned_encoder encoder;
    ASSERT_EQ(kestro_pdf_flate_encoder_create(&encoder.encoder), KESTRO_STATUS_OK);
    owned_streams out(1);
    for (const example &e : examples) {
        // 211 × 97 with a fixed seed: odd sizes, and the same pattern on every run.
        const bitmap b = make_bitmap(211, 97, e.kind, 5);
        const kestro_pdf_page page = b.page();
        ASSERT_EQ(kestro_pdf_flate_encode(encoder.encoder, &page, &out.streams[0]), KESTRO_STATUS_OK)
            << e.name;
        EXPECT_EQ(out.streams[0].predicted, e.predicted) << e.name;
    }
}

// Each refusal follows a valid predicted encode into the same stream. The checks thus show that a
// refusal empties the stream and clears predicted, instead of leaving the earlier result.
TEST(PdfFlate, RefusesInvalidPagesAndLeavesNoStream) {
    const uint8_t pixel[3] = {1, 2, 3};
    struct example {
        const char *name;
        std::optional<kestro_pdf_page> page;  // none: a null page
        kestro_status expected;
    };
    const example examples[] = {
        {"no page", std::nullopt, KESTRO_STATUS_INVALID_ARGUMENT},
        {"zero width", kestro_pdf_page{0, 1, 0, 0, pixel}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"zero height", kestro_pdf_page{1, 0, 0, 0, pixel}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"no pixels", kestro_pdf_page{1, 1, 0, 0, nullptr}, KESTRO_STATUS_INVALID_ARGUMENT},
        // The byte count would not fit in 64 bits; the pixels must never be read.
        {"too many pixels", kestro_pdf_page{UINT32_MAX, UINT32_MAX, 0, 0, pixel},
         KESTRO_STATUS_INVALID_ARGUMENT},
        // 12 exabytes fit in 64 bits, but no buffer of that size can: refused
        // before anything is allocated or read.
        {"buffers beyond the address space", kestro_pdf_page{UINT32_MAX, 1u << 30, 0, 0, pixel},
         KESTRO_STATUS_TOO_LARGE},
    };
    const bitmap valid = make_bitmap(5, 3, fill::gradient);
    const kestro_pdf_page valid_page = valid.page();
    owned_encoder encoder;
    ASSERT_EQ(kestro_pdf_flate_encoder_create(&encoder.encoder), KESTRO_STATUS_OK);
    owned_streams out(1);
    kestro_pdf_image_stream &stream = out.streams[0];
    for (const example &e : examples) {
        ASSERT_EQ(kestro_pdf_flate_encode(encoder.encoder, &valid_page, &stream), KESTRO_STATUS_OK);
        ASSERT_TRUE(stream.size > 0 && stream.predicted);
        EXPECT_EQ(kestro_pdf_flate_encode(encoder.encoder, e.page ? &*e.page : nullptr, &stream), e.expected)
            << e.name;
        EXPECT_EQ(stream.size, 0u) << e.name << " left the earlier stream behind";
        EXPECT_FALSE(stream.predicted) << e.name;
    }
    EXPECT_EQ(kestro_pdf_flate_encode(nullptr, &valid_page, &stream), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_pdf_flate_encode(encoder.encoder, &valid_page, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    // A null encoder, a null stream and a null output for create are all refused.
    EXPECT_EQ(kestro_pdf_flate_encoder_create(nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    // The refusals left the encoder as good as new.
    ASSERT_EQ(kestro_pdf_flate_encode(encoder.encoder, &valid_page, &stream), KESTRO_STATUS_OK);
    EXPECT_EQ(flate_decode(stream, valid.width, valid.height), valid.rgb);
}

// Destroy frees the bytes and zeroes every field. A second destroy, a null stream and a null
// encoder are all no-ops.
TEST(PdfFlate, DestroyingAStreamFreesItAndZeroesTheRecord) {
    const bitmap b = make_bitmap(40, 30, fill::photo);
    const kestro_pdf_page page = b.page();
    owned_encoder encoder;
    ASSERT_EQ(kestro_pdf_flate_encoder_create(&encoder.encoder), KESTRO_STATUS_OK);
    kestro_pdf_image_stream stream{};
    ASSERT_EQ(kestro_pdf_flate_encode(encoder.encoder, &page, &stream), KESTRO_STATUS_OK);
    ASSERT_NE(stream.bytes, nullptr);
    kestro_pdf_image_stream_destroy(&stream);
    EXPECT_TRUE(stream.bytes == nullptr && stream.size == 0 && stream.capacity == 0 && stream.encoding == 0 &&
                !stream.predicted);
    kestro_pdf_image_stream_destroy(&stream);
    kestro_pdf_image_stream_destroy(nullptr);
    kestro_pdf_flate_encoder_destroy(nullptr);
}

// ---------------------------------------------------------------------------
// Whole files with Flate and with streams encoded by the caller.

std::vector<bitmap> flate_pages() {
    // The assorted pages plus a 517 × 731 screenshot at index 5, a one-pixel noise page, and a 300
    // × 200 noise page that deflate can hardly shrink.
    std::vector<bitmap> pages = assorted_pages();
    pages.push_back(make_bitmap(517, 731, fill::screenshot, 9));
    pages.push_back(make_bitmap(1, 1, fill::noise, 2));
    pages.push_back(make_bitmap(300, 200, fill::noise, 8));
    return pages;
}

// The writer's Flate images must be byte for byte what kestro_pdf_flate_encode makes. They declare
// /DecodeParms, with /Columns set to the width, exactly when the stream is predicted, and decode
// back to the bitmap.
TEST(PdfWriter, FlateImagesDecodeBackAndDeclareTheirPredictors) {
    scratch_dir dir;
    page_source source{flate_pages()};
    const std::string path = dir.file("flate.pdf");
    ASSERT_EQ(write_source(path, source, KESTRO_PDF_ENCODING_FLATE), KESTRO_STATUS_OK);
    const owned_streams expected = flate_encode_all(source.bitmaps);

    const std::optional<parsed_pdf> pdf = parse_pdf(read_file(path));
    ASSERT_TRUE(pdf.has_value()) << "no readable cross-reference table";
    ASSERT_EQ(pdf->offsets.size(), 3 * source.bitmaps.size() + 3);
    for (size_t k = 0; k < source.bitmaps.size(); ++k) {
        const bitmap &b = source.bitmaps[k];
        const std::optional<image_object> image = find_image(*pdf, 3 * k + 5);
        ASSERT_TRUE(image.has_value()) << "page " << k;
        EXPECT_NE(image->dictionary.find("/Filter /FlateDecode "), std::string::npos) << image->dictionary;
        const std::string parameters =
            "/DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " +
            std::to_string(b.width) + " >> ";
        // The parameters are searched for verbatim, so their order and spacing are part of what is
        // checked.
        const bool predicted = image->dictionary.find(parameters) != std::string::npos;
        EXPECT_EQ(predicted, expected.streams[k].predicted) << image->dictionary;
        EXPECT_EQ(image->data,
                  bytes(expected.streams[k].bytes, expected.streams[k].bytes + expected.streams[k].size))
            << "page " << k << " is not the stream kestro_pdf_flate_encode makes";
        const std::optional<bytes> pixels =
            flate_decode(image->data.data(), image->data.size(), predicted, b.width, b.height);
        EXPECT_TRUE(pixels == b.rgb) << "image of page " << k;
    }
}

// A caller's stream goes into the file as it is, whatever the writer would
// have made of pixels; the writer's own Flate is that of kestro_pdf_flate_encode.
TEST(PdfWriter, EncodedStreamsAreWrittenAsGiven) {
    scratch_dir dir;
    page_source from_pixels{flate_pages()};
    const std::string pixels_path = dir.file("pixels.pdf");
    ASSERT_EQ(write_source(pixels_path, from_pixels, KESTRO_PDF_ENCODING_FLATE), KESTRO_STATUS_OK);

    const owned_streams streams = flate_encode_all(from_pixels.bitmaps);
    page_source from_streams{flate_pages()};
    // The records are copied, pointers included; streams still owns the bytes and frees them at
    // the end.
    from_streams.encoded = streams.streams;
    const std::string streams_path = dir.file("streams.pdf");
    // Run-length is requested, yet the given Flate streams are written as they are, so the file
    // matches the one Flate made from pixels.
    ASSERT_EQ(write_source(streams_path, from_streams, KESTRO_PDF_ENCODING_RUN_LENGTH), KESTRO_STATUS_OK);
    EXPECT_TRUE(read_file(streams_path) == read_file(pixels_path));
    EXPECT_TRUE(from_streams.descriptor_was_clear);
}

// The user pointer is the page itself; nothing is allocated, so no release is needed.
kestro_status acquire_the_page(void *user, uint64_t, kestro_pdf_page *page) {
    *page = *static_cast<const kestro_pdf_page *>(user);
    return KESTRO_STATUS_OK;
}

// The run-length file of one white pixel is the same through every entry
// point, and from a run-length stream the caller made.
TEST(PdfWriter, EveryWayToWriteTheWhitePixelGivesTheSameFile) {
    const bitmap white = make_bitmap(1, 1, fill::white);
    const kestro_pdf_page pixels = white.page();
    uint8_t encoded_bytes[] = {0xFE, 0xFF, 0x80};
    // A caller's run-length stream for the white pixel: one repeat of three 0xFF bytes and the
    // marker.
    const kestro_pdf_image_stream encoded{encoded_bytes, 3, 3, KESTRO_PDF_ENCODING_RUN_LENGTH, false};
    const kestro_pdf_page stream{1, 1, 0, 0, nullptr, &encoded};
    struct example {
        const char *name;
        kestro_status (*write)(const char *path, kestro_pdf_page *page);
        const kestro_pdf_page *page;
    };
    const example examples[] = {
        {"kestro_pdf_write_rgb",
         [](const char *path, kestro_pdf_page *page) { return kestro_pdf_write_rgb(path, page, 1); },
         &pixels},
        {"kestro_pdf_write_rgb_stream",
         [](const char *path, kestro_pdf_page *page) {
             return kestro_pdf_write_rgb_stream(path, 1, acquire_the_page, nullptr, page);
         },
         &pixels},
        {"kestro_pdf_write_stream, run-length",
         [](const char *path, kestro_pdf_page *page) {
             return kestro_pdf_write_stream(path, 1, KESTRO_PDF_ENCODING_RUN_LENGTH, acquire_the_page,
                                            nullptr, page);
         },
         &pixels},
        {"kestro_pdf_write_stream, Flate, with the caller's run-length stream",
         [](const char *path, kestro_pdf_page *page) {
             // Flate is requested, but the caller's stream keeps its own encoding, so the
             // run-length file results.
             return kestro_pdf_write_stream(path, 1, KESTRO_PDF_ENCODING_FLATE, acquire_the_page, nullptr,
                                            page);
         },
         &stream},
    };
    scratch_dir dir;
    for (const example &e : examples) {
        const std::string path = dir.file("white.pdf");
        // The table's write functions take a non-const page, hence the cast.
        ASSERT_EQ(e.write(path.c_str(), const_cast<kestro_pdf_page *>(e.page)), KESTRO_STATUS_OK) << e.name;
        EXPECT_EQ(read_file(path), std::string(kSingleWhitePixelFile, sizeof kSingleWhitePixelFile - 1))
            << e.name;
    }
}

// Each malformed page or stream comes third and is refused after two good pages, with all three
// released and the previous file kept. The streams have null bytes, size 0, a size beyond their
// capacity, an encoding value of 2, or predictors on run-length; one is valid but comes with a
// zero-width page.
TEST(PdfWriter, InvalidPagesAndStreamsLeaveAnExistingDestinationUnchanged) {
    const uint8_t pixel[3] = {1, 2, 3};
    uint8_t data[] = {0xFE, 0xFF, 0x80};
    constexpr int32_t kRunLength = KESTRO_PDF_ENCODING_RUN_LENGTH;
    const kestro_pdf_image_stream valid{data, 3, 3, kRunLength, false};
    const kestro_pdf_image_stream no_bytes{nullptr, 3, 3, kRunLength, false};
    const kestro_pdf_image_stream empty{data, 0, 3, kRunLength, false};
    const kestro_pdf_image_stream beyond_buffer{data, 4, 3, kRunLength, false};
    const kestro_pdf_image_stream unknown_encoding{data, 3, 3, 2, false};
    const kestro_pdf_image_stream predicted_run_length{data, 3, 3, kRunLength, true};
    struct example {
        const char *name;
        kestro_pdf_encoding encoding;
        kestro_pdf_page third_page;
        kestro_status expected;
    };
    const example examples[] = {
        {"Flate, no pixels",
         KESTRO_PDF_ENCODING_FLATE,
         {1, 1, 0, 0, nullptr},
         KESTRO_STATUS_INVALID_ARGUMENT},
        {"Flate, too many pixels",
         KESTRO_PDF_ENCODING_FLATE,
         {UINT32_MAX, UINT32_MAX, 0, 0, pixel},
         KESTRO_STATUS_INVALID_ARGUMENT},
        {"Flate, buffers beyond the address space",
         KESTRO_PDF_ENCODING_FLATE,
         {UINT32_MAX, 1u << 30, 0, 0, pixel},
         KESTRO_STATUS_TOO_LARGE},
        {"a stream without bytes",
         KESTRO_PDF_ENCODING_FLATE,
         {1, 1, 0, 0, nullptr, &no_bytes},
         KESTRO_STATUS_INVALID_ARGUMENT},
        {"an empty stream",
         KESTRO_PDF_ENCODING_RUN_LENGTH,
         {1, 1, 0, 0, nullptr, &empty},
         KESTRO_STATUS_INVALID_ARGUMENT},
        {"a stream longer than its buffer",
         KESTRO_PDF_ENCODING_FLATE,
         {1, 1, 0, 0, nullptr, &beyond_buffer},
         KESTRO_STATUS_INVALID_ARGUMENT},
        {"a stream of an unknown encoding",
         KESTRO_PDF_ENCODING_RUN_LENGTH,
         {1, 1, 0, 0, nullptr, &unknown_encoding},
         KESTRO_STATUS_INVALID_ARGUMENT},
        {"predictors on run-length",
         KESTRO_PDF_ENCODING_FLATE,
         {1, 1, 0, 0, nullptr, &predicted_run_length},
         KESTRO_STATUS_INVALID_ARGUMENT},
        {"a stream for zero width",
         KESTRO_PDF_ENCODING_FLATE,
         {0, 1, 0, 0, nullptr, &valid},
         KESTRO_STATUS_INVALID_ARGUMENT},
    };
    scratch_dir dir;
    const std::string path = dir.file("existing.pdf");
    write_file(path, "the previous export\n");
    const std::vector<std::string> calls = {"acquire 0", "release 0", "acquire 1",
                                            "release 1", "acquire 2", "release 2"};
    for (const example &e : examples) {
        page_source source{assorted_pages()};
        source.raw_at = 2;
        source.raw = e.third_page;
        EXPECT_EQ(write_source(path, source, e.encoding), e.expected) << e.name;
        EXPECT_EQ(source.calls, calls) << e.name;
        EXPECT_EQ(read_file(path), "the previous export\n") << e.name;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"existing.pdf"}) << e.name;
    }

    page_source source{assorted_pages()};
    // An unknown encoding for the writer is refused before the first acquire.
    EXPECT_EQ(write_source(path, source, static_cast<kestro_pdf_encoding>(2)), KESTRO_STATUS_INVALID_ARGUMENT)
        << "an unknown encoding for the writer";
    EXPECT_TRUE(source.calls.empty());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"existing.pdf"});
}

// ---------------------------------------------------------------------------
// Real readers: qpdf, poppler and MuPDF.

bool have_tool(const char *name) {
    // The shell's command -v finds the tool on PATH; all output is discarded.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Paths are wrapped in single quotes for the shell, so a quote inside one would break the command.
std::string quoted(const std::string &path) {
    EXPECT_EQ(path.find('\''), std::string::npos);
    return "'" + path + "'";
}

// Runs a command of our own making on paths we created; returns its exit
// status and standard output.
std::pair<int, std::string> run(const std::string &command) {
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    const int status = ::pclose(pipe);
    // An exit by signal is reported as −1, like a failed popen; standard error is captured only if
    // the command redirects it.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Pixels of a binary PPM (P6, maxval 255) written by pdfimages.
std::optional<bitmap> read_ppm(const fs::path &path) {
    const std::string file = read_file(path);
    std::istringstream in(file);
    std::string magic;
    uint32_t width = 0, height = 0, maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255) return std::nullopt;
    // The header ends with one whitespace byte, which the + 1 skips; the rest must be exactly
    // width × height × 3 bytes.
    const size_t begin = static_cast<size_t>(in.tellg()) + 1;
    const size_t size = size_t{width} * height * 3;
    if (file.size() != begin + size) return std::nullopt;
    return bitmap{width, height, 0, 0, bytes(file.begin() + static_cast<ptrdiff_t>(begin), file.end())};
}

// Requires both a zero exit and qpdf's all-clear message.
void expect_qpdf_finds_no_errors(const std::string &path) {
    const auto [check_status, check_output] = run("qpdf --check " + quoted(path) + " 2>&1");
    EXPECT_EQ(check_status, 0) << check_output;
    EXPECT_NE(check_output.find("No syntax or stream encoding errors found"), std::string::npos)
        << check_output;
}

// pdfimages writes every image as it decodes it, byte for byte.
void expect_pdfimages_gives_back(const std::string &path, const std::vector<bitmap> &pages,
                                 const scratch_dir &dir) {
    // pdfimages numbers its files from 000, one per image in page order, so image k must be page
    // k's bitmap.
    const std::string prefix = dir.file("image");
    const auto [images_status, images_output] =
        run("pdfimages " + quoted(path) + " " + quoted(prefix) + " 2>&1");
    ASSERT_EQ(images_status, 0) << images_output;
    for (size_t k = 0; k < pages.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "image-%03zu.ppm", k);
        const std::optional<bitmap> image = read_ppm(dir.path() / name);
        ASSERT_TRUE(image.has_value()) << name;
        EXPECT_EQ(image->width, pages[k].width) << name;
        EXPECT_EQ(image->height, pages[k].height) << name;
        EXPECT_TRUE(image->rgb == pages[k].rgb) << name << " differs from the bitmap that went in";
    }
}

TEST(PdfWriter, QpdfAndPopplerReadEveryPageBackExactly) {
    if (!have_tool("qpdf") || !have_tool("pdfinfo") || !have_tool("pdfimages"))
        GTEST_SKIP() << "qpdf or poppler-utils not installed";
    scratch_dir dir;
    std::vector<bitmap> pages = assorted_pages();
    pages.push_back(make_bitmap(517, 731, fill::text, 9));
    page_source source{pages};
    const std::string path = dir.file("readers.pdf");
    ASSERT_EQ(write_source(path, source), KESTRO_STATUS_OK);

    expect_qpdf_finds_no_errors(path);

    // Given a page range, pdfinfo prints one size line per page.
    auto [info_status, info] = run("pdfinfo -f 1 -l " + std::to_string(pages.size()) + " " + quoted(path));
    ASSERT_EQ(info_status, 0) << info;
    // pdfinfo aligns its columns with runs of spaces; one space will do here.
    info.erase(std::unique(info.begin(), info.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
               info.end());
    EXPECT_NE(info.find("Pages: " + std::to_string(pages.size()) + "\n"), std::string::npos) << info;
    for (size_t k = 0; k < pages.size(); ++k) {
        // Pages without a page size are A4, which pdfinfo names; the gradient page set 200 × 100
        // points.
        const bool a4 = pages[k].page_width_pt == 0;
        const std::string line =
            "Page " + std::to_string(k + 1) + " size: " + (a4 ? "595 x 842 pts (A4)\n" : "200 x 100 pts\n");
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    }

    expect_pdfimages_gives_back(path, pages, dir);
}

// Removed from the renderers' output before silence is required.
constexpr char kNoColourManagement[] = "warning: ICC support is not available\n";

// Odd widths, one-pixel pages, noise that deflate cannot shrink, pages with
// and without predictors, and one page the caller encoded: every reader
// renders them without a complaint and gives back exactly what went in.
TEST(PdfWriter, EveryReaderRendersFlateFilesAndGivesBackTheExactPixels) {
    if (!have_tool("qpdf") || !have_tool("pdfinfo") || !have_tool("pdftoppm") || !have_tool("pdfimages") ||
        !have_tool("mutool"))
        GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    scratch_dir dir;
    const std::vector<bitmap> pages = flate_pages();
    const owned_streams streams = flate_encode_all(pages);
    page_source source{pages};
    source.raw_at = 5;  // the big screenshot comes as the caller's stream
    // The raw page is not freed by release, so the caller's stream stays owned by streams.
    source.raw = kestro_pdf_page{pages[5].width, pages[5].height, 0, 0, nullptr, &streams.streams[5]};
    const std::string path = dir.file("flate.pdf");
    ASSERT_EQ(write_source(path, source, KESTRO_PDF_ENCODING_FLATE), KESTRO_STATUS_OK);

    expect_qpdf_finds_no_errors(path);
    const auto [info_status, info] = run("pdfinfo " + quoted(path) + " 2>&1");
    EXPECT_EQ(info_status, 0) << info;
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    EXPECT_NE(info.find(" " + std::to_string(pages.size()) + "\n"), std::string::npos) << info;
    // Both renderers report damaged streams on standard error but may still
    // exit with 0. Debian's MuPDF is built without colour management and says
    // so on every run, whatever the file.
    const std::string renders[] = {
        "pdftoppm -r 10 " + quoted(path) + " " + quoted(dir.file("poppler")) + " 2>&1",
        "mutool draw -q -r 10 -o " + quoted(dir.file("mupdf-%d.png")) + " " + quoted(path) + " 2>&1",
    };
    // Renders at 10 DPI; only the exit status and the absence of messages are checked.
    for (const std::string &command : renders) {
        auto [status, output] = run(command);
        EXPECT_EQ(status, 0) << command << "\n" << output;
        // Removes every copy of the warning.
        for (size_t at; (at = output.find(kNoColourManagement)) != std::string::npos;)
            output.erase(at, std::strlen(kNoColourManagement));
        EXPECT_EQ(output, "") << command;
    }
    expect_pdfimages_gives_back(path, pages, dir);
}

// Document information: what viewers show as the title, in any script, and
// nothing at all unless asked for.
TEST(PdfWriter, InfoDictionaryReadsBackWithPdfinfoInEveryScript) {
    if (!have_tool("qpdf") || !have_tool("pdfinfo")) GTEST_SKIP() << "qpdf or poppler-utils not installed";
    scratch_dir dir;
    const std::vector<bitmap> pages{make_bitmap(40, 60, fill::text, 3), make_bitmap(30, 20, fill::white)};
    const struct {
        const char *title;
        const char *shown;  // as pdfinfo prints it, in UTF-8
    } cases[] = {
        {"Trip to Rome", "Trip to Rome"},
        {"罗马之旅 — 第二天", "罗马之旅 — 第二天"},
        {"(paren) back\\slash 🙂", "(paren) back\\slash 🙂"},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
    };
    // 2026-12-16 22:05:38 UTC
    const kestro_pdf_info base{nullptr, "Tolvane " KESTRO_VERSION, 1797458738};
    // Titles are UTF-8: characters beyond the BMP pass through, and the stray 0xC3 byte comes out
    // as U+FFFD.
    for (const auto &c : cases) {
        page_source source{pages};
        kestro_pdf_info info = base;
        info.title = c.title;
        const std::string path = dir.file("info.pdf");
        ASSERT_EQ(kestro_pdf_write_stream_info(path.c_str(), pages.size(), KESTRO_PDF_ENCODING_FLATE, &info,
                                               source_acquire, source_release, &source),
                  KESTRO_STATUS_OK)
            << c.title;
        expect_qpdf_finds_no_errors(path);
        // -isodates prints the creation date in ISO form, so the expected line can be fixed.
        auto [status, output] = run("pdfinfo -isodates " + quoted(path) + " 2>&1");
        ASSERT_EQ(status, 0) << output;
        output.erase(
            std::unique(output.begin(), output.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
            output.end());
        EXPECT_NE(output.find(std::string("Title: ") + c.shown + "\n"), std::string::npos) << output;
        EXPECT_NE(output.find("Producer: Tolvane " KESTRO_VERSION "\n"), std::string::npos) << output;
        EXPECT_NE(output.find("CreationDate: 2026-12-16T22:05:38Z\n"), std::string::npos) << output;
    }
}

// A null info pointer must give exactly the file of the entry point without info. A title of 4097
// bytes is refused before any file is created.
TEST(PdfWriter, WithoutInfoTheFileIsByteForByteWhatItWasAndLongTextsAreRefused) {
    scratch_dir dir;
    const std::vector<bitmap> pages{make_bitmap(7, 5, fill::noise, 2)};
    page_source plain{pages}, none{pages}, titled{pages};
    const std::string a = dir.file("a.pdf"), b = dir.file("b.pdf"), c = dir.file("c.pdf");
    ASSERT_EQ(write_source(a, plain), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_pdf_write_stream_info(b.c_str(), 1, KESTRO_PDF_ENCODING_RUN_LENGTH, nullptr,
                                           source_acquire, source_release, &none),
              KESTRO_STATUS_OK);
    EXPECT_EQ(read_file(a), read_file(b)) << "a file without information must not change at all";
    EXPECT_EQ(read_file(a).find("/Info"), std::string::npos);

    const std::string long_title(4097, 'x');
    const kestro_pdf_info info{long_title.c_str(), nullptr, 0};
    EXPECT_EQ(kestro_pdf_write_stream_info(c.c_str(), 1, KESTRO_PDF_ENCODING_RUN_LENGTH, &info,
                                           source_acquire, source_release, &titled),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_FALSE(fs::exists(c));
}

}  // namespace
