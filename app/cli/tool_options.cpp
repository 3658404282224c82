// Reading tolvane-export's command line. The options mirror the window's
// controls and take their ranges: the margin moves in whole percent between
// 2 and 22, as the toolbar's margin buttons move it.
#include "tool_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "paper.h"

namespace {

// Bounds for --margin, inclusive at both ends. apply_value enforces them, but its error message
// and the usage text spell out "2 to 22" as literals, so a change here must be repeated in both
// places.
constexpr uint32_t kMinMarginPercent = 2;
constexpr uint32_t kMaxMarginPercent = 22;

// Returned unchanged by tool_usage. The option list here is text only and must be kept in step
// with takes_value, apply_value and apply_flag by hand.
constexpr const char *kUsage =
    "Usage: tolvane-export [OPTIONS] IMAGE... [-o FILE.pdf]\n"
    "Lays long images (PNG, JPEG, GIF, BMP, WebP) out on A3, A4, A5, US Letter or US Legal pages as the\n"
    "Tolvane window does and writes them as a PDF, searchable with --ocr.\n"
    "\n"
    "  -o, --output FILE       the PDF to write (default: the name Export suggests,\n"
    "                          beside the first image)\n"
    "      --force             replace FILE if it is a regular file (through a symbolic\n"
    "                          link, the file it names); never one of the images\n"
    "      --columns 1|2|3     slices per sheet across (default 1)\n"
    "      --margin PERCENT    sheet margin, 2 to 22 (default 8)\n"
    "      --page-numbers none|right|center   (default none)\n"
    "      --print             300-DPI sheets, run-length encoded, as Print writes them\n"
    "      --encoding flate|rle   image compression (default flate; rle with --print)\n"
    "      --break IMAGE:ROW   start a page at source row ROW of image IMAGE (0-based);\n"
    "                          repeatable, as dragging a page break in the window\n"
    "      --dry-run           lay out and list sheets, pages and breaks; write nothing\n"
    "      --json              with --dry-run: print the same as one JSON object\n"
    "  -q, --quiet             no progress and no summary\n"
    "      --paper a3|a4|a5|letter|legal\n"
    "                          sheet size (default: the locale's paper, as in the window)\n"
    "      --landscape         sheets on their side (default: upright)\n"
    "  -h, --help              this text\n"
    "      --version           the version\n"
    "      --ocr               recognise the text and lay it invisibly over the pages,\n"
    "                          so that the PDF can be searched\n"
    "      --ocr-languages auto|LIST\n"
    "                          auto (the default): each part of a page is read in the\n"
    "                          installed languages its script needs (Latin: eng,\n"
    "                          Chinese: chi_sim+eng, Japanese: jpn+eng); or Tesseract\n"
    "                          languages joined by '+', e.g. chi_sim+eng\n"
    "      --text FILE         write the recognised text to FILE ('-': standard output),\n"
    "                          a form feed between sheets; alone, without --output or\n"
    "                          --ocr, no PDF is written\n"
    "      --merge-overlaps, --no-merge-overlaps\n"
    "                          show rows that consecutive screenshots share once,\n"
    "                          fixed bars included (default: on, as in the window)\n"
    "      --crop LEFT,TOP,RIGHT,BOTTOM\n"
    "                          cut that many pixels from each edge of every image\n"
    "      --redact IMAGE:X,Y,W,H\n"
    "                          black out a W x H rectangle at pixel X,Y of image IMAGE,\n"
    "                          counted from 1 in the order the images are given; the\n"
    "                          pixels are replaced and no text read there is kept;\n"
    "                          repeatable\n"
    "      --light-paper       print images with a dark background light: lightness\n"
    "                          inverted, colours kept\n"
    "\n"
    "Exit status: 0 written, 1 usage error, 2 an image cannot be read, 3 the PDF cannot be\n"
    "written (it exists without --force, is one of the images or no regular file, its folder\n"
    "does not exist, or the disk is full), 4 any other failure, 130 interrupted (also by SIGTERM,\n"
    "SIGHUP, SIGQUIT).\n";

// Accepts only plain decimal digits, with no sign, space or hex, though leading zeros pass ("007"
// gives 7). Nineteen digits at most keeps the running value below 2^64, since 10^19 - 1 fits; the
// bound is checked once the loop ends. On any failure `out` is left untouched.
bool parse_unsigned(std::string_view text, uint64_t max, uint64_t *out) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max) return false;
    *out = value;
    return true;
}

