/*
 * Settles where a share request goes and hands it on. shareTo stores the request, its callback and
 * the page-hook flag in the single shared instance, then shareToX picks a target. A target the
 * request's kind allows goes straight to VQShare::share; otherwise show builds an action sheet,
 * and a tapped button calls shareToX again. sheetValues_ mirrors the sheet's button order, which
 * is how a tap index maps back to a target.
 */
#include "services/vq_share_actions.h"

#include "config/vq_config.h"
#include "platform/core/bundle.h"
#include "platform/core/localized.h"
#include "services/vq_share.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"

#include <algorithm>

namespace {

// Holds the process-wide instance; resetForTesting empties it so the next sharedActions call
// builds a new one.
std::shared_ptr<VQShareActions>& instanceSlot() {
    static std::shared_ptr<VQShareActions> instance;
    return instance;
}

using platform::localized;

// Which targets a kind sends straight to the share service, and which the
// sheet offers otherwise. A kind the chooser does not know has neither.
struct KindTargets {
    bool known = false;
    std::vector<int> direct;
    std::vector<int> sheet;
};

// Maps the request's kind to its targets. A null option counts as a web share of the page; any
// kind not listed comes back with known false.
KindTargets targetsOf(const std::shared_ptr<VQShareOption>& option) {
    const std::vector<int> all = {kShareWxTimeline, kShareWxFriend, kShareQQFriend, kShareQZone};
    const std::vector<int> wx = {kShareWxTimeline, kShareWxFriend};
    const std::vector<int> noZone = {kShareWxTimeline, kShareWxFriend, kShareQQFriend};
    auto* o = option.get();
    if (!o || dynamic_cast<VQShareWebOption*>(o)) return {true, all, all};
    if (dynamic_cast<VQShareTextOption*>(o)) return {true, wx, wx};
    // QZone is taken when named although the sheet never offers it.
    if (dynamic_cast<VQShareImageOption*>(o)) return {true, all, noZone};
    if (dynamic_cast<VQShareMusicOption*>(o)) return {true, all, noZone};
    if (dynamic_cast<VQShareVideoOption*>(o)) return {true, wx, wx};
    return {};
}

}  // namespace

// The WeChat and QQ flags are read only here, so a configuration change is seen only after
// resetForTesting; four slots cover every target.
VQShareActions::VQShareActions() : hasWx_(VQConfig::hasWeixin()), hasQQ_(VQConfig::hasQQ()) { sheetValues_.reserve(4); }

std::shared_ptr<VQShareActions> VQShareActions::sharedActions() {
    auto& slot = instanceSlot();
    if (!slot) slot = std::make_shared<VQShareActions>();
    return slot;
}

void VQShareActions::resetForTesting() { instanceSlot().reset(); }

bool VQShareActions::shareTo(const std::shared_ptr<VQShareOption>& option, const std::shared_ptr<VQWebView>& web,
                             Callback callback, bool callJs) {
    auto actions = sharedActions();
    if (!actions->hasWx_ && !actions->hasQQ_) {
        UiHelper::toast(localized("share_not_config"));
        return false;
    }
    // Every field is overwritten, so a new share replaces the previous request and its callback.
    actions->web_ = web;
    actions->option_ = option;
    actions->callback_ = std::move(callback);
    actions->callJs_ = callJs;
    return actions->shareToX(kShareNone);
}

bool VQShareActions::shareToX(int to) {
    // shareTo passes kShareNone, so the request's own target decides. For example, a text request
    // with to 2 is not in its direct list {0, 1}, so the sheet offers WeChat timeline and friend
    // instead.
    if (!toWX(to) && !toQQ(to) && option_) to = option_->to;
    auto targets = targetsOf(option_);
    if (!targets.known) return false;
    if (std::find(targets.direct.begin(), targets.direct.end(), to) != targets.direct.end())
        return VQShare::share(to, option_, callback_, web_, callJs_);
    // Returns true even when the configuration filter leaves no button and show displays nothing.
    show(targets.sheet);
    return true;
}

void VQShareActions::show(const std::vector<int>& values) {
    // Clearing drops the targets of any earlier sheet, so indices always refer to this sheet's
    // buttons.
    sheetValues_.clear();
    auto sheet = std::make_shared<platform::ui::ActionSheet>("");
    for (int value : values) {
        const char* key = nullptr;
        switch (value) {
            case kShareWxTimeline: key = hasWx_ ? "share_wx_timeline" : nullptr; break;
            case kShareWxFriend: key = hasWx_ ? "share_wx_friend" : nullptr; break;
            case kShareQQFriend: key = hasQQ_ ? "share_qq_friend" : nullptr; break;
            case kShareQZone: key = hasQQ_ ? "share_qq_zone" : nullptr; break;
            default: break;
        }
        if (!key) continue;
        sheet->addButtonWithTitle(localized(key));
        sheetValues_.push_back(value);
    }
    if (sheetValues_.empty()) return;
    sheet->setTitle(localized("share_to"));
    sheet->delegate = weak_from_this();
    sheet->cancelButtonIndex = sheet->addButtonWithTitle(localized("cancel"));
    sheet_ = sheet;
    sheet->showInView(web_);
}

void VQShareActions::actionSheet(platform::ui::ActionSheet&, int clickedButtonAtIndex) {
    // Any index outside sheetValues_ is ignored, so only target buttons share.
    if (clickedButtonAtIndex >= 0 && static_cast<std::size_t>(clickedButtonAtIndex) < sheetValues_.size())
        shareToX(sheetValues_[static_cast<std::size_t>(clickedButtonAtIndex)]);
}

void VQShareActions::actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet&, int) {}
