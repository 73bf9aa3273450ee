// The share side of the share service: the instance, the share entry with
// the page's share texts, the page share hooks, the WeChat and QQ messages
// with their thumbnails, and the result that goes back to the requester.

#include "services/vq_share.h"

#include "config/net.h"
#include "config/vq_config.h"
#include "config/vq_model.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/localized.h"
#include "platform/net/image_downloader.h"
#include "ui/ui_helper.h"
#include "web/vq_options.h"
#include "web/vq_web_view.h"

#include <iostream>

using platform::Json;

namespace {

// The content of the first meta element named "description" (any case), else "".
constexpr const char* kMetaDescriptionScript =
    "(function(){for(var a=document.getElementsByTagName('meta'),b=0;b<a.length;b++){var c=a[b];"
    "if(c.getAttribute('name')&&'description'==c.getAttribute('name').toLowerCase())return "
    "c.getAttribute('content')}return''})();";

// Thumbnails fit these sizes in pixels; image data is JPEG at this quality.
constexpr double kWxThumbSize = 108;
constexpr double kQQPreviewSize = 150;
constexpr double kJpegQuality = 0.85;

// The single shared instance lives in a function-local static that starts empty; defaultShare
// fills it and resetForTesting empties it.
std::shared_ptr<VQShare>& instanceSlot() {
    static std::shared_ptr<VQShare> instance;
    return instance;
}

using platform::localized;

using Text = std::optional<std::string>;

// Absent and empty count alike, so a page setting holding "" is treated as unset.
bool empty(const Text& text) { return !text || text->empty(); }
// The first text that is not empty, else "".
std::string firstOf(const Text& a, const Text& b) {
    // firstOf("", "x") gives "x", and firstOf of two absent texts gives "".
    if (!empty(a)) return *a;
    return b.value_or("");
}

// The fields a request may carry; a kind without a field leaves it absent.
struct Fields {
    Text title, link, desc, imgUrl, text, musicUrl, videoUrl;
};

Fields fieldsOf(const VQShareOption* option) {
    // Checks the concrete type in the same order as kindOf; a null or unknown option leaves every
    // field absent.
    Fields f;
    if (auto web = dynamic_cast<const VQShareWebOption*>(option)) {
        f.title = web->title, f.link = web->link, f.desc = web->desc, f.imgUrl = web->imgUrl;
    } else if (auto text = dynamic_cast<const VQShareTextOption*>(option)) {
        f.text = text->text;
    } else if (auto image = dynamic_cast<const VQShareImageOption*>(option)) {
        f.imgUrl = image->imgUrl;
    } else if (auto music = dynamic_cast<const VQShareMusicOption*>(option)) {
        f.title = music->title, f.link = music->link, f.desc = music->desc, f.imgUrl = music->imgUrl;
        f.musicUrl = music->musicUrl;
    } else if (auto video = dynamic_cast<const VQShareVideoOption*>(option)) {
        f.title = video->title, f.desc = video->desc, f.imgUrl = video->imgUrl, f.videoUrl = video->videoUrl;
    }
    return f;
}

enum class Kind { Web, Text, Image, Music, Video, Other };

Kind kindOf(const VQShareOption* option) {
    // A null option counts as a web share, so a request without an option shares the page itself.
    if (!option || dynamic_cast<const VQShareWebOption*>(option)) return Kind::Web;
    if (dynamic_cast<const VQShareTextOption*>(option)) return Kind::Text;
    if (dynamic_cast<const VQShareImageOption*>(option)) return Kind::Image;
    if (dynamic_cast<const VQShareMusicOption*>(option)) return Kind::Music;
    if (dynamic_cast<const VQShareVideoOption*>(option)) return Kind::Video;
    return Kind::Other;
}

UiHelper::ViewPtr asView(const VQShare::WebPtr& view) { return view; }

// False, with the toast of the first that fails, when the service is not
// configured or its app is missing.
bool serviceReady(bool (*configured)(), bool (*installed)(), const char* notConfigured, const char* notInstalled,
                  const VQShare::WebPtr& view) {
    // Configuration is checked first, so an unconfigured service whose app is also missing shows
    // only the not-configured toast.
    const char* stop = !configured() ? notConfigured : !installed() ? notInstalled : nullptr;
    if (stop) UiHelper::toast(localized(stop), asView(view));
    return !stop;
}

}  // namespace

// ---- the QQ adapter ----

std::shared_ptr<VQQQApiInterfaceDelegateImp> VQQQApiInterfaceDelegateImp::initWithVQQQApiInterfaceDelegate(
    std::weak_ptr<VQQQApiInterfaceDelegate> delegate) {
    auto imp = std::make_shared<VQQQApiInterfaceDelegateImp>();
    // Held weakly, so the adapter kept by the share does not keep the share alive.
    imp->mVqDelegate = std::move(delegate);
    return imp;
}

