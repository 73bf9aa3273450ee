#pragma once
// The configuration model: the gateway's configuration JSON mapped onto
// typed fields by key name, with its nested page, action, splash and guide
// models. Every key is optional; numbers may come as numeric texts and texts
// as numbers; a value that cannot be converted makes the whole mapping fail.

#include "platform/core/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VQModelBase;

// Walks the fields of a model in one direction: from a JSON object into the
// fields, or from the fields into a JSON object. Each model lists its fields
// once, in `mapFields`, and both directions follow that list.
class VQModelMapper {
public:
    using Text = std::optional<std::string>;
    using Texts = std::optional<std::vector<std::string>>;

    // Reading from `source` (an object); `path` names it in error texts.
    VQModelMapper(const platform::Json& source, std::string path);
    // Writing into `target`.
    explicit VQModelMapper(platform::Json& target);

    bool reading() const { return source_ != nullptr; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    void field(const char* key, Text& value);
    void field(const char* key, bool& value);
    void field(const char* key, std::int32_t& value);
    void field(const char* key, std::int64_t& value);
    void field(const char* key, std::uint64_t& value);
    void field(const char* key, Texts& value);

    template <class M>
    void field(const char* key, std::shared_ptr<M>& value);
    template <class M>
    void field(const char* key, std::optional<std::vector<std::shared_ptr<M>>>& value);

private:
    template <class T>
    void integerField(const char* key, T& value, const char* wanted);
    static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

    // Reading a nested object: `parent` holds it under `key` (at `index` of
    // the array there, unless kNoIndex).
    VQModelMapper(const platform::Json& source, const VQModelMapper& parent, const char* key, std::size_t index);

    // The value under `key` when reading and it is present and not null.
    const platform::Json* find(const char* key) const;
    // Paths are only for error texts: they are built when a value fails,
    // never on the way through a configuration that maps.
    std::string path() const;
    std::string pathOf(const char* key, std::size_t index = kNoIndex) const;
    void fail(const std::string& at, const platform::Json& value, const char* wanted);
    bool readModel(const platform::Json& value, const char* key, std::size_t index, VQModelBase& model);
    platform::Json writeModel(const VQModelBase& model) const;

    const platform::Json* source_ = nullptr;
    platform::Json* target_ = nullptr;
    const VQModelMapper* parent_ = nullptr;
    const char* parentKey_ = nullptr;
    std::size_t parentIndex_ = kNoIndex;
    std::string path_;
    std::string error_;
};

// The base of every configuration and answer model: every field optional.
class VQModelBase {
public:
    virtual ~VQModelBase() = default;

    // Maps a JSON object onto a new model; null with `error` set when the
    // value is not an object or one of its values cannot be converted.
    template <class M>
    static std::shared_ptr<M> fromJson(const platform::Json& json, std::string* error = nullptr) {
        auto model = std::make_shared<M>();
        std::string message;
        if (!model->mapFrom(json, &message)) {
            if (error) *error = message;
            return nullptr;
        }
        return model;
    }

    // Fills the fields from a JSON object. False, with an error text, when
    // it is not an object or a value cannot be converted; the fields are
    // then in an unspecified state.
    bool mapFrom(const platform::Json& json, std::string* error = nullptr, const std::string& path = "");
    // The fields as a JSON object; absent fields are left out.
    platform::Json toJson() const;

    // Lists the fields, in declaration order, to the mapper.
    virtual void mapFields(VQModelMapper& m) = 0;
};

// One entry of the "more" menu or an extra navigation-bar button.
class VQActionModel : public VQModelBase {
public:
    std::optional<std::string> icon;  // image URL of the button
    std::optional<std::string> title;
    std::optional<std::string> url;  // "javascript:" evaluated in the page; http(s) opens a new page

    void mapFields(VQModelMapper& m) override;
};

// Splash screen: images per screen height class, tap URL and delay.
class VQSplashModel : public VQModelBase {
public:
    std::optional<std::string> img;
    std::optional<std::string> img_ios35;
    std::optional<std::string> img_ios40;
    std::optional<std::string> img_ios47;
    std::optional<std::string> img_ios55;
    std::optional<std::string> url;
    std::int32_t delay = 0;

    void mapFields(VQModelMapper& m) override;
};

// Guide pages with their version code.
class VQGuideModel : public VQModelBase {
public:
    std::int32_t verCode = 0;
    std::optional<std::vector<std::string>> imgs;

    void mapFields(VQModelMapper& m) override;
};

// Page rules that apply to every URL.
class VQDefaultPageModel : public VQModelBase {
public:
    using Actions = std::optional<std::vector<std::shared_ptr<VQActionModel>>>;

    bool share = false;
    bool showTitle = false;
    Actions actions;
    std::shared_ptr<VQActionModel> left;
    std::shared_ptr<VQActionModel> right;
    std::optional<std::string> style;
    std::optional<std::string> script;
    std::optional<std::string> css;
    std::optional<std::string> js;
    std::optional<std::string> stp;
    std::optional<std::string> btp;
    std::optional<std::string> otp;

