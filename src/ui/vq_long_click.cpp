#include "ui/vq_long_click.h"

#include "config/net.h"
#include "config/vq_model.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/json.h"
#include "platform/core/localized.h"
#include "platform/core/vq_url.h"
#include "platform/media/photo_album.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/pasteboard.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <system_error>

using platform::Json;
using platform::ui::AlertAction;
using platform::ui::AlertActionStyle;
using platform::ui::AlertController;
using platform::ui::AlertControllerStyle;
using platform::ui::GestureRecognizer;
using platform::ui::GestureState;
using platform::ui::LongPressGestureRecognizer;

namespace {

using platform::localized;

std::string textAt(const Json& object, const char* key) { return platform::jsonString(object, key).value_or(""); }

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool within(const std::string& host, const std::string& domain) {
    return host == domain ||
           (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
            host[host.size() - domain.size() - 1] == '.');
}

// The page's cookies go only to the page's own site: the image's host is the
// page's host, one of its subdomains or one of its parent domains, and an
// https page's cookies never travel over plain http. An image elsewhere is
// fetched without them, so a page cannot hand its visitors' cookies to a
// foreign server through an image a visitor long-presses.
bool cookieMayGo(const std::optional<std::string>& pageUrl, const std::string& imageUrl) {
    if (!pageUrl) return false;
    auto page = VQUrl::parse(*pageUrl);
    auto image = VQUrl::parse(imageUrl);
    if (!page || !image || page->host.empty() || image->host.empty()) return false;
    std::string ps = lower(page->scheme), is = lower(image->scheme);
    if (is != "http" && is != "https") return false;
    if (ps == "https" && is != "https") return false;
    std::string ph = lower(page->host), ih = lower(image->host);
    return within(ih, ph) || within(ph, ih);
}

// A point's coordinate as script text, with six decimals like "%f" but
// always with a decimal point: printf follows the process's numeric
// locale, and under a locale with a decimal comma the script would get
// four arguments. A coordinate that is no number leaves the script
// failing, and so no menu.
std::string scriptNumber(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("NaN");
}

}  // namespace

std::shared_ptr<VQLongClick> VQLongClick::prepare(const std::shared_ptr<VQWebView>& web,
                                                  const std::shared_ptr<VQModel>& vq) {
    if (!web || !vq) return nullptr;
    if (!vq->inB(SwitchB::kLongPressImage) && !vq->inB(SwitchB::kLongPressQr) && !vq->inB(SwitchB::kLongPressLink))
        return nullptr;
    return initWith(web, vq->b);
}

std::shared_ptr<VQLongClick> VQLongClick::initWith(const std::shared_ptr<platform::web::WebView>& web,
                                                   std::uint64_t lclk) {
    auto click = std::make_shared<VQLongClick>();
    click->view_ = web;
    click->imgSave_ = (lclk >> SwitchB::kLongPressImage) & 1u;
    click->imgQr_ = (lclk >> SwitchB::kLongPressQr) & 1u;
    click->link_ = (lclk >> SwitchB::kLongPressLink) & 1u;
    std::weak_ptr<VQLongClick> weak = click;
    auto r = std::make_shared<LongPressGestureRecognizer>();
    r->minimumPressDuration = kMinimumPressDuration;
    r->addTarget([weak](GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handleLongPress(g);
    });
    r->shouldRecognizeSimultaneously = [weak](GestureRecognizer& own, GestureRecognizer& other) {
        auto self = weak.lock();
        return self ? self->gestureRecognizer(own, other) : true;
    };
    click->recognizer_ = r;
    if (web) web->addGestureRecognizer(r);
    return click;
}

bool VQLongClick::gestureRecognizer(GestureRecognizer& own, GestureRecognizer& other) {
    if (dynamic_cast<LongPressGestureRecognizer*>(&other) && other.state() == GestureState::Began &&
        other.className().find("Selection") == std::string::npos)
        other.requireGestureRecognizerToFail(own.shared_from_this());
    return true;
}

std::string VQLongClick::elementScript(double x, double y) {
    // Walks up from the element under the point; the first <a> gives the
    // link, the first <img> the image, and the walk ends once both are
    // known. An SVG link keeps its raw attribute in href.baseVal, so it is
    // resolved against the element's base here as an HTML link's href is.
    static const char* const kScript =
        "(function(x,y){var e=document.elementFromPoint(x,y),a='',i='',fa=false,fi=false;"
        "function s(n,v){if(v==null)return '';if(typeof v==='string')return v;"
        "v=v.baseVal!==undefined?String(v.baseVal):String(v);if(!v)return '';"
        "try{return new URL(v,n.baseURI||document.baseURI).href;}catch(_){return v;}}"
        "while(e&&!(fa&&fi)){var t=e.tagName?String(e.tagName).toLowerCase():'';"
        "if(!fa&&t==='a'){fa=true;a=s(e,e.href);}"
        "if(!fi&&t==='img'){fi=true;i=s(e,e.src);}"
        "e=e.parentNode;}"
        "return JSON.stringify({a:a,i:i,c:document.cookie});})(";
    return std::string(kScript) + scriptNumber(x) + "," + scriptNumber(y) + ")";
}

