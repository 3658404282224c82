// The custom events that carry a worker's job record to the main thread.
#include "platform.h"

bool app_push_job_event(uint32_t type, void *record) {
    SDL_Event event{};
    event.type = type;
    event.user.type = type;
    event.user.data1 = record;
    return SDL_PushEvent(&event);
}

bool app_post_worker_result(uint32_t type, void *job, SDL_AtomicInt *state) {
    const bool posted = app_push_job_event(type, job);
    SDL_SetAtomicInt(state, posted ? APP_JOB_POSTED : APP_JOB_UNPOSTED);
    return posted;
}
