// The import pipeline: batches of paths decoded on up to two decode threads,
// one file each, each result committed on the main thread in batch order as
// full-width texture strips, a document source with its row prints and cut
// profile, and the layout built again when the last file of a batch has been
// decided. A long PNG travels in bands: its decode thread takes each band's
// row prints and cut profile, and the main thread uploads the band into its
// strip between frames and frees it, so the whole decoded image never exists
// at once. In a batch on the software renderer, whose strips are plain
// memory, the main thread offers each strip to the decoder as soon as the
// image's size is known, and the decoder writes its bands into it.
#include <cstdio>

#include "import.h"

namespace {

constexpr const char *kDecodeThreadName = "kestro-image-decode";
constexpr const char *kHelperThreadName = "kestro-image-help";
// Rows per band: a few megabytes for a phone or desktop capture, so the bands
// in flight stay a small share of a long image.
constexpr uint32_t kBandRows = 512;
// The shortest time between two steps of an image's progress on screen.
constexpr Uint64 kBandProgressIntervalMs = 33;

// --- Batches -----------------------------------------------------------------

bool is_current(const App *app, const app_import_job *job) {
    return job != nullptr && kestro_import_result_should_commit(app->import.generation, job->generation,
                                                                app_cancel_requested(&job->canceled));
}

app_import_job *oldest_job(const App *app) {
    return app->import.job_count > 0 ? app->import.jobs[0] : nullptr;
}

size_t current_jobs(const App *app) {
    size_t count = 0;
    for (size_t i = 0; i < app->import.job_count; ++i)
        count += is_current(app, app->import.jobs[i]) ? 1 : 0;
    return count;
}

bool import_in_flight_for_current_generation(const App *app) {
    return current_jobs(app) > 0;
}

uint32_t running_decoders(const App *app) {
    uint32_t count = 0;
    for (size_t i = 0; i < app->import.job_count; ++i)
        count += app->import.jobs[i]->thread != nullptr ? 1 : 0;
    return count;
}

// The pipeline keeps its own copies: the producer frees its batch as soon as it has handed it over.
bool copy_batch_paths(path_batch *into, const path_batch &batch) {
    for (uint64_t i = 0; i < batch.count; ++i) {
        const char *path = batch.items[i];
        if (path == nullptr || path[0] == '\0' || !path_batch_append(into, path)) return false;
    }
    return true;
}

template <typename... Args>
void show_formatted(App *app, kestro_text_id id, Args... args) {
    char text[APP_STATUS_TEXT_SIZE];
    std::snprintf(text, sizeof(text), kestro_text(app->view.locale, id), args...);
    app_set_status(app, text);
}

void show_progress(App *app) {
    app->import.percent_shown = app_import_percent(app);
    app->import.progress_shown_at = SDL_GetTicks();
    show_formatted(app, KESTRO_TEXT_PROCESSING, static_cast<size_t>(app->import.next + 1),
                   static_cast<size_t>(app->import.paths.count), app->import.percent_shown);
}

app_import_job *job_create(App *app, const char *path) {
    auto *job = static_cast<app_import_job *>(SDL_calloc(1, sizeof(app_import_job)));
    if (job == nullptr) return nullptr;
    job->generation = app->import.generation;
    job->path = SDL_strdup(path);
    job->event_type = app->view.import_event;
    job->band_rows = kBandRows;
    job->span_rows = app_renderer_max_texture_size(app->view.renderer);
    job->bands = app_band_queue_create();
    if (job->bands != nullptr) job->bands->wake_event = app->view.band_event;
    job->turn = SDL_CreateSemaphore(0);
    job->ahead_pixel_limit = app->import.ahead_pixels;
    job->strip_format = app->import.strip_format;
    // Alone, a file's decoder is the one busy thread and the main thread
    // converts its bands alongside; in a batch the decoders keep the cores
    // busy and the main thread makes the strips for them all, so each
    // converts its own, into the strip itself where strips are plain memory.
    job->convert_bands = app->import.paths.count > 1;
    if (job->path == nullptr || job->bands == nullptr || job->turn == nullptr) {
        app_import_job_destroy(job);
        return nullptr;
    }
    return job;
}

// The job now at the front of the window is the next to be committed: a
// large image that waited for its turn decodes now.
void make_oldest(App *app) {
    app_import_job *job = oldest_job(app);
    if (job == nullptr || job->oldest) return;
    job->oldest = true;
    SDL_SignalSemaphore(job->turn);
}

// Takes a job out of the window; the caller frees it, and makes the next one
// the oldest once it has.
void remove_job(App *app, size_t index) {
    for (size_t i = index + 1; i < app->import.job_count; ++i)
        app->import.jobs[i - 1] = app->import.jobs[i];
    app->import.jobs[--app->import.job_count] = nullptr;
}

// Starts a decode thread on one path, behind the jobs in flight; false when
// the job or the thread cannot be made. A free decoder with no file left for
// it is lent before the thread starts: lent afterwards, it can come too late
// for a file the thread decodes at once.
bool start_decode(App *app, const char *path, bool lend_help) {
    app_import_job *job = job_create(app, path);
    if (job == nullptr) return false;
    if (lend_help) SDL_SetAtomicInt(&job->help, APP_IMPORT_HELP_WANTED);
    const size_t index = app->import.job_count++;
    app->import.jobs[index] = job;
    job->thread = SDL_CreateThread(app_import_thread_main, kDecodeThreadName, job);
    if (job->thread != nullptr) return true;
    app->import.jobs[--app->import.job_count] = nullptr;
    app_import_job_destroy(job);
    return false;
}

// Starts the batch's next files while a decoder is free and the window has
// room; `settling` files have left the window but are not counted as done
// yet. A file that cannot start behind others is not skipped: it starts
// again, or is reported, once it is the next to be committed.
void start_files(App *app, size_t settling) {
    if (!app->import.busy) return;
    const uint32_t decoders = SDL_max(app->import.decoders, 1u);
    while (app->import.job_count < APP_IMPORT_WINDOW && running_decoders(app) < decoders) {
        const size_t ahead = current_jobs(app) + settling;
        const uint64_t index = app->import.next + ahead;
        if (index >= app->import.paths.count) return;
        const bool last_file = index + 1 == app->import.paths.count;
        const bool decoder_left_over = running_decoders(app) + 1 < decoders;
        if (start_decode(app, app->import.paths.items[index], last_file && decoder_left_over)) continue;
        if (ahead > 0) return;
        app_import_report_skip(app, app->import.paths.items[index], KESTRO_STATUS_OUT_OF_MEMORY);
        ++app->import.skipped;
        ++app->import.next;
    }
}

// A decoder that no file is left for helps the one still decoding: at the end
// of a batch the last image would otherwise decode on one core alone, and a
// capture opened by itself never has company.
void lend_free_decoder(App *app) {
    if (!app->import.busy || running_decoders(app) >= SDL_max(app->import.decoders, 1u)) return;
    for (size_t i = 0; i < app->import.job_count; ++i) {
        app_import_job *job = app->import.jobs[i];
        if (job->thread != nullptr && is_current(app, job)) {
            SDL_CompareAndSwapAtomicInt(&job->help, APP_IMPORT_HELP_NONE, APP_IMPORT_HELP_WANTED);
            return;
        }
    }
}

void fill_window(App *app) {
    start_files(app, 0);
    lend_free_decoder(app);
    make_oldest(app);
}

// A batch that restored the last session puts the panes back where they stood.
void finish_restore(App *app) {
    if (app->import.restore.image_count == 0) return;
    app_set_pane_scrolls(app, app->import.restore.preview_scroll, app->import.restore.editor_scroll);
    kestro_session_destroy(&app->import.restore);
}

// Moves the batch's images, in their order, to where it was asked to go.
void place_batch(App *app) {
    const uint64_t first = app->import.batch_first, count = app->workspace.tile_set_count;
    if (app->import.insert_at >= first || first > count) return;
    for (uint64_t k = first; k < count; ++k) {
        const uint64_t target = app->import.insert_at + (k - first);
        for (uint64_t at = k; at > target; --at)
            app_swap_images(app, static_cast<size_t>(at - 1), static_cast<size_t>(at));
    }
}

// Builds the layout for everything imported so far; the summary reports either the result or why it failed.
void finish_batch(App *app) {
    place_batch(app);
    const size_t joins = app_merge_overlaps(app);
    const kestro_status layout_status =
        app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_HIDES);
    const bool restored = app->import.restore.image_count > 0;
    finish_restore(app);
    if (layout_status != KESTRO_STATUS_OK) {
        show_formatted(app, KESTRO_TEXT_LAYOUT_FAILED, kestro_status_text(app->view.locale, layout_status));
    } else {
        const kestro_locale locale = app->view.locale;
        char images[64], pages[64], joined[64];
        kestro_count_text(locale, KESTRO_COUNT_IMAGES, static_cast<size_t>(app->workspace.tile_set_count),
                          images, sizeof images);
        kestro_count_text(locale, KESTRO_COUNT_PAGES, app->workspace.layout.page_count, pages, sizeof pages);
        kestro_count_text(locale, KESTRO_COUNT_OVERLAPS_JOINED, joins, joined, sizeof joined);
        char text[APP_STATUS_TEXT_SIZE];
        if (restored)
            std::snprintf(text, sizeof(text), kestro_text(locale, KESTRO_TEXT_SESSION_RESTORED), images,
                          pages);
        else if (joins > 0)
            std::snprintf(text, sizeof(text), kestro_text(locale, KESTRO_TEXT_IMPORT_SUMMARY_JOINS),
                          static_cast<size_t>(app->import.imported), static_cast<size_t>(app->import.skipped),
                          images, pages, joined);
        else
            std::snprintf(text, sizeof(text), kestro_text(locale, KESTRO_TEXT_IMPORT_SUMMARY),
                          static_cast<size_t>(app->import.imported), static_cast<size_t>(app->import.skipped),
                          images, pages);
        app_import_report_append(app, text, sizeof(text));
        app_set_status(app, text);
    }
    app->import.busy = false;
    path_batch_destroy(&app->import.paths);
    app->import.next = 0;
    app_edit_commit(app, KESTRO_EDIT_ADD_IMAGES);
}