void VQQQApiInterfaceDelegateImp::onReq(const QQBaseReq& req) {
    // Calls that arrive after the share is gone are dropped.
    if (auto d = mVqDelegate.lock()) d->onQQReq(req);
}

void VQQQApiInterfaceDelegateImp::onResp(const QQBaseResp& resp) {
    if (auto d = mVqDelegate.lock()) d->onQQResp(resp);
}

void VQQQApiInterfaceDelegateImp::isOnlineResponse(const Json& response) {
    if (auto d = mVqDelegate.lock()) d->isQQOnlineResponse(response);
}

// ---- the instance ----

VQShare::VQShare() = default;
VQShare::~VQShare() = default;

std::shared_ptr<VQShare> VQShare::defaultShare() {
    // Later calls return the first instance, so registration with WeChat and QQ happens only when
    // it is made.
    auto& slot = instanceSlot();
    if (slot) return slot;
    auto share = std::make_shared<VQShare>();
    share->qqDelegate_ = VQQQApiInterfaceDelegateImp::initWithVQQQApiInterfaceDelegate(share);
    if (VQConfig::hasWeixin()) WXApi::registerApp(*VQConfig::weinxin());
    // qqOAuth_ stays empty when no QQ app id is configured.
    if (VQConfig::hasQQ()) share->qqOAuth_ = TencentOAuth::initWithAppId(*VQConfig::qq(), share);
    slot = share;
    return slot;
}

void VQShare::resetForTesting() {
    instanceSlot().reset();
    // The pending payment and login callbacks are dropped too, so none of them is left for the
    // next test.
    pendingWxPayCallback = nullptr;
    pendingAlipayCallback = nullptr;
    pendingWxLoginCallback = nullptr;
    pendingQQLoginCallback = nullptr;
}

bool VQShare::isWxInstalled() {
    // Registers before asking, so the app id is set even when the instance was never made.
    if (VQConfig::hasWeixin()) WXApi::registerApp(*VQConfig::weinxin());
    return WXApi::isWXAppInstalled();
}

// ---- share entry ----

bool VQShare::share(int to, const std::shared_ptr<VQShareOption>& option, ShareCallback callback, const WebPtr& view,
                    bool callJs) {
    // Whatever object this is called on, the share runs on the default instance, which holds the
    // callback and the target.
    auto self = defaultShare();
    // go fills the page setting's gaps in order, keeping any value already set. The share URL
    // comes from the view's URL; the title from the view's title, else the share URL; the image
    // from the model's shareImg; and the description from the meta description, else the share
    // URL.
    auto go = [self, to, option, callback, view, callJs](const std::string& description) {
        Text u = view ? view->url() : std::nullopt;
        auto page = VQPageSetting::fromUrl(u);
        if (empty(page->shareUrl())) page->setShareUrl(u);
        if (empty(page->shareTitle())) page->setShareTitle(view ? view->title() : std::nullopt);
        if (empty(page->shareTitle())) page->setShareTitle(page->shareUrl());
        if (empty(page->shareImage())) {
            auto model = Net::getVQ();
            page->setShareImage(model ? model->shareImg : std::nullopt);
        }
        if (empty(page->shareDescription())) page->setShareDescription(description);
        if (empty(page->shareDescription())) page->setShareDescription(page->shareUrl());
        // Stored before dispatch, even when the target then refuses, and replaced by any later
        // share made before a result arrives.
        self->shareCallback_ = callback;
        switch (to) {
            case kShareWxTimeline: self->shareToWeixin(true, option, view, page, callJs); break;
            case kShareWxFriend: self->shareToWeixin(false, option, view, page, callJs); break;
            case kShareQQFriend: self->shareToQQ(false, option, view, page, callJs); break;
            case kShareQZone: self->shareToQQ(true, option, view, page, callJs); break;
            // An unknown target still stores the callback but sends nothing.
            default: break;
        }
    };
    // Without a view there is no page to read, so go runs at once with an empty description.
    if (!view) {
        go("");
        return true;
    }
    view->evaluateJavaScript(kMetaDescriptionScript,
                             [go](std::optional<Json> result, std::optional<platform::web::WebError> error) {
                                 // A script error or a result that is not a string gives an empty
                                 // description, which then falls back to the share URL.
                                 bool text = !error && result && result->is_string();
                                 go(text ? result->get<std::string>() : std::string());
                             });
    // The return value is true before anything is sent, so the requester learns the outcome only
    // through the callback.
    return true;
}

