// The text of settings.ini. The encoder clamps every value into the range the
// decoder accepts, so a file the application wrote always reads back the same.
// The decoder treats the file as hostile: any bytes up to the NUL are read
// within their line and leave every field in range.
#include "settings_codec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "paper.h"
#include "preview_nav.h"
#include "sheets.h"
#include "texts.h"

namespace {

// Follow the system's language, one column, no page numbers, a window of
// 1440 × 900 wherever the system puts it.
constexpr kestro_settings kDefaults = {
    .language = -1,
    .columns = 1,
    .page_numbers = KESTRO_PAGE_NUMBER_HIDDEN,
    .margin = 0.08f,
    .zoom = 1.0f,
    .split = 0.5f,
    .width = 1440,
    .height = 900,
    .x = 0,
    .y = 0,
    .has_position = false,
    .searchable_text = false,
    .paper = -1,
    .merge_overlaps = true,
    .light_paper = false,
    .ocr_choice = KESTRO_OCR_AUTOMATIC,
};

constexpr const char *kOcrLanguages[KESTRO_OCR_CHOICE_COUNT] = {"auto", "eng", "chi_sim+eng", "jpn+eng"};

constexpr size_t kMaxKeyOrValueBytes = 31;
constexpr long kMaxAbsValue = 1000000;

struct int_range {
    int32_t low;
    int32_t high;
    constexpr int32_t clamp(long v) const {
        return v < low ? low : v > high ? high : static_cast<int32_t>(v);
    }
};

constexpr int_range kMarginHundredths{2, 22};
// Files keep the zoom in tenths, from 0.5 to 1.3, and a zoom beyond those in percent as well.
constexpr int_range kZoomTenths{5, 13};
// 0 is the fit; otherwise percent of the sheet width at 100 %.
constexpr int_range kZoomPercent{0, 400};
constexpr int32_t kLowestZoomPercent = 50;
constexpr int_range kSplitHundredths{18, 82};
constexpr int_range kWidth{760, 16384};
constexpr int_range kHeight{520, 16384};
constexpr int_range kColumns{1, 3};
constexpr int_range kPageNumbers{0, 2};

constexpr bool is_locale(long v) {
    return v >= KESTRO_LOCALE_ENGLISH && v <= KESTRO_LOCALE_JAPANESE;
}

// Rounds value × scale to the nearest integer and limits it to range. The
// limit comes first so that no float outside int's range (or NaN) is ever
// converted; NaN reads as the lowest value.
int32_t scaled_in_range(float value, float scale, int_range range) {
    const float scaled = value * scale + 0.5f;
    if (!(scaled > static_cast<float>(range.low))) return range.low;
    if (scaled >= static_cast<float>(range.high)) return range.high;
    return static_cast<int32_t>(scaled);
}

float zoom_of_percent(int32_t percent) {
    if (percent == 0) return KESTRO_PREVIEW_ZOOM_FIT;
    return static_cast<float>(percent < kLowestZoomPercent ? kLowestZoomPercent : percent) / 100.0f;
}

int32_t percent_of_zoom(float zoom) {
    if (zoom == KESTRO_PREVIEW_ZOOM_FIT) return 0;
    if (!(zoom > 0.0f)) return 100;
    return std::max(kLowestZoomPercent, scaled_in_range(zoom, 100.0f, kZoomPercent));
}

// The zoom as files have always kept it, in tenths from 0.5 to 1.3; the fit as 1.
int32_t tenths_of_zoom(int32_t percent) {
    return percent == 0 ? 10 : kZoomTenths.clamp((percent + 5) / 10);
}

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// Leading white space as strtol skips it; a line holds neither CR nor LF.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A base-10 integer as strtol reads one (white space, a sign, digits) that
// fills the whole of text and lies within ±1 000 000. Reads nothing past text.
bool parse_whole_integer(std::string_view text, long *out) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t first_digit = i;
    long magnitude = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        // Past the limit the value is refused anyway; stop growing it there.
        if (magnitude <= kMaxAbsValue) magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (i == first_digit || i != text.size() || magnitude > kMaxAbsValue) return false;
    *out = negative ? -magnitude : magnitude;
    return true;
}

