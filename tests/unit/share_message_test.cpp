// What the share service sends to WeChat and QQ for each kind of request,
// the page's share texts, the page's share hooks, thumbnails, and the
// result that goes back to the requester.

#include "share_fixture.h"

#include <functional>

namespace sharetest {
namespace {

// Calls VQShare::share directly, skipping the chooser, and records every result the share callback
// reports.
class ShareMessageTest : public ShareTest {
protected:
    // Shares straight to a target, as the chooser does once it is settled.
    void shareTo(int to, std::shared_ptr<VQShareOption> option, bool callJs = false) {
        // Share returns true even when it ends in a toast for a missing or unconfigured app; the
        // tests below rely on this.
        EXPECT_TRUE(VQShare::share(to, option, recorded(), root->webView(), callJs));
    }
    // Each report is appended, so an empty results vector means the requester was never answered.
    VQShare::ShareCallback recorded() {
        return [this](int to, bool success, const std::string& message) { results.push_back({to, success, message}); };
    }
    // Expects exactly one WeChat message and returns null when none was sent, so callers can
    // ASSERT on it.
    std::shared_ptr<SendMessageToWXReq> onlyWx() {
        auto sent = wxSent();
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? nullptr : sent[0];
    }
    // The content is the message of the first QQ request; a null return with one request sent
    // means it went without content.
    std::shared_ptr<QQApiObject> onlyQQContent() {
        auto& sent = QQApiInterface::sentRequests();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty()) return nullptr;
        return std::static_pointer_cast<SendMessageToQQReq>(sent[0].req)->message;
    }

    // Shares an image of the local server to the timeline; the message sent and its image object.
    std::pair<std::shared_ptr<SendMessageToWXReq>, std::shared_ptr<WXImageObject>> shareWxImage(
        const std::string& path);