// --- Bands -------------------------------------------------------------------

// Converts the band straight into the strip the main thread offered for its
// rows; false when none is offered, and the band travels as it is.
bool write_into_strip(app_import_job *job, const SDL_Surface *band, uint32_t first_row) {
    app_strip_destination strip{};
    if (!app_band_queue_destination(job->bands, first_row, static_cast<uint32_t>(band->h), &strip))
        return false;
    uint8_t *rows = strip.pixels + size_t{first_row - strip.first_row} * strip.pitch;
    return SDL_ConvertPixels(band->w, band->h, band->format, band->pixels, band->pitch, job->strip_format,
                             rows, static_cast<int>(strip.pitch));
}

// The rows' fingerprints and cut profile are taken here, off the main thread,
// which makes every strip and is the one that two decode threads keep busy; on
// the decode thread the band is still in cache. Bands come here in row order,
// from the decoder or from its helper.
bool finish_band(app_import_job *job, SDL_Surface *band, uint32_t first_row) {
    const auto rows = static_cast<uint32_t>(band->h);
    const auto *pixels = static_cast<const uint8_t *>(band->pixels);
    const auto pitch = static_cast<size_t>(band->pitch);
    const bool fits = band->w == static_cast<int>(job->info.width) && first_row < job->info.height &&
                      rows <= job->info.height - first_row;
    if (fits)
        app_scan_decoded_rows(pixels, job->info.width, first_row, rows, pitch, job->prints, &job->profile);
    else
        job->band_refused = true;
    if (fits && job->convert_bands && write_into_strip(job, band, first_row)) {
        SDL_DestroySurface(band);
        return app_band_queue_push(job->bands, app_import_band{nullptr, first_row, rows});
    }
    // Should the conversion fail, the main thread converts the rows as it uploads them.
    if (job->convert_bands && band->format != job->strip_format) {
        if (SDL_Surface *converted = SDL_ConvertSurface(band, job->strip_format); converted != nullptr) {
            SDL_DestroySurface(band);
            band = converted;
        }
    }
    return app_band_queue_push(job->bands, app_import_band{band, first_row, rows});
}

