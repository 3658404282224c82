// The command line of tolvane-export: what it accepts and the usage text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tool_break {
    uint64_t image;  // 0-based, in argument order
    uint32_t row;    // the new page starts at this source row
};

// A rectangle to black out, from --redact.
struct tool_redaction {
    uint64_t image;  // 0-based, in argument order (the option counts from 1)
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

struct tool_options {
    std::vector<std::string> images;
    std::string output;  // empty: the suggested name beside the first image
    bool force = false;
    uint64_t columns = 1;
    uint32_t margin_percent = 8;
    int32_t page_numbers = 0;  // a kestro_page_number_mode
    bool print = false;
    bool flate = true;  // false: run-length
    bool encoding_given = false;
    std::vector<tool_break> breaks;
    bool dry_run = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool ocr = false;
    // Tesseract codes joined by '+', or "auto": each piece in the languages its script needs.
    std::string ocr_languages = "auto";
    int32_t paper = -1;          // an upright kestro_paper; -1: the locale's
    bool landscape = false;      // the sheets on their side
    bool merge_overlaps = true;  // as the window's toggle starts
    bool crop_given = false;
    uint32_t crop[4] = {};  // left, top, right, bottom: pixels cut from every image
    std::vector<tool_redaction> redactions;
    bool light_paper = false;  // dark images printed with their lightness inverted
    // --text: where the recognised text goes ("-": standard output), empty for
    // nowhere. With it alone no PDF is written; --output or --ocr asks for one too.
    std::string text_output;
};

// Whether the run reads the images' text: for a searchable PDF or for --text.
inline bool tool_reads_text(const tool_options &options) {
    return options.ocr || !options.text_output.empty();
}
// Whether the run writes a PDF: always, unless --text alone asks for the text only.
inline bool tool_writes_pdf(const tool_options &options) {
    return options.text_output.empty() || options.ocr || !options.output.empty();
}

// Fills `out` from argv; false with a one-line reason in `error` on a usage error.
bool tool_parse_options(int argc, char **argv, tool_options *out, std::string *error);
const char *tool_usage();