    struct Result {
        int to;
        bool success;
        std::string message;
    };
    std::vector<Result> results;
};

// Builds a default option of type T and lets the lambda fill its fields; it is declared here and
// defined after shareWxImage.
template <class T>
std::shared_ptr<T> with(std::function<void(T&)> fill);

// Target 0 is the timeline. Returns {} when nothing was sent, and a null image when the media is
// not an image object.
std::pair<std::shared_ptr<SendMessageToWXReq>, std::shared_ptr<WXImageObject>> ShareMessageTest::shareWxImage(
    const std::string& path) {
    auto option = std::make_shared<VQShareImageOption>();
    option->imgUrl = imageUrl(path);
    shareTo(0, option);
    settle();
    auto req = onlyWx();
    if (!req) return {};
    return {req, std::dynamic_pointer_cast<WXImageObject>(req->message->mediaObject)};
}

template <class T>
std::shared_ptr<T> with(std::function<void(T&)> fill) {
    auto option = std::make_shared<T>();
    fill(*option);
    return option;
}

// The media object of a WeChat message in one line.
std::string describe(const std::shared_ptr<WXMediaObject>& media) {
    if (!media) return "none";
    if (auto web = std::dynamic_pointer_cast<WXWebpageObject>(media)) return "web " + web->webpageUrl;
    if (auto music = std::dynamic_pointer_cast<WXMusicObject>(media))
        return "music " + music->musicUrl + " | " + music->musicDataUrl;
    if (auto video = std::dynamic_pointer_cast<WXVideoObject>(media))
        return "video " + video->videoUrl + " | " + video->videoLowBandUrl;
    if (std::dynamic_pointer_cast<WXImageObject>(media)) return "image";
    return "other";
}

// Same address as kPage, but as a std::string so that "+" can join it in the table below.
const std::string kPageUrl = "http://home.test/article?id=7";

struct WxCase {
    const char* name;
    std::function<std::shared_ptr<VQShareOption>()> option;
    bool bText;
    std::string text, title, desc, media;
};

void PrintTo(const WxCase& c, std::ostream* os) { *os << c.name; }

// Empty strings count as absent and take the page's values; an empty text takes the page title.
// WeChat's musicUrl carries the option's link and musicDataUrl carries its musicUrl; without
// addresses both take the page URL. A video's address fills both of its fields. A non-http image
// is sent as an image object without data.
const WxCase kWxCases[] = {
    {"ThePage", [] { return nullptr; }, false, "", "Article title", "Article description", "web " + kPageUrl},
    {"WebPageFields",
     [] { return with<VQShareWebOption>([](auto& o) { o.title = "T", o.desc = "D", o.link = "http://l.test/"; }); },
     false, "", "T", "D", "web http://l.test/"},
    {"EmptyFieldsTakeThePage",
     [] { return with<VQShareWebOption>([](auto& o) { o.title = "", o.desc = "", o.link = ""; }); }, false, "",
     "Article title", "Article description", "web " + kPageUrl},
    {"Text", [] { return with<VQShareTextOption>([](auto& o) { o.text = "hello"; }); }, true, "hello", "Article title",
     "Article description", "none"},
    {"EmptyTextTakesThePageTitle", [] { return with<VQShareTextOption>([](auto& o) { o.text = ""; }); }, true,
     "Article title", "Article title", "Article description", "none"},
    {"Music",
     [] {
         // Comma expressions set the three fields in one statement.
         return with<VQShareMusicOption>(
             [](auto& o) { o.title = "Song", o.link = "http://m.test/page", o.musicUrl = "http://m.test/a.mp3"; });
     },
     false, "", "Song", "Article description", "music http://m.test/page | http://m.test/a.mp3"},
    {"MusicWithoutAddressesTakesThePage", [] { return std::make_shared<VQShareMusicOption>(); }, false, "",
     "Article title", "Article description", "music " + kPageUrl + " | " + kPageUrl},
    {"Video",
     [] { return with<VQShareVideoOption>([](auto& o) { o.desc = "Clip", o.videoUrl = "http://v.test/c.mp4"; }); },
     false, "", "Article title", "Clip", "video http://v.test/c.mp4 | http://v.test/c.mp4"},
    {"VideoWithoutAddressTakesThePage", [] { return std::make_shared<VQShareVideoOption>(); }, false, "",
     "Article title", "Article description", "video " + kPageUrl + " | " + kPageUrl},
    {"ImageNotHttpGoesWithoutData", [] { return with<VQShareImageOption>([](auto& o) { o.imgUrl = "data:x"; }); },
     false, "", "Article title", "Article description", "image"},
};

class ShareWxMessageTest : public ShareMessageTest, public ::testing::WithParamInterface<WxCase> {};

TEST_P(ShareWxMessageTest, CarriesTheRequestOrThePageDefaults) {
    const auto& c = GetParam();
    // Each row is sent to the timeline and then to a friend. WXApi is reset each round so onlyWx
    // sees one message, and the responder never answers so the share stays pending.
    for (int to : {0, 1}) {
        WXApi::resetForTesting();
        WXApi::setResponder([](const BaseReq&, std::function<void(const WXApi::Answer&)>) {});
        configure({});
        shareTo(to, c.option());
        settle();
        auto req = onlyWx();
        ASSERT_TRUE(req);
        EXPECT_EQ(req->scene, to == 0 ? WXSceneTimeline : WXSceneSession);
        EXPECT_EQ(req->bText, c.bText);
        EXPECT_EQ(req->text, c.text);
        ASSERT_TRUE(req->message);
        EXPECT_EQ(req->message->title, c.title);
        EXPECT_EQ(req->message->description, c.desc);
        EXPECT_EQ(describe(req->message->mediaObject), c.media);
        EXPECT_FALSE(req->message->thumbImage) << "no image anywhere: no thumbnail";
        // Because no answer has come back, the default share still reports its pending target.
        EXPECT_EQ(VQShare::defaultShare()->shareTo(), to);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShareWxMessageTest, ::testing::ValuesIn(kWxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A QZone share of the page takes the page's defaults and uses the configured share image as the
// preview address.
TEST_F(ShareMessageTest, QQNewsCarriesTheRequestOrThePageDefaults) {
    setShareImage("http://img.test/s.png");
    shareTo(3, nullptr);
    settle();
    auto news = std::dynamic_pointer_cast<QQApiNewsObject>(onlyQQContent());
    ASSERT_TRUE(news);
    EXPECT_TRUE(QQApiInterface::sentRequests()[0].toQZone);
    EXPECT_EQ(news->url, kPageUrl);
    EXPECT_EQ(news->title, "Article title");
    EXPECT_EQ(news->description, "Article description");
    EXPECT_EQ(news->previewImageURL, "http://img.test/s.png");
    EXPECT_EQ(news->targetContentType, 3);
    EXPECT_EQ(news->shareDestType, 1);

    // QQ is reset so the second share is the only request; the silent responder leaves the share
    // pending.
    QQApiInterface::resetForTesting();
    QQApiInterface::setResponder([](const QQBaseReq&, bool, std::function<void(const QQApiInterface::Answer&)>) {});
    shareTo(2, with<VQShareWebOption>([](auto& o) {
                o.title = "T", o.desc = "D", o.link = "http://l.test/", o.imgUrl = "http://i.test/p.png";
            }));
    settle();
    news = std::dynamic_pointer_cast<QQApiNewsObject>(onlyQQContent());
    ASSERT_TRUE(news);
    EXPECT_FALSE(QQApiInterface::sentRequests()[0].toQZone);
    EXPECT_EQ(news->url, "http://l.test/");
    EXPECT_EQ(news->title, "T");
    EXPECT_EQ(news->description, "D");
    EXPECT_EQ(news->previewImageURL, "http://i.test/p.png");
}

// QQ takes musicUrl as its address, where WeChat puts the link in musicUrl.
TEST_F(ShareMessageTest, QQMusicTakesTheMusicAddressNotTheLink) {
    shareTo(2, with<VQShareMusicOption>([](auto& o) {
                o.title = "Song", o.link = "http://m.test/page", o.musicUrl = "http://m.test/a.mp3";
            }));
    settle();
    auto audio = std::dynamic_pointer_cast<QQApiAudioObject>(onlyQQContent());
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->url, "http://m.test/a.mp3");
    EXPECT_EQ(audio->title, "Song");
    EXPECT_EQ(audio->targetContentType, 1);
    EXPECT_EQ(audio->shareDestType, 1);
}

// A text or video share to QQ sends a request whose message is null.
TEST_F(ShareMessageTest, QQTextAndVideoGoWithoutContent) {
    for (auto option : std::vector<std::shared_ptr<VQShareOption>>{std::make_shared<VQShareTextOption>(),
                                                                   std::make_shared<VQShareVideoOption>()}) {
        QQApiInterface::resetForTesting();
        QQApiInterface::setResponder([](const QQBaseReq&, bool, std::function<void(const QQApiInterface::Answer&)>) {});
        shareTo(2, option);
        settle();
        ASSERT_EQ(QQApiInterface::sentRequests().size(), 1u);
        EXPECT_FALSE(onlyQQContent());
    }
}

// ---- the page's share texts ----

TEST_F(ShareMessageTest, ThePageUrlParametersComeFirst) {
    // The percent-decoded xapp-share-* query values override the page title, the meta description
    // and the URL.
    showPage(
        "http://home.test/a?xapp-share-title=Shared%20T&xapp-share-url=http%3A%2F%2Fs.test%2Fx"
        "&xapp-share-description=Shared%20D",
        "Page title", "Meta");
    shareTo(1, nullptr);
    settle();
    auto req = onlyWx();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->message->title, "Shared T");
    EXPECT_EQ(req->message->description, "Shared D");
    EXPECT_EQ(describe(req->message->mediaObject), "web http://s.test/x");
}

TEST_F(ShareMessageTest, APageWithoutTitleOrDescriptionSharesItsUrlForBoth) {
    struct Case {
        std::optional<std::string> title, meta;
        bool metaFails;
    };
    // Three cases: no title and no meta, empty strings for both, and a failing meta script. In
    // each, the URL fills both the title and the description.
    for (const auto& c : {Case{std::nullopt, std::nullopt, false}, Case{"", "", false}, Case{"", "ignored", true}}) {
        WXApi::resetForTesting();
        WXApi::setResponder([](const BaseReq&, std::function<void(const WXApi::Answer&)>) {});
        configure({});
        showPage(kPageUrl, c.title, c.meta);
        metaFails = c.metaFails;
        shareTo(0, nullptr);
        settle();
        auto req = onlyWx();
        ASSERT_TRUE(req);
        EXPECT_EQ(req->message->title, kPageUrl);
        EXPECT_EQ(req->message->description, kPageUrl);
    }
}

TEST_F(ShareMessageTest, TheDescriptionComesFromTheMetaScript) {
    shareTo(1, nullptr);
    settle();
    bool asked = false;
    // The exact meta script must be run; the fixture's fake page recognises it by its
    // getElementsByTagName('meta') marker.
    for (const auto& s : engineOf(root).evaluatedScripts())
        if (s ==
            "(function(){for(var a=document.getElementsByTagName('meta'),b=0;b<a.length;b++){var c=a[b];"
            "if(c.getAttribute('name')&&'description'==c.getAttribute('name').toLowerCase())return "
            "c.getAttribute('content')}return''})();")
            asked = true;
    EXPECT_TRUE(asked);
}

// ---- thumbnails ----

TEST_F(ShareMessageTest, TheConfiguredShareImageBecomesTheThumbnail) {
    // The 400x200 image becomes a thumbnail within 108 pixels that keeps the 2:1 ratio. The
    // message waits for the download while the web view shows the busy indicator; drain alone does
    // not finish the download, settle does.
    setShareImage(imageUrl("/big.png"));
    shareTo(1, nullptr);
    drain();
    EXPECT_TRUE(indicatorIn(root->webView())) << "busy while the image downloads";
    EXPECT_TRUE(wxSent().empty()) << "sent once the image is there";
    settle();
    auto req = onlyWx();
    ASSERT_TRUE(req);
    auto thumb = req->message->thumbImage;
    ASSERT_TRUE(thumb);
    EXPECT_LE(thumb->pixelWidth(), 108);
    EXPECT_LE(thumb->pixelHeight(), 108);
    EXPECT_NEAR(static_cast<double>(thumb->pixelWidth()) / thumb->pixelHeight(), 2.0, 0.05);
    EXPECT_FALSE(indicatorIn(root->webView()));
}

// A full 400x200 JPEG, recognised by its first bytes FF D8, travels together with a thumbnail
// within 108 pixels.
TEST_F(ShareMessageTest, AWeChatImageShareAttachesTheJpegAndAThumbnail) {
    auto [req, image] = shareWxImage("/big.png");
    ASSERT_TRUE(image);
    ASSERT_GE(image->imageData.size(), 3u);
    EXPECT_EQ(image->imageData[0], 0xFF);
    EXPECT_EQ(image->imageData[1], 0xD8) << "JPEG data";
    auto full = platform::Image::decode(image->imageData);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixelWidth(), 400);
    EXPECT_EQ(full->pixelHeight(), 200);
    ASSERT_TRUE(req->message->thumbImage);
    EXPECT_LE(req->message->thumbImage->pixelWidth(), 108);
}

// A failed download still sends an image object, with empty data and no thumbnail, and clears the
// indicator.
TEST_F(ShareMessageTest, AFailedWeChatDownloadSendsWithoutImage) {
    auto [req, image] = shareWxImage("/missing.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->imageData.empty());
    EXPECT_FALSE(req->message->thumbImage);
    EXPECT_FALSE(indicatorIn(root->webView()));
}

// The QQ image carries the full image, a preview within 150 pixels, and the page's title and
// description.
TEST_F(ShareMessageTest, AQQImageShareSendsTheJpegWithAPreview) {
    shareTo(2, with<VQShareImageOption>([this](auto& o) { o.imgUrl = imageUrl("/big.png"); }));
    drain();
    EXPECT_TRUE(indicatorIn(root->webView()));
    settle();
    auto image = std::dynamic_pointer_cast<QQApiImageObject>(onlyQQContent());
    ASSERT_TRUE(image);
    auto full = platform::Image::decode(image->data);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixelWidth(), 400);
    auto preview = platform::Image::decode(image->previewImageData);
    ASSERT_TRUE(preview);
    EXPECT_LE(preview->pixelWidth(), 150);
    EXPECT_LE(preview->pixelHeight(), 150);
    EXPECT_EQ(image->title, "Article title");
    EXPECT_EQ(image->description, "Article description");
    EXPECT_EQ(image->shareDestType, 1);
    EXPECT_FALSE(indicatorIn(root->webView()));
}

TEST_F(ShareMessageTest, AQQImageShareStopsOnABadAddressOrAFailedDownload) {
    // A non-http address or a failed download sends nothing, shows no toast, and never calls back.
    for (const std::string& url : {std::string("ftp://x.test/a.png"), imageUrl("/missing.png")}) {
        shareTo(3, with<VQShareImageOption>([&](auto& o) { o.imgUrl = url; }));
        settle();
        EXPECT_TRUE(QQApiInterface::sentRequests().empty()) << url;
        EXPECT_FALSE(indicatorIn(root->webView())) << url;
        EXPECT_TRUE(webToasts().empty()) << url;
    }
    EXPECT_TRUE(results.empty());
}

// ---- results ----

struct ResultCase {
    int to;
    bool approve;
};
void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << "to " << c.to << (c.approve ? ", approved" : ", cancelled");
}