// Finishes the bands its decoder hands over, in order, until the decoder has
// no more; should the main thread stop taking them, the decoder is stopped too.
int SDLCALL help_decoder(void *data) {
    auto *job = static_cast<app_import_job *>(data);
    app_import_band band{};
    while (app_band_queue_wait_pop(job->handoff, &band)) {
        if (!finish_band(job, band.pixels, band.first_row)) {
            app_band_queue_cancel(job->handoff);
            return 1;
        }
    }
    return 0;
}

// Without a helper the decoder simply goes on alone.
void start_helper(app_import_job *job) {
    job->handoff = app_band_queue_create();
    if (job->handoff != nullptr) {
        // One band waiting keeps the helper busy; a long capture's bands are
        // megabytes each, and every one more held would raise its peak memory.
        job->handoff->limit = 1;
        job->helper = SDL_CreateThread(help_decoder, kHelperThreadName, job);
    }
    if (job->helper != nullptr) {
        SDL_SetAtomicInt(&job->help, APP_IMPORT_HELP_GIVEN);
        return;
    }
    SDL_SetAtomicInt(&job->help, APP_IMPORT_HELP_NONE);
    app_band_queue_destroy(job->handoff);
    job->handoff = nullptr;
}

// Waits for the helper to finish the bands handed to it, or, when the decode
// failed, only for it to stop; false when it could not hand them all over.
bool stop_helper(app_import_job *job, kestro_status decode_status) {
    if (job->helper == nullptr) return true;
    if (decode_status == KESTRO_STATUS_OK)
        app_band_queue_finish(job->handoff);
    else
        app_band_queue_cancel(job->handoff);
    int helped = 0;
    SDL_WaitThread(job->helper, &helped);
    job->helper = nullptr;
    return helped == 0;
}

// Once a decoder is free with no file left for it, it finishes this decoder's
// bands while this one goes on unfiltering the next.
bool deliver_band(void *context, SDL_Surface *band, uint32_t first_row) {
    auto *job = static_cast<app_import_job *>(context);
    if (job->helper == nullptr && SDL_GetAtomicInt(&job->help) == APP_IMPORT_HELP_WANTED) start_helper(job);
    if (job->helper == nullptr) return finish_band(job, band, first_row);
    return app_band_queue_push(job->handoff,
                               app_import_band{band, first_row, static_cast<uint32_t>(band->h)});
}

// The most bands an image this tall arrives in: bands end every `band_rows`
// rows and at every multiple of `span_rows`.
size_t most_bands(uint32_t height, uint32_t band_rows, uint32_t span_rows) {
    return size_t{height / band_rows} + size_t{height / span_rows} + 1;
}

// Decodes a long PNG into the job's band queue; false, with nothing handed
// over, when the file is for the whole-image decoder instead.
bool decode_in_bands(app_import_job *job, const app_source_bytes &bytes, const kestro_image_info &info,
                     kestro_status *out_status) {
    if (job->bands == nullptr || info.format != KESTRO_IMAGE_FORMAT_PNG || info.height <= job->band_rows)
        return false;
    SDL_IOStream *stream = SDL_IOFromConstMem(bytes.data, bytes.size);
    if (stream == nullptr) return false;
    // The main thread reads the size with the first band it takes.
    job->info = info;
    job->identity = bytes.identity;
    // Without prints the image simply stays apart from its neighbours.
    job->prints = static_cast<kestro_row_print *>(SDL_malloc(info.height * sizeof(kestro_row_print)));
    // Without a profile the image is cut as if it had none.
    kestro_cut_profile_scan_begin(&job->profile, info.width, info.height);
    // A small image, which may be decoded ahead of its turn, hands over all of
    // its rows and its decoder returns, rather than waiting with its last band
    // until the image before it is committed.
    if (uint64_t{info.width} * info.height <= job->ahead_pixel_limit)
        app_band_queue_hold(job->bands, most_bands(info.height, job->band_rows, job->span_rows) + 1);
    // The size goes ahead of the rows, so that the first strip may be ready
    // for them to be written into by the time the first band is.
    if (job->convert_bands) app_band_queue_push(job->bands, app_import_band{nullptr, 0, 0});
    const app_png_bands out{job->band_rows, job->span_rows, deliver_band, job, &job->canceled};
    kestro_status status = app_decode_png_bands(stream, &info, &out);
    if (!stop_helper(job, status) && status == KESTRO_STATUS_OK) status = KESTRO_STATUS_IO_ERROR;
    SDL_CloseIO(stream);
    if (status == KESTRO_STATUS_UNSUPPORTED_FORMAT) {
        job->identity = kestro_source_identity{};
        job->info = kestro_image_info{};
        SDL_free(job->prints);
        job->prints = nullptr;
        kestro_cut_profile_scan_end(&job->profile);
        job->band_refused = false;
        return false;
    }
    // The info stays as the main thread read it with the first band; a failure is told by the status.
    job->streamed = true;
    *out_status = status;
    return true;
}

