/*
 * Builds the content of the page's action sheet. The buttons come from the names the page gives
 * or, when it gives none, from the model's switch bits; share entries fill the top row and all
 * other entries fill the bottom row. `initWithButtons` fills both lists before `build`, which
 * makes the rows, the separator and the sheet's height. `show` hands the view to a custom action
 * sheet. A tap closes that sheet first and only then runs the entry in `perform` on the web view
 * the sheet was made for.
 */
#include "ui/vq_actions_view.h"

#include "config/net.h"
#include "config/vq_model.h"
#include "platform/media/image_budget.h"
#include "platform/core/bundle.h"
#include "platform/device/device.h"
#include "platform/ui/pasteboard.h"
#include "ui/ui_helper.h"
#include "ui/vq_action_button.h"
#include "ui/vq_splash_view.h"
#include "web/shell_hooks.h"
#include "web/vq_web_view.h"

#include <algorithm>

using platform::Json;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::ScrollView;
using platform::ui::View;

namespace {

// The sheet's height for the rows it has.
constexpr double kOneRowHeight = 140;
constexpr double kTwoRowsHeight = 260;
constexpr double kSeparatorInset = 30;
constexpr double kSeparatorGap = 10;
constexpr double kSeparatorHeight = 0.5;
// Height of the bottom row when there is no share row above it.
constexpr double kLoneMoreRowHeight = 110;
// Height of the sheet's cancel button.
constexpr double kCancelHeight = 45;

// The share target of a share button's type.
std::int32_t shareTarget(std::int32_t type) {
    // Maps a share button's type to the target number given to the sharePage hook; any type not
    // listed falls to 0.
    switch (type) {
        case VQActionsView::kShareQQFriend: return 2;
        case VQActionsView::kShareQQZone: return 3;
        case VQActionsView::kShareWxFriend: return 1;
        default: return 0;  // WeChat timeline
    }
}

// The page's names: absent when the page named none (also for a value
// that is no list, or an empty one). Entries that are no text stay in the
// list as names that match nothing.
std::optional<std::vector<std::string>> namesOf(const std::optional<Json>& buttons) {
    // An empty list counts as no list, so the model's bits choose the buttons; a page cannot ask
    // for a sheet with no buttons this way.
    if (!buttons || !buttons->is_array() || buttons->empty()) return std::nullopt;
    std::vector<std::string> names;
    // Non-text entries become empty strings, and no table entry has an empty name, so they match
    // nothing.
    for (const auto& b : *buttons) names.push_back(b.is_string() ? b.get<std::string>() : std::string());
    return names;
}

}  // namespace

const std::vector<VQActionsView::Entry>& VQActionsView::entries() {
    // Table order is button order ("ShowImages" before "OpenInBrowser").
    static const std::vector<Entry> table{
        {"ShareWxFriend", SwitchB::kSheetWxFriend, kShareWxFriend, "act_share_wxfriend", "infor_popshare_weixin_nor",
         "infor_popshare_weixin_pre", true},
        {"ShareWxTimeline", SwitchB::kSheetWxTimeline, kShareWxTimeline, "act_share_wxtimeline",
         "infor_popshare_friends_nor", "infor_popshare_friends_pre", true},
        {"ShareQQFriend", SwitchB::kSheetQQFriend, kShareQQFriend, "act_share_qqfriend", "infor_popshare_qq_nor",
         "infor_popshare_qq_pre", true},
        {"ShareQQZone", SwitchB::kSheetQQZone, kShareQQZone, "act_share_qqzone", "infor_popshare_kunjian_nor",
         "infor_popshare_kunjian_pre", true},
        {"CopyLink", SwitchB::kSheetCopyLink, kCopyLink, "act_copylink", "infor_popshare_copylink_nor",
         "infor_popshare_copylink_pre", false},
        {"Refresh", SwitchB::kSheetRefresh, kRefresh, "act_refresh", "infor_popshare_refresh_nor",
         "infor_popshare_refresh_pre", false},
        {"ShowImages", SwitchB::kSheetShowImages, kShowImages, "act_showimages", "infor_popshare_showimages_nor",
         "infor_popshare_showimages_pre", false},
        {"OpenInBrowser", SwitchB::kSheetOpenInBrowser, kOpenInBrowser, "act_open_inbrowser",
         "infor_popshare_openinbrowser_nor", "infor_popshare_openinbrowser_pre", false},
        {"BackToHome", SwitchB::kSheetBackToHome, kBackToHome, "act_back_home", "infor_popshare_backhome_nor",
         "infor_popshare_backhome_pre", false},
    };
    // The table is built once, on the first call.
    return table;
}

