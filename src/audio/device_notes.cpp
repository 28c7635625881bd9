#include "audio/device_notes.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// ALSA's snd_lib_error_handler_t: file, line, function, error, format, ...
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

std::atomic<bool> silentSaid{false};

}  // namespace

void QuietAlsaErrors()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true)) {
        return;
    }
    // The handle stays open for the process: SDL opens the same library
    // later, and the handler lives in it.
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) {
        return;  // no ALSA on this machine: nothing to quiet
    }
    auto set = reinterpret_cast<SetAlsaErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) {
        set(&IgnoreAlsaError);
    }
}

void SaySilentRun(const char* reason)
{
    if (silentSaid.exchange(true)) {
        return;
    }
    std::fprintf(stderr, "velmora: no sound device could be opened (%s); the run is silent\n",
                 reason != nullptr && reason[0] != '\0' ? reason : "no reason given");
}
