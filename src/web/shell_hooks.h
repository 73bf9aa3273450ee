#pragma once
// What the shell (the pages and their controls) asks of the bridge and the
// services, which are built above it and so are reached only through here.
// The entries are set once at start-up, before the first page is shown
// (app/shell_wiring.cpp, called from main.cpp). An entry left empty does
// nothing: the page then gets no bridge, and its share, scan and picture
// controls do nothing.

#include "platform/core/json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VQJsBridge;
class VQPhotoView;
class VQWebView;
class WKVelomira;
namespace platform::ui {
class ViewController;
}  // namespace platform::ui

struct ShellHooks {
    // ---- the page's bridge ----
    // Makes the bridge object of a page's web view, which installs the
    // script transport (VQJsBridge::bridgeForWebView).
    std::function<std::shared_ptr<VQJsBridge>(const std::shared_ptr<VQWebView>& web)> installBridge;
    // Runs the calls a "jsbridge:" link carries; false for any other URL
    // (VQJsBridge::handleJsBridge).
    std::function<bool(const std::shared_ptr<VQWebView>& web, const std::string& url)> handleJsBridge;
    // Calls a page handler through the page's transport; the answer (may be
    // empty) receives the page's answer. False, and nothing sent, when the
    // page script is not present in the current page.
    using PageAnswer = std::function<void(const std::optional<platform::Json>& answer)>;
    std::function<bool(WKVelomira& transport, const std::string& name, const std::optional<platform::Json>& data,
                       PageAnswer answer)>
        callPageHandler;

    // ---- services met in navigation ----
    // Taobao links, opened as trade pages by the shopping pages plugin
    // (PluginB::handleAlibc).
    std::function<bool(const std::shared_ptr<VQWebView>& web, const std::string& url)> handleAlibc;
    // The Alipay web-payment check of the share service (VQShare::aliPayH5).
    std::function<bool(const std::string& url, const std::shared_ptr<VQWebView>& web)> aliPayH5;

    // ---- the page's controls ----
    // Shares the page shown in `web`, asking the page's own share hook
    // first: to the target `to`, or through the share chooser when absent
    // (VQShareActions::shareTo).
    std::function<void(const std::shared_ptr<VQWebView>& web, std::optional<std::int32_t> to)> sharePage;
    // A new QR-scan screen (VQQrViewController), to be presented.
    std::function<std::shared_ptr<platform::ui::ViewController>()> qrScreen;
    // Shows the pictures in the image viewer over `from`, with the text
    // shared with them; `viewer` is the one shown before (may be null and is
    // then made). Answers the viewer to keep.
    std::function<std::shared_ptr<VQPhotoView>(std::shared_ptr<VQPhotoView> viewer,
                                               const std::vector<std::string>& urls, const std::string& shareText,
                                               const std::shared_ptr<platform::ui::ViewController>& from)>
        showImages;

    // The one set of entries of the process.
    static ShellHooks& shared();
};