VQActionsView::VQActionsView(const Rect& frame) : View(frame) {}

std::shared_ptr<VQActionsView> VQActionsView::initWithButtons(const std::optional<Json>& buttons,
                                                              const std::shared_ptr<VQWebView>& web) {
    // The view takes the screen's width; its height stays 0 until `build` sets it.
    auto view = std::make_shared<VQActionsView>(Rect{0, 0, platform::Device::screenWidth(), 0});
    view->web_ = web;
    auto names = namesOf(buttons);
    // The model is fetched only when the page named no buttons, so the page's names replace the
    // switch bits entirely. With neither names nor a model, no entry is chosen and the sheet is 0
    // high.
    auto model = names ? nullptr : Net::getVQ();
    const auto& bundle = platform::Bundle::main();
    for (const auto& e : entries()) {
        // Because the loop runs over the table, each entry appears at most once, even for
        // duplicate names, and in table order rather than the page's order.
        bool chosen =
            names ? std::find(names->begin(), names->end(), e.name) != names->end() : model && model->inB(e.bit);
        if (!chosen) continue;
        VQActionInfo info{bundle.localizedString(e.titleKey), e.image, e.highlightedImage, e.type};
        (e.share ? view->shareInfoArray_ : view->moreInfoArray_).push_back(std::move(info));
    }
    // `build` reaches `shared_from_this` through `makeRow`, so it runs only after `make_shared`
    // has given the view an owner.
    view->build();
    return view;
}

void VQActionsView::build() {
    bg_ = std::make_shared<View>();
    bg_->setBackgroundColor(Color::rgba(243 / 255.0, 243 / 255.0, 243 / 255.0));
    addSubview(bg_);
    if (!shareInfoArray_.empty()) s1_ = makeRow(shareInfoArray_);
    if (!moreInfoArray_.empty()) {
        s2_ = makeRow(moreInfoArray_);
        // The separator exists only when both rows do.
        if (s1_) {
            line_ = std::make_shared<View>();
            line_->setBackgroundColor(Color::gray(0.5, 0.2));
            addSubview(line_);
        }
    }
    double height = 0;
    // The height is 0 with no rows, 260 with both rows and 140 with either one.
    if (s1_ || s2_) height = s1_ && s2_ ? kTwoRowsHeight : kOneRowHeight;
    Rect f = frame();
    f.height = height;
    setFrame(f);
    // Called directly so the rows are placed before the sheet shows the view.
    layoutSubviews();
}

std::shared_ptr<ScrollView> VQActionsView::makeRow(const std::vector<VQActionInfo>& infos) {
    auto row = std::make_shared<ScrollView>();
    row->setBackgroundColor(Color::clear());
    addSubview(row);
    // The buttons' actions hold the view weakly, so a button owned inside the view does not keep
    // the view alive.
    std::weak_ptr<VQActionsView> weak = std::static_pointer_cast<VQActionsView>(shared_from_this());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const auto& info = infos[i];
        auto button = VQActionButton::initWithFrame(
            {kButtonLeft + kButtonPitch * static_cast<double>(i), kRowTop, kButtonSize, kButtonSize});
        button->configTitle(info.title, platform::pictureNamed(info.image, platform::kMaxIconPixels));
        button->setImage(platform::pictureNamed(info.highlightedImage, platform::kMaxIconPixels),
                         platform::ui::ControlState::Highlighted);
        button->titleLabel()->setFont(platform::ui::Font::system(12));
        button->setTitleColor(Color::gray(0.5));
        button->titleLabel()->setNumberOfLines(0);
        button->titleLabel()->sizeToFit();
        // The tag carries the entry's type; `handleTap` reads it back.
        button->setTag(info.type);
        button->setAction([weak](platform::ui::Button& b) {
            if (auto self = weak.lock()) self->handleTap(b);
        });
        row->addSubview(button);
    }
    // One pitch per button plus the left margin, so the row scrolls when the buttons are wider
    // than the view.
    row->setContentSize({kButtonLeft + kButtonPitch * static_cast<double>(infos.size()), kRowHeight});
    return row;
}

