// Reading the images' text while the window waits: one image at a time, its
// file decoded again on a thread of its own and read by engines at the
// lowest priority, so that the window, an import or any other program never
// waits for it. An import or an export stops it, and it starts again on the
// image it was reading once they are done; an export reads what is left
// itself, on every core.
#include <cstring>
#include <new>

#include "text.h"

struct app_text_job {
    SDL_Thread *thread = nullptr;
    SDL_AtomicInt done{};
    SDL_AtomicInt cancel{};
    SDL_AtomicInt rows_read{};
    uint64_t image_id = 0;
    char *path = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    kestro_source_identity identity{};
    bool has_identity = false;
    uint8_t *cut_profile = nullptr;  // a copy of the source's, or null
    char languages[32] = {};
    bool idle = true;
    kestro_source_words words{};
    kestro_status status = KESTRO_STATUS_OK;
};

namespace {

constexpr const char *kReadThreadName = "kestro-text";
constexpr Uint32 kReadRestPollMs = 25;

void free_job(app_text_job *job) {
    if (job == nullptr) return;
    SDL_free(job->path);
    SDL_free(job->cut_profile);
    kestro_source_words_destroy(&job->words);
    delete job;
}

// The image must still be the one the document holds: words read from an
// edited file would land on the wrong lines.
kestro_status decode_for_reading(app_text_job *job, SDL_Surface **image) {
    kestro_image_info info{};
    kestro_source_identity now{};
    const kestro_status status = app_decode_source(job->path, &job->cancel, &info, image, &now);
    if (status != KESTRO_STATUS_OK) return status;
    if (info.width != job->width || info.height != job->height ||
        (job->has_identity && !kestro_source_identity_equal(&now, &job->identity)))
        return KESTRO_STATUS_SOURCE_CHANGED;
    return KESTRO_STATUS_OK;
}

int SDLCALL read_job_main(void *data) {
    auto *job = static_cast<app_text_job *>(data);
    if (job->idle) app_thread_run_idle();
    SDL_Surface *image = nullptr;
    job->status = decode_for_reading(job, &image);
    if (job->status == KESTRO_STATUS_OK) {
        const app_image_reading reading{.engine = app_tesseract_engine(),
                                        .languages = job->languages,
                                        .rgba = static_cast<const uint8_t *>(image->pixels),
                                        .width = job->width,
                                        .height = job->height,
                                        .pitch = static_cast<size_t>(image->pitch),
                                        .cut_profile = job->cut_profile,
                                        .idle_priority = job->idle,
                                        .cancel = &job->cancel,
                                        .rows_read = &job->rows_read};
        job->status = app_read_image_words(&reading, &job->words);
    }
    SDL_DestroySurface(image);
    SDL_SetAtomicInt(&job->done, 1);
    return 0;
}

// The job for image `index`, not yet started; null when memory ran out.
app_text_job *make_job(const App *app, size_t index, bool idle) {
    auto *job = new (std::nothrow) app_text_job;
    if (job == nullptr) return nullptr;
    const app_tile_set &set = app->workspace.tile_sets[index];
    const kestro_source &source = app->workspace.document->sources[index];
    job->image_id = set.id;
    job->path = SDL_strdup(set.path);
    job->width = set.width;
    job->height = set.height;
    job->has_identity =
        kestro_document_source_identity(app->workspace.document, index, &job->identity) == KESTRO_STATUS_OK;
    if (source.cut_profile != nullptr && source.cut_profile_rows == source.height) {
        job->cut_profile = static_cast<uint8_t *>(SDL_malloc(source.cut_profile_rows));
        if (job->cut_profile != nullptr)
            SDL_memcpy(job->cut_profile, source.cut_profile, source.cut_profile_rows);
    }
    SDL_strlcpy(job->languages, app_text_languages(app), sizeof job->languages);
    job->idle = idle;
    if (job->path == nullptr) {
        free_job(job);
        return nullptr;
    }
    return job;
}

bool start_job(app_text_job *job) {
    job->thread = SDL_CreateThread(read_job_main, kReadThreadName, job);
    return job->thread != nullptr;
}

bool job_finished(const app_text_job *job) {
    return SDL_GetAtomicInt(const_cast<SDL_AtomicInt *>(&job->done)) != 0;
}

// Takes the words of a finished job. An image that cannot be read (its file
// changed or went) is kept as read without words, so that it is not tried
// again and again; a stopped one is read again later.
void take_job(App *app, app_text_job *job) {
    SDL_WaitThread(job->thread, nullptr);
    job->thread = nullptr;
    if (job->status != KESTRO_STATUS_CANCELED) {
        if (job->status != KESTRO_STATUS_OK) kestro_source_words_destroy(&job->words);
        app_text_store(app, job->image_id, job->languages, &job->words);
    }
    free_job(job);
}

size_t first_unread(const App *app) {
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i)
        if (app_text_words_of(app, i) == nullptr) return i;
    return SIZE_MAX;
}

