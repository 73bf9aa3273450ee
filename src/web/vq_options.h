#pragma once
// The two records a page URL's "xapp-" parameters fill: the page's display
// options (VQOptions) and its switches and share texts (VQPageSetting).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Display options of one page. Integers are -1 and texts absent while unset.
class VQOptions {
public:
    using Text = std::optional<std::string>;

    // All unset.
    VQOptions() = default;
    static std::shared_ptr<VQOptions> init() { return std::make_shared<VQOptions>(); }

    // The options that the URL's "xapp-<field>" parameters set; absent when
    // the URL sets none of them (or its query cannot be read).
    static std::shared_ptr<VQOptions> fromUrl(const std::optional<std::string>& url);

    const Text& url() const { return url_; }
    void setUrl(Text value) { url_ = std::move(value); }
    std::int32_t showTitle() const { return showTitle_; }
    void setShowTitle(std::int32_t value) { showTitle_ = value; }
    const Text& titleColor() const { return titleColor_; }
    void setTitleColor(Text value) { titleColor_ = std::move(value); }
    const Text& titleText() const { return titleText_; }
    void setTitleText(Text value) { titleText_ = std::move(value); }
    const Text& titleTextColor() const { return titleTextColor_; }
    void setTitleTextColor(Text value) { titleTextColor_ = std::move(value); }
    std::int32_t fullScreen() const { return fullScreen_; }
    void setFullScreen(std::int32_t value) { fullScreen_ = value; }
    const Text& statusBarColor() const { return statusBarColor_; }
    void setStatusBarColor(Text value) { statusBarColor_ = std::move(value); }
    std::int32_t statusBarBlackText() const { return statusBarBlackText_; }
    void setStatusBarBlackText(std::int32_t value) { statusBarBlackText_ = value; }
    std::int32_t screenOrientation() const { return screenOrientation_; }
    void setScreenOrientation(std::int32_t value) { screenOrientation_ = value; }
    std::int32_t refresh() const { return refresh_; }
    void setRefresh(std::int32_t value) { refresh_ = value; }

    bool operator==(const VQOptions&) const = default;

private:
    Text url_;
    std::int32_t showTitle_ = -1;
    Text titleColor_;
    Text titleText_;
    Text titleTextColor_;
    std::int32_t fullScreen_ = -1;
    Text statusBarColor_;
    std::int32_t statusBarBlackText_ = -1;
    std::int32_t screenOrientation_ = -1;
    std::int32_t refresh_ = -1;
};

// Per-URL switches (each with a flag saying whether the URL decides it) and
// the texts for sharing the page.
class VQPageSetting {
public:
    using Text = std::optional<std::string>;

    VQPageSetting() = default;
    static std::shared_ptr<VQPageSetting> init() { return std::make_shared<VQPageSetting>(); }

    // Always a record; flags stay false for what the URL does not say.
    static std::shared_ptr<VQPageSetting> fromUrl(const std::optional<std::string>& url);
    // The URL's "xapp-target" value ("browser", "blank", "self"), or absent.
    static std::optional<std::string> target(const std::optional<std::string>& url);

    bool navigation_Exists() const { return navigation_Exists_; }
    void setNavigation_Exists(bool value) { navigation_Exists_ = value; }
    bool navigation() const { return navigation_; }
    void setNavigation(bool value) { navigation_ = value; }
    bool refresh_Exists() const { return refresh_Exists_; }
    void setRefresh_Exists(bool value) { refresh_Exists_ = value; }
    bool refresh() const { return refresh_; }
    void setRefresh(bool value) { refresh_ = value; }
    bool share_Exists() const { return share_Exists_; }
    void setShare_Exists(bool value) { share_Exists_ = value; }
    bool share() const { return share_; }
    void setShare(bool value) { share_ = value; }
    const Text& shareTitle() const { return shareTitle_; }
    void setShareTitle(Text value) { shareTitle_ = std::move(value); }
    const Text& shareUrl() const { return shareUrl_; }
    void setShareUrl(Text value) { shareUrl_ = std::move(value); }
    const Text& shareImage() const { return shareImage_; }
    void setShareImage(Text value) { shareImage_ = std::move(value); }
    const Text& shareDescription() const { return shareDescription_; }
    void setShareDescription(Text value) { shareDescription_ = std::move(value); }

    bool operator==(const VQPageSetting&) const = default;

private:
    bool navigation_Exists_ = false;
    bool navigation_ = false;
    bool refresh_Exists_ = false;
    bool refresh_ = false;
    bool share_Exists_ = false;
    bool share_ = false;
    Text shareTitle_;
    Text shareUrl_;
    Text shareImage_;
    Text shareDescription_;
};
