// Tesseract behind the recogniser interface. Screenshots are not scans:
// the text is sharp and level, so the passes made for paper are turned off.
// Latin text on sheets made from 1x captures is read at the sheet's own
// pixels: its 11 to 13 pixel letters are big enough (enlarging them took half
// as long again and found one more word in five hundred). Chinese and
// Japanese characters, and sheets reduced from denser captures (whose
// letters lost columns of pixels on the way), are read a quarter larger: 3
// more characters in a hundred on a Chinese page at the same time, and the
// narrow letters of a 2x capture's sidebar that were misread.
#include "recognizer.h"

#include <SDL3/SDL_log.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>
#ifdef TOLVANE_ENGINE_USES_OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "export_pipeline.h"
#include "platform.h"
#include "script_detect.h"

namespace {

// Debian's language data; TESSDATA_PREFIX points elsewhere, as it does for Tesseract itself.
constexpr const char *kDefaultDataPath = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char *kPackagePrefix = "tesseract-ocr-";
constexpr const char *kAutomatic = "auto";
constexpr size_t kMaxLanguageLength = 32;
constexpr uint32_t kDefaultDpi = 300;
// Sheets never get denser than this: a sheet at it was reduced from a denser capture.
constexpr uint32_t kDensestSheetDpi = 300;
constexpr double kEnlargement = 1.25;
// Tesseract cannot be stopped while it analyses the layout of what it was
// handed: a fifth of a second of work for a region of a thousand rows. A tall
// region is read in bands of about this many rows, cut at rows of one colour
// (the gaps between lines, rules), so that a stop waits for one band's
// analysis at most.
constexpr int kBandRows = 384;
constexpr int kUniformTolerance = 8;

// Engine settings that differ from Tesseract's defaults for scanned paper.
// The inverted-text pass reruns every line it is unsure of in negative: on
// screenshots it doubles the time and finds almost nothing.
constexpr const char *kSettings[][2] = {
    {"tessedit_do_invert", "0"},
    // Its messages about each page go nowhere.
    {"debug_file", "/dev/null"},
};

std::string data_path() {
    const char *prefix = std::getenv("TESSDATA_PREFIX");
    return prefix != nullptr && prefix[0] != '\0' ? std::string(prefix) : std::string(kDefaultDataPath);
}

bool valid_language(const std::string &language) {
    if (language.empty() || language.size() > kMaxLanguageLength) return false;
    for (const char c : language)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Tesseract's LSTM asks OpenMP for four threads per line, which would fight
// the pipeline's own recognisers (one per core) for the cores: twice the
// time on a busy machine, half of it in the kernel. OMP_THREAD_LIMIT is read
// when the library loads, long before we could set it, and the explicit
// thread count overrides omp_set_num_threads; allowing no active parallel
// level is what keeps every region on the calling thread.
void keep_engine_on_this_thread() {
#ifdef TOLVANE_ENGINE_USES_OPENMP
    omp_set_max_active_levels(0);
    omp_set_num_threads(1);
#endif
}

// Leptonica, the engine's image library, writes its complaints (a box
// clipped at a region's edge, for one) to standard error, where they would
// break through a quiet run and mean nothing to its reader. They go to SDL's
// log at debug priority instead, shown when SDL_LOGGING asks for it.
void SDLCALL log_image_library_message(const char *message) {
    std::string_view line = message != nullptr ? message : "";
    while (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "leptonica: %.*s", static_cast<int>(line.size()), line.data());
}

void route_image_library_messages() {
    static std::once_flag routed;
    std::call_once(routed, [] { leptSetStderrHandler(log_image_library_message); });
}

// One Tesseract reading one list of languages.
struct reader {
    std::string languages;
    tesseract::TessBaseAPI api;
    bool reads_ideographs = false;  // Chinese or Japanese among the languages
};

kestro_status reader_create(const std::string &languages, std::unique_ptr<reader> *out) {
    std::unique_ptr<reader> made(new (std::nothrow) reader);
    if (made == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    std::vector<std::string> names, values;
    for (const auto &setting : kSettings) {
        names.emplace_back(setting[0]);
        values.emplace_back(setting[1]);
    }
    const std::string path = data_path();
    if (made->api.Init(path.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                       false) != 0)
        return KESTRO_STATUS_IO_ERROR;
    made->api.SetPageSegMode(tesseract::PSM_AUTO);
    made->languages = languages;
    made->reads_ideographs =
        languages.find("chi_") != std::string::npos || languages.find("jpn") != std::string::npos;
    *out = std::move(made);
    return KESTRO_STATUS_OK;
}

// A fixed list has its one reader. "auto" tells each region's script and
// keeps a reader for each list it has needed so far.
struct tesseract_instance {
    bool automatic = false;
    std::vector<std::unique_ptr<reader>> readers;
    // Null when the detection data is missing: every region is then read
    // with `fallback`.
    app_script_detector *detector = nullptr;
    // What a region too short to tell is read as: the script of the region
    // before it, as a short piece usually continues its neighbour's text.
    app_script last_script = APP_SCRIPT_UNKNOWN;
    // The list of the system's language, for regions no script is known
    // for: the language the user most likely reads.
    std::string fallback;
};

bool installed(const char *languages) {
    return app_ocr_languages_installed(languages, nullptr, 0);
}

// The installed languages that read `script`: the list that fits, else the
// one that reads its characters best among those installed, else the
// fallback, else English alone, which "auto" requires.
std::string languages_for_script(app_script script, const std::string &fallback) {
    const char *fits[2] = {nullptr, nullptr};
    if (script == APP_SCRIPT_LATIN) fits[0] = "eng";
    // Japanese data reads the Chinese characters, Chinese data the kanji among the kana.
    if (script == APP_SCRIPT_HAN) fits[0] = "chi_sim+eng", fits[1] = "jpn+eng";
    if (script == APP_SCRIPT_HAN_WITH_KANA) fits[0] = "jpn+eng", fits[1] = "chi_sim+eng";
    for (const char *languages : fits)
        if (languages != nullptr && installed(languages)) return languages;
    return installed(fallback.c_str()) ? fallback : std::string("eng");
}

kestro_status instance_reader(tesseract_instance *instance, const std::string &languages, reader **out) {
    for (const auto &made : instance->readers)
        if (made->languages == languages) {
            *out = made.get();
            return KESTRO_STATUS_OK;
        }
    std::unique_ptr<reader> made;
    const kestro_status status = reader_create(languages, &made);
    if (status != KESTRO_STATUS_OK) return status;
    try {
        instance->readers.push_back(std::move(made));
    } catch (const std::bad_alloc &) {
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    *out = instance->readers.back().get();
    return KESTRO_STATUS_OK;
}

void tesseract_destroy(void *instance) {
    auto *tesseract = static_cast<tesseract_instance *>(instance);
    if (tesseract == nullptr) return;
    for (auto &made : tesseract->readers)
        made->api.End();
    app_script_detector_destroy(tesseract->detector);
    delete tesseract;
}

// With the detection data missing, "auto" still reads: every region in the
// system language's list (the window passes the interface language's list
// instead of "auto" then, see app_ocr_languages_resolved).
kestro_status tesseract_create(const char *languages, void **out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = nullptr;
    route_image_library_messages();
    keep_engine_on_this_thread();
    char package[64];
    if (languages == nullptr || !app_ocr_languages_installed(languages, package, sizeof package))
        return KESTRO_STATUS_NOT_FOUND;
    auto *instance = new (std::nothrow) tesseract_instance;
    if (instance == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    instance->automatic = app_ocr_languages_automatic(languages);
    kestro_status status = KESTRO_STATUS_OK;
    if (instance->automatic) {
        instance->fallback = app_ocr_languages_for(app_system_locale());
        const std::string path = data_path();
        status = app_script_detector_create(path.c_str(), &instance->detector);
        if (status == KESTRO_STATUS_NOT_FOUND) status = KESTRO_STATUS_OK;
    } else {
        reader *only = nullptr;
        status = instance_reader(instance, languages, &only);
    }
    if (status != KESTRO_STATUS_OK) {
        tesseract_destroy(instance);
        return status;
    }
    *out = instance;
    return KESTRO_STATUS_OK;
}

uint8_t grey_at(const kestro_pdf_page &page, uint32_t x, uint32_t y) {
    const uint8_t *rgb = page.rgb + (size_t{y} * page.width + x) * 3;
    return static_cast<uint8_t>((rgb[0] * 77u + rgb[1] * 150u + rgb[2] * 29u) >> 8);
}

// What the engine reads of a region: grey, which the engine works in anyway
// and a third of the bytes to hand over, `scale` times the region's size.
struct reading_image {
    std::vector<uint8_t> grey;
    int width = 0;
    int height = 0;
    double scale = 1.0;
};

// Bilinear, so that enlarged letters keep smooth edges.
uint8_t sample(const kestro_pdf_page &page, const app_text_region &region, double x, double y) {
    const double sx = std::clamp(x, 0.0, region.width - 1.0), sy = std::clamp(y, 0.0, region.height - 1.0);
    const auto x0 = static_cast<uint32_t>(sx), y0 = static_cast<uint32_t>(sy);
    const uint32_t x1 = std::min(x0 + 1, region.width - 1), y1 = std::min(y0 + 1, region.height - 1);
    const double fx = sx - x0, fy = sy - y0;
    const double top = grey_at(page, region.x + x0, region.y + y0) * (1 - fx) +
                       grey_at(page, region.x + x1, region.y + y0) * fx;
    const double bottom = grey_at(page, region.x + x0, region.y + y1) * (1 - fx) +
                          grey_at(page, region.x + x1, region.y + y1) * fx;
    return static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
}

bool make_reading_image(const kestro_pdf_page &page, const app_text_region &region, double scale,
                        reading_image *image) {
    image->scale = scale;
    image->width = static_cast<int>(region.width * scale);
    image->height = static_cast<int>(region.height * scale);
    try {
        image->grey.resize(size_t(image->width) * size_t(image->height));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int y = 0; y < image->height; ++y) {
        uint8_t *out = image->grey.data() + size_t(y) * size_t(image->width);
        if (scale == 1.0) {
            for (uint32_t x = 0; x < region.width; ++x)
                out[x] = grey_at(page, region.x + x, region.y + static_cast<uint32_t>(y));
            continue;
        }
        const double source_y = (y + 0.5) / scale - 0.5;
        for (int x = 0; x < image->width; ++x)
            out[x] = sample(page, region, (x + 0.5) / scale - 0.5, source_y);
    }
    return true;
}

bool uniform_row(const reading_image &image, int y) {
    const uint8_t *row = image.grey.data() + size_t(y) * size_t(image.width);
    for (int x = 1; x < image.width; ++x)
        if (std::abs(int{row[x]} - int{row[0]}) > kUniformTolerance) return false;
    return true;
}

// The row after the band that starts at `top`: the last row of one colour in
// the band's second half, else the first one below it, else the image's end.
int band_end(const reading_image &image, int top) {
    if (image.height - top <= kBandRows) return image.height;
    for (int y = top + kBandRows; y > top + kBandRows / 2; --y)
        if (uniform_row(image, y)) return y;
    for (int y = top + kBandRows + 1; y < image.height; ++y)
        if (uniform_row(image, y)) return y;
    return image.height;
}

// The line's baseline at the word's centre, from the line's two end points.
int baseline_at(int x, int x1, int y1, int x2, int y2) {
    if (x2 == x1) return y1;
    return static_cast<int>(std::lround(y1 + static_cast<double>(y2 - y1) * (x - x1) / (x2 - x1)));
}

// Words in the engine's reading order, each placed on its line: the line's
// height and baseline, so that a line's words share one font size. Every word
// is kept, however unsure the engine is: on documentation pages, dropping
// the unsure ones lost more real words (names in code) than wrong ones.
kestro_status collect_words(tesseract::TessBaseAPI &api, const app_text_region &region, double scale,
                            int band_top, kestro_pdf_text_layer *out) {
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it == nullptr) return KESTRO_STATUS_OK;
    int line_top = 0, line_bottom = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    bool have_line = false;
    do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (!have_line || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            int left = 0, right = 0;
            have_line = it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &line_top, &right, &line_bottom) &&
                        it->Baseline(tesseract::RIL_TEXTLINE, &bx1, &by1, &bx2, &by2);
            if (!have_line) continue;
        }
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
        const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        if (text == nullptr) continue;
        const int baseline = baseline_at((left + right) / 2, bx1, by1, bx2, by2);
        const auto sheet_x = [&](int x) { return static_cast<int32_t>(region.x + std::lround(x / scale)); };
        const auto sheet_y = [&](int y) {
            return static_cast<int32_t>(region.y + std::lround((y + band_top) / scale));
        };
        const uint64_t words_before = out->word_count;
        const kestro_status status = kestro_pdf_text_layer_add(
            out, sheet_x(left), sheet_y(line_top), sheet_x(right), sheet_y(line_bottom), sheet_y(baseline),
            text.get(), std::strlen(text.get()));
        if (status != KESTRO_STATUS_OK) return status;
        if (out->word_count > words_before)
            out->words[out->word_count - 1].confidence =
                static_cast<uint8_t>(std::clamp(it->Confidence(tesseract::RIL_WORD), 0.0f, 100.0f));
    } while (it->Next(tesseract::RIL_WORD));
    return KESTRO_STATUS_OK;
}

bool cancel_raised(const SDL_AtomicInt *cancel) {
    return cancel != nullptr && SDL_GetAtomicInt(const_cast<SDL_AtomicInt *>(cancel)) != 0;
}

// The engine asks before each word (a whole line, for the LSTM) whether to
// go on; a region takes seconds to read, too long to wait for at Ctrl+C.
bool engine_should_stop(void *cancel, int) {
    return cancel_raised(static_cast<const SDL_AtomicInt *>(cancel));
}

// Reads rows `top` to `bottom` of the region's reading image.
kestro_status recognize_band(tesseract::TessBaseAPI &api, const reading_image &image, int top, int bottom,
                             const app_text_region &region, uint32_t sheet_dpi, const SDL_AtomicInt *cancel,
                             kestro_pdf_text_layer *out) {
    if (cancel_raised(cancel)) return KESTRO_STATUS_CANCELED;
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = engine_should_stop;
    monitor.cancel_this = const_cast<SDL_AtomicInt *>(cancel);
    api.SetImage(image.grey.data() + size_t(top) * size_t(image.width), image.width, bottom - top, 1,
                 image.width);
    api.SetSourceResolution(static_cast<int>(std::lround(sheet_dpi * image.scale)));
    const bool read = api.Recognize(&monitor) == 0;
    // A stopped recognition leaves the rest of the region's words unread, not wrong.
    kestro_status status = KESTRO_STATUS_CANCELED;
    if (!cancel_raised(cancel))
        status = read ? collect_words(api, region, image.scale, top, out) : KESTRO_STATUS_OK;
    api.Clear();
    return status;
}

double reading_scale(const reader &reader, uint32_t sheet_dpi) {
    return reader.reads_ideographs || sheet_dpi >= kDensestSheetDpi ? kEnlargement : 1.0;
}

// Reads `image`, the region made for `reader`, band by band.
kestro_status read_image(reader &reader, const reading_image &image, const app_text_region &region,
                         uint32_t sheet_dpi, const SDL_AtomicInt *cancel, kestro_pdf_text_layer *out) {
    for (int top = 0; top < image.height;) {
        const int bottom = band_end(image, top);
        const kestro_status status =
            recognize_band(reader.api, image, top, bottom, region, sheet_dpi, cancel, out);
        if (status != KESTRO_STATUS_OK) return status;
        top = bottom;
    }
    return KESTRO_STATUS_OK;
}

// The reader for a region that "auto" reads: its script is told from the
// region at its own size (`image`), and a region too short to tell goes on
// in the script of the one before it. Once a region, not once a band: the
// detection samples a bounded number of blobs whatever the piece's height,
// so a 1900-row region took 90 ms and each of its 384-row bands 60 to 90 ms;
// a Latin page read this way took 4 to 9 % more processor time than with "eng".
kestro_status choose_reader(tesseract_instance *instance, const reading_image &image, uint32_t sheet_dpi,
                            reader **out) {
    app_script script = app_script_detect(instance->detector, image.grey.data(), image.width, image.height,
                                          image.width, static_cast<int>(sheet_dpi));
    if (script == APP_SCRIPT_UNKNOWN) script = instance->last_script;
    instance->last_script = script;
    return instance_reader(instance, languages_for_script(script, instance->fallback), out);
}

kestro_status tesseract_recognize(void *instance, const kestro_pdf_page *page, uint32_t dpi,
                                  const app_text_region *regions, size_t region_count,
                                  const SDL_AtomicInt *cancel, kestro_pdf_text_layer *out) {
    auto *tesseract = static_cast<tesseract_instance *>(instance);
    if (tesseract == nullptr || page == nullptr || page->rgb == nullptr || out == nullptr ||
        (regions == nullptr && region_count > 0))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    keep_engine_on_this_thread();
    const uint32_t sheet_dpi = dpi != 0 ? dpi : kDefaultDpi;
    reading_image image;
    for (size_t k = 0; k < region_count; ++k) {
        const app_text_region &region = regions[k];
        if (region.width == 0 || region.height == 0 || region.x + uint64_t{region.width} > page->width ||
            region.y + uint64_t{region.height} > page->height)
            continue;
        reader *chosen = tesseract->automatic ? nullptr : tesseract->readers.front().get();
        if (chosen == nullptr) {
            if (cancel_raised(cancel)) return KESTRO_STATUS_CANCELED;
            if (!make_reading_image(*page, region, 1.0, &image)) return KESTRO_STATUS_OUT_OF_MEMORY;
            const kestro_status status = choose_reader(tesseract, image, sheet_dpi, &chosen);
            if (status != KESTRO_STATUS_OK) return status;
        }
        const double scale = reading_scale(*chosen, sheet_dpi);
        if ((image.grey.empty() || image.scale != scale) && !make_reading_image(*page, region, scale, &image))
            return KESTRO_STATUS_OUT_OF_MEMORY;
        const kestro_status status = read_image(*chosen, image, region, sheet_dpi, cancel, out);
        if (status != KESTRO_STATUS_OK) return status;
        image.grey.clear();
    }
    return KESTRO_STATUS_OK;
}

constexpr app_recognizer_engine kTesseract{tesseract_create, tesseract_recognize, tesseract_destroy};

}  // namespace

const app_recognizer_engine *app_tesseract_engine() {
    return &kTesseract;
}

const char *app_ocr_languages_for(kestro_locale locale) {
    if (locale == KESTRO_LOCALE_CHINESE) return "chi_sim+eng";
    if (locale == KESTRO_LOCALE_JAPANESE) return "jpn+eng";
    return "eng";
}

bool app_ocr_languages_automatic(const char *languages) {
    return languages != nullptr && std::strcmp(languages, kAutomatic) == 0;
}

std::string app_ocr_languages_for_pieces(const app_grey_piece *pieces, size_t count, uint32_t dpi,
                                         kestro_locale locale) {
    const std::string fallback = app_ocr_languages_for(locale);
    app_script_detector *detector = nullptr;
    if (app_script_detector_create(data_path().c_str(), &detector) != KESTRO_STATUS_OK)
        return installed(fallback.c_str()) ? fallback : std::string("eng");
    app_script richest = APP_SCRIPT_UNKNOWN;
    for (size_t k = 0; k < count && richest != APP_SCRIPT_HAN_WITH_KANA; ++k) {
        const app_grey_piece &piece = pieces[k];
        const app_script script = app_script_detect(detector, piece.grey, piece.width, piece.height,
                                                    piece.stride, static_cast<int>(dpi));
        if (script == APP_SCRIPT_HAN_WITH_KANA ||
            (script == APP_SCRIPT_HAN && richest != APP_SCRIPT_HAN_WITH_KANA) ||
            (script == APP_SCRIPT_LATIN && richest == APP_SCRIPT_UNKNOWN))
            richest = script;
    }
    app_script_detector_destroy(detector);
    return languages_for_script(richest == APP_SCRIPT_UNKNOWN ? APP_SCRIPT_LATIN : richest, fallback);
}

const char *app_ocr_languages_resolved(const char *languages, kestro_locale locale) {
    if (!app_ocr_languages_automatic(languages)) return languages;
    const std::string osd = data_path() + "/osd.traineddata";
    return ::access(osd.c_str(), R_OK) == 0 ? languages : app_ocr_languages_for(locale);
}

bool app_ocr_languages_installed(const char *languages, char *package, size_t package_size) {
    if (package != nullptr && package_size > 0) package[0] = '\0';
    // Automatic reading needs English at least; the rest it uses when it is there.
    if (app_ocr_languages_automatic(languages)) languages = "eng";
    const std::string list = languages != nullptr ? languages : "";
    const std::string path = data_path();
    size_t start = 0;
    do {
        const size_t end = list.find('+', start);
        const std::string language =
            list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string file = path + "/" + language + ".traineddata";
        if (!valid_language(language) || ::access(file.c_str(), R_OK) != 0) {
            std::string name = language;
            for (char &c : name)
                if (c == '_') c = '-';
            if (package != nullptr && package_size > 0)
                std::snprintf(package, package_size, "%s%s", kPackagePrefix, name.c_str());
            return false;
        }
        start = end == std::string::npos ? std::string::npos : end + 1;
    } while (start != std::string::npos);
    return true;
}