class ShareResultTest : public ShareTest, public ::testing::WithParamInterface<ResultCase> {};

// A cancel is answered with error code 100 and the share_fail_desc JSON. Either way the pending
// target returns to -1 and the callback is cleared, so a later doShareCallback reaches nobody.
TEST_P(ShareResultTest, ThePageHearsTheTargetAndTheOutcome) {
    auto c = GetParam();
    // A cancel from either app is given as WeChat's user-cancel code or as QQ's result "-4".
    if (!c.approve) {
        wxAnswer = WXApi::Answer{WXErrCodeUserCancel, "cancelled", std::nullopt};
        qqAnswer = QQApiInterface::Answer{"-4", "cancelled"};
    }
    bridge->execute(Json{{"handlerName", "share"}, {"data", {{"to", c.to}}}}, recorder());
    settle();
    auto a = answered();
    EXPECT_EQ(a.success, c.approve);
    if (c.approve) {
        EXPECT_EQ(a.text, resultText(c.to, "share_succ"));
    } else {
        EXPECT_EQ(a.errorCode, 100);
        EXPECT_EQ(a.errorMessage, resultText(c.to, "share_fail_desc"));
    }
    EXPECT_EQ(VQShare::defaultShare()->shareTo(), -1);
    EXPECT_FALSE(VQShare::defaultShare()->shareCallback());
    // A second response without a new share answers nobody.
    VQShare::defaultShare()->doShareCallback(true);
    EXPECT_EQ(answerCount(), 1u);
}

