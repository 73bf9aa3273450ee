#pragma once
// Per-application folders, following the XDG base directories: the caches
// directory, the folder of the user-defaults file and the data folder.

#include <string>

namespace platform {

class Paths {
public:
    // $XDG_CACHE_HOME/<bundle id> (else ~/.cache/<bundle id>). Not created.
    static std::string cachesDirectory();
    // $XDG_CONFIG_HOME/<bundle id> (else ~/.config/<bundle id>). Not created.
    static std::string configDirectory();
    // $XDG_DATA_HOME/<bundle id> (else ~/.local/share/<bundle id>). Not created.
    static std::string dataDirectory();
    // $XDG_DATA_HOME (else ~/.local/share): shared by every application.
    static std::string dataHome();
};

}  // namespace platform
