#pragma once
// The share chooser: settles where a share request goes (the requested
// target, or the user's choice on an action sheet) and hands it to the
// share service. Entry point only for now: the share service is not part
// of the shell yet, so a share does nothing and answers nobody.

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>

class VQWebView;

// A share request; `to` is its target (-1: not chosen). Absent or empty
// fields take the page's defaults.
class VQShareOption {
public:
    virtual ~VQShareOption() = default;
    std::int32_t to = -1;
};

class VQShareWebOption : public VQShareOption {
public:
    std::optional<std::string> title, link, desc, imgUrl;
};

class VQShareTextOption : public VQShareOption {
public:
    std::optional<std::string> text;
};

class VQShareImageOption : public VQShareOption {
public:
    std::optional<std::string> imgUrl;
};

class VQShareMusicOption : public VQShareOption {
public:
    std::optional<std::string> title, link, desc, imgUrl, musicUrl;
};

class VQShareVideoOption : public VQShareOption {
public:
    std::optional<std::string> title, desc, imgUrl, videoUrl;
};

class VQShareActions {
public:
    // The target, a success flag and a message.
    using Callback = std::function<void(int to, bool success, const std::string& message)>;

    // Shares `option` (null: the page shown in `web`); `callJs` asks the
    // page's own share hook first. False when nothing was shared.
    static bool shareTo(const std::shared_ptr<VQShareOption>& option, const std::shared_ptr<VQWebView>& web,
                        Callback callback, bool callJs);
};
