#include "platform/core/diagnostics.h"
#include "platform/media/sound.h"

#include <canberra.h>
#include <dlfcn.h>

#include <iostream>
#include <mutex>

namespace platform {

namespace {

std::mutex lock;
std::string last;
ca_context* context = nullptr;
bool contextTried = false;
bool failureTold = false;

// ALSA's error handler: file, line, function, error number, format, ....
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The sound library plays through ALSA, which writes several lines to the
// error output at every play on a machine without a sound device. Its
// handler is replaced before the first play; the one line of our own says
// it instead. ALSA is looked up at run time: it is the sound library's
// dependency, not ours, and without it there is nothing to silence.
void silenceAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;  // stays loaded: the handler must outlive this call
    auto setHandler = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(ignoreAlsaError);
}

}  // namespace

void Sound::playSystemSound(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    last = path;
    if (!contextTried) {
        contextTried = true;
        silenceAlsa();
        if (ca_context_create(&context) != CA_SUCCESS) context = nullptr;
    }
    const int result =
        context ? ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr) : CA_ERROR_NODRIVER;
    // A tip sound is not worth more than one line in all.
    if (result != CA_SUCCESS && !failureTold) {
        failureTold = true;
        errorLine() << "tip sounds are silent (" << ca_strerror(result) << ")\n";
    }
}

const std::string& Sound::lastPlayed() { return last; }

}  // namespace platform
