// Preloaded into the program, makes Qt's Wayland event threads late, as on a
// machine whose processors are all busy: they wake late from every wait and are
// slow to handle each event they dispatch. The main thread then runs ahead of them,
// into the moments where their shutdown can hang and a window's teardown can crash.
// The process also takes a while to end, so that their late work is still done.
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace {

template<typename Function>
Function next(const char *name, const char *version)
{
    // The versioned lookup, as a plain one can find glibc's older compatibility symbol.
    void *symbol = dlvsym(RTLD_NEXT, name, version);
    return reinterpret_cast<Function>(symbol ? symbol : dlsym(RTLD_NEXT, name));
}

void lateInAWaylandEventThread(std::chrono::milliseconds delay)
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::string_view(name).starts_with("WaylandEventThr"))
        std::this_thread::sleep_for(delay);
}

} // namespace

extern "C" int pthread_cond_wait(pthread_cond_t *condition, pthread_mutex_t *mutex)
{
    using CondWait = int (*)(pthread_cond_t *, pthread_mutex_t *);
    static const auto wait = next<CondWait>("pthread_cond_wait", "GLIBC_2.3.2");
    const int result = wait(condition, mutex);
    lateInAWaylandEventThread(std::chrono::milliseconds(30));
    return result;
}

// libwayland calls each event's handler through libffi's ffi_call; its call
// description is passed on untouched.
extern "C" void ffi_call(void *cif, void (*function)(), void *result, void **arguments)
{
    using FfiCall = void (*)(void *, void (*)(), void *, void **);
    // libffi comes with Qt's Wayland plugin, loaded after this library: it is not
    // among the libraries that a lookup of the next definition searches, but it is
    // among those that libwayland, its caller, depends on.
    static const auto call = reinterpret_cast<FfiCall>(
        dlsym(dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD), "ffi_call"));
    lateInAWaylandEventThread(std::chrono::milliseconds(200));
    call(cif, function, result, arguments);
}

extern "C" void _Exit(int status) noexcept
{
    using Exit = void (*)(int);
    static const auto end = next<Exit>("_Exit", "GLIBC_2.2.5");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    end(status);
    __builtin_unreachable();
}
