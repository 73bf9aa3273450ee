#pragma once
// An application package: a folder with Info.plist (XML or binary), its
// resources at the top level or in subfolders, and the string table
// "Localizable.strings".

#include "platform/core/json.h"

#include <map>
#include <optional>
#include <string>

namespace platform {

class Bundle {
public:
    explicit Bundle(std::string path);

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
    Json info_ = Json::object();
    std::map<std::string, std::string> strings_;
};

// Parses the text of a strings file ("key" = "value"; with comments);
// entries that cannot be read are skipped.
std::map<std::string, std::string> parseStringsFile(const std::string& text);

// Percent-encodes a file-system path for a file URL.
std::string fileUrlFromPath(const std::string& path);

}  // namespace platform