struct decode_state {
    kestro_settings *settings;
    bool saw_x;
    bool saw_y;
    bool saw_paper;
    bool landscape;
};

void apply_setting(std::string_view key, long v, decode_state *state) {
    kestro_settings *s = state->settings;
    if (key == "language") {
        if (v == -1 || is_locale(v)) s->language = static_cast<int32_t>(v);
    } else if (key == "columns") {
        s->columns = static_cast<size_t>(kColumns.clamp(v));
    } else if (key == "page_numbers") {
        s->page_numbers = kPageNumbers.clamp(v);
    } else if (key == "margin") {
        s->margin = static_cast<float>(kMarginHundredths.clamp(v)) / 100.0f;
    } else if (key == "zoom") {
        s->zoom = static_cast<float>(kZoomTenths.clamp(v)) / 10.0f;
    } else if (key == "zoom_percent") {
        s->zoom = zoom_of_percent(kZoomPercent.clamp(v));
    } else if (key == "split") {
        s->split = static_cast<float>(kSplitHundredths.clamp(v)) / 100.0f;
    } else if (key == "width") {
        s->width = kWidth.clamp(v);
    } else if (key == "height") {
        s->height = kHeight.clamp(v);
    } else if (key == "x") {
        s->x = static_cast<int32_t>(v);
        state->saw_x = true;
    } else if (key == "y") {
        s->y = static_cast<int32_t>(v);
        state->saw_y = true;
    } else if (key == "searchable_text") {
        s->searchable_text = v == 1;
    } else if (key == "paper") {
        if (v < 0 || static_cast<unsigned long>(v) >= KESTRO_PAPER_SIZE_COUNT) return;
        s->paper = static_cast<int32_t>(v);
        state->saw_paper = true;
    } else if (key == "landscape") {
        state->landscape = v == 1;
    } else if (key == "merge_overlaps") {
        s->merge_overlaps = v != 0;
    } else if (key == "light_paper") {
        s->light_paper = v == 1;
    }
}

// The one setting whose value is a word: a list the menu offers, else nothing.
void apply_ocr_languages(std::string_view value, kestro_settings *settings) {
    for (int32_t choice = 0; choice < KESTRO_OCR_CHOICE_COUNT; ++choice)
        if (value == kOcrLanguages[choice]) settings->ocr_choice = choice;
}

void decode_line(std::string_view line, decode_state *state) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key.size() > kMaxKeyOrValueBytes || value.size() > kMaxKeyOrValueBytes || value.empty()) return;
    if (key == "ocr_languages") {
        apply_ocr_languages(value, state->settings);
        return;
    }
    long v = 0;
    if (!parse_whole_integer(value, &v)) return;
    apply_setting(key, v, state);
}

}  // namespace

void kestro_settings_defaults(kestro_settings *settings) {
    if (settings != nullptr) *settings = kDefaults;
}

namespace {

// Appends one formatted line at *used; false, with the buffer emptied, when it does not fit.
__attribute__((format(printf, 4, 5))) bool append_line(char *buffer, size_t buffer_size, size_t *used,
                                                       const char *format, ...) {
    const size_t room = buffer_size - *used;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer + *used, room, format, arguments);
    va_end(arguments);
    if (written < 0 || static_cast<size_t>(written) >= room) {
        buffer[0] = '\0';
        return false;
    }
    *used += static_cast<size_t>(written);
    return true;
}

}  // namespace

