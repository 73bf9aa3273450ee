#include "platform/media/sound.h"

#include <canberra.h>

#include <mutex>

namespace platform {

namespace {

std::mutex lock;
std::string last;
ca_context* context = nullptr;
bool contextTried = false;

}  // namespace

void Sound::playSystemSound(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    last = path;
    if (!contextTried) {
        contextTried = true;
        if (ca_context_create(&context) != CA_SUCCESS) context = nullptr;
    }
    // Without a sound service the play fails; a tip sound is not worth a report.
    if (context) ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
}

const std::string& Sound::lastPlayed() {
    return last;
}

}  // namespace platform