bool VQShare::askPageHook(const WebPtr& view, const std::string& handler, std::function<void()> fallback) {
    // Only the application's web view has the handler bridge; for any other view this returns
    // false and the caller shares at once.
    auto web = std::dynamic_pointer_cast<VQWebView>(view);
    if (!web) return false;
    web->callJsHandler(handler, std::nullopt, [fallback](bool ok, std::optional<Json>) {
        // The page shared by itself.
        if (ok) return;
        fallback();
    });
    return true;
}

// ---- WeChat ----

bool VQShare::shareToWeixin(bool timeline, const std::shared_ptr<VQShareOption>& option, const WebPtr& view,
                            const std::shared_ptr<VQPageSetting>& page, bool callJs) {
    if (!serviceReady(VQConfig::hasWeixin, isWxInstalled, "share_wx_not_config", "share_wx_not_install", view))
        return false;
    if (callJs) {
        auto self = shared_from_this();
        // The retry passes callJs false, so a failing hook does not lead back into the page.
        auto again = [self, timeline, option, view, page] { self->shareToWeixin(timeline, option, view, page, false); };
        if (askPageHook(view, timeline ? "onMenuShareTimeline" : "onMenuShareFriend", again)) return true;
    }
    // Recorded so doShareCallback can report which target the result belongs to.
    shareTo_ = timeline ? kShareWxTimeline : kShareWxFriend;

    auto kind = kindOf(option.get());
    auto f = fieldsOf(option.get());
    std::shared_ptr<WXMediaObject> media;
    std::string text;
    switch (kind) {
        case Kind::Web: {
            auto web = std::make_shared<WXWebpageObject>();
            // With the option's link absent, the page's share URL is shared.
            web->webpageUrl = firstOf(f.link, page->shareUrl());
            media = web;
            break;
        }
        case Kind::Text: text = firstOf(f.text, page->shareTitle()); break;
        // The picture data is filled in only after the download in sendWeixin.
        case Kind::Image: media = std::make_shared<WXImageObject>(); break;
        case Kind::Music: {
            auto music = std::make_shared<WXMusicObject>();
            music->musicUrl = firstOf(f.link, page->shareUrl());
            music->musicDataUrl = firstOf(f.musicUrl, page->shareUrl());
            media = music;
            break;
        }
        case Kind::Video: {
            auto video = std::make_shared<WXVideoObject>();
            video->videoUrl = firstOf(f.videoUrl, page->shareUrl());
            // The low-band URL is the same as the normal one.
            video->videoLowBandUrl = video->videoUrl;
            media = video;
            break;
        }
        // An unknown option type ends here with shareTo_ already set and no callback run.
        case Kind::Other: return false;
    }

    auto req = std::make_shared<SendMessageToWXReq>();
    // bText is true only for a text share whose text came out non-empty.
    req->bText = !text.empty();
    req->text = text;
    req->message = WXMediaMessage::message();
    req->message->title = firstOf(f.title, page->shareTitle());
    req->message->description = firstOf(f.desc, page->shareDescription());
    req->message->mediaObject = media;
    req->scene = timeline ? WXSceneTimeline : WXSceneSession;
    // The thumbnail comes from the option's image URL, else the page's share image.
    sendWeixin(req, firstOf(f.imgUrl, page->shareImage()), view);
    return true;
}

void VQShare::sendWeixin(const std::shared_ptr<SendMessageToWXReq>& req, const std::string& imageUrl,
                         const WebPtr& view) {
    // A URL that isHttp rejects sends the message at once, with no thumbnail and no picture data.
    if (!UiHelper::isHttp(imageUrl)) {
        WXApi::sendReq(req);
        return;
    }
    // The indicator covers the download and is hidden in the callback whatever the outcome.
    UiHelper::showIndicatorInView(asView(view));
    platform::ImageDownloader::shared().download(
        imageUrl,
        [req, view](std::shared_ptr<platform::Image> image, const std::string&) {
            UiHelper::hideAllIndicatorInView(asView(view));
            // A failed download still sends the message, without a thumbnail.
            if (image) {
                // The thumbnail is scaled to fit 108 by 108; for an image share the full picture
                // also goes along as JPEG data at quality 0.85.
                req->message->setThumbImage(VQTools::resizeImage(image, {kWxThumbSize, kWxThumbSize}));
                if (auto picture = std::dynamic_pointer_cast<WXImageObject>(req->message->mediaObject))
                    picture->imageData = image->jpegData(kJpegQuality);
            }
            WXApi::sendReq(req);
        },
        1, platform::HttpLane::picturesOf(view));
}

// ---- QQ ----

