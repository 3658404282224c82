// Light paper in the preview: the toggle, and the tiles and cut profiles of
// dark images made again from their pixels with the lightness inverted (or
// as they are, once the toggle is off again). The tiles hold no pixels the
// CPU can read back, so the file is decoded again, one image at a time, on a
// thread of its own; the main thread only copies the finished pixels into
// the image's existing textures, a band at a time, so the tiles keep their
// size and place and the window stays responsive.
#include "workspace.h"

struct app_light_paper_job {
    SDL_Thread *thread;
    SDL_AtomicInt canceled;
    SDL_AtomicInt done;
    uint32_t event_type;
    uint64_t set_id;
    char *path;
    kestro_source_identity identity;  // what the file must still be
    bool check_identity;
    uint32_t width;
    uint32_t height;
    bool light;              // inverted (true) or as they are
    SDL_PixelFormat format;  // the tiles'
    // The results: the pixels in the tiles' format, and the cut profile of
    // what is printed (height bytes, from malloc). `surface` may be a view
    // of `decoded`'s pixels.
    SDL_Surface *surface;
    SDL_Surface *decoded;
    uint8_t *profile;
    kestro_status status;
    // On the main thread: the next band to copy into the strips.
    size_t next_tile;
    uint32_t next_row;
};

namespace {

// The profile of the pixels as printed: a light print is cut where it is
// blank, exactly as tolvane-export cuts it.
kestro_status take_profile(app_light_paper_job *job) {
    const SDL_Surface *surface = job->surface;
    const auto *pixels = static_cast<const uint8_t *>(surface->pixels);
    const auto pitch = static_cast<size_t>(surface->pitch);
    kestro_cut_profile_scan scan{};
    kestro_status status = KESTRO_STATUS_OK;
    if (job->light) {
        status = app_scan_inverted_profile(pixels, job->width, job->height, pitch, &job->canceled, &scan);
    } else {
        status = kestro_cut_profile_scan_begin(&scan, job->width, job->height);
        if (status == KESTRO_STATUS_OK)
            status = kestro_cut_profile_scan_feed(&scan, pixels, 0, job->height, pitch);
    }
    if (status == KESTRO_STATUS_OK) {
        job->profile = scan.profile;
        scan.profile = nullptr;
    }
    kestro_cut_profile_scan_end(&scan);
    return status;
}

// Red and blue change places in every pixel, alpha stays.
void swap_red_and_blue(SDL_Surface *surface) {
    for (int y = 0; y < surface->h; ++y) {
        uint8_t *pixel = static_cast<uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (int x = 0; x < surface->w; ++x, pixel += 4) {
            const uint8_t red = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = red;
        }
    }
}

// The pixels in the tiles' format. Renderers commonly keep B, G, R, A where
// the decoder wrote R, G, B, A: those are turned in place, sparing a second
// copy of a long capture.
kestro_status in_tile_format(app_light_paper_job *job) {
    SDL_Surface *decoded = job->surface;
    if (decoded->format == job->format) return KESTRO_STATUS_OK;
    SDL_Surface *converted = nullptr;
    if (decoded->format == SDL_PIXELFORMAT_ABGR8888 && job->format == SDL_PIXELFORMAT_ARGB8888) {
        swap_red_and_blue(decoded);
        converted =
            SDL_CreateSurfaceFrom(decoded->w, decoded->h, job->format, decoded->pixels, decoded->pitch);
        if (converted == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
        // The view's pixels stay the decoded surface's, freed after it.
        job->decoded = decoded;
    } else {
        converted = SDL_ConvertSurface(decoded, job->format);
        if (converted == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
        SDL_DestroySurface(decoded);
    }
    job->surface = converted;
    return KESTRO_STATUS_OK;
}

kestro_status read_pixels(app_light_paper_job *job) {
    kestro_image_info info{};
    kestro_source_identity identity{};
    kestro_status status = app_decode_source(job->path, &job->canceled, &info, &job->surface, &identity);
    if (status != KESTRO_STATUS_OK) return status;
    if ((job->check_identity && !kestro_source_identity_equal(&identity, &job->identity)) ||
        info.width != job->width || info.height != job->height)
        return KESTRO_STATUS_SOURCE_CHANGED;
    if (status = take_profile(job); status != KESTRO_STATUS_OK) return status;
    if (job->light)
        kestro_lightness_invert_rgba(static_cast<uint8_t *>(job->surface->pixels), job->width, job->height,
                                     static_cast<size_t>(job->surface->pitch));
    return in_tile_format(job);
}

int SDLCALL light_paper_main(void *data) {
    auto *job = static_cast<app_light_paper_job *>(data);
    job->status = read_pixels(job);
    SDL_SetAtomicInt(&job->done, 1);
    // Only wakes the loop, which looks at `done` on every turn anyway.
    app_push_job_event(job->event_type, job);
    return 0;
}

void destroy_job(app_light_paper_job *job) {
    if (job == nullptr) return;
    SDL_WaitThread(job->thread, nullptr);
    SDL_DestroySurface(job->surface);
    SDL_DestroySurface(job->decoded);
    SDL_free(job->profile);
    SDL_free(job->path);
    SDL_free(job);
}

uint64_t index_of_set(const App *app, uint64_t id) {
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (app->workspace.tile_sets[i].id == id) return i;
    return app->workspace.tile_set_count;
}

bool wants_light(const App *app, size_t index) {
    return app->workspace.light_paper && kestro_document_dark_background(app->workspace.document, index);
}

bool out_of_step(const App *app, size_t index) {
    const app_tile_set &set = app->workspace.tile_sets[index];
    return (set.light != wants_light(app, index) || set.light_partial) && !set.light_failed &&
           set.tile_count > 0 && set.tiles[0].texture != nullptr;
}

app_light_paper_job *start_job(App *app, size_t index) {
    const app_tile_set &set = app->workspace.tile_sets[index];
    auto *job = static_cast<app_light_paper_job *>(SDL_calloc(1, sizeof(app_light_paper_job)));
    if (job == nullptr) return nullptr;
    job->event_type = app->view.light_paper_event;
    job->set_id = set.id;
    job->path = SDL_strdup(set.path);
    job->check_identity =
        kestro_document_source_identity(app->workspace.document, index, &job->identity) == KESTRO_STATUS_OK;
    job->width = set.width;
    job->height = set.height;
    job->light = wants_light(app, index);
    job->format = set.tiles[0].texture->format;
    if (job->path != nullptr) job->thread = SDL_CreateThread(light_paper_main, "kestro-light", job);
    if (job->thread == nullptr) {
        destroy_job(job);
        return nullptr;
    }
    return job;
}

// Rows copied to a strip at a time, a few megabytes of a wide capture.
constexpr uint32_t kUploadRows = 512;
// The main thread's share of a turn spent copying; the rest waits for the next turn.
constexpr Uint64 kUploadBudgetNs = 6'000'000;

// The set the read is for, while it still wants what was read: its index,
// or the count when it has gone or wants otherwise.
uint64_t wanted_set(const App *app, const app_light_paper_job &job) {
    const uint64_t index = index_of_set(app, job.set_id);
    if (index == app->workspace.tile_set_count || job.light != wants_light(app, index))
        return app->workspace.tile_set_count;
    return index;
}

// Copies the pixels into the image's strips, a band of rows at a time until
// the turn's share is spent: a long capture never holds the window for more
// than a frame. The set is marked part way first, so that a copy of its
// record an edit takes meanwhile is read again whole when it comes back.
// True when every strip is full; false when more remain or it failed
// (`failed` then says so).
bool upload_some(app_light_paper_job *job, app_tile_set &set, bool *failed) {
    set.light_partial = true;
    const SDL_Surface *surface = job->surface;
    const auto *pixels = static_cast<const uint8_t *>(surface->pixels);
    const size_t pixel_size = SDL_BYTESPERPIXEL(surface->format);
    const Uint64 deadline = SDL_GetTicksNS() + kUploadBudgetNs;
    while (job->next_tile < set.tile_count) {
        const app_tile &tile = set.tiles[job->next_tile];
        const uint32_t rows = SDL_min(kUploadRows, tile.height - job->next_row);
        const SDL_Rect band{0, static_cast<int>(job->next_row), static_cast<int>(tile.width),
                            static_cast<int>(rows)};
        const uint8_t *first =
            pixels + size_t{tile.y + job->next_row} * size_t(surface->pitch) + size_t{tile.x} * pixel_size;
        if (!SDL_UpdateTexture(tile.texture, &band, first, surface->pitch)) {
            *failed = true;
            return false;
        }
        job->next_row += rows;
        if (job->next_row == tile.height) {
            ++job->next_tile;
            job->next_row = 0;
        }
        if (SDL_GetTicksNS() >= deadline) break;
    }
    return job->next_tile == set.tile_count;
}

// The strips are full: the source's cut profile goes in place of its old
// one, and the layout is cut on it.
void put_in_place(App *app, app_light_paper_job *job, uint64_t index) {
    app_tile_set &set = app->workspace.tile_sets[index];
    set.light = job->light;
    set.light_partial = false;
    if (kestro_document_set_cut_profile(app->workspace.document, index, job->profile, job->height) ==
        KESTRO_STATUS_OK)
        job->profile = nullptr;
    app_rebuild_layout(app, APP_LAYOUT_SCROLL_KEPT, APP_LAYOUT_FAILURE_KEEPS);
    app_request_frame(app);
}

// Takes a finished read one turn's share further. True once the job is
// over: in place, failed, or dropped because its image has gone or the
// toggle no longer wants it (the next step then starts the one wanted now).
bool take_further(App *app, app_light_paper_job *job) {
    const uint64_t index = wanted_set(app, *job);
    if (index == app->workspace.tile_set_count) return true;
    app_tile_set &set = app->workspace.tile_sets[index];
    if (job->status != KESTRO_STATUS_OK) {
        if (job->status != KESTRO_STATUS_CANCELED) set.light_failed = true;
        return true;
    }
    bool failed = false;
    if (upload_some(job, set, &failed)) {
        put_in_place(app, job, index);
        return true;
    }
    if (failed) set.light_failed = true;
    return failed;
}

}  // namespace

void app_toggle_light_paper(App *app) {
    app->workspace.light_paper = !app->workspace.light_paper;
    app_save_settings(app);
    app_set_status_text(
        app, app->workspace.light_paper ? KESTRO_TEXT_LIGHT_PAPER_ON : KESTRO_TEXT_LIGHT_PAPER_OFF);
    app_request_frame(app);
}

void app_light_paper_step(App *app) {
    if (app == nullptr) return;
    app_light_paper_job *job = app->workspace.light_job;
    if (job != nullptr) {
        if (SDL_GetAtomicInt(&job->done) == 0) {
            // A read the toggle no longer wants stops early.
            if (wanted_set(app, *job) == app->workspace.tile_set_count) SDL_SetAtomicInt(&job->canceled, 1);
            return;
        }
        // An import shares the decoders and rebuilds the layout as it ends: its images follow after it.
        if (app->import.busy) return;
        SDL_WaitThread(job->thread, nullptr);
        job->thread = nullptr;
        if (!take_further(app, job)) {
            // More to copy: the loop comes back at once rather than after an idle wait.
            app_push_job_event(job->event_type, job);
            return;
        }
        destroy_job(job);
        app->workspace.light_job = nullptr;
    }
    if (app->import.busy) return;
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i) {
        if (!out_of_step(app, i)) continue;
        app->workspace.light_job = start_job(app, i);
        // Without a thread the image stays as it is rather than being tried on every turn.
        if (app->workspace.light_job == nullptr) app->workspace.tile_sets[i].light_failed = true;
        return;
    }
}

bool app_light_paper_pending(const App *app) {
    if (app == nullptr) return false;
    if (app->workspace.light_job != nullptr) return true;
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (out_of_step(app, i)) return true;
    return false;
}

void app_light_paper_settle(App *app) {
    if (app == nullptr) return;
    while (!app->import.busy && app_light_paper_pending(app)) {
        if (app->workspace.light_job != nullptr) SDL_WaitThread(app->workspace.light_job->thread, nullptr);
        if (app->workspace.light_job != nullptr) app->workspace.light_job->thread = nullptr;
        app_light_paper_step(app);
    }
}

void app_light_paper_stop(App *app) {
    if (app == nullptr || app->workspace.light_job == nullptr) return;
    SDL_SetAtomicInt(&app->workspace.light_job->canceled, 1);
    destroy_job(app->workspace.light_job);
    app->workspace.light_job = nullptr;
}