// A large image decodes only once its job is the next to be committed: behind
// another one it would sit decoded, whole or as inflated rows, beside the
// image before it. False when the job was canceled while it waited.
bool wait_for_turn(app_import_job *job, const app_source_bytes &bytes) {
    kestro_image_info probed{};
    // A file the probe refuses is refused by the checks that follow, with their status.
    if (kestro_image_probe_memory(bytes.data, bytes.size, &probed) != KESTRO_STATUS_OK) return true;
    if (job->turn == nullptr || uint64_t{probed.width} * probed.height <= job->ahead_pixel_limit) return true;
    SDL_WaitSemaphore(job->turn);
    return !app_cancel_requested(&job->canceled);
}

// Reads the file once, so that its identity and fingerprint come from the
// bytes its pixels are decoded from, and decodes it in bands or whole.
kestro_status decode_job(app_import_job *job) {
    app_source_bytes bytes{};
    kestro_status status = app_source_read(job->path, &job->canceled, &bytes);
    if (status != KESTRO_STATUS_OK) return status;
    kestro_image_info info{};
    status = wait_for_turn(job, bytes) ? app_check_image_bytes(&bytes, &info) : KESTRO_STATUS_CANCELED;
    if (status == KESTRO_STATUS_OK && !decode_in_bands(job, bytes, info, &status)) {
        status = app_decode_checked_bytes(&bytes, &info, &job->canceled, &job->surface);
        if (status == KESTRO_STATUS_OK) {
            job->info = info;
            job->identity = bytes.identity;
        }
    }
    app_source_bytes_release(&bytes);
    return status;
}

}  // namespace

// The main thread's side of a streamed image: its strips as they fill, each
// strip one tile a column.
struct app_import_intake {
    kestro_tile_span *spans;
    size_t span_count;
    app_tile *tiles;
    size_t tile_count;  // tiles made so far, whole strips of them
    size_t columns;     // tiles a strip
    uint32_t width;
    uint32_t height;
    uint32_t rows_taken;
    kestro_status failure;  // why the strips cannot be made; OK while they can
    // The strips' pixel format, and a band converted to it when it is not the decoded one.
    SDL_PixelFormat format;
    uint8_t *converted;
    size_t converted_size;
    // The decoder writes its bands into the strips themselves, which are plain memory.
    bool in_place;
};