bool VQShare::shareToQQ(bool qzone, const std::shared_ptr<VQShareOption>& option, const WebPtr& view,
                        const std::shared_ptr<VQPageSetting>& page, bool callJs) {
    if (!serviceReady(VQConfig::hasQQ, QQApiInterface::isQQInstalled, "share_qq_not_config", "share_qq_not_install",
                      view))
        return false;
    if (callJs) {
        auto self = shared_from_this();
        auto again = [self, qzone, option, view, page] { self->shareToQQ(qzone, option, view, page, false); };
        if (askPageHook(view, qzone ? "onMenuShareQZone" : "onMenuShareQQ", again)) return true;
    }
    // Recorded so the QQ result is reported against the chat or QZone target.
    shareTo_ = qzone ? kShareQZone : kShareQQFriend;

    auto f = fieldsOf(option.get());
    std::shared_ptr<QQApiObject> content;
    switch (kindOf(option.get())) {
        case Kind::Web:
            content = QQApiNewsObject::objectWithURL(
                firstOf(f.link, page->shareUrl()), firstOf(f.title, page->shareTitle()),
                firstOf(f.desc, page->shareDescription()), firstOf(f.imgUrl, page->shareImage()));
            break;
        case Kind::Music:
            content = QQApiAudioObject::objectWithURL(
                firstOf(f.musicUrl, page->shareUrl()), firstOf(f.title, page->shareTitle()),
                firstOf(f.desc, page->shareDescription()), firstOf(f.imgUrl, page->shareImage()));
            break;
        // An image share leaves here: it sends after its own download, or returns false for a URL
        // that isHttp rejects.
        case Kind::Image: return shareImageToQQ(qzone, firstOf(f.imgUrl, page->shareImage()), view, page);
        // The chooser never gives these a QQ target; they go without content.
        case Kind::Text:
        case Kind::Video:
        case Kind::Other: break;
    }
    sendToQQ(qzone, content);
    return true;
}

void VQShare::sendToQQ(bool qzone, const std::shared_ptr<QQApiObject>& content) {
    // Only content that exists is marked for the QQ destination; null content still builds and
    // sends a request.
    if (content) content->shareDestType = ShareDestTypeQQ;
    auto req = SendMessageToQQReq::reqWithContent(content);
    // The same request goes to QZone or to a chat through different send calls.
    if (qzone)
        QQApiInterface::SendReqToQZone(req);
    else
        QQApiInterface::sendReq(req);
}

bool VQShare::shareImageToQQ(bool qzone, const std::string& imageUrl, const WebPtr& view,
                             const std::shared_ptr<VQPageSetting>& page) {
    // A URL that isHttp rejects sends nothing, and no indicator is shown.
    if (!UiHelper::isHttp(imageUrl)) return false;
    UiHelper::showIndicatorInView(asView(view));
    auto self = shared_from_this();
    platform::ImageDownloader::shared().download(
        imageUrl,
        [self, qzone, view, page](std::shared_ptr<platform::Image> image, const std::string&) {
            UiHelper::hideAllIndicatorInView(asView(view));
            // A failed download only logs, so nothing is sent and no callback runs from here.
            if (!image) {
                platform::errorLine() << "Image Download Failed\n";
                return;
            }
            // When resizing yields no image, the preview bytes are empty and the full JPEG data is
            // still sent.
            auto preview = VQTools::resizeImage(image, {kQQPreviewSize, kQQPreviewSize});
            auto content = QQApiImageObject::objectWithData(
                image->jpegData(kJpegQuality), preview ? preview->jpegData(kJpegQuality) : platform::Bytes{},
                page->shareTitle().value_or(""), page->shareDescription().value_or(""));
            self->sendToQQ(qzone, content);
        },
        1, platform::HttpLane::picturesOf(view));
    return true;
}

// ---- results ----

void VQShare::doShareCallback(bool success) {
    // The slot empties before the requester hears, so a share it starts
    // from its callback is not cleared with this one.
    auto callback = std::move(shareCallback_);
    // Cleared explicitly, since a moved-from std::function is left in an unspecified state.
    shareCallback_ = nullptr;
    int to = shareTo_;
    // Reset to kShareNone, so a second result without a new share reports kShareNone.
    shareTo_ = kShareNone;
    // Whether the share succeeded is decided by the caller; the message is the matching localized
    // text.
    if (callback) callback(to, success, localized(success ? "share_succ" : "share_fail_desc"));
}

void VQShare::onQQResp(const QQBaseResp& resp) {
    // Only send-message responses count, and only the result "0" is success; other QQ responses
    // are ignored.
    if (resp.type == ESENDMESSAGETOQQRESPTYPE) doShareCallback(resp.result == "0");
}

// Requests from WeChat and QQ and the online check are received but do nothing.
void VQShare::onReq(const BaseReq&) {}
void VQShare::onQQReq(const QQBaseReq&) {}
void VQShare::isQQOnlineResponse(const Json&) {}