// Names such as To0Shared and To1Cancelled mark each target and outcome.
INSTANTIATE_TEST_SUITE_P(Targets, ShareResultTest,
                         ::testing::Values(ResultCase{0, true}, ResultCase{1, false}, ResultCase{2, true},
                                           ResultCase{3, false}),
                         [](const auto& info) {
                             return "To" + std::to_string(info.param.to) +
                                    (info.param.approve ? "Shared" : "Cancelled");
                         });

// Only one callback is kept, and a new share replaces it: the first share's answer reaches the
// second requester, and the second answer then finds the slot empty.
TEST_F(ShareMessageTest, ASecondShareTakesOverThePendingAnswer) {
    // With the answer reset, WeChat holds its answers in heldWx until the test gives them.
    wxAnswer.reset();
    std::vector<int> firstHeard, secondHeard;
    VQShare::share(
        0, nullptr, [&](int to, bool, const std::string&) { firstHeard.push_back(to); }, root->webView(), false);
    settle();
    VQShare::share(
        1, nullptr, [&](int to, bool, const std::string&) { secondHeard.push_back(to); }, root->webView(), false);
    settle();
    ASSERT_EQ(heldWx.size(), 2u);
    heldWx[0](WXApi::Answer{});  // the first share's result comes back
    settle();
    EXPECT_TRUE(firstHeard.empty());
    EXPECT_EQ(secondHeard, (std::vector<int>{1}));
    heldWx[1](WXApi::Answer{});
    settle();
    EXPECT_EQ(secondHeard.size(), 1u) << "the slot is empty after a result";
}

