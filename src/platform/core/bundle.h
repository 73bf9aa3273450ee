#pragma once
// An application package: a folder with Info.plist (XML or binary), its
// resources at the top level or in subfolders, and the string table
// "Localizable.strings".

#include "platform/core/json.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Bundle {
public:
    explicit Bundle(std::string path);

    // The largest files of the package that are read whole; a larger one is
    // refused as unreadable.
    static constexpr std::size_t kMaxInfoPlistBytes = 1u << 20;
    static constexpr std::size_t kMaxStringsBytes = 4u << 20;

    // The application's own package. Until set, an empty package.
    static Bundle& main();
    static void setMain(const std::string& path);

    const std::string& bundlePath() const { return path_; }
    // Resources lie in the package folder itself.
    const std::string& resourcePath() const { return path_; }
    // "file:///…/": the resource folder as a file URL ending in "/".
    std::string resourceURL() const;

    // Info.plist as read when the package was opened (an empty object when
    // it is missing or unreadable).
    const Json& infoDictionary() const { return info_; }
    // Whether Info.plist was read as a dictionary: a package without one
    // cannot be started.
    bool infoRead() const { return infoRead_; }
    // What was wrong with the package's files when it was opened, one line
    // each naming the file and the cause: Info.plist not read or without
    // "CFBundleIdentifier", a string table that was refused. Empty when all
    // was well (a package without a string table is well).
    const std::vector<std::string>& problems() const { return problems_; }
    std::optional<Json> objectForInfoDictionaryKey(const std::string& key) const;
    std::string bundleIdentifier() const;

    // The real path of the file a "file:" URL names (query and fragment
    // aside) when, with links and ".." resolved, it is a regular file inside
    // the package folder; absent for anything else, so nothing outside the
    // package is reached through it.
    std::optional<std::string> fileInside(const std::string& fileUrl) const;

    // Path of "<directory>/<name>.<type>" when that file exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& directory = "") const;

    // The text of `key` in the string table, or the key itself.
    std::string localizedString(const std::string& key) const;

private:
    std::string path_;
    void readInfo();
    void readStrings();

    Json info_ = Json::object();
    bool infoRead_ = false;
    std::vector<std::string> problems_;
    std::map<std::string, std::string> strings_;
};

// Parses the text of a strings file ("key" = "value"; with comments);
// entries that cannot be read are skipped.
std::map<std::string, std::string> parseStringsFile(const std::string& text);

// Percent-encodes a file-system path for a file URL.
std::string fileUrlFromPath(const std::string& path);

}  // namespace platform
