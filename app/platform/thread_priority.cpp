#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __APPLE__
#include <pthread.h>
#endif

#include "platform.h"

bool app_thread_run_idle(void) {
#ifdef __APPLE__
    return pthread_set_qos_class_self_np(QOS_CLASS_BACKGROUND, 0) == 0;
#else
    // On Linux both calls act on the calling thread alone, not the whole process.
    const sched_param lowest{};
    if (sched_setscheduler(0, SCHED_IDLE, &lowest) == 0) return true;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19) == 0;
#endif
}