namespace {

void intake_destroy(app_import_intake *intake) {
    if (intake == nullptr) return;
    SDL_free(intake->converted);
    app_destroy_texture_tiles(intake->tiles, intake->tile_count);
    SDL_free(intake->spans);
    SDL_free(intake);
}

// The format SDL_CreateTextureFromSurface picks for decoded pixels on this
// renderer, so strips made band by band are stored, and drawn, as strips of a
// whole image are.
SDL_PixelFormat strip_format(SDL_Renderer *renderer) {
    SDL_Surface *probe = SDL_CreateSurface(1, 1, SDL_PIXELFORMAT_ABGR8888);
    SDL_Texture *texture = probe != nullptr ? SDL_CreateTextureFromSurface(renderer, probe) : nullptr;
    const Sint64 format = texture != nullptr ? SDL_GetNumberProperty(SDL_GetTextureProperties(texture),
                                                                     SDL_PROP_TEXTURE_FORMAT_NUMBER, 0)
                                             : 0;
    SDL_DestroyTexture(texture);
    SDL_DestroySurface(probe);
    // Bands are converted four bytes a pixel; any other choice keeps the decoded format.
    const auto chosen = static_cast<SDL_PixelFormat>(format);
    return format != 0 && SDL_BYTESPERPIXEL(chosen) == 4 ? chosen : SDL_PIXELFORMAT_ABGR8888;
}

// The software renderer keeps a texture as plain memory, which locking hands out.
bool strips_in_memory(SDL_Renderer *renderer) {
    const char *name = SDL_GetRendererName(renderer);
    return name != nullptr && SDL_strcmp(name, SDL_SOFTWARE_RENDERER) == 0;
}

// Plans the tiles of the image the job's first band belongs to; the
// failure says why it cannot be shown.
app_import_intake *intake_create(App *app, const app_import_job &job) {
    auto *intake = static_cast<app_import_intake *>(SDL_calloc(1, sizeof(app_import_intake)));
    if (intake == nullptr) return nullptr;
    const kestro_image_info &info = job.info;
    const uint32_t max_size = app_renderer_max_texture_size(app->view.renderer);
    intake->width = info.width;
    intake->height = info.height;
    intake->format = job.strip_format;
    size_t count = 0;
    intake->failure = kestro_texture_plan(info.width, info.height, max_size, nullptr, 0, &count);
    if (intake->failure == KESTRO_STATUS_OK && count >= APP_TILE_COUNT_LIMIT)
        intake->failure = KESTRO_STATUS_TOO_LARGE;
    if (intake->failure != KESTRO_STATUS_OK) return intake;
    intake->spans = static_cast<kestro_tile_span *>(SDL_malloc(count * sizeof(kestro_tile_span)));
    intake->tiles = static_cast<app_tile *>(SDL_calloc(count, sizeof(app_tile)));
    if (intake->spans == nullptr || intake->tiles == nullptr) {
        intake->failure = KESTRO_STATUS_OUT_OF_MEMORY;
        return intake;
    }
    intake->failure =
        kestro_texture_plan(info.width, info.height, max_size, intake->spans, count, &intake->span_count);
    intake->columns = (size_t{info.width} + max_size - 1) / max_size;
    // The decoder writes whole rows, which only a strip of one tile holds.
    intake->in_place = job.convert_bands && strips_in_memory(app->view.renderer) && intake->columns == 1;
    return intake;
}

// The first tile of the strip the rows starting at `first_row` go into; the
// strip's tiles are made when its first rows arrive. Null for rows that
// belong to no next strip, or, with the failure set, when a tile cannot be made.
const app_tile *strip_for(App *app, app_import_intake *intake, uint32_t first_row) {
    if (intake->tile_count > 0) {
        const app_tile &first = intake->tiles[intake->tile_count - intake->columns];
        if (first_row >= first.y && first_row < first.y + first.height) return &first;
    }
    if (intake->tile_count + intake->columns > intake->span_count ||
        intake->spans[intake->tile_count].y != first_row)
        return nullptr;
    const SDL_TextureAccess access =
        intake->in_place ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC;
    const size_t first = intake->tile_count;
    for (size_t column = 0; column < intake->columns; ++column) {
        const kestro_tile_span span = intake->spans[first + column];
        SDL_Texture *texture = SDL_CreateTexture(app->view.renderer, intake->format, access,
                                                 static_cast<int>(span.width), static_cast<int>(span.height));
        if (texture == nullptr) {
            intake->failure = KESTRO_STATUS_OUT_OF_MEMORY;
            return nullptr;
        }
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
        intake->tiles[intake->tile_count++] = {texture, span.y, span.height, span.x, span.width};
    }
    return &intake->tiles[first];
}

// Uploads a band's rows, `row` rows into their strip, into each of the
// strip's tiles, converting them first when the strip keeps another format.
bool upload_band(app_import_intake *intake, const app_tile *strip, int row, const SDL_Surface *band) {
    const auto *pixels = static_cast<const uint8_t *>(band->pixels);
    int pitch = band->pitch;
    if (intake->format != band->format) {
        const size_t converted_pitch = size_t{4} * static_cast<size_t>(band->w);
        const size_t size = converted_pitch * static_cast<size_t>(band->h);
        if (size > intake->converted_size) {
            SDL_free(intake->converted);
            intake->converted = static_cast<uint8_t *>(SDL_malloc(size));
            intake->converted_size = intake->converted != nullptr ? size : 0;
        }
        pitch = static_cast<int>(converted_pitch);
        if (intake->converted == nullptr ||
            !SDL_ConvertPixels(band->w, band->h, band->format, band->pixels, band->pitch, intake->format,
                               intake->converted, pitch))
            return false;
        pixels = intake->converted;
    }
    // The strip's format has four bytes a pixel.
    for (size_t column = 0; column < intake->columns; ++column) {
        const app_tile &tile = strip[column];
        const SDL_Rect rect{0, row, static_cast<int>(tile.width), band->h};
        if (!SDL_UpdateTexture(tile.texture, &rect, pixels + size_t{4} * tile.x, pitch)) return false;
    }
    return true;
}

// Makes the strip the image's next rows go into and offers it to the
// decoder: called with the image's size and as each strip fills, so the
// strip is always a new one.
void offer_strip(App *app, app_import_job *job) {
    app_import_intake *intake = job->intake;
    if (!intake->in_place || intake->rows_taken >= intake->height) return;
    const app_tile *strip = strip_for(app, intake, intake->rows_taken);
    if (strip == nullptr) return;
    void *pixels = nullptr;
    int pitch = 0;
    if (!SDL_LockTexture(strip->texture, nullptr, &pixels, &pitch)) return;
    app_band_queue_offer(job->bands,
                         app_strip_destination{static_cast<uint8_t *>(pixels), static_cast<size_t>(pitch),
                                               strip->y, strip->height});
}

// A band of decoded rows is available: rows first_row .. first_row + rows -
// 1 of the image, their prints and profile taken; either RGBA to be
// uploaded, or already written into their strip. A band with neither rows
// nor pixels brings the image's size ahead of its rows.
void take_band(App *app, app_import_job *job, const app_import_band &band) {
    if (job->intake == nullptr) job->intake = intake_create(app, *job);
    app_import_intake *intake = job->intake;
    if (intake == nullptr || intake->failure != KESTRO_STATUS_OK) return;
    if (band.pixels == nullptr && band.rows == 0) {
        offer_strip(app, job);
        return;
    }
    const uint32_t first_row = band.first_row;
    const uint32_t rows = band.pixels != nullptr ? static_cast<uint32_t>(band.pixels->h) : band.rows;
    const app_tile *strip = strip_for(app, intake, first_row);
    if (intake->failure != KESTRO_STATUS_OK) return;
    bool taken =
        strip != nullptr && first_row == intake->rows_taken && rows <= strip->y + strip->height - first_row;
    if (taken && band.pixels != nullptr)
        taken = band.pixels->w == static_cast<int>(intake->width) &&
                upload_band(intake, strip, static_cast<int>(first_row - strip->y), band.pixels);
    if (!taken) {
        intake->failure = KESTRO_STATUS_CORRUPT_IMAGE;
        return;
    }
    intake->rows_taken += rows;
    if (intake->rows_taken < strip->y + strip->height) return;
    if (intake->in_place) SDL_UnlockTexture(strip->texture);
    offer_strip(app, job);
}

// Takes every band waiting in the job's queue; bands of a canceled or
// outdated job are only freed.
void take_bands_of(App *app, app_import_job *job) {
    if (job == nullptr || job->bands == nullptr) return;
    const bool wanted = is_current(app, job);
    app_import_band band{};
    while (app_band_queue_pop(job->bands, &band)) {
        if (wanted) take_band(app, job, band);
        SDL_DestroySurface(band.pixels);
    }
}

// The bands' progress, shown when it moves, but no more often than every
// kBandProgressIntervalMs: a frame for every band would take the main thread
// from the bands themselves.
void show_band_progress(App *app) {
    if (!app->import.busy || app_import_percent(app) == app->import.percent_shown ||
        SDL_GetTicks() - app->import.progress_shown_at < kBandProgressIntervalMs)
        return;
    show_progress(app);
}

// Commits a streamed image whose bands have all been taken: its strips, its
// source and the prints and profile taken on the way.
kestro_status commit_streamed_image(App *app, app_import_job *job) {
    app_import_intake *intake = job->intake;
    // A size the renderer cannot hold, or memory it lacks, is no fault of the file.
    if (intake != nullptr && intake->failure != KESTRO_STATUS_OK) return intake->failure;
    if (intake == nullptr || job->band_refused || intake->rows_taken != intake->height ||
        intake->tile_count != intake->span_count)
        return KESTRO_STATUS_CORRUPT_IMAGE;
    app_decoded_image image{job->path,     intake->width, intake->height, job->identity,
                            &job->profile, job->prints,   nullptr};
    const kestro_status status = app_add_decoded_image(app, &image, intake->tiles, intake->tile_count);
    // The prints are the document's once it took them; otherwise they stay the job's.
    job->prints = image.prints;
    if (status != KESTRO_STATUS_OK) return status;
    intake->tiles = nullptr;
    intake->tile_count = 0;
    return KESTRO_STATUS_OK;
}

kestro_status commit_job(App *app, app_import_job *job) {
    if (job->status != KESTRO_STATUS_OK) return job->status;
    if (job->streamed) return commit_streamed_image(app, job);
    return app_commit_decoded_image(app, job->path, &job->info, job->surface);
}

// The image of the last session that batch index `index` brings back; null
// for a file of the batch that is no such image.
const kestro_session_image *restored_image(const App *app, uint64_t index) {
    return index < app->import.restore.image_count ? &app->import.restore.images[index] : nullptr;
}

// Commits one returned job of the batch: its image, or its line in the report.
void record_result(App *app, app_import_job *job) {
    const kestro_session_image *restored = restored_image(app, app->import.next);
    kestro_status status = job->status;
    // A file that is no longer what the last session showed is not shown in its place.
    if (status == KESTRO_STATUS_OK && restored != nullptr &&
        !kestro_source_identity_equal(&job->identity, &restored->identity))
        status = KESTRO_STATUS_SOURCE_CHANGED;
    if (status == KESTRO_STATUS_OK) status = commit_job(app, job);
    const bool committed = status == KESTRO_STATUS_OK;
    // Export and Print compare the file with this before they read it again.
    if (committed)
        app_set_source_identity(app, app->workspace.tile_set_count - 1, job->identity);
    else
        app_import_report_skip(app, job->path, status);
    if (committed && restored != nullptr)
        app_restore_session_breaks(app, app->workspace.tile_set_count - 1, *restored);
    ++(committed ? app->import.imported : app->import.skipped);
    ++app->import.next;
}

// Settles, in batch order, the next job to commit and every job behind it
// that has returned too; results from before a Clear are only freed.
void settle_returned_jobs(App *app) {
    while (app->import.job_count > 0 && app->import.jobs[0]->thread == nullptr) {
        app_import_job *job = app->import.jobs[0];
        remove_job(app, 0);
        // The decoder that is free now starts on the next file before this one's strips are made.
        start_files(app, is_current(app, job) ? 1 : 0);
        // The last bands may still be queued behind its event.
        take_bands_of(app, job);
        if (is_current(app, job)) {
            record_result(app, job);
            // Each file's step, as when the files come one at a time, even when the next one is already in.
            if (app->import.next < app->import.paths.count) show_progress(app);
        }
        app_import_job_destroy(job);
        // Only now, with this image's memory freed, may a large one behind it decode.
        make_oldest(app);
    }
    // Outside a batch (a late result after a Clear) nothing more starts.
    if (app->import.busy && app->import.paths.count > 0) app_start_next_import(app);
    // The bands queued in the meantime are taken last, so that the decoder
    // just started is already at work; a decoder waiting for room goes on at once.
    app_take_decoded_bands(app);
}

}  // namespace

