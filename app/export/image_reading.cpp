// An image's text is read once, in pieces of about a thousand rows that the
// engines take in turn, each cut where a page could be cut (a row of one
// colour between lines), so that no line is split between two pieces; blank
// stretches (the margins of a chat, the space between sections) are never
// handed over at all.
#include "image_reading.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform.h"

namespace {

constexpr size_t kMaxThreads = 4;
constexpr uint32_t kPieceRows = 1024;
// A cut moves at most this share of a piece to find a quiet row.
constexpr uint32_t kCutReachDivisor = 4;
// Rows this clean count as blank: nothing on them to read.
constexpr uint8_t kBlankRow = KESTRO_CUT_PROFILE_CLEAN;
// Blank rows kept round a piece's text: the engine finds lines that touch the edge less well.
constexpr uint32_t kBlankMargin = 8;
// The resolution the engine is told: sources are screen captures, whose
// letters are about as many pixels tall as print's at this many dots per inch.
constexpr uint32_t kCaptureDpi = 150;
constexpr const char *kReadThreadName = "kestro-read";

struct reading_run {
    const app_image_reading *reading = nullptr;
    const uint32_t *bounds = nullptr;
    size_t piece_count = 0;
    std::unique_ptr<kestro_pdf_text_layer[]> layers;
    SDL_AtomicInt next_piece{};
    SDL_AtomicInt failed{};  // the first failure's status, 0 for none
    SDL_AtomicInt stop{};    // raised at a failure or when the caller cancels
};

bool stop_raised(reading_run *run) {
    if (SDL_GetAtomicInt(&run->stop) != 0) return true;
    const SDL_AtomicInt *cancel = run->reading->cancel;
    if (cancel != nullptr && SDL_GetAtomicInt(const_cast<SDL_AtomicInt *>(cancel)) != 0) {
        SDL_SetAtomicInt(&run->stop, 1);
        return true;
    }
    return false;
}

void fail(reading_run *run, kestro_status status) {
    SDL_CompareAndSwapAtomicInt(&run->failed, 0, static_cast<int>(status));
    SDL_SetAtomicInt(&run->stop, 1);
}

// The piece's rows as the engine takes a page: RGB, no padding.
bool piece_page(const app_image_reading &reading, uint32_t top, uint32_t bottom, std::vector<uint8_t> *rgb,
                kestro_pdf_page *page) {
    const size_t width = reading.width;
    try {
        rgb->resize(width * (bottom - top) * 3);
    } catch (const std::bad_alloc &) {
        return false;
    }
    uint8_t *out = rgb->data();
    for (uint32_t y = top; y < bottom; ++y) {
        const uint8_t *in = reading.rgba + size_t{y} * reading.pitch;
        for (size_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    *page = kestro_pdf_page{};
    page->width = reading.width;
    page->height = bottom - top;
    page->rgb = rgb->data();
    return true;
}

kestro_status read_piece(reading_run *run, void *instance, size_t piece, std::vector<uint8_t> *rgb) {
    const app_image_reading &reading = *run->reading;
    const uint32_t top = run->bounds[2 * piece], bottom = run->bounds[2 * piece + 1];
    kestro_pdf_page page{};
    if (!piece_page(reading, top, bottom, rgb, &page)) return KESTRO_STATUS_OUT_OF_MEMORY;
    const app_text_region region{0, 0, page.width, page.height};
    // The caller's flag stops a piece half read; a failure elsewhere waits for the piece's end.
    const SDL_AtomicInt *cancel = reading.cancel != nullptr ? reading.cancel : &run->stop;
    const kestro_status status =
        reading.engine->recognize(instance, &page, kCaptureDpi, &region, 1, cancel, &run->layers[piece]);
    if (status == KESTRO_STATUS_OK && reading.rows_read != nullptr)
        SDL_AddAtomicInt(reading.rows_read, static_cast<int>(bottom - top));
    return status;
}

int SDLCALL read_thread_main(void *data) {
    auto *run = static_cast<reading_run *>(data);
    const app_image_reading &reading = *run->reading;
    if (reading.idle_priority) app_thread_run_idle();
    void *instance = nullptr;
    const kestro_status created = reading.engine->create(reading.languages, &instance);
    if (created != KESTRO_STATUS_OK) {
        fail(run, created);
        return 0;
    }
    std::vector<uint8_t> rgb;
    while (!stop_raised(run)) {
        const auto piece = static_cast<size_t>(SDL_AddAtomicInt(&run->next_piece, 1));
        if (piece >= run->piece_count) break;
        const kestro_status status = read_piece(run, instance, piece, &rgb);
        if (status != KESTRO_STATUS_OK && status != KESTRO_STATUS_CANCELED) fail(run, status);
    }
    reading.engine->destroy(instance);
    return 0;
}

size_t thread_count(const app_image_reading &reading, size_t pieces) {
    size_t wanted = reading.threads;
    if (wanted == 0) wanted = static_cast<size_t>(std::max(SDL_GetNumLogicalCPUCores(), 1));
    return std::clamp<size_t>(std::min(wanted, pieces), 1, kMaxThreads);
}

// Runs the pieces on `count` threads; the calling thread reads too, so a
// thread that cannot be started only makes the reading slower.
void read_pieces(reading_run *run, size_t count) {
    SDL_Thread *threads[kMaxThreads] = {};
    for (size_t k = 1; k < count; ++k)
        threads[k] = SDL_CreateThread(read_thread_main, kReadThreadName, run);
    read_thread_main(run);
    for (SDL_Thread *thread : threads)
        if (thread != nullptr) SDL_WaitThread(thread, nullptr);
}

kestro_status collect_piece(const kestro_pdf_text_layer &layer, uint32_t top, kestro_source_words *out) {
    for (uint64_t k = 0; k < layer.word_count; ++k) {
        const kestro_pdf_word &word = layer.words[k];
        const auto row = [&](int32_t y) { return static_cast<uint32_t>(std::max(y, 0)) + top; };
        const kestro_source_word placed{static_cast<uint32_t>(std::max(word.left, 0)),
                                        row(word.top),
                                        static_cast<uint32_t>(std::max(word.right, 0)),
                                        row(word.bottom),
                                        row(word.baseline),
                                        0,
                                        0,
                                        word.confidence,
                                        0};
        const kestro_status status =
            kestro_source_words_add(out, &placed, layer.text + word.text_offset, word.text_length);
        if (status != KESTRO_STATUS_OK) return status;
    }
    return KESTRO_STATUS_OK;
}

kestro_status collect(const reading_run &run, kestro_source_words *out) {
    for (size_t piece = 0; piece < run.piece_count; ++piece) {
        const kestro_status status = collect_piece(run.layers[piece], run.bounds[2 * piece], out);
        if (status != KESTRO_STATUS_OK) return status;
    }
    kestro_source_words_mark_lines(out);
    return KESTRO_STATUS_OK;
}

// Pieces whose script is told for "auto": enough to meet a page's other
// script, few enough that telling them costs little beside reading.
constexpr size_t kScriptSamples = 8;

// The languages "auto" stands for on this image, from pieces spread evenly over it.
std::string automatic_languages(const app_image_reading &reading, const uint32_t *bounds,
                                size_t piece_count) {
    const size_t samples = std::min(piece_count, kScriptSamples);
    std::vector<std::vector<uint8_t>> greys(samples);
    std::vector<app_grey_piece> pieces;
    try {
        for (size_t k = 0; k < samples; ++k) {
            const size_t piece = k * piece_count / samples;
            const uint32_t top = bounds[2 * piece], bottom = bounds[2 * piece + 1];
            std::vector<uint8_t> &grey = greys[k];
            grey.resize(size_t{reading.width} * (bottom - top));
            for (uint32_t y = top; y < bottom; ++y) {
                const uint8_t *in = reading.rgba + size_t{y} * reading.pitch;
                uint8_t *out = grey.data() + size_t{y - top} * reading.width;
                for (uint32_t x = 0; x < reading.width; ++x, in += 4)
                    out[x] = static_cast<uint8_t>((in[0] * 77u + in[1] * 150u + in[2] * 29u) >> 8);
            }
            pieces.push_back({grey.data(), static_cast<int>(reading.width), static_cast<int>(bottom - top),
                              static_cast<int>(reading.width)});
        }
    } catch (const std::bad_alloc &) {
        pieces.clear();
    }
    return app_ocr_languages_for_pieces(pieces.data(), pieces.size(), kCaptureDpi, reading.locale);
}

bool valid(const app_image_reading *reading) {
    return reading != nullptr && reading->engine != nullptr && reading->rgba != nullptr &&
           reading->width > 0 && reading->height > 0 && reading->pitch >= size_t{reading->width} * 4;
}

}  // namespace

size_t app_image_reading_pieces(const uint8_t *cut_profile, uint32_t height, uint32_t piece_rows,
                                uint32_t *bounds, size_t capacity) {
    if (bounds == nullptr || capacity == 0 || height == 0 || piece_rows == 0) return 0;
    const auto blank = [&](uint32_t y) { return cut_profile != nullptr && cut_profile[y] >= kBlankRow; };
    size_t count = 0;
    for (uint32_t start = 0; start < height && count < capacity;) {
        uint32_t end = height;
        if (height - start > piece_rows + piece_rows / kCutReachDivisor) {
            const uint32_t wanted = start + piece_rows, reach = piece_rows / kCutReachDivisor;
            end = wanted;
            if (cut_profile != nullptr)
                for (uint32_t y = wanted - reach; y <= wanted + reach; ++y)
                    if (cut_profile[y] > cut_profile[end] ||
                        (cut_profile[y] == cut_profile[end] &&
                         (y > wanted ? y - wanted : wanted - y) <
                             (end > wanted ? end - wanted : wanted - end)))
                        end = y;
        }
        uint32_t first = start, last = end;
        while (first < last && blank(first))
            ++first;
        while (last > first && blank(last - 1))
            --last;
        if (first < last) {
            bounds[2 * count] = first - std::min(first - start, kBlankMargin);
            bounds[2 * count + 1] = last + std::min(end - last, kBlankMargin);
            ++count;
        }
        start = end;
    }
    return count;
}

kestro_status app_read_image_words(const app_image_reading *reading, kestro_source_words *out) {
    if (out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = {};
    if (!valid(reading)) return KESTRO_STATUS_INVALID_ARGUMENT;
    std::vector<uint8_t> own_profile;
    const uint8_t *profile = reading->cut_profile;
    try {
        if (profile == nullptr) {
            own_profile.resize(reading->height);
            if (kestro_cut_profile_compute(reading->rgba, reading->width, reading->height, reading->pitch,
                                           own_profile.data()) == KESTRO_STATUS_OK)
                profile = own_profile.data();
        }
    } catch (const std::bad_alloc &) {
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    const size_t capacity = reading->height / (kPieceRows - kPieceRows / kCutReachDivisor) + 2;
    std::unique_ptr<uint32_t[]> bounds(new (std::nothrow) uint32_t[2 * capacity]);
    reading_run run;
    run.reading = reading;
    run.layers.reset(new (std::nothrow) kestro_pdf_text_layer[capacity]());
    if (bounds == nullptr || run.layers == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    run.bounds = bounds.get();
    run.piece_count = app_image_reading_pieces(profile, reading->height, kPieceRows, bounds.get(), capacity);
    app_image_reading resolved = *reading;
    std::string languages;
    if (app_ocr_languages_automatic(reading->languages)) {
        languages = automatic_languages(*reading, bounds.get(), run.piece_count);
        resolved.languages = languages.c_str();
    }
    run.reading = &resolved;
    read_pieces(&run, thread_count(*reading, run.piece_count));
    kestro_status status = static_cast<kestro_status>(SDL_GetAtomicInt(&run.failed));
    if (status == KESTRO_STATUS_OK && stop_raised(&run)) status = KESTRO_STATUS_CANCELED;
    if (status == KESTRO_STATUS_OK) status = collect(run, out);
    for (size_t piece = 0; piece < run.piece_count; ++piece)
        kestro_pdf_text_layer_destroy(&run.layers[piece]);
    if (status != KESTRO_STATUS_OK) kestro_source_words_destroy(out);
    return status;
}
