#pragma once
// Short sounds through the desktop's sound service; silently nothing when
// there is none.

#include <string>

namespace platform {

class Sound {
public:
    static void playSystemSound(const std::string& path);
    // The path of the sound last asked for (tests read it).
    static const std::string& lastPlayed();
};

}  // namespace platform