// Whether searchable text or a find asks for the text: a look at two flags, no file touched.
bool reading_asked(const App *app) {
    return app->workspace.searchable_text || app->text.wanted_for_find;
}

bool reading_wanted(const App *app) {
    return reading_asked(app) && app_ocr_languages_installed(app_text_languages(app), nullptr, 0);
}

// The share of the document's rows read, counting the image being read.
uint32_t percent_read(const App *app) {
    uint64_t all = 0, read = 0;
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i) {
        all += app->workspace.tile_sets[i].height;
        if (app_text_words_of(app, i) != nullptr) read += app->workspace.tile_sets[i].height;
    }
    if (app->text.job != nullptr) read += static_cast<uint64_t>(SDL_GetAtomicInt(&app->text.job->rows_read));
    return all == 0 ? 100 : static_cast<uint32_t>(SDL_min(read * 100 / all, uint64_t{99}));
}

void show_progress(App *app) {
    if (app->text.job == nullptr) {
        if (app->text.percent_shown != UINT32_MAX) {
            app->text.percent_shown = UINT32_MAX;
            if (app_text_all_read(app)) app_set_status_text(app, KESTRO_TEXT_TEXT_READ);
        }
        return;
    }
    const uint32_t percent = percent_read(app);
    if (percent == app->text.percent_shown) return;
    app->text.percent_shown = percent;
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, KESTRO_TEXT_READING_TEXT), percent);
    app_set_status(app, text);
}

}  // namespace

void app_text_want_for_find(App *app, bool wanted) {
    app->text.wanted_for_find = wanted;
}

void app_text_stop_reading(App *app) {
    app_text_job *job = app->text.job;
    if (job == nullptr) return;
    SDL_SetAtomicInt(&job->cancel, 1);
    take_job(app, job);
    app->text.job = nullptr;
}

void app_text_update(App *app) {
    if (app->text.job != nullptr && job_finished(app->text.job)) {
        take_job(app, app->text.job);
        app->text.job = nullptr;
    }
    const bool held = app->import.busy || !app->workspace.layout_ready;
    if (app->text.job != nullptr && (held || !reading_wanted(app))) app_text_stop_reading(app);
    // Telling what is read resolves the languages, which looks at the language data on disk: an idle
    // turn with nothing asked for does neither.
    if (app->text.job == nullptr && !held && reading_asked(app)) {
        const size_t next = first_unread(app);
        if (next != SIZE_MAX && reading_wanted(app)) {
            app_text_job *job = make_job(app, next, true);
            if (job != nullptr && start_job(job))
                app->text.job = job;
            else
                free_job(job);
        }
    }
    show_progress(app);
}

kestro_status app_text_read_rest(App *app, app_text_progress_fn progress, void *user) {
    app_text_stop_reading(app);
    for (size_t next = first_unread(app); next != SIZE_MAX; next = first_unread(app)) {
        app_text_job *job = make_job(app, next, false);
        if (job == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
        if (!start_job(job)) {
            read_job_main(job);
        } else {
            app->text.job = job;
            while (!job_finished(job)) {
                if (progress != nullptr && !progress(user, percent_read(app)))
                    SDL_SetAtomicInt(&job->cancel, 1);
                SDL_Delay(kReadRestPollMs);
            }
            app->text.job = nullptr;
        }
        const kestro_status status = job->status;
        // An export must not go on without the text it asked for: missing
        // language data or memory fail it. A changed file is the export's own
        // check to make, and reads as an image without words here.
        const bool failed = status != KESTRO_STATUS_OK && status != KESTRO_STATUS_SOURCE_CHANGED;
        if (failed) job->status = KESTRO_STATUS_CANCELED;
        take_job(app, job);
        if (failed) return status;
    }
    return KESTRO_STATUS_OK;
}
