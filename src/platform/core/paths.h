#pragma once
// Per-application folders, following the XDG base directories: the caches
// directory, the folder of the user-defaults file and the data folder; and
// the folder of the program itself, beside which it finds what it ships with.
// What the application keeps in its own folders is the user's alone: folders
// 0700, files 0600.

#include <string>
#include <vector>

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

    // The folder of the running program (its resolved /proc/self/exe);
    // empty when the system does not say.
    static std::string programDirectory();
    // The first of `relatives` (paths from the program's folder) that
    // exists, made absolute; the first one when none does. An installed
    // program and one in its build folder find their files this way,
    // wherever the folder was moved.
    static std::string besideProgram(const std::vector<std::string>& relatives);
    // Makes the folder, and every missing folder above it, readable by the
    // user alone (0700) whatever the umask; an existing folder of the user's
    // own that others may enter is narrowed. False when it is no folder after.
    static bool makePrivateFolder(const std::string& path);
    // At start: the application's three folders (data, caches, config) made
    // private, and what earlier runs left in them (the web engine's files
    // too) narrowed to the user alone. Links are not followed.
    static void securePrivateFolders();
};

}  // namespace platform
