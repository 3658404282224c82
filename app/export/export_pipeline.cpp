// The export pipeline: a composing thread decodes each source once per run
// and composes sheets ahead of the PDF writer, which runs on the calling
// thread, so composing sheet k + 1 overlaps writing sheet k. For Flate an
// encoding thread sits between them and compresses sheet k while k + 1 is
// composed. At most three sheet bitmaps are in flight, whatever the
// document's length; a compressed sheet keeps only its stream. With
// recognition on, one recogniser per core reads sheets between composing and
// compressing, each holding one more sheet in flight and taking the next
// sheet as soon as it is free.
#include <cstdlib>
#include <ctime>
#include <iterator>

#include "export.h"

namespace {

constexpr size_t kSheetsInFlight = 3;
// Each instance holds its language model (tens of megabytes) and one sheet.
constexpr size_t kMaxRecognizers = 4;
constexpr size_t kMaxSheetsInFlight = kSheetsInFlight + kMaxRecognizers;
constexpr const char *kDefaultOcrLanguages = "eng";
constexpr const char *kRecognizeThreadName = "kestro-ocr";
// A sheet's slots, each read on its own so that the words follow the slots' order.
constexpr size_t kMaxTextRegions = 9;
// The progress callback runs at least this often while the writer waits.
constexpr Uint64 kProgressIntervalMs = 25;
constexpr const char *kComposeThreadName = "kestro-compose";
constexpr const char *kEncodeThreadName = "kestro-encode";

enum class slot_state { empty, composed, recognized, encoded };

struct sheet_slot {
    slot_state state = slot_state::empty;
    uint64_t sheet = UINT64_MAX;  // the sheet the slot holds once it is composed
    kestro_pdf_page page{};
    kestro_pdf_image_stream stream{};
    kestro_pdf_text_layer text{};
    uint32_t dpi = 0;
    kestro_status status = KESTRO_STATUS_OK;
};

// The whole shared state of one run. The slots and `stopping` are guarded by
// `lock`; `changed` is broadcast whenever a slot changes hands or the run
// stops. Everything else belongs to the writer's thread.
struct export_run {
    const app_export_request *request = nullptr;
    uint64_t sheet_count = 0;
    SDL_Mutex *lock = nullptr;
    SDL_Condition *changed = nullptr;
    SDL_Thread *composer = nullptr;
    SDL_Thread *encoder = nullptr;
    SDL_Thread *recognizers[kMaxRecognizers] = {};
    size_t recognizer_count = 0;
    uint64_t next_to_recognize = 0;  // guarded by `lock`: the sheet the next free recogniser takes
    // The state in which the writer takes a sheet: composed, recognised
    // and/or encoded as well; and the one in which the encoder takes it.
    slot_state ready = slot_state::composed;
    slot_state encodable = slot_state::composed;
    size_t slot_count = kSheetsInFlight;
    sheet_slot slots[kMaxSheetsInFlight];
    uint64_t sheets_recognized = 0;  // guarded by `lock`
    // The writer's own instance, when it recognises in place.
    void *inline_recognizer = nullptr;
    bool stopping = false;
    // The caller's decoded source, which the composing thread takes over when
    // it starts; else the writer's own, when it composes in place.
    app_decoded_source inline_decoded{nullptr, SIZE_MAX};
    // Raised when the run stops, so that a long decode or recognition on the way stops too.
    SDL_AtomicInt stop_work{};
    app_pdf_stats stats{};
    bool canceled = false;
    Uint64 last_progress = 0;
};

sheet_slot &slot_of(export_run *run, uint64_t sheet) {
    return run->slots[sheet % run->slot_count];
}

void free_pixels(kestro_pdf_page *page) {
    std::free(const_cast<uint8_t *>(page->rgb));
    page->rgb = nullptr;
}

void free_sheet(sheet_slot *slot) {
    free_pixels(&slot->page);
    slot->page = kestro_pdf_page{};
    kestro_pdf_image_stream_destroy(&slot->stream);
    kestro_pdf_text_layer_destroy(&slot->text);
    slot->sheet = UINT64_MAX;
}

// Waits until the slot is in the state; false when the run stops first.
bool wait_for_state(export_run *run, sheet_slot &slot, slot_state wanted) {
    SDL_LockMutex(run->lock);
    while (slot.state != wanted && !run->stopping)
        SDL_WaitCondition(run->changed, run->lock);
    const bool go_on = !run->stopping;
    SDL_UnlockMutex(run->lock);
    return go_on;
}

void set_state(export_run *run, sheet_slot &slot, slot_state state) {
    SDL_LockMutex(run->lock);
    slot.state = state;
    SDL_BroadcastCondition(run->changed);
    SDL_UnlockMutex(run->lock);
}

// Waits until the slot holds the sheet in the state: a recogniser may come for
// a sheet while its slot still holds an earlier one in that state.
bool wait_for_sheet_in_state(export_run *run, sheet_slot &slot, uint64_t sheet, slot_state wanted) {
    SDL_LockMutex(run->lock);
    while ((slot.state != wanted || slot.sheet != sheet) && !run->stopping)
        SDL_WaitCondition(run->changed, run->lock);
    const bool go_on = !run->stopping;
    SDL_UnlockMutex(run->lock);
    return go_on;
}

// Whether sheets are read as they are composed, rather than given the words
// their images were read for once.
bool reads_sheets(const app_export_request &request) {
    return request.recognizer != nullptr && request.source_words == nullptr;
}

// The slot is the composer's until its state changes, so its fields need no lock.
void hand_over(export_run *run, sheet_slot &slot, uint64_t sheet, const kestro_pdf_page &page, uint32_t dpi,
               kestro_status status) {
    slot.sheet = sheet;
    slot.page = page;
    slot.dpi = dpi;
    if (status == KESTRO_STATUS_OK && run->request->source_words != nullptr) {
        status = app_sheet_words(run->request, sheet, page.width, page.height, &slot.text);
        slot.page.text = &slot.text;
    }
    slot.status = status;
    set_state(run, slot, slot_state::composed);
}

int SDLCALL compose_thread_main(void *data) {
    auto *run = static_cast<export_run *>(data);
    app_decoded_source decoded = run->inline_decoded;
    decoded.cancel = &run->stop_work;
    run->inline_decoded = app_decoded_source{nullptr, SIZE_MAX};
    for (uint64_t sheet = 0; sheet < run->sheet_count; ++sheet) {
        sheet_slot &slot = slot_of(run, sheet);
        if (!wait_for_state(run, slot, slot_state::empty)) break;
        kestro_pdf_page page{};
        uint32_t dpi = 0;
        const kestro_status status = app_compose_sheet(run->request, &decoded, sheet, &page, &dpi);
        hand_over(run, slot, sheet, page, dpi, status);
        // The writer gives up at a failed sheet; nothing after it is needed.
        if (status != KESTRO_STATUS_OK) break;
    }
    app_decoded_source_release(&decoded);
    return 0;
}

const char *ocr_languages(const app_export_request &request) {
    return request.ocr_languages != nullptr ? request.ocr_languages : kDefaultOcrLanguages;
}

bool any_black_out(const app_export_request &request) {
    for (uint64_t i = 0; i < request.source_count; ++i)
        if (request.sources[i].black_out_count > 0) return true;
    return false;
}

// Drops every word whose box meets a blacked-out rectangle: hidden pixels
// must not come back as searchable text, not even a word cut in half by the
// rectangle's edge. The words' text stays where it is; only the list shrinks.
void drop_blacked_out_words(const app_export_request &request, uint64_t sheet, const kestro_pdf_page &page,
                            kestro_pdf_text_layer *text) {
    uint64_t kept = 0;
    for (uint64_t i = 0; i < text->word_count; ++i) {
        const kestro_pdf_word &word = text->words[i];
        if (app_sheet_box_blacked_out(&request, sheet, page.width, page.height, static_cast<float>(word.left),
                                      static_cast<float>(word.top), static_cast<float>(word.right),
                                      static_cast<float>(word.bottom)))
            continue;
        text->words[kept++] = word;
    }
    text->word_count = kept;
}

// Reads the text of the sheet's slots into the slot's layer.
kestro_status recognize_sheet(export_run *run, void *instance, uint64_t sheet, sheet_slot &slot) {
    const app_export_request &request = *run->request;
    app_text_region regions[kMaxTextRegions];
    const size_t count = app_sheet_text_regions(&request, sheet, slot.page.width, slot.page.height, regions,
                                                std::size(regions));
    const kestro_status status = request.recognizer->recognize(instance, &slot.page, slot.dpi, regions, count,
                                                               &run->stop_work, &slot.text);
    if (status == KESTRO_STATUS_OK && any_black_out(request))
        drop_blacked_out_words(request, sheet, slot.page, &slot.text);
    if (status == KESTRO_STATUS_OK) slot.page.text = &slot.text;
    return status;
}

void count_recognized(export_run *run) {
    SDL_LockMutex(run->lock);
    ++run->sheets_recognized;
    SDL_UnlockMutex(run->lock);
}

// The next sheet for a recogniser to read, in sheet order; false when none is left.
bool take_sheet_to_recognize(export_run *run, uint64_t *sheet) {
    SDL_LockMutex(run->lock);
    *sheet = run->next_to_recognize++;
    SDL_UnlockMutex(run->lock);
    return *sheet < run->sheet_count;
}

// Each recogniser takes the next sheet as soon as it is free, so one slow
// sheet holds up no other; a failed sheet, or an engine that did not start,
// passes its status on.
int SDLCALL recognize_thread_main(void *data) {
    auto *run = static_cast<export_run *>(data);
    const app_export_request &request = *run->request;
    void *instance = nullptr;
    const kestro_status created = request.recognizer->create(ocr_languages(request), &instance);
    uint64_t sheet = 0;
    while (take_sheet_to_recognize(run, &sheet)) {
        sheet_slot &slot = slot_of(run, sheet);
        if (!wait_for_sheet_in_state(run, slot, sheet, slot_state::composed)) break;
        if (slot.status == KESTRO_STATUS_OK) slot.status = created;
        if (slot.status == KESTRO_STATUS_OK) slot.status = recognize_sheet(run, instance, sheet, slot);
        const bool failed = slot.status != KESTRO_STATUS_OK;
        count_recognized(run);
        set_state(run, slot, slot_state::recognized);
        if (failed) break;
    }
    request.recognizer->destroy(instance);
    return 0;
}

// Compresses each composed sheet and frees its bitmap; a failed sheet passes
// through with its status for the writer to report.
int SDLCALL encode_thread_main(void *data) {
    auto *run = static_cast<export_run *>(data);
    kestro_pdf_flate_encoder *encoder = nullptr;
    const kestro_status created = kestro_pdf_flate_encoder_create(&encoder);
    for (uint64_t sheet = 0; sheet < run->sheet_count; ++sheet) {
        sheet_slot &slot = slot_of(run, sheet);
        if (!wait_for_state(run, slot, run->encodable)) break;
        if (slot.status == KESTRO_STATUS_OK) slot.status = created;
        if (slot.status == KESTRO_STATUS_OK)
            slot.status = kestro_pdf_flate_encode(encoder, &slot.page, &slot.stream);
        if (slot.status == KESTRO_STATUS_OK) {
            free_pixels(&slot.page);
            slot.page.encoded = &slot.stream;
        }
        const bool failed = slot.status != KESTRO_STATUS_OK;
        set_state(run, slot, slot_state::encoded);
        if (failed) break;
    }
    kestro_pdf_flate_encoder_destroy(encoder);
    return 0;
}

kestro_status recognize_in_place(export_run *run, uint64_t sheet, sheet_slot &slot) {
    const app_export_request &request = *run->request;
    if (run->inline_recognizer == nullptr) {
        const kestro_status created =
            request.recognizer->create(ocr_languages(request), &run->inline_recognizer);
        if (created != KESTRO_STATUS_OK) return created;
    }
    const kestro_status status = recognize_sheet(run, run->inline_recognizer, sheet, slot);
    count_recognized(run);
    return status;
}

// False when the caller asked to cancel.
bool report_progress(export_run *run, uint64_t sheets_written) {
    run->last_progress = SDL_GetTicks();
    const app_export_request &request = *run->request;
    if (request.progress == nullptr) return true;
    SDL_LockMutex(run->lock);
    const uint64_t recognized = run->sheets_recognized;
    SDL_UnlockMutex(run->lock);
    const app_export_progress progress{sheets_written, run->sheet_count, recognized,
                                       reads_sheets(request)};
    if (request.progress(request.progress_user, &progress)) return true;
    run->canceled = true;
    // The workers stop now rather than once the writer has cleaned up.
    SDL_SetAtomicInt(&run->stop_work, 1);
    return false;
}

// Waits for the composer to finish the sheet, reporting progress meanwhile;
// false when the caller cancels.
bool wait_for_sheet(export_run *run, sheet_slot &slot, uint64_t sheet) {
    SDL_LockMutex(run->lock);
    while (slot.state != run->ready) {
        const Uint64 now = SDL_GetTicks();
        const Uint64 due = run->last_progress + kProgressIntervalMs;
        if (now < due) {
            SDL_WaitConditionTimeout(run->changed, run->lock, static_cast<Sint32>(due - now));
            continue;
        }
        SDL_UnlockMutex(run->lock);
        if (!report_progress(run, sheet)) return false;
        SDL_LockMutex(run->lock);
    }
    SDL_UnlockMutex(run->lock);
    return true;
}

kestro_status pipeline_acquire(void *user, uint64_t sheet, kestro_pdf_page *page) {
    auto *run = static_cast<export_run *>(user);
    if (!report_progress(run, sheet)) return KESTRO_STATUS_IO_ERROR;
    sheet_slot &slot = slot_of(run, sheet);
    if (run->composer == nullptr) {
        // The writer then also recognises and compresses the sheet itself.
        uint32_t dpi = 0;
        kestro_pdf_page composed{};
        run->inline_decoded.cancel = &run->stop_work;
        const kestro_status status =
            app_compose_sheet(run->request, &run->inline_decoded, sheet, &composed, &dpi);
        hand_over(run, slot, sheet, composed, dpi, status);
        if (slot.status == KESTRO_STATUS_OK && reads_sheets(*run->request))
            slot.status = recognize_in_place(run, sheet, slot);
    } else if (!wait_for_sheet(run, slot, sheet)) {
        return KESTRO_STATUS_IO_ERROR;
    }
    *page = slot.page;
    if (slot.status == KESTRO_STATUS_OK) app_pdf_stats_record(&run->stats, slot.dpi);
    return slot.status;
}

void pipeline_release(void *user, uint64_t sheet, kestro_pdf_page *page) {
    auto *run = static_cast<export_run *>(user);
    sheet_slot &slot = slot_of(run, sheet);
    *page = kestro_pdf_page{};
    SDL_LockMutex(run->lock);
    // A canceled wait leaves the slot to the workers; it is freed when the run ends.
    if (slot.state == run->ready) {
        free_sheet(&slot);
        slot.state = slot_state::empty;
        SDL_BroadcastCondition(run->changed);
    }
    SDL_UnlockMutex(run->lock);
}

void stop_workers(export_run *run) {
    if (run->lock != nullptr) {
        SDL_LockMutex(run->lock);
        run->stopping = true;
        SDL_SetAtomicInt(&run->stop_work, 1);
        if (run->changed != nullptr) SDL_BroadcastCondition(run->changed);
        SDL_UnlockMutex(run->lock);
    }
    SDL_WaitThread(run->composer, nullptr);
    SDL_WaitThread(run->encoder, nullptr);
    run->composer = nullptr;
    run->encoder = nullptr;
    for (SDL_Thread *&recognizer : run->recognizers) {
        SDL_WaitThread(recognizer, nullptr);
        recognizer = nullptr;
    }
}

// The workers are already under way: stop them, forget what they made and work in place instead.
void fall_back_in_place(export_run *run) {
    stop_workers(run);
    for (sheet_slot &slot : run->slots) {
        free_sheet(&slot);
        slot.state = slot_state::empty;
    }
    run->stopping = false;
    SDL_SetAtomicInt(&run->stop_work, 0);
    run->ready = slot_state::composed;
    run->encodable = slot_state::composed;
    run->slot_count = kSheetsInFlight;
    run->sheets_recognized = 0;
    run->next_to_recognize = 0;
}

size_t recognizer_count() {
    const int cores = SDL_GetNumLogicalCPUCores();
    if (cores <= 1) return 1;
    return static_cast<size_t>(cores) < kMaxRecognizers ? static_cast<size_t>(cores) : kMaxRecognizers;
}

bool start_recognizers(export_run *run) {
    run->recognizer_count = recognizer_count();
    run->slot_count = kSheetsInFlight + run->recognizer_count;
    for (size_t k = 0; k < run->recognizer_count; ++k) {
        run->recognizers[k] = SDL_CreateThread(recognize_thread_main, kRecognizeThreadName, run);
        if (run->recognizers[k] == nullptr) return false;
    }
    run->ready = run->encodable = slot_state::recognized;
    return true;
}

bool start_run(export_run *run) {
    run->lock = SDL_CreateMutex();
    run->changed = SDL_CreateCondition();
    if (run->lock == nullptr || run->changed == nullptr) return false;
    // Without threads the writer composes and compresses each sheet itself: slower, same bytes.
    // The recognisers' slots must be counted before the composer fills any.
    if (reads_sheets(*run->request)) {
        run->slot_count = kSheetsInFlight + recognizer_count();
    }
    run->composer = SDL_CreateThread(compose_thread_main, kComposeThreadName, run);
    if (run->composer == nullptr) {
        run->slot_count = kSheetsInFlight;
        return true;
    }
    if (reads_sheets(*run->request) && !start_recognizers(run)) {
        fall_back_in_place(run);
        return true;
    }
    if (run->request->encoding != KESTRO_PDF_ENCODING_FLATE) return true;
    run->encoder = SDL_CreateThread(encode_thread_main, kEncodeThreadName, run);
    if (run->encoder != nullptr) {
        run->ready = slot_state::encoded;
        return true;
    }
    fall_back_in_place(run);
    return true;
}

void finish_run(export_run *run) {
    stop_workers(run);
    for (sheet_slot &slot : run->slots)
        free_sheet(&slot);
    app_decoded_source_release(&run->inline_decoded);
    if (run->request != nullptr && reads_sheets(*run->request))
        run->request->recognizer->destroy(run->inline_recognizer);
    run->inline_recognizer = nullptr;
    SDL_DestroyCondition(run->changed);
    SDL_DestroyMutex(run->lock);
}

// Keeps the caller's decoded source only when it is the image the request describes.
void take_over_decoded(const app_export_request *request, app_decoded_source *into) {
    if (request->decoded == nullptr || request->sources == nullptr) return;
    app_decoded_source handed = *request->decoded;
    *request->decoded = app_decoded_source{nullptr, SIZE_MAX};
    const SDL_Surface *image = handed.image;
    if (image != nullptr && handed.source < request->source_count &&
        image->format == SDL_PIXELFORMAT_RGBA32 &&
        static_cast<uint32_t>(image->w) == request->sources[handed.source].width &&
        static_cast<uint32_t>(image->h) == request->sources[handed.source].height) {
        *into = handed;
        return;
    }
    app_decoded_source_release(&handed);
}

bool has_identity(const kestro_source_identity &identity) {
    return identity.device != 0 || identity.inode != 0 || identity.size != 0 || identity.fingerprint != 0;
}

// Every source file must still be the one the layout was made from; a PDF cut
// at the old image's breaks from new pixels would look right and be wrong.
kestro_status check_sources(const app_export_request &request, app_export_result *out) {
    if (request.identities == nullptr) return KESTRO_STATUS_OK;
    for (uint64_t i = 0; i < request.source_count; ++i) {
        const kestro_source_identity &identity = request.identities[i];
        if (!has_identity(identity)) continue;
        const kestro_status status = app_source_check(request.sources[i].path, &identity, nullptr);
        if (status == KESTRO_STATUS_OK) continue;
        if (status == KESTRO_STATUS_SOURCE_CHANGED && out != nullptr) {
            out->source_changed = true;
            out->changed_source = i;
        }
        return status;
    }
    return KESTRO_STATUS_OK;
}

// Now, or SOURCE_DATE_EPOCH when it is set, as reproducible builds define it:
// the same inputs then give the same file, whoever writes it and when.
int64_t creation_time() {
    const char *fixed = SDL_getenv_unsafe("SOURCE_DATE_EPOCH");
    if (fixed != nullptr && fixed[0] != '\0') {
        char *end = nullptr;
        const long long seconds = SDL_strtoll(fixed, &end, 10);
        if (end != nullptr && *end == '\0' && seconds >= 0) return seconds;
    }
    return static_cast<int64_t>(time(nullptr));
}

}  // namespace

