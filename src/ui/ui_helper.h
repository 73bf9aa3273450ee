#pragma once
// The one place through which the shell and the bridge open URLs (as a new
// page on the navigation stack or in the system), pop and present on the
// root navigation controller, show alerts, toasts and busy indicators, and
// force the interface orientation. Class operations only; no state.

#include "platform/ui/alert.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/web/web_view_configuration.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class VQOptions;
class VQWebView;

class UiHelper {
public:
    using Text = std::optional<std::string>;
    using Nav = std::shared_ptr<platform::ui::NavigationController>;
    using ViewPtr = std::shared_ptr<platform::ui::View>;

    // The tag showIndicatorInView gives its indicator: one per view.
    static constexpr int kIndicatorTag = -111111;
    // A toast's centre lies this far above the bottom edge of its view.
    static constexpr double kToastBottomDistance = 60;
    static constexpr double kToastMinShowTime = 2.0;
    // The gateway's QR page; the placeholder is the URL-encoded text.
    static constexpr const char* kQrPath = "qr/?x=%@";
    static constexpr const char* kNotifyReloadRoot = "notify_reload_root";

    // The key window's root view controller when it is a navigation
    // controller, else null.
    static Nav rootNavigationController();

    // ---- opening URLs ----
    // A page for an "http:", "https:" or "file:" URL with these options
    // (absent: none), pushed on `nav` (null: the root navigation controller);
    // anything else non-empty goes to the system. The new page's web view,
    // or null when the URL went to the system (or nothing opened).
    static std::shared_ptr<VQWebView> startUrl(const Text& url, const std::shared_ptr<VQOptions>& options,
                                               const Nav& nav);
    // A page for an absent or empty URL (a root-type page), an "about:" URL
    // or what the form above takes, its web view made on `config` (null: the
    // shared configuration); anything else goes to the system. A "file:"
    // URL opens only as mayOpenFrom allows it for the referer; otherwise
    // nothing opens.
    static std::shared_ptr<VQWebView> startUrl(const Text& url, const Text& referer, const Nav& nav,
                                               const std::shared_ptr<platform::web::WebViewConfiguration>& config);
    static std::shared_ptr<VQWebView> startUrl(const Text& url, const Text& referer, const Nav& nav);
    static std::shared_ptr<VQWebView> startUrl(const Text& url, const Text& referer);

    // Opens the gateway's QR page for the text, with the page's title shown.
    static void showQrCode(const Text& text, const Nav& nav);

    // ---- the root navigation controller ----
    static void popViewController();
    // With `reload`, posts "notify_reload_root" after the pop.
    static void popToRootViewController(bool reload);
    static void presentViewController(const std::shared_ptr<platform::ui::ViewController>& controller, bool animated,
                                      std::function<void()> completion = {});

    // ---- the system ----
    static void openURL(const std::string& url);
    static void openAppSettings();
    // Begins with "http://" or "https://" (case-sensitive).
    static bool isHttp(const Text& text);

    // ---- local files ----
    // A page from the network reaches no local file: a "file:" URL (the
    // scheme in any case) opens only when it names a file inside the
    // package, and only for one of the package's own pages (a "file:" URL
    // of a file inside the package folder, as "local:" pages are) or for a
    // link from outside the pages (no `page`: the scheme, a push).
    // Whether a page at `page` may open `url`; a refusal is written to the
    // error output.
    static bool mayOpenFrom(const Text& url, const Text& page);
    // The URL names a file inside the package folder (links and ".."
    // resolved).
    static bool isPackagePage(const Text& url);

    // ---- alerts and toasts ----
    // An old-style alert with one "ok" button and no delegate, shown.
    static std::shared_ptr<platform::ui::AlertView> alertWithTitle(const Text& title, const Text& message);
    // An alert whose "ok" runs the handler, presented on the root
    // navigation controller (nothing without one).
    static void alertWithTitle(const Text& title, const Text& message, std::function<void()> handler);
    // A text near the bottom of the view (null: the key window) for at least
    // two seconds; touches pass through it.
    static void toast(const std::string& text, const ViewPtr& view);
    static void toast(const std::string& text);

    // ---- busy indicators ----
    // A spinner HUD tagged `tag` in the view (null: the key window); null
    // when the view or a view inside it already carries the tag.
    static std::shared_ptr<platform::ui::HUD> showIndicatorInView(const ViewPtr& view, int tag);
    static std::shared_ptr<platform::ui::HUD> showIndicatorInView(const ViewPtr& view);
    // Fades out every HUD directly in the view (null: the key window):
    // indicators and toasts alike.
    static void hideAllIndicatorInView(const ViewPtr& view);

    // ---- orientation ----
    static void uiPortrait();
    static void uiLandscape();
    // Asks the device for this orientation (1 portrait, 3 landscape).
    static void interfaceOrientation(int orientation);

    // Shows the splash screen. Nothing in the shell calls it.
    static void showSplash();

    // The "ok" text of the string table.
    static std::string localizedOk();
};
