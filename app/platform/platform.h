// The platform room: what the application asks of the system and of SDL's
// event queue, with no window and no document. Path lists, the hang-up
// signals, the system's language and paper, the interface font, the events
// that carry a worker's job back to the main thread, and cutting UTF-8 text.
// It uses only the core; every other room may use it.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "kestro.h"

inline constexpr size_t APP_PATH_SIZE = 4096;

// Paths (path_batch.cpp).
// An owned list of paths; a non-null `error` means its producer failed.
struct path_batch {
    char **items;
    uint64_t count;
    uint64_t capacity;
    char *error;
};
bool path_batch_append(path_batch *batch, const char *path);
void path_batch_destroy(path_batch *batch);

// Job events (job_events.cpp).
// The `state` of every record that travels with a custom event.
enum app_job_state : int {
    APP_JOB_RUNNING = 0,
    APP_JOB_POSTED = 1,
    APP_JOB_UNPOSTED = 2,
    APP_JOB_CONSUMED = 3,
};
// Pushes the custom event of type `type` that carries a job record in data1;
// false when the queue refused it. Safe on any thread.
bool app_push_job_event(uint32_t type, void *record);
// A worker thread's last step: posts its job and records in `state` whether
// that worked. Storing after the push is safe only because the main thread
// joins the worker before it reads the job. True when the event went out.
bool app_post_worker_result(uint32_t type, void *job, SDL_AtomicInt *state);

// The system's language and paper (locale.cpp).
// The interface language: TOLVANE_LANG (or KESTROREADER_LANG), else the
// system's first preferred language, else English.
kestro_locale app_system_locale(void);
// The paper a locale's LC_PAPER names ("" for the environment's): US Letter
// for the sizes glibc gives en_US or en_CA, A4 otherwise and wherever the
// system has no such category.
uint32_t app_paper_for_locale(const char *name);
uint32_t app_system_paper(void);

// The interface font (ui_font.cpp): the one shipped with the executable, else
// a system font; null when none opens. Needs TTF_Init.
TTF_Font *app_open_ui_font(void);

// Window units (window_units.cpp), for a window shown at `display_scale`
// device pixels per logical unit.
// Window coordinates per logical unit: the scale on X11, 1 where the window system counts in points.
float app_window_units_per_logical(SDL_Window *window, float display_scale);
int app_logical_to_window_units(SDL_Window *window, float display_scale, int logical);
int app_window_units_to_logical(SDL_Window *window, float display_scale, int window_units);

// Signals (signals.cpp). After SDL_Init: SIGHUP and SIGQUIT end the run as
// SIGTERM does, with its clean-up, unless they are ignored already.
void app_forward_hangup_signals(void);

// Puts the calling thread at the lowest scheduling priority, below every
// other task (SCHED_IDLE, else nice 19), for work that may only use cores
// nothing else wants. False when the system refused both.
bool app_thread_run_idle(void);