void VQLongClick::handleLongPress(GestureRecognizer& recognizer) {
    if (recognizer.state() != GestureState::Began || !view_) return;
    auto p = recognizer.locationInView(view_.get());
    std::weak_ptr<VQLongClick> weak = weak_from_this();
    view_->evaluateJavaScript(elementScript(p.x, p.y),
                              [weak](std::optional<Json> result, std::optional<platform::web::WebError> error) {
                                  auto self = weak.lock();
                                  if (!self || error || !result || !result->is_string()) return;
                                  self->showMenu(platform::parseJson(result->get<std::string>()));
                              });
}

void VQLongClick::showMenu(const std::optional<Json>& answer) {
    if (!answer || !answer->is_object()) return;
    std::string a = textAt(*answer, "a"), i = textAt(*answer, "i"), c = textAt(*answer, "c");
    if (a.empty() && i.empty()) return;

    auto sheet = AlertController::make(localized("long_click_img"), std::nullopt, AlertControllerStyle::ActionSheet);
    auto self = shared_from_this();
    auto add = [&](const char* key, std::function<void()> run) {
        sheet->addAction(AlertAction::make(localized(key), AlertActionStyle::Default,
                                           [run = std::move(run)](AlertAction&) { run(); }));
    };
    if (!a.empty() && link_) {
        add("long_click_url_browser", [a] { UiHelper::openURL(a); });
        add("long_click_url_copy", [self, a] {
            platform::Pasteboard::general().setString(a);
            self->toast("long_click_copy_succ");
        });
    }
    if (!i.empty() && imgSave_) {
        add("long_click_save", [self, i, c] { self->saveImage(i, c); });
        // The image's address, not its pixels.
        add("long_click_copy", [self, i] {
            platform::Pasteboard::general().setString(i);
            self->toast("long_click_copy_succ");
        });
    }
    if (!i.empty() && imgQr_) add("long_click_qr", [self, i, c] { self->decodeQr(i, c); });
    sheet->addAction(AlertAction::make(localized("cancel"), AlertActionStyle::Cancel));
    UiHelper::presentViewController(sheet, true);
}

void VQLongClick::toast(const std::string& key) { UiHelper::toast(localized(key.c_str()), view_); }

void VQLongClick::downloadImage(const std::string& src, const std::string& cookie, bool holdPage,
                                std::function<void(std::shared_ptr<platform::Image>)> done) {
    // A page from the network gets no local file; to the person it is a picture that did not load.
    if (!UiHelper::mayOpenFrom(src, view_->url())) {
        toast("long_click_down_failed");
        return;
    }
    UiHelper::showIndicatorInView(view_);
    platform::Params headers;
    if (!cookie.empty() && cookieMayGo(view_->url(), src)) headers.emplace_back("Cookie", cookie);
    // Held weakly unless asked: a download for a page that has gone does nothing.
    std::weak_ptr<VQLongClick> weak = weak_from_this();
    auto keep = holdPage ? shared_from_this() : nullptr;
    platform::ImageDownloader::shared().download(
        src, headers,
        [weak, keep, done = std::move(done)](std::shared_ptr<platform::Image> image, const std::string& error) {
            auto self = weak.lock();
            if (!self) return;
            UiHelper::hideAllIndicatorInView(self->view_);
            if (image) return done(std::move(image));
            platform::errorLine() << "long press: picture not loaded: " << error << "\n";
            self->toast("long_click_down_failed");
        },
        1, platform::HttpLane::picturesOf(view_));
}

void VQLongClick::saveImage(const std::string& src, const std::string& cookie) {
    auto self = shared_from_this();
    // The person asked for the picture: it is saved even if the page goes meanwhile.
    downloadImage(src, cookie, true, [self](std::shared_ptr<platform::Image> image) {
        // Success is told only once the album has the picture.
        platform::PhotoAlbum::saveImage(image, [self](const std::optional<std::string>& error) {
            self->toast(error ? "long_click_save_failed" : "long_click_save_succ");
        });
    });
}

bool VQLongClick::pageShown() const {
    auto web = std::dynamic_pointer_cast<VQWebView>(view_);
    auto page = web ? web->viewController() : nullptr;
    // A plain web view has no page to leave.
    return !web || (page && page->navigationController());
}

void VQLongClick::decodeQr(const std::string& src, const std::string& cookie) {
    std::weak_ptr<VQLongClick> weak = weak_from_this();
    downloadImage(src, cookie, false, [weak](std::shared_ptr<platform::Image> image) {
        // Read on a worker: a large picture must not freeze the window. The
        // reading holds neither this handler nor the page's view.
        VQTools::extractQrCodeInBackground(std::move(image), [weak](std::optional<std::string> text) {
            auto self = weak.lock();
            // A page that has left the stack has nothing to open a page
            // over: a reading that comes after it does nothing.
            if (!self || !self->pageShown()) return;
            if (!text || text->empty()) {
                self->toast("long_click_qr_failed");
                return;
            }
            auto model = Net::getVQ();
            if (model && model->inC(SwitchC::kQrLinkInBrowser) && UiHelper::isHttp(text))
                UiHelper::openURL(*text);
            else
                UiHelper::showQrCode(text, nullptr);
        });
    });
}