// --- Public operations -------------------------------------------------------

void app_import_init(App *app) {
    app->import.generation = 1;
    app->import.decoders = app_import_decoder_count();
    app->import.ahead_pixels = APP_IMPORT_AHEAD_PIXELS;
    kestro_import_queue_init(&app->import.drop_queue);
}

void app_import_reset(App *app) {
    app->import.generation = kestro_import_generation_next(app->import.generation);
    app_cancel_import_jobs(app);
    path_batch_destroy(&app->import.paths);
    app->import.busy = false;
    app->import.next = 0;
    app->import.imported = 0;
    app->import.skipped = 0;
    kestro_import_queue_destroy(&app->import.drop_queue);
    kestro_import_queue_init(&app->import.drop_queue);
    app->import.drop_rejected = false;
    kestro_session_destroy(&app->import.restore);
}

void app_import_destroy(App *app) {
    app_stop_import_jobs(app);
    path_batch_destroy(&app->import.paths);
    kestro_import_queue_destroy(&app->import.drop_queue);
    kestro_session_destroy(&app->import.restore);
}

void app_import_drop_begin(App *app) {
    kestro_import_queue_begin(&app->import.drop_queue);
    app->import.drop_rejected = false;
}

bool app_import_drop_add(App *app, const char *path) {
    if (kestro_import_queue_add(&app->import.drop_queue, path) == KESTRO_STATUS_OK) return true;
    app->import.drop_rejected = true;
    return false;
}