    // A plain page rule (never a custom one) with the rules taken over; the
    // action objects are shared; "css" and "js" are not taken over.
    std::shared_ptr<VQDefaultPageModel> clone() const;
    // Lays another rule over this one: "share" and "showTitle" always, the
    // others where the other's value is present (an empty text counts);
    // "css" and "js" are left alone.
    void coverFrom(const VQDefaultPageModel* other);
    void coverFrom(const std::shared_ptr<VQDefaultPageModel>& other) { coverFrom(other.get()); }
    void ensure() {}

    bool stpMatches(const std::optional<std::string>& url) const;
    bool btpMatches(const std::optional<std::string>& url) const;
    bool otpMatches(const std::optional<std::string>& url) const;

    void mapFields(VQModelMapper& m) override;

private:
    // How clone and coverFrom treat a rule.
    enum class Carry {
        Always,        // cloned; always laid over
        WherePresent,  // cloned; laid over where the other's value is present
        Never,         // only mapped: "css" and "js", carried for the gateway, read by nobody
    };
    // Calls visit(key, member, carry) for each rule, in declaration order:
    // the one list of the rules.
    template <class Visit>
    static void eachRule(Visit&& visit);
};

// Page rules for the URLs that match `pattern`.
class VQCustomPageModel : public VQDefaultPageModel {
public:
    std::optional<std::string> pattern;

    bool matches(const std::optional<std::string>& url) const;

    void mapFields(VQModelMapper& m) override;
};

// The bits of the switch set `b` that are read (VQModel::inB), and what a
// bit does when it is on. A bit not named here has no reader.
struct SwitchB {
    static constexpr std::int32_t kQrScanButton = 1;  // the root page shows the QR-scan button on the left
    // Navigation mode: pages show the navigation bar (unless "xapp-navigation"
    // says otherwise), an activated link opens a new page, and a new window
    // opens a new page unless kNewWindowInPlace; with the mode off, pages
    // opened for new windows get the floating button.
    static constexpr std::int32_t kNavigationMode = 2;
    static constexpr std::int32_t kNoPullToRefresh = 3;    // pull-to-refresh off unless "xapp-refresh" says otherwise
    static constexpr std::int32_t kClearCachesOnHome = 6;  // caches cleared before the root page loads the start URL
    static constexpr std::int32_t kHomeButton = 7;         // the root page shows the home button
    static constexpr std::int32_t kScriptBridge = 8;       // every page installs the script bridge
    static constexpr std::int32_t kDarkStatusText = 9;     // dark status-bar text by default (off: light)
    static constexpr std::int32_t kTextSelection = 10;   // page text may be selected (off: switched off in every page)
    static constexpr std::int32_t kLongPressImage = 11;  // the long-press menu saves and copies images
    static constexpr std::int32_t kLongPressQr = 12;     // the long-press menu reads QR codes from images
    static constexpr std::int32_t kLongPressLink = 13;   // the long-press menu opens and copies links
    static constexpr std::int32_t kKeepAwake = 14;       // the screen stays awake once the configuration is loaded
    static constexpr std::int32_t kErrorPageOnHttpError = 15;  // a main-frame status above 400 shows the error page
    // In navigation mode, new windows that are not script-opened load in the
    // same page (script-opened ones always open a new page).
    static constexpr std::int32_t kNewWindowInPlace = 17;
    static constexpr std::int32_t kViewerSave = 25;       // the image viewer shows the save button
    static constexpr std::int32_t kViewerShare = 26;      // the image viewer shows the share button
    static constexpr std::int32_t kViewerLandscape = 28;  // the image viewer is landscape only (before kViewerPortrait)
    static constexpr std::int32_t kViewerPortrait = 29;   // the image viewer is portrait only
    static constexpr std::int32_t kDoubleTapViewer = 30;  // a double tap on a page opens the image viewer
    static constexpr std::int32_t kPhoneLandscape = 31;   // on phones: landscape only (before kPhoneAll)
    static constexpr std::int32_t kPhoneAll = 32;         // on phones: all four orientations
    static constexpr std::int32_t kOtherLandscape = 33;   // on other devices: landscape only (before kOtherAll)
    static constexpr std::int32_t kOtherAll = 34;         // on other devices: all four orientations
    // The default action sheet's entries (a sheet opened without names).
    static constexpr std::int32_t kSheetWxFriend = 35;       // "ShareWxFriend"
    static constexpr std::int32_t kSheetWxTimeline = 36;     // "ShareWxTimeline"
    static constexpr std::int32_t kSheetQQFriend = 37;       // "ShareQQFriend"
    static constexpr std::int32_t kSheetQQZone = 38;         // "ShareQQZone"
    static constexpr std::int32_t kSheetCopyLink = 39;       // "CopyLink"
    static constexpr std::int32_t kSheetRefresh = 40;        // "Refresh"
    static constexpr std::int32_t kSheetOpenInBrowser = 41;  // "OpenInBrowser"
    static constexpr std::int32_t kSheetShowImages = 42;     // "ShowImages"
    static constexpr std::int32_t kFloatButton = 43;         // every page shows the floating button
    static constexpr std::int32_t kFloatDraggable = 44;      // the floating button can be dragged
    // The floating button's place: the lowest of these bits that is on wins;
    // with none on, it sits at the top, horizontally centred.
    static constexpr std::int32_t kFloatBottomRight = 45;
    static constexpr std::int32_t kFloatRight = 46;  // vertically centred
    static constexpr std::int32_t kFloatTopRight = 47;
    static constexpr std::int32_t kFloatBottomLeft = 48;
    static constexpr std::int32_t kFloatLeft = 49;  // vertically centred
    static constexpr std::int32_t kFloatTopLeft = 50;
    static constexpr std::int32_t kFloatBottom = 51;  // horizontally centred
    static constexpr std::int32_t kFloatCentre = 52;
    static constexpr std::int32_t kSheetBackToHome = 54;  // "BackToHome" in the default action sheet
    static constexpr std::int32_t kHomeReloads = 56;      // the sheet's back-to-home also reloads the root page
    static constexpr std::int32_t kShoppingLinks = 58;    // links whose host matches "m40tb" open as shopping pages
    static constexpr std::int32_t kShoppingInApp = 59;    // ... inside the application (off: in the Taobao app)
    static constexpr std::int32_t kTabBarOnTop = 63;      // the root page's tab bar at the top (off: bottom)
};

// The bits of the switch set `c` that are read (VQModel::inC).
struct SwitchC {
    static constexpr std::int32_t kToolBar = 0;  // the root page shows the bottom tool bar "tb"
    static constexpr std::int32_t kQrLinkInBrowser =
        4;  // a long-press QR http(s) link opens in the browser (off: the QR page)
    static constexpr std::int32_t kGatewayLog = 5;            // log requests are sent to the gateway
    static constexpr std::int32_t kNoStatusBarByDefault = 6;  // the status bar hidden on a page without display options
};

// The configuration.
class VQModel : public VQModelBase {
public:
    std::int64_t t_ = 0;  // key "__t": fetch time, seconds since 1970
    std::optional<std::string> key;
    bool isOk = false;
    std::optional<std::string> msg;
    std::optional<std::string> alert;
    std::optional<std::string> navLogo;
    std::optional<std::string> cbg;
    std::optional<std::string> cft;
    std::optional<std::string> csb;
    std::optional<std::string> url;
    std::optional<std::string> title;
    std::shared_ptr<VQSplashModel> splash;
    std::shared_ptr<VQGuideModel> guide;
    std::optional<std::string> shareImg;
    std::shared_ptr<VQDefaultPageModel> page;
    std::optional<std::vector<std::shared_ptr<VQCustomPageModel>>> pages;
    std::optional<std::string> tab;
    std::int32_t tabh = 0;
    std::optional<std::string> tb;
    std::int32_t vqid = 0;
    std::optional<std::string> igs;
    std::optional<std::string> ua;
    std::optional<std::string> uaExt;
    std::int32_t sd = 0;
    std::int32_t ls = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::int32_t b23 = 0;
    std::int32_t m26w = 0;
    std::int32_t m26h = 0;
    std::int32_t m27w = 0;
    std::int32_t m27h = 0;
    std::optional<std::string> m27i;
    std::optional<std::string> m40tb;
    std::optional<std::vector<std::string>> jss;