// A response of type 1 is ignored; only the ESENDMESSAGETOQQRESPTYPE response with result "0"
// reports success for target 2.
TEST_F(ShareMessageTest, QQResponsesOfOtherTypesAreIgnored) {
    qqAnswer.reset();
    shareTo(2, nullptr);
    settle();
    SendMessageToQQResp other;
    other.type = 1;
    other.result = "0";
    VQShare::defaultShare()->qqDelegate()->onResp(other);
    EXPECT_TRUE(results.empty());
    SendMessageToQQResp done;
    done.type = ESENDMESSAGETOQQRESPTYPE;
    done.result = "0";
    VQShare::defaultShare()->qqDelegate()->onResp(done);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].to, 2);
    EXPECT_TRUE(results[0].success);
}

// With both apps missing, targets 0 and 3 each show their not-installed toast; nothing is sent and
// nobody is answered.
TEST_F(ShareMessageTest, MissingAppsShowTheirToastAndNobodyIsAnswered) {
    struct Case {
        int to;
        const char* toast;
    };
    WXApi::setInstalled(false);
    QQApiInterface::setInstalled(false);
    for (auto c : {Case{0, "share_wx_not_install"}, Case{3, "share_qq_not_install"}}) {
        shareTo(c.to, nullptr);
        drain();
        auto toasts = webToasts();
        EXPECT_NE(std::find(toasts.begin(), toasts.end(), localized(c.toast)), toasts.end()) << c.toast;
    }
    EXPECT_EQ(sentTarget(), -1);
    EXPECT_TRUE(results.empty());
}