void app_complete_drop_batch(App *app) {
    kestro_import_queue_complete(&app->import.drop_queue);
    if (app->import.drop_rejected) {
        app_set_status_text(app, KESTRO_TEXT_DROP_REJECTED);
    } else {
        const path_batch batch{app->import.drop_queue.items, app->import.drop_queue.count,
                               app->import.drop_queue.capacity, nullptr};
        app_import_batch(app, &batch);
    }
    kestro_import_queue_destroy(&app->import.drop_queue);
    kestro_import_queue_init(&app->import.drop_queue);
    app->import.drop_rejected = false;
}

void app_import_batch(App *app, const path_batch *batch) {
    app_import_batch_at(app, batch, UINT64_MAX);
}

void app_import_batch_at(App *app, const path_batch *batch, uint64_t insert_at) {
    if (batch != nullptr && batch->error != nullptr) {
        app_set_status_text(app, KESTRO_TEXT_FILE_DIALOG_ERROR);
        return;
    }
    if (batch == nullptr || batch->count == 0) {
        app_set_status_text(app, KESTRO_TEXT_IMPORT_CANCELED);
        return;
    }
    // A thread still finishing a job from before a Clear does not block: its result will be dropped.
    if (import_in_flight_for_current_generation(app) || app->import.paths.count > 0) {
        app_set_status_text(app, KESTRO_TEXT_IMPORT_BUSY);
        return;
    }
    app->import.busy = true;
    if (!copy_batch_paths(&app->import.paths, *batch)) {
        path_batch_destroy(&app->import.paths);
        app->import.busy = false;
        app_set_status_text(app, KESTRO_TEXT_QUEUE_OUT_OF_MEMORY);
        return;
    }
    app->import.next = 0;
    app->import.imported = 0;
    app->import.skipped = 0;
    app->import.batch_first = app->workspace.tile_set_count;
    app->import.insert_at = insert_at;
    app_import_report_reset(app);
    app->import.strip_format = strip_format(app->view.renderer);
    // The whole batch is one edit: one undo takes every image it added.
    app_edit_begin(app);
    app_start_next_import(app);
}

void app_import_restore(App *app, kestro_session *session, const path_batch *more) {
    path_batch batch{};
    bool listed = true;
    for (size_t i = 0; listed && i < session->image_count; ++i)
        listed = path_batch_append(&batch, session->images[i].path);
    for (uint64_t i = 0; listed && more != nullptr && i < more->count; ++i)
        listed = path_batch_append(&batch, more->items[i]);
    if (!listed) {
        path_batch_destroy(&batch);
        kestro_session_destroy(session);
        app_set_status_text(app, KESTRO_TEXT_QUEUE_OUT_OF_MEMORY);
        return;
    }
    kestro_session_destroy(&app->import.restore);
    app->import.restore = *session;
    *session = kestro_session{};
    app_import_batch(app, &batch);
    path_batch_destroy(&batch);
    // A batch refused before it started restores nothing later.
    if (!app->import.busy) kestro_session_destroy(&app->import.restore);
}

bool app_import_cancel(App *app) {
    if (!app->import.busy) return false;
    // The files in flight belong to an older generation now: their decoders
    // stop at their next band and their results are dropped.
    app->import.generation = kestro_import_generation_next(app->import.generation);
    app_cancel_import_jobs(app);
    path_batch_destroy(&app->import.paths);
    app->import.next = 0;
    kestro_session_destroy(&app->import.restore);
    place_batch(app);
    app_merge_overlaps(app);
    app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_HIDES);
    app->import.busy = false;
    app_set_status_text(app, KESTRO_TEXT_IMPORT_CANCELED);
    // The images committed before the cancel are the batch's edit.
    app_edit_commit(app, KESTRO_EDIT_ADD_IMAGES);
    return true;
}

