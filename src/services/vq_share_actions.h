#pragma once
// The share requests and the share chooser, which settles where a request
// goes (the requested target when the kind allows it, else the user's
// choice on an action sheet) and hands it to the share service.

#include "platform/ui/alert.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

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

// Share targets.
enum VQShareTarget : std::int32_t {
    kShareNone = -1,
    kShareWxTimeline = 0,
    kShareWxFriend = 1,
    kShareQQFriend = 2,
    kShareQZone = 3,
};

// The chooser: one process-wide instance. Its fields describe the latest
// request only; every share replaces them.
class VQShareActions : public platform::ui::ActionSheetDelegate, public std::enable_shared_from_this<VQShareActions> {
public:
    // The target, a success flag and a message.
    using Callback = std::function<void(int to, bool success, const std::string& message)>;

    // Shares `option` (null: the page shown in `web`); `callJs` asks the
    // page's own share hook first. False when nothing was shared or a
    // request of no known kind was given; true when the request went to
    // the share service or the sheet was offered. Without WeChat and QQ the
    // toast "share_not_config" shows and nobody is answered.
    static bool shareTo(const std::shared_ptr<VQShareOption>& option, const std::shared_ptr<VQWebView>& web,
                        Callback callback, bool callJs);

    // The instance, made on first use and kept for the process.
    static std::shared_ptr<VQShareActions> sharedActions();
    // Forgets the instance (tests change the build settings it read).
    static void resetForTesting();

    // Sends the kept request to `to` when its kind allows that target,
    // else offers the kind's targets on the sheet.
    bool shareToX(int to);
    static bool toWX(int to) { return to == kShareWxTimeline || to == kShareWxFriend; }
    static bool toQQ(int to) { return to == kShareQQFriend || to == kShareQZone; }
    // The sheet with a button for each configured target of the list.
    void show(const std::vector<int>& values);

    // ActionSheetDelegate: a sheet button shares to its target; cancel does nothing.
    void actionSheet(platform::ui::ActionSheet& actionSheet, int clickedButtonAtIndex) override;
    // The sheet went away; nothing to do.
    void actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet& actionSheet, int buttonIndex);

    const std::shared_ptr<VQWebView>& web() const { return web_; }
    const std::shared_ptr<VQShareOption>& option() const { return option_; }
    bool hasWx() const { return hasWx_; }
    bool hasQQ() const { return hasQQ_; }
    bool callJs() const { return callJs_; }
    const Callback& callback() const { return callback_; }
    // The target of each sheet button, in button order.
    const std::vector<int>& sheetValues() const { return sheetValues_; }
    // The sheet shown last (null before any).
    const std::shared_ptr<platform::ui::ActionSheet>& sheet() const { return sheet_; }

    VQShareActions();

private:
    std::shared_ptr<VQWebView> web_;
    std::shared_ptr<VQShareOption> option_;
    bool hasWx_ = false;
    bool hasQQ_ = false;
    bool callJs_ = false;
    Callback callback_;
    std::vector<int> sheetValues_;
    std::shared_ptr<platform::ui::ActionSheet> sheet_;
};