TEST_F(ShareMessageTest, UnconfiguredServicesShowTheirToast) {
    useServices(false, false);
    // A toast takes the place of the one shown: each is seen as it comes.
    for (auto [to, key] : {std::pair{1, "share_wx_not_config"}, std::pair{2, "share_qq_not_config"}}) {
        shareTo(to, nullptr);
        drain();
        auto toasts = webToasts();
        EXPECT_NE(std::find(toasts.begin(), toasts.end(), localized(key)), toasts.end()) << key;
    }
    EXPECT_EQ(sentTarget(), -1);
}

// ---- page hooks ----

struct HookCase {
    int to;
    const char* handler;
};
void PrintTo(const HookCase& c, std::ostream* os) { *os << c.handler; }

class ShareHookTest : public ShareMessageTest, public ::testing::WithParamInterface<HookCase> {};

// The handler name tells which hook the page was asked through. The answer goes to the latest
// call's id, made from the bridge's uniqueId.
TEST_P(ShareHookTest, ThePageMayTakeTheShare) {
    auto c = GetParam();
    injectPageBridge();
    // The page shares by itself: nothing is sent and nobody is answered.
    shareTo(c.to, nullptr, true);
    settle();
    EXPECT_TRUE(handlerCalled(c.handler));
    pageAnswersHandler(Json{{"ok", true}});
    settle();
    EXPECT_EQ(sentTarget(), -1);
    EXPECT_TRUE(results.empty());

    // The page does not take it: the message goes out.
    shareTo(c.to, nullptr, true);
    settle();
    pageAnswersHandler(Json{{"ok", false}});
    settle();
    EXPECT_EQ(sentTarget(), c.to);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].to, c.to);
}

INSTANTIATE_TEST_SUITE_P(Targets, ShareHookTest,
                         ::testing::Values(HookCase{0, "onMenuShareTimeline"}, HookCase{1, "onMenuShareFriend"},
                                           HookCase{2, "onMenuShareQQ"}, HookCase{3, "onMenuShareQZone"}),
                         [](const auto& info) { return std::string(info.param.handler); });

// Without injectPageBridge the hook cannot be handled, so the message is sent.
TEST_F(ShareMessageTest, WithoutThePageBridgeTheHookIsNotHandledAndTheShareGoesOn) {
    shareTo(1, nullptr, true);
    settle();
    EXPECT_EQ(sentTarget(), 1);
}

// With hooks off, the onMenuShareFriend handler is never evaluated, even though a page bridge is
// present.
TEST_F(ShareMessageTest, HooksOffNeverAskThePage) {
    injectPageBridge();
    shareTo(1, nullptr, false);
    settle();
    EXPECT_FALSE(handlerCalled("onMenuShareFriend"));
    EXPECT_EQ(sentTarget(), 1);
}

}  // namespace
}  // namespace sharetest
