// Preloaded into the program, makes Qt's Wayland event threads wake late from
// every wait, as on a machine whose processors are all busy: the main thread then
// runs ahead of them, into the moments where their shutdown can hang.
#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace {

using CondWait = int (*)(pthread_cond_t *, pthread_mutex_t *);

CondWait realCondWait()
{
    // The versioned lookup, as a plain one can find glibc's older compatibility symbol.
    static const auto wait = [] {
        void *symbol = dlvsym(RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2");
        return reinterpret_cast<CondWait>(symbol ? symbol : dlsym(RTLD_NEXT, "pthread_cond_wait"));
    }();
    return wait;
}

bool isWaylandEventThread()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string_view(name).starts_with("WaylandEventThr");
}

} // namespace

extern "C" int pthread_cond_wait(pthread_cond_t *condition, pthread_mutex_t *mutex)
{
    const int result = realCondWait()(condition, mutex);
    if (isWaylandEventThread())
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return result;
}