kestro_status kestro_settings_encode(const kestro_settings *settings, char *buffer, size_t buffer_size) {
    if (settings == nullptr || buffer == nullptr || buffer_size == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    buffer[0] = '\0';
    const int32_t language = is_locale(settings->language) ? settings->language : -1;
    const size_t columns = kestro_columns_normalize(settings->columns);
    const int page_numbers =
        static_cast<int>(kestro_page_number_normalize(static_cast<uint32_t>(settings->page_numbers)));
    const int32_t zoom_percent = percent_of_zoom(settings->zoom);
    const int written = std::snprintf(
        buffer, buffer_size,
        "language=%d\ncolumns=%zu\npage_numbers=%d\nmargin=%d\nzoom=%d\nsplit=%d\nwidth=%d\nheight=%d\n",
        language, columns, page_numbers, scaled_in_range(settings->margin, 100.0f, kMarginHundredths),
        tenths_of_zoom(zoom_percent), scaled_in_range(settings->split, 100.0f, kSplitHundredths),
        kWidth.clamp(settings->width), kHeight.clamp(settings->height));
    if (written < 0 || static_cast<size_t>(written) >= buffer_size) {
        buffer[0] = '\0';
        return KESTRO_STATUS_TOO_LARGE;
    }
    size_t used = static_cast<size_t>(written);
    if (settings->has_position &&
        !append_line(buffer, buffer_size, &used, "x=%d\ny=%d\n", settings->x, settings->y))
        return KESTRO_STATUS_TOO_LARGE;
    // Written only when on, so files stay as they were for everyone who never turns it on.
    if (settings->searchable_text && !append_line(buffer, buffer_size, &used, "searchable_text=1\n"))
        return KESTRO_STATUS_TOO_LARGE;
    // A paper never chosen is not written, so the locale goes on choosing it.
    // "paper" keeps naming the size alone, as files from before landscape
    // have it; the orientation is a line of its own, written only when on.
    const uint32_t paper = kestro_paper_normalize(static_cast<uint32_t>(settings->paper));
    if (settings->paper >= 0 &&
        !append_line(buffer, buffer_size, &used, "paper=%u\n", kestro_paper_size(paper)))
        return KESTRO_STATUS_TOO_LARGE;
    if (settings->paper >= 0 && kestro_paper_landscape(paper) &&
        !append_line(buffer, buffer_size, &used, "landscape=1\n"))
        return KESTRO_STATUS_TOO_LARGE;
    // Written only for a zoom the tenths cannot hold: files stay as they were for
    // everyone who keeps to those, and earlier versions read the nearest of them.
    if (tenths_of_zoom(zoom_percent) * 10 != zoom_percent &&
        !append_line(buffer, buffer_size, &used, "zoom_percent=%d\n", zoom_percent))
        return KESTRO_STATUS_TOO_LARGE;
    // Written only when off: files from before the key, and files with it on, read alike.
    if (!settings->merge_overlaps && !append_line(buffer, buffer_size, &used, "merge_overlaps=0\n"))
        return KESTRO_STATUS_TOO_LARGE;
    if (settings->light_paper && !append_line(buffer, buffer_size, &used, "light_paper=1\n"))
        return KESTRO_STATUS_TOO_LARGE;
    // Written only for a fixed choice: files from before it read as automatic, as they should.
    const char *ocr_languages = kestro_ocr_choice_languages(settings->ocr_choice);
    if (ocr_languages != kOcrLanguages[KESTRO_OCR_AUTOMATIC] &&
        !append_line(buffer, buffer_size, &used, "ocr_languages=%s\n", ocr_languages))
        return KESTRO_STATUS_TOO_LARGE;
    return KESTRO_STATUS_OK;
}

const char *kestro_ocr_choice_languages(int32_t choice) {
    return choice >= 0 && choice < KESTRO_OCR_CHOICE_COUNT ? kOcrLanguages[choice]
                                                           : kOcrLanguages[KESTRO_OCR_AUTOMATIC];
}

kestro_status kestro_settings_decode(const char *text, kestro_settings *settings) {
    if (text == nullptr || settings == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    settings->has_position = false;
    decode_state state{settings, false, false, false, false};
    const char *p = text;
    while (*p != '\0') {
        const char *line_start = p;
        while (*p != '\0' && !is_line_end(*p))
            ++p;
        decode_line(std::string_view(line_start, static_cast<size_t>(p - line_start)), &state);
        while (is_line_end(*p))
            ++p;
    }
    settings->has_position = state.saw_x && state.saw_y;
    // The orientation turns the size the file names, wherever its line stands; alone it means nothing.
    if (state.saw_paper)
        settings->paper = static_cast<int32_t>(
            kestro_paper_oriented(static_cast<uint32_t>(settings->paper), state.landscape));
    return KESTRO_STATUS_OK;
}