void VQActionsView::layoutSubviews() {
    double w = bounds().width, h = bounds().height;
    if (bg_) bg_->setFrame({0, 0, w, h});
    if (s1_) s1_->setFrame({0, kRowTop, w, kRowHeight});
    if (s2_) {
        if (s1_) {
            // The separator sits a gap below the first row, and the second row starts a further
            // gap below the separator.
            double lineY = kRowTop + kRowHeight + kSeparatorGap;
            if (line_)
                line_->setFrame({kSeparatorInset, lineY, std::max(0.0, w - 2 * kSeparatorInset), kSeparatorHeight});
            s2_->setFrame({0, lineY + kSeparatorHeight + kSeparatorGap, w, kRowHeight});
        } else {
            // The lone bottom row is kLoneMoreRowHeight high, not kRowHeight.
            s2_->setFrame({0, kRowTop, w, kLoneMoreRowHeight});
        }
    }
}

void VQActionsView::show() {
    auto sheet = std::make_shared<platform::ui::CustomActionSheet>();
    // The sheet holds this view as its content, while the view keeps only a weak reference to the
    // sheet.
    sheet->customView = shared_from_this();
    sheet->automaticWidth = true;
    sheet->itemInsets = {};
    sheet->cancelAction = platform::ui::SheetCancelAction{platform::Bundle::main().localizedString("cancel"),
                                                          Color::gray(0.5), kCancelHeight};
    sheet->headerInsets = {};
    sheet->bottomMargin = 0;
    sheet->cornerRadius = 0;
    sheet->maxWidth = platform::Device::screenWidth();
    // Kept so that `handleTap` can close this sheet before acting.
    sheet_ = sheet;
    sheet->show();
}

void VQActionsView::handleTap(platform::ui::Button& button) {
    std::int32_t type = button.tag();
    // The strong copy captured by the close callback keeps the view alive until `perform` runs.
    auto self = std::static_pointer_cast<VQActionsView>(shared_from_this());
    // The entry acts only once the sheet is gone: a new page or the image
    // viewer must not come up under a closing sheet.
    if (auto sheet = sheet_.lock())
        sheet->close([self, type] { self->perform(type); });
    else
        perform(type);
}

void VQActionsView::perform(std::int32_t type) {
    // The URL is read when the entry runs, which is after the sheet has closed.
    auto url = web_ ? web_->url() : std::nullopt;
    switch (type) {
        case kShareQQFriend:
        case kShareQQZone:
        case kShareWxFriend:
        case kShareWxTimeline: {
            // The page's own share hook is asked first.
            if (auto& share = ShellHooks::shared().sharePage) share(web_, shareTarget(type));
            // Without a sharePage hook, share buttons do nothing.
            break;
        }
        case kCopyLink:
            // An absent URL copies nothing; an empty one is still copied.
            if (url) platform::Pasteboard::general().setString(*url);
            break;
        case kRefresh:
            if (web_) web_->reload();
            break;
        case kShowImages:
            if (web_) web_->showImages();
            break;
        case kOpenInBrowser:
            if (url && !url->empty()) UiHelper::openURL(*url);
            break;
        case kBackToHome: {
            auto model = Net::getVQ();
            // The root reloads only when the model exists and has the home-reload bit set.
            UiHelper::popToRootViewController(model && model->inB(SwitchB::kHomeReloads));
            break;
        }
        default: break;
    }
}
