// SIGHUP (a closed terminal) and SIGQUIT end a run the way SIGTERM does: SDL
// turns SIGTERM into a quit event, after which an export stops and removes
// its temporary file. Left at their defaults they would end the process at
// once and leave that file behind.
#include <signal.h>

#include "platform.h"

namespace {

void SDLCALL forward_as_terminate(int /*signal*/) {
    // raise is async-signal-safe; SDL's own SIGTERM handler takes it from here.
    raise(SIGTERM);
}

void forward(int signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) return;
    // A signal ignored on purpose (nohup) stays ignored.
    if (current.sa_handler == SIG_IGN) return;
    struct sigaction forwarding {};
    forwarding.sa_handler = forward_as_terminate;
    sigemptyset(&forwarding.sa_mask);
    forwarding.sa_flags = SA_RESTART;
    sigaction(signal_number, &forwarding, nullptr);
}

}  // namespace

void app_forward_hangup_signals(void) {
    forward(SIGHUP);
    forward(SIGQUIT);
}