uint64_t app_export_sheet_count(const app_export_request *request) {
    if (request == nullptr || request->slices == nullptr) return 0;
    return kestro_sheet_count(kestro_slice_unit_count(request->slices, request->slice_count),
                              kestro_columns_normalize(request->columns));
}

kestro_status app_export_run(const app_export_request *request, const char *destination,
                             app_export_result *out) {
    if (out != nullptr) *out = app_export_result{};
    if (request == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    export_run run;
    take_over_decoded(request, &run.inline_decoded);
    const uint64_t sheets = app_export_sheet_count(request);
    if (destination == nullptr || destination[0] == '\0' || sheets == 0 || request->sources == nullptr) {
        app_decoded_source_release(&run.inline_decoded);
        return KESTRO_STATUS_INVALID_ARGUMENT;
    }
    if (kestro_status changed = check_sources(*request, out); changed != KESTRO_STATUS_OK) {
        app_decoded_source_release(&run.inline_decoded);
        return changed;
    }
    run.request = request;
    run.sheet_count = sheets;
    run.last_progress = SDL_GetTicks();
    kestro_status status = KESTRO_STATUS_OUT_OF_MEMORY;
    const kestro_pdf_info info{request->title, "Tolvane " KESTRO_VERSION, creation_time()};
    if (start_run(&run))
        status = kestro_pdf_write_stream_to(
            destination, request->keep_existing != 0 ? KESTRO_PDF_KEEP_EXISTING : KESTRO_PDF_REPLACE_EXISTING,
            sheets, static_cast<kestro_pdf_encoding>(request->encoding),
            request->title != nullptr ? &info : nullptr, pipeline_acquire, pipeline_release, &run);
    finish_run(&run);
    if (out != nullptr) {
        out->canceled = run.canceled;
        if (status == KESTRO_STATUS_OK) out->stats = run.stats;
    }
    return status;
}
