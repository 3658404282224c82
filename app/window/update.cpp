// The update check's thread, its event and the offer: the check runs once
// per start on its own thread so that a slow network never holds up start-up
// or the interface, and its only visible result is the offer box (or, when the
// browser cannot be opened, one status text).
#include <cstring>

#include "window.h"

namespace {

constexpr const char *kUpdateThreadName = "kestro-update-check";
constexpr size_t kOfferMessageSize = 1200;
constexpr size_t kOfferNotesLimit = 800;
constexpr int kLaterButton = 0;
constexpr int kDownloadButton = 1;

// What the product's web service should see for this build: the download it
// offers is predicted from these two names.
#if defined(__APPLE__)
constexpr const char *kPlatform = "macos";
#elif defined(_WIN32)
constexpr const char *kPlatform = "windows";
#else
constexpr const char *kPlatform = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
constexpr const char *kArchitecture = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr const char *kArchitecture = "arm64";
#else
// The service publishes no build for this processor: the request is refused
// before anything is sent, and the check ends silently.
constexpr const char *kArchitecture = "";
#endif

// Shows the modal offer; opens the download page when the user agrees.
void offer_download(App *app, const app_update_job *job, const char *message) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kLaterButton,
         kestro_text(app->view.locale, KESTRO_TEXT_LATER)},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kDownloadButton,
         kestro_text(app->view.locale, KESTRO_TEXT_DOWNLOAD)},
    };
    const SDL_MessageBoxData box{
        SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        app->view.window,
        kestro_text(app->view.locale, KESTRO_TEXT_UPDATE_TITLE),
        message,
        SDL_arraysize(buttons),
        buttons,
        nullptr,
    };
    int chosen = -1;
    if (!SDL_ShowMessageBox(&box, &chosen) || chosen != kDownloadButton) return;
    if (!SDL_OpenURL(job->result.download_url)) app_set_status_text(app, KESTRO_TEXT_UPDATE_PAGE_FAILED);
}

}  // namespace

app_update_job *app_update_job_create(uint32_t event_type) {
    auto *job = static_cast<app_update_job *>(SDL_calloc(1, sizeof(app_update_job)));
    if (job == nullptr) return nullptr;
    job->event_type = event_type;
    SDL_strlcpy(job->current_version, KESTRO_VERSION, sizeof(job->current_version));
    SDL_strlcpy(job->platform, kPlatform, sizeof(job->platform));
    SDL_strlcpy(job->architecture, kArchitecture, sizeof(job->architecture));
    return job;
}

void app_update_job_destroy(app_update_job *job) {
    SDL_free(job);
}

void app_start_update_check(App *app) {
    if (!app->view.http_ready || app->view.update_check != nullptr) return;
    app_update_job *job = app_update_job_create(app->view.update_event);
    if (job == nullptr) return;
    app->view.update_check = job;
    app->view.update_thread = SDL_CreateThread(app_update_thread_main, kUpdateThreadName, job);
    if (app->view.update_thread == nullptr) {
        app_update_job_destroy(job);
        app->view.update_check = nullptr;
    }
}

int app_update_run(app_update_job *job, kestro_http_post_fn transport, void *user) {
    const kestro_update_request request{job->current_version, job->platform, job->architecture};
    job->status = kestro_update_check(&request, transport, user, &job->result, &job->http_status);
    return app_post_worker_result(job->event_type, job, &job->state) ? 0 : 1;
}

int SDLCALL app_update_thread_main(void *job) {
    return app_update_run(static_cast<app_update_job *>(job), kestro_http_post_json, nullptr);
}

bool app_update_offer_message(const app_update_job *job, kestro_locale locale, char *message, size_t size) {
    if (message != nullptr && size > 0) message[0] = '\0';
    if (job == nullptr || message == nullptr || size == 0) return false;
    if (job->status != KESTRO_STATUS_OK || !job->result.available) return false;
    const kestro_update_result &result = job->result;
    if (result.release_notes[0] == '\0') {
        SDL_snprintf(message, size, kestro_text(locale, KESTRO_TEXT_UPDATE_OFFER), result.latest_version);
        return true;
    }
    // Cut here rather than by the format's precision: the Japanese text has
    // none, and a byte count alone could split a character.
    char notes[kOfferNotesLimit + 1];
    const size_t notes_length = kestro_utf8_prefix_length(result.release_notes, kOfferNotesLimit);
    SDL_memcpy(notes, result.release_notes, notes_length);
    notes[notes_length] = '\0';
    SDL_snprintf(message, size, kestro_text(locale, KESTRO_TEXT_UPDATE_OFFER_NOTES), result.latest_version,
                 notes);
    return true;
}

void app_handle_update_event(App *app, app_update_job *job) {
    if (job == nullptr || job != app->view.update_check) return;
    if (app->view.update_thread != nullptr) {
        SDL_WaitThread(app->view.update_thread, nullptr);
        app->view.update_thread = nullptr;
    }
    SDL_SetAtomicInt(&job->state, APP_JOB_CONSUMED);
    char message[kOfferMessageSize];
    if (app_update_offer_message(job, app->view.locale, message, sizeof(message)))
        offer_download(app, job, message);
    app->view.update_check = nullptr;
    app_update_job_destroy(job);
}