void app_start_next_import(App *app) {
    fill_window(app);
    if (current_jobs(app) > 0) {
        // The handler of the decode under way calls back here when it returns.
        show_progress(app);
        return;
    }
    // Behind decoders from before a Clear, the batch's first file starts once they return.
    if (app->import.job_count > 0 && app->import.next < app->import.paths.count) return;
    finish_batch(app);
}

int SDLCALL app_import_thread_main(void *data) {
    auto *job = static_cast<app_import_job *>(data);
    if (job == nullptr) return 1;
    // A pipe or device is refused before anything opens it: an open could block this thread for good.
    job->status = app_check_source_file(job->path);
    if (job->status == KESTRO_STATUS_OK) job->status = decode_job(job);
    return app_post_worker_result(job->event_type, job, &job->state) ? 0 : 1;
}

void app_handle_import_event(App *app, app_import_job *job) {
    size_t index = 0;
    while (index < app->import.job_count && app->import.jobs[index] != job)
        ++index;
    if (job == nullptr || index == app->import.job_count || job->thread == nullptr) return;
    SDL_WaitThread(job->thread, nullptr);
    job->thread = nullptr;
    SDL_SetAtomicInt(&job->state, APP_JOB_CONSUMED);
    if (index == 0) {
        settle_returned_jobs(app);
        return;
    }
    // Decoded ahead of its turn, it waits for the jobs before it; one from
    // before a Clear is freed at once and makes room.
    if (!is_current(app, job)) {
        remove_job(app, index);
        app_import_job_destroy(job);
    }
    fill_window(app);
}

app_import_job *app_lost_import_result(const App *app) {
    for (size_t i = 0; i < app->import.job_count; ++i) {
        app_import_job *job = app->import.jobs[i];
        if (job->thread != nullptr && SDL_GetAtomicInt(&job->state) == APP_JOB_UNPOSTED) return job;
    }
    return nullptr;
}

void app_import_job_destroy(app_import_job *job) {
    if (job == nullptr) return;
    SDL_DestroySemaphore(job->turn);
    SDL_free(job->prints);
    kestro_cut_profile_scan_end(&job->profile);
    app_band_queue_destroy(job->bands);
    app_band_queue_destroy(job->handoff);
    intake_destroy(job->intake);
    SDL_DestroySurface(job->surface);
    SDL_free(job->path);
    SDL_free(job);
}

void app_take_decoded_bands(App *app) {
    if (app == nullptr) return;
    // Bands of the files behind the oldest are uploaded too, between the
    // oldest's bands: their strips are ready when their turn comes.
    for (size_t i = 0; i < app->import.job_count; ++i)
        take_bands_of(app, app->import.jobs[i]);
    show_band_progress(app);
}

void app_cancel_import_job(app_import_job *job) {
    if (job == nullptr) return;
    SDL_SetAtomicInt(&job->canceled, 1);
    app_band_queue_cancel(job->bands);
    // A decoder waiting for its turn wakes, sees the flag and stops.
    if (job->turn != nullptr) SDL_SignalSemaphore(job->turn);
}

void app_cancel_import_jobs(App *app) {
    if (app == nullptr) return;
    for (size_t i = 0; i < app->import.job_count; ++i)
        app_cancel_import_job(app->import.jobs[i]);
}

void app_stop_import_jobs(App *app) {
    if (app == nullptr) return;
    // A decoder waiting for room in its band queue, or for its turn, returns once canceled.
    app_cancel_import_jobs(app);
    for (size_t i = 0; i < app->import.job_count; ++i) {
        SDL_WaitThread(app->import.jobs[i]->thread, nullptr);
        app->import.jobs[i]->thread = nullptr;
        app_import_job_destroy(app->import.jobs[i]);
        app->import.jobs[i] = nullptr;
    }
    app->import.job_count = 0;
}

uint32_t app_import_decoder_count(void) {
    return SDL_GetNumLogicalCPUCores() >= 2 ? 2 : 1;
}

uint32_t app_import_percent(const App *app) {
    const size_t total = app->import.paths.count;
    if (total == 0) return 0;
    const app_import_job *job = oldest_job(app);
    const bool current = job != nullptr && job->generation == app->import.generation;
    const app_import_intake *intake = current ? job->intake : nullptr;
    if (intake == nullptr || intake->height == 0 || app->import.next >= total)
        return kestro_progress_percent(app->import.next, total);
    // Counted in rows of the current image, so that its bands move the percentage.
    const unsigned __int128 done =
        static_cast<unsigned __int128>(app->import.next) * intake->height + intake->rows_taken;
    const unsigned __int128 all = static_cast<unsigned __int128>(total) * intake->height;
    return static_cast<uint32_t>(done * 100 / all);
}

bool app_import_streamed_image(const App *app, app_streamed_image *out) {
    if (out != nullptr) *out = app_streamed_image{};
    // The oldest job is the one whose bands the main thread takes.
    if (app == nullptr || out == nullptr || !is_current(app, oldest_job(app))) return false;
    const app_import_intake *intake = oldest_job(app)->intake;
    if (intake == nullptr || intake->failure != KESTRO_STATUS_OK || intake->tiles == nullptr) return false;
    *out = app_streamed_image{intake->tiles, intake->tile_count, intake->width, intake->height,
                              intake->rows_taken};
    return true;
}
