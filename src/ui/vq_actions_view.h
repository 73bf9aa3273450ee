#pragma once
// The application's own action sheet: up to two horizontally scrolling rows
// of icon buttons (a share row and a row of page actions) over a cancel
// button. The floating button opens it with the entries the configuration
// switches on; the bridge's `action` call with the entries the page names.

#include "platform/core/json.h"
#include "platform/ui/custom_action_sheet.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VQWebView;

// One chosen entry of the sheet.
struct VQActionInfo {
    std::string title;  // localised
    std::string image;  // resource names
    std::string highlightedImage;
    std::int32_t type = 0;  // what a tap does; the button's tag
};

class VQActionsView : public platform::ui::View {
public:
    // Button types; the entries' tags.
    enum Type : std::int32_t {
        kShareQQFriend = 0,
        kShareQQZone = 1,
        kShareWxFriend = 2,
        kShareWxTimeline = 3,
        kCopyLink = 5,
        kRefresh = 6,
        kShowImages = 7,
        kOpenInBrowser = 8,
        kBackToHome = 9,
    };
    // One row of the entry table: the name a page uses, the switch of the
    // configuration's `b` set, and how the entry looks.
    struct Entry {
        const char* name;
        std::int32_t bit;
        std::int32_t type;
        const char* titleKey;
        const char* image;
        const char* highlightedImage;
        bool share;  // the share row, else the "more" row
    };
    static const std::vector<Entry>& entries();

    static constexpr double kRowTop = 20;
    static constexpr double kRowHeight = 100;
    static constexpr double kButtonSize = 60;
    static constexpr double kButtonPitch = 80;
    static constexpr double kButtonLeft = 20;

    // Chooses the entries and builds the rows. `buttons` is the page's list
    // of entry names: absent, null, empty or not a list, the configuration's
    // switches choose instead; names that match no entry are ignored, texts
    // only, compared exactly. The sheet holds `web` for its lifetime.
    static std::shared_ptr<VQActionsView> initWithButtons(const std::optional<platform::Json>& buttons,
                                                          const std::shared_ptr<VQWebView>& web);

    // Presents the sheet at the bottom of the screen.
    void show();
    // Closes the sheet, then performs the button's entry.
    void handleTap(platform::ui::Button& button);

    const std::vector<VQActionInfo>& shareInfoArray() const { return shareInfoArray_; }
    const std::vector<VQActionInfo>& moreInfoArray() const { return moreInfoArray_; }
    const std::shared_ptr<VQWebView>& web() const { return web_; }
    // The rows (null when empty) and the separator between them (null
    // unless both rows exist).
    std::shared_ptr<platform::ui::ScrollView> shareRow() const { return s1_; }
    std::shared_ptr<platform::ui::ScrollView> moreRow() const { return s2_; }
    std::shared_ptr<platform::ui::View> separator() const { return line_; }
    // The sheet presenting this view; null before show and after it is gone.
    std::shared_ptr<platform::ui::CustomActionSheet> sheet() const { return sheet_.lock(); }

    std::string kind() const override { return "VQActionsView"; }
    void layoutSubviews() override;

    explicit VQActionsView(const platform::ui::Rect& frame);

private:
    void build();
    std::shared_ptr<platform::ui::ScrollView> makeRow(const std::vector<VQActionInfo>& infos);
    void perform(std::int32_t type);

    std::vector<VQActionInfo> shareInfoArray_;
    std::vector<VQActionInfo> moreInfoArray_;
    std::shared_ptr<VQWebView> web_;
    std::shared_ptr<platform::ui::View> bg_;
    std::shared_ptr<platform::ui::ScrollView> s1_, s2_;
    std::shared_ptr<platform::ui::View> line_;
    std::weak_ptr<platform::ui::CustomActionSheet> sheet_;
};
