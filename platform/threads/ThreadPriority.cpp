#include "platform/threads/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::threads {

namespace {
constexpr int kBackgroundNice = 10;
}

bool LowerCurrentThreadPriority()
{
    sched_param param{};
    param.sched_priority = 0;
    const bool batch = ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &param) == 0;
    // On Linux the nice value belongs to the thread named by its id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    const bool nice = ::setpriority(PRIO_PROCESS, tid, kBackgroundNice) == 0;
    return batch && nice;
}

}  // namespace platform::threads