// Splits "IMAGE:ROW" at the first colon, so "2:1500" gives image 2, row 1500. A second colon lands
// in the row part and fails there as a non-digit. The image stays 0-based and is not checked
// against the image count here.
bool parse_break(std::string_view text, tool_break *out) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    uint64_t image = 0, row = 0;
    if (!parse_unsigned(text.substr(0, colon), UINT32_MAX, &image) ||
        !parse_unsigned(text.substr(colon + 1), UINT32_MAX, &row))
        return false;
    *out = tool_break{image, static_cast<uint32_t>(row)};
    return true;
}

// Exactly four unsigned numbers joined by commas, each below 2^32.
bool parse_four(std::string_view text, uint32_t (&out)[4]) {
    for (size_t i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        const bool last = i == 3;
        // Each of the first three fields must be followed by a comma and the fourth must not be,
        // so "1,2,3" fails at the third field and "1,2,3,4,5" at the fourth. An empty field fails
        // in parse_unsigned. Fields read before a failure are already written to `out`.
        if (last != (comma == std::string_view::npos)) return false;
        uint64_t value = 0;
        if (!parse_unsigned(text.substr(0, comma), UINT32_MAX, &value)) return false;
        out[i] = static_cast<uint32_t>(value);
        if (!last) text.remove_prefix(comma + 1);
    }
    return true;
}

// "1:10,20,300,40" becomes image 0, x 10, y 20, 300 by 40. Image 0 and a zero width or height are
// refused, so image - 1 cannot wrap and every stored rectangle covers at least one pixel.
bool parse_redaction(std::string_view text, tool_redaction *out) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    uint64_t image = 0;
    uint32_t area[4];
    if (!parse_unsigned(text.substr(0, colon), UINT32_MAX, &image) || image == 0 ||
        !parse_four(text.substr(colon + 1), area) || area[2] == 0 || area[3] == 0)
        return false;
    *out = tool_redaction{image - 1, area[0], area[1], area[2], area[3]};
    return true;
}

bool parse_page_numbers(std::string_view text, int32_t *out) {
    // A mode's position in this list is the value stored, so none is 0, right 1 and center 2;
    // reordering the list changes what --page-numbers means.
    constexpr std::string_view kModes[] = {"none", "right", "center"};
    for (int32_t mode = 0; mode < 3; ++mode) {
        if (text == kModes[mode]) {
            *out = mode;
            return true;
        }
    }
    return false;
}

// An option's value: the rest of "--name=value", or the next argument.
bool take_value(int argc, char **argv, int *index, std::string_view inline_value, bool has_inline,
                std::string_view *out) {
    // "--margin=" gives an empty inline value rather than a missing one, and apply_value then
    // judges it. Otherwise the next argument is consumed whatever it looks like ("-o -q" names the
    // output "-q"), and *index is advanced so the caller's loop skips it.
    if (has_inline) {
        *out = inline_value;
        return true;
    }
    if (*index + 1 >= argc) return false;
    *out = argv[++*index];
    return true;
}

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string *error, std::string message) {
    *error = std::move(message);
    return false;
}

bool apply_value(std::string_view name, std::string_view value, tool_options *out, std::string *error) {
    // Built for every value, failing or not, to quote it in messages such as "bad '30' for
    // --margin (2 to 22)".
    const std::string shown = "'" + std::string(value) + "' for " + std::string(name);
    if (name == "--output" || name == "-o") {
        if (value.empty()) return fail(error, "empty name for --output");
        out->output = value;
    } else if (name == "--columns") {
        // parse_unsigned caps the count at 3 and zero is refused afterwards, so only 1, 2 and 3
        // pass.
        if (!parse_unsigned(value, 3, &out->columns) || out->columns == 0) return fail(error, "bad " + shown);
    } else if (name == "--margin") {
        uint64_t percent = 0;
        // The upper bound rides in parse_unsigned's max and the lower one is checked here: "1" and
        // "23" fail, "2" and "22" pass.
        if (!parse_unsigned(value, kMaxMarginPercent, &percent) || percent < kMinMarginPercent)
            return fail(error, "bad " + shown + " (2 to 22)");
        out->margin_percent = static_cast<uint32_t>(percent);
    } else if (name == "--page-numbers") {
        if (!parse_page_numbers(value, &out->page_numbers)) return fail(error, "bad " + shown);
    } else if (name == "--encoding") {
        if (value != "flate" && value != "rle") return fail(error, "bad " + shown);
        out->flate = value == "flate";
        // Recorded so that tool_parse_options does not switch a --print run to run-length;
        // "--encoding flate --print" keeps flate.
        out->encoding_given = true;
    } else if (name == "--break") {
        tool_break parsed{};
        if (!parse_break(value, &parsed)) return fail(error, "bad " + shown + " (IMAGE:ROW)");
        // Breaks accumulate in command-line order, one per --break, with duplicates kept.
        out->breaks.push_back(parsed);
    } else if (name == "--crop") {
        if (!parse_four(value, out->crop)) return fail(error, "bad " + shown + " (LEFT,TOP,RIGHT,BOTTOM)");
        // A later --crop overwrites an earlier one whole rather than adding to it.
        out->crop_given = true;
    } else if (name == "--redact") {
        tool_redaction parsed{};
        if (!parse_redaction(value, &parsed))
            return fail(error, "bad " + shown + " (IMAGE:X,Y,W,H, IMAGE from 1, W and H above 0)");
        out->redactions.push_back(parsed);
    } else if (name == "--ocr-languages") {
        if (value.empty()) return fail(error, "empty list for --ocr-languages");
        out->ocr_languages = value;
    } else if (name == "--text") {
        if (value.empty()) return fail(error, "empty name for --text");
        out->text_output = value;
    } else if (name == "--paper") {
        uint32_t paper = 0;
        // The copy gives the parser a NUL-terminated string, which a string_view does not promise.
        // The parsed paper then replaces the -1 that stands for the locale's paper.
        if (!kestro_paper_parse(std::string(value).c_str(), &paper))
            return fail(error, "bad " + shown + " (a3, a4, a5, letter or legal)");
        out->paper = static_cast<int32_t>(paper);
    }
    // A name listed in takes_value with no branch above would end here, its value consumed and
    // ignored.
    return true;
}