    // Bit (n modulo 64) of the switch sets (SwitchB, SwitchC); a negative n
    // counts from bit 63.
    bool inB(std::int32_t n) const;
    bool inC(std::int32_t n) const;
    // Supported orientations as a platform mask: 2 portrait, 24 landscape, 30 all.
    int orientation() const;
    // Colour defaults for the navigation bar, its text and the status bar.
    void ensure();
    bool m40tbMatch(const std::optional<std::string>& text) const;

    void mapFields(VQModelMapper& m) override;
};

// ---- template members of the mapper ----

template <class M>
void VQModelMapper::field(const char* key, std::shared_ptr<M>& value) {
    if (failed()) return;
    if (!reading()) {
        if (value) (*target_)[key] = writeModel(*value);
        return;
    }
    const platform::Json* v = find(key);
    if (!v) {
        value = nullptr;
        return;
    }
    auto model = std::make_shared<M>();
    if (readModel(*v, key, kNoIndex, *model)) value = std::move(model);
}

template <class M>
void VQModelMapper::field(const char* key, std::optional<std::vector<std::shared_ptr<M>>>& value) {
    if (failed()) return;
    if (!reading()) {
        if (!value) return;
        platform::Json array = platform::Json::array();
        for (const auto& item : *value) array.push_back(item ? writeModel(*item) : platform::Json());
        (*target_)[key] = std::move(array);
        return;
    }
    const platform::Json* v = find(key);
    if (!v) {
        value.reset();
        return;
    }
    if (!v->is_array()) {
        fail(pathOf(key), *v, "an array");
        return;
    }
    std::vector<std::shared_ptr<M>> items;
    items.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) {
        auto model = std::make_shared<M>();
        if (!readModel((*v)[i], key, i, *model)) return;
        items.push_back(std::move(model));
    }
    value = std::move(items);
}
