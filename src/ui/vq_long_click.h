#pragma once
// The long-press menu of a page's web view, in place of the engine's own
// callout: a press of one second on a link or an image offers opening or
// copying the link, saving or copying the image, and reading a QR code in
// the image. Which of these the menu offers comes from bits 11 (image save
// and copy), 12 (QR) and 13 (link) of the configuration's `b` set.

#include "platform/core/json.h"
#include "platform/media/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::web {
class WebView;
}
class VQWebView;
class VQModel;

class VQLongClick : public std::enable_shared_from_this<VQLongClick> {
public:
    static constexpr double kMinimumPressDuration = 1.0;

    // A handler for the web view when both are present and the model turns
    // on at least one of the menu's bits; absent otherwise.
    static std::shared_ptr<VQLongClick> prepare(const std::shared_ptr<VQWebView>& web,
                                                const std::shared_ptr<VQModel>& vq);
    // Takes the menu's bits from `lclk` (the whole `b` set) and attaches a
    // long-press recogniser to the web view. The recogniser does not own
    // the handler: whoever made it keeps it.
    static std::shared_ptr<VQLongClick> initWith(const std::shared_ptr<platform::web::WebView>& web,
                                                 std::uint64_t lclk);

    // Runs the element script at the touch point when the press begins.
    void handleLongPress(platform::ui::GestureRecognizer& recognizer);
    // Always true. Another long press (not a text selection's) that has
    // already begun is made to wait for this one to fail first.
    bool gestureRecognizer(platform::ui::GestureRecognizer& own, platform::ui::GestureRecognizer& other);

    // The script that reports the link and image under a point of the page
    // (and the page's cookies) as the JSON text {"a", "i", "c"}.
    static std::string elementScript(double x, double y);

    const std::shared_ptr<platform::web::WebView>& webView() const { return view_; }
    const std::shared_ptr<platform::ui::LongPressGestureRecognizer>& recognizer() const { return recognizer_; }
    bool imgSave() const { return imgSave_; }
    bool imgQr() const { return imgQr_; }
    bool link() const { return link_; }

private:
    // The menu for one press's answer; nothing without a link or an image.
    void showMenu(const std::optional<platform::Json>& answer);
    // Fetches the image under a busy indicator; `done` gets the picture,
    // a failed download is told with a toast. Unless `holdPage`, the
    // download holds this handler (and so the page's view) only weakly and
    // ends silently when it has gone.
    void downloadImage(const std::string& src, const std::string& cookie, bool holdPage,
                       std::function<void(std::shared_ptr<platform::Image>)> done);
    // The page of the web view is still on a navigation stack.
    bool pageShown() const;
    void saveImage(const std::string& src, const std::string& cookie);
    void decodeQr(const std::string& src, const std::string& cookie);
    void toast(const std::string& key);

    std::shared_ptr<platform::web::WebView> view_;
    std::shared_ptr<platform::ui::LongPressGestureRecognizer> recognizer_;
    bool imgSave_ = false;
    bool imgQr_ = false;
    bool link_ = false;
};
