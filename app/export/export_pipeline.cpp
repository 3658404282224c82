// The export pipeline: a composing thread decodes each source once per run
// and composes sheets ahead of the PDF writer, which runs on the calling
// thread, so composing sheet k + 1 overlaps writing sheet k. For Flate an
// encoding thread sits between them and compresses sheet k while k + 1 is
// composed. At most three sheet bitmaps are in flight, whatever the
// document's length; a compressed sheet keeps only its stream.
#include <cstdlib>

#include "export_pipeline.h"

namespace {

constexpr size_t kSheetsInFlight = 3;
// The progress callback runs at least this often while the writer waits.
constexpr Uint64 kProgressIntervalMs = 25;
constexpr const char *kComposeThreadName = "kestro-compose";
constexpr const char *kEncodeThreadName = "kestro-encode";

enum class slot_state { empty, composed, encoded };

struct sheet_slot {
    slot_state state = slot_state::empty;
    kestro_pdf_page page{};
    kestro_pdf_image_stream stream{};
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
    // The state in which the writer takes a sheet: composed, or encoded as well.
    slot_state ready = slot_state::composed;
    sheet_slot slots[kSheetsInFlight];
    bool stopping = false;
    // The caller's decoded source, which the composing thread takes over when
    // it starts; else the writer's own, when it composes in place.
    app_decoded_source inline_decoded{nullptr, SIZE_MAX};
    app_pdf_stats stats{};
    bool canceled = false;
    Uint64 last_progress = 0;
};

sheet_slot &slot_of(export_run *run, uint64_t sheet) {
    return run->slots[sheet % kSheetsInFlight];
}

void free_pixels(kestro_pdf_page *page) {
    std::free(const_cast<uint8_t *>(page->rgb));
    page->rgb = nullptr;
}

void free_sheet(sheet_slot *slot) {
    free_pixels(&slot->page);
    slot->page = kestro_pdf_page{};
    kestro_pdf_image_stream_destroy(&slot->stream);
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

// The slot is the composer's until its state changes, so its fields need no lock.
void hand_over(export_run *run, sheet_slot &slot, const kestro_pdf_page &page, uint32_t dpi,
               kestro_status status) {
    slot.page = page;
    slot.dpi = dpi;
    slot.status = status;
    set_state(run, slot, slot_state::composed);
}

int SDLCALL compose_thread_main(void *data) {
    auto *run = static_cast<export_run *>(data);
    app_decoded_source decoded = run->inline_decoded;
    run->inline_decoded = app_decoded_source{nullptr, SIZE_MAX};
    for (uint64_t sheet = 0; sheet < run->sheet_count; ++sheet) {
        sheet_slot &slot = slot_of(run, sheet);
        if (!wait_for_state(run, slot, slot_state::empty)) break;
        kestro_pdf_page page{};
        uint32_t dpi = 0;
        const kestro_status status = app_compose_sheet(run->request, &decoded, sheet, &page, &dpi);
        hand_over(run, slot, page, dpi, status);
        // The writer gives up at a failed sheet; nothing after it is needed.
        if (status != KESTRO_STATUS_OK) break;
    }
    app_decoded_source_release(&decoded);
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
        if (!wait_for_state(run, slot, slot_state::composed)) break;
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

// False when the caller asked to cancel.
bool report_progress(export_run *run, uint64_t sheets_written) {
    run->last_progress = SDL_GetTicks();
    const app_export_request &request = *run->request;
    if (request.progress == nullptr) return true;
    const app_export_progress progress{sheets_written, run->sheet_count};
    if (request.progress(request.progress_user, &progress)) return true;
    run->canceled = true;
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
        // The writer then also compresses the sheet itself.
        uint32_t dpi = 0;
        kestro_pdf_page composed{};
        const kestro_status status =
            app_compose_sheet(run->request, &run->inline_decoded, sheet, &composed, &dpi);
        hand_over(run, slot, composed, dpi, status);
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
        if (run->changed != nullptr) SDL_BroadcastCondition(run->changed);
        SDL_UnlockMutex(run->lock);
    }
    SDL_WaitThread(run->composer, nullptr);
    SDL_WaitThread(run->encoder, nullptr);
    run->composer = nullptr;
    run->encoder = nullptr;
}

bool start_run(export_run *run) {
    run->lock = SDL_CreateMutex();
    run->changed = SDL_CreateCondition();
    if (run->lock == nullptr || run->changed == nullptr) return false;
    // Without threads the writer composes and compresses each sheet itself: slower, same bytes.
    run->composer = SDL_CreateThread(compose_thread_main, kComposeThreadName, run);
    if (run->composer == nullptr || run->request->encoding != KESTRO_PDF_ENCODING_FLATE) return true;
    run->encoder = SDL_CreateThread(encode_thread_main, kEncodeThreadName, run);
    if (run->encoder != nullptr) {
        run->ready = slot_state::encoded;
        return true;
    }
    // The composer is already under way: stop it, forget what it made and work in place instead.
    stop_workers(run);
    for (sheet_slot &slot : run->slots) {
        free_sheet(&slot);
        slot.state = slot_state::empty;
    }
    run->stopping = false;
    return true;
}

void finish_run(export_run *run) {
    stop_workers(run);
    for (sheet_slot &slot : run->slots)
        free_sheet(&slot);
    app_decoded_source_release(&run->inline_decoded);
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
    run.request = request;
    run.sheet_count = sheets;
    run.last_progress = SDL_GetTicks();
    kestro_status status = KESTRO_STATUS_OUT_OF_MEMORY;
    if (start_run(&run))
        status =
            kestro_pdf_write_stream(destination, sheets, static_cast<kestro_pdf_encoding>(request->encoding),
                                    pipeline_acquire, pipeline_release, &run);
    finish_run(&run);
    if (out != nullptr) {
        out->canceled = run.canceled;
        if (status == KESTRO_STATUS_OK) out->stats = run.stats;
    }
    return status;
}