bool apply_flag(std::string_view name, tool_options *out) {
    // Flags only set fields. False means the name is unknown, which the caller reports. Of the two
    // overlap flags, the last one given wins.
    if (name == "--force")
        out->force = true;
    else if (name == "--print")
        out->print = true;
    else if (name == "--dry-run")
        out->dry_run = true;
    else if (name == "--json")
        out->json = true;
    else if (name == "-q" || name == "--quiet")
        out->quiet = true;
    else if (name == "--help" || name == "-h")
        out->help = true;
    else if (name == "--version")
        out->version = true;
    else if (name == "--ocr")
        out->ocr = true;
    else if (name == "--landscape")
        out->landscape = true;
    else if (name == "--light-paper")
        out->light_paper = true;
    else if (name == "--merge-overlaps" || name == "--no-merge-overlaps")
        out->merge_overlaps = name == "--merge-overlaps";
    else
        return false;
    return true;
}

bool takes_value(std::string_view name) {
    // Decides whether an option consumes a value. It must hold exactly the names apply_value
    // handles; a name missing from it falls to apply_flag and is rejected as unknown.
    constexpr std::string_view kNames[] = {
        "-o",      "--output",        "--columns", "--margin", "--page-numbers", "--encoding",
        "--break", "--ocr-languages", "--paper",   "--crop",   "--redact",       "--text"};
    for (std::string_view known : kNames)
        if (name == known) return true;
    return false;
}

}  // namespace

bool tool_parse_options(int argc, char **argv, tool_options *out, std::string *error) {
    *out = tool_options{};
    error->clear();
    bool only_images = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Plain arguments, an empty argument, a lone "-" and everything after "--" are image
        // names. Options may come between them in any order.
        if (only_images || argument.empty() || argument[0] != '-' || argument == "-") {
            out->images.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            only_images = true;
            continue;
        }
        // Only long options may carry "=value"; "-o=x" keeps its whole text as the name and is
        // rejected as unknown. Short flags cannot be bundled either, so "-qh" is unknown.
        const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        const std::string_view name = argument.substr(0, equals);
        const bool has_inline = equals != std::string_view::npos;
        if (takes_value(name)) {
            std::string_view value;
            if (!take_value(argc, argv, &i, has_inline ? argument.substr(equals + 1) : "", has_inline,
                            &value))
                return fail(error, "missing value for " + std::string(name));
            if (!apply_value(name, value, out, error)) return false;
        } else if (has_inline || !apply_flag(name, out)) {
            return fail(error, "unknown option " + std::string(argument));
        }
    }
    // Help and version skip the checks below, so "--help" with no image succeeds. An earlier bad
    // argument still fails first, inside the loop.
    if (out->help || out->version) return true;
    // Checked only after every option has been read, so a bad option is reported before a missing
    // image.
    if (out->images.empty()) return fail(error, "no image given");
    if (out->json && !out->dry_run) return fail(error, "--json needs --dry-run");
    // Done after the loop, so the order of --print and --encoding on the command line does not
    // matter.
    if (out->print && !out->encoding_given) out->flate = false;
    // Printers have nothing to search.
    if (out->ocr && out->print) return fail(error, "--ocr is for exports, not --print");
    return true;
}

// The text is a string literal, so the pointer stays valid for the whole run and must not be
// freed.
const char *tool_usage() {
    return kUsage;
}
