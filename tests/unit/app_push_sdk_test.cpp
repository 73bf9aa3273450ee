// The JPush and GeTui stand-ins: their round trips through the platform and
// their delegates, and the answers of their alias and tag operations.

#include "platform/ui/application.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/user_notifications.h"
#include "sdk/getui.h"
#include "sdk/jpush.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using platform::Json;
using platform::ui::ApplicationEvents;
using platform::ui::RemoteNotifications;
using platform::ui::UserNotificationCenter;

namespace {

// An application delegate that hands the device token to JPush, as the
// shell's does.
class TokenDelegate : public platform::ui::ApplicationDelegate {
public:
    // The token goes from the application delegate to JPush, and JPush has no registration ID
    // until this has happened; tokens counts how many times the platform delivered it.
    void didRegisterForRemoteNotificationsWithDeviceToken(platform::ui::Application&,
                                                          const platform::Bytes& token) override {
        JPUSHService::registerDeviceToken(token);
        ++tokens;
    }
    int tokens = 0;
};

// Records each payload's userInfo. The foreground callback answers presentation options 4 at once,
// and the opened callback completes at once.
class RecordingJPushDelegate : public JPUSHRegisterDelegate {
public:
    void jpushNotificationCenter(UserNotificationCenter&, const platform::ui::Notification& n,
                                 std::function<void(int)> done) override {
        foreground.push_back(n.userInfo);
        done(4);
    }
    void jpushNotificationCenter(UserNotificationCenter&, const platform::ui::NotificationResponse& r,
                                 std::function<void()> done) override {
        opened.push_back(r.notification.userInfo);
        done();
    }
    std::vector<Json> foreground, opened;
};

// Records every callback in order; an alias action stores its error's code, or 0 when there is
// none.
class RecordingGeTuiDelegate : public GeTuiSdkDelegate {
public:
    void GeTuiSdkDidRegisterClient(const std::string& clientId) override { clients.push_back(clientId); }
    void GeTuiSDkDidNotifySdkState(SdkStatus status) override { states.push_back(status); }
    void GeTuiSdkDidSetPushMode(bool off, const std::optional<GeTuiError>& error) override {
        modes.push_back(off);
        EXPECT_FALSE(error);
    }
    void GeTuiSdkDidAliasAction(const std::string& action, bool ok, const std::string& sn,
                                const std::optional<GeTuiError>& error) override {
        aliases.push_back({action, ok, sn, error ? error->code : 0});
    }
    struct Alias {
        std::string action;
        bool ok;
        std::string sn;
        int code;
        // The defaulted comparison compares the fields one by one, so whole expected answers can
        // be checked at once.
        bool operator==(const Alias&) const = default;
    };
    std::vector<std::string> clients;
    std::vector<SdkStatus> states;
    std::vector<bool> modes;
    std::vector<Alias> aliases;
};

class PushSdkTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        JPUSHService::resetForTesting();
        GeTuiSdk::resetForTesting();
        ApplicationEvents::resetForTesting();
        RemoteNotifications::resetForTesting();
        UserNotificationCenter::resetForTesting();
    }
    void settle() { env.loop().runUntilIdle(); }

    testsupport::TestEnv env;
};

// Remote-notification config comes first, then the setup. The ID appears only after the loop has
// carried the token back through TokenDelegate, and it stays the same on later reads.
TEST_F(PushSdkTest, JPushGetsItsRegistrationIdOnceTheTokenCameBackThroughTheApplication) {
    auto app = std::make_shared<TokenDelegate>();
    ApplicationEvents::setDelegate(app);
    auto jpush = std::make_shared<RecordingJPushDelegate>();
    JPUSHService::registerForRemoteNotificationConfig({7, {}}, jpush);
    JPUSHService::setupWithOption(Json::object(), "app-key", "QV", false, std::nullopt);
    EXPECT_FALSE(JPUSHService::registrationID()) << "no token yet";
    settle();
    EXPECT_EQ(app->tokens, 1);
    auto id = JPUSHService::registrationID();
    ASSERT_TRUE(id);
    EXPECT_FALSE(id->empty());
    EXPECT_EQ(JPUSHService::registrationID(), id) << "stable";

    // The same installation keeps its token, and so its id.
    JPUSHService::resetForTesting();
    RemoteNotifications::resetForTesting();
    JPUSHService::registerForRemoteNotificationTypes(7, std::nullopt);
    JPUSHService::setupWithOption(Json::object(), "app-key", "QV", false, std::nullopt);
    settle();
    EXPECT_EQ(JPUSHService::registrationID(), id);
    EXPECT_EQ(RemoteNotifications::currentUserNotificationSettings(), 7);
}

// Registering with a delegate makes JPush the centre's holder: foreground deliveries reach its
// presentation callback, and background ones reach its opened callback.
TEST_F(PushSdkTest, JPushHoldsTheNotificationCentreAndPassesItsCallbacksOn) {
    auto jpush = std::make_shared<RecordingJPushDelegate>();
    JPUSHService::registerForRemoteNotificationConfig({7, {}}, jpush);
    settle();
    EXPECT_EQ(UserNotificationCenter::current()->authorizedOptions(), 7);
    ASSERT_TRUE(RemoteNotifications::deliver(Json{{"a", 1}}, RemoteNotifications::Delivery::Foreground));
    ASSERT_TRUE(RemoteNotifications::deliver(Json{{"b", 2}}, RemoteNotifications::Delivery::Background));
    ASSERT_EQ(jpush->foreground.size(), 1u);
    EXPECT_EQ(jpush->foreground[0], (Json{{"a", 1}}));
    ASSERT_EQ(jpush->opened.size(), 1u);
    EXPECT_EQ(jpush->opened[0], (Json{{"b", 2}}));
}

TEST_F(PushSdkTest, JPushAliasAndTagsAnswerLaterAndFoldDuplicates) {
    auto app = std::make_shared<TokenDelegate>();
    ApplicationEvents::setDelegate(app);
    std::vector<std::pair<int, std::optional<std::string>>> aliases;
    auto onAlias = [&](int code, const std::optional<std::string>& alias, int seq) {
        EXPECT_EQ(seq, 0);
        aliases.emplace_back(code, alias);
    };
    // Before registration, setAlias still answers on the loop, with kNotRegistered and no alias.
    JPUSHService::setAlias("early", onAlias, 0);
    settle();
    EXPECT_EQ(aliases.back(), (std::pair<int, std::optional<std::string>>{JPUSHService::kNotRegistered, std::nullopt}));

    JPUSHService::registerForRemoteNotificationConfig({7, {}}, {});
    JPUSHService::setupWithOption(Json::object(), "k", "QV", false, std::nullopt);
    settle();
    // After setup the alias answer is still deferred to the loop. getAlias then reports "alice",
    // and deleteAlias reports no alias.
    JPUSHService::setAlias("alice", onAlias, 0);
    EXPECT_EQ(aliases.size(), 1u) << "answered later";
    settle();
    EXPECT_EQ(aliases.back(), (std::pair<int, std::optional<std::string>>{0, "alice"}));
    JPUSHService::getAlias(onAlias, 0);
    JPUSHService::deleteAlias(onAlias, 0);
    settle();
    EXPECT_EQ(aliases[2].second, "alice");
    EXPECT_EQ(aliases[3].second, std::nullopt);

    std::vector<std::set<std::string>> tags;
    auto onTags = [&](int code, const std::optional<std::set<std::string>>& t, int) {
        EXPECT_EQ(code, 0);
        tags.push_back(t.value_or(std::set<std::string>{}));
    };
    // Each tag callback gets the set left by its own operation: setting folds the duplicate "a"
    // into {a, b}; adding c gives {a, b, c}; deleting a gives {b, c}; getAllTags reports {b, c};
    // cleanTags reports an empty set.
    JPUSHService::setTags({"a", "b", "a"}, onTags, 0);
    JPUSHService::addTags({"c"}, onTags, 0);
    JPUSHService::deleteTags({"a"}, onTags, 0);
    JPUSHService::getAllTags(onTags, 0);
    JPUSHService::cleanTags(onTags, 0);
    settle();
    ASSERT_EQ(tags.size(), 5u);
    EXPECT_EQ(tags[0], (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(tags[1], (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(tags[2], (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(tags[3], (std::set<std::string>{"b", "c"}));
    EXPECT_TRUE(tags[4].empty());
}

// Right after the start the status is Starting and there is no client id. Running the loop
// registers exactly one client and reports the Started state once. The push mode changes at once,
// but its callback comes only on the loop.
TEST_F(PushSdkTest, GeTuiRegistersItsClientAfterTheStart) {
    auto d = std::make_shared<RecordingGeTuiDelegate>();
    GeTuiSdk::startSdkWithAppId("id", "key", "secret", d);
    EXPECT_EQ(GeTuiSdk::status(), SdkStatus::SdkStatusStarting);
    EXPECT_TRUE(GeTuiSdk::clientId().empty());
    settle();
    EXPECT_EQ(GeTuiSdk::status(), SdkStatus::SdkStatusStarted);
    ASSERT_EQ(d->clients.size(), 1u);
    EXPECT_EQ(d->clients[0], GeTuiSdk::clientId());
    EXPECT_EQ(d->states, std::vector<SdkStatus>{SdkStatus::SdkStatusStarted});

    GeTuiSdk::setPushModeForOff(true);
    EXPECT_TRUE(GeTuiSdk::pushModeOff());
    settle();
    EXPECT_EQ(d->modes, std::vector<bool>{true});
}

// The "x" bind made before the start is never reported. The "early" bind waits for the client and
// is then reported first. Unbinding the empty alias fails with kErrorInvalidAlias. The alias list
// reads bob then early, not the order they were bound in.
TEST_F(PushSdkTest, GeTuiReportsEachAliasActionWithItsSequenceNumber) {
    // Before any start nobody hears of it; a call made right after the
    // start waits for the client's registration.
    GeTuiSdk::bindAlias("nobody", "x");
    auto d = std::make_shared<RecordingGeTuiDelegate>();
    GeTuiSdk::startSdkWithAppId("id", "key", "secret", d);
    GeTuiSdk::bindAlias("early", "0");
    settle();
    GeTuiSdk::bindAlias("bob", "1");
    GeTuiSdk::unbindAlias("", "2", true);
    EXPECT_EQ(d->aliases.size(), 1u) << "reported later";
    settle();
    using A = RecordingGeTuiDelegate::Alias;
    ASSERT_EQ(d->aliases.size(), 3u);
    EXPECT_TRUE(d->aliases[0] == (A{"bindAlias", true, "0", 0}));
    EXPECT_TRUE(d->aliases[1] == (A{"bindAlias", true, "1", 0}));
    EXPECT_TRUE(d->aliases[2] == (A{"unbindAlias", false, "2", GeTuiSdk::kErrorInvalidAlias}));
    EXPECT_EQ(GeTuiSdk::aliases(), (std::vector<std::string>{"bob", "early"}));
    // Unbinding "bob" with false removes only that alias.
    GeTuiSdk::unbindAlias("bob", "3", false);
    settle();
    EXPECT_EQ(GeTuiSdk::aliases(), std::vector<std::string>{"early"});
}

// A tag set containing an empty tag is refused as a whole, and the earlier tags stay.
TEST_F(PushSdkTest, GeTuiRefusesAnEmptyTag) {
    EXPECT_TRUE(GeTuiSdk::setTags({"a", "b"}));
    EXPECT_FALSE(GeTuiSdk::setTags({"a", ""}));
    EXPECT_EQ(GeTuiSdk::tags(), (std::vector<std::string>{"a", "b"}));
}

// Resetting before the loop runs drops the pending client registration, so the delegate never
// hears of it.
TEST_F(PushSdkTest, AnswersOfAResetLibraryAreDropped) {
    auto d = std::make_shared<RecordingGeTuiDelegate>();
    GeTuiSdk::startSdkWithAppId("id", "key", "secret", d);
    GeTuiSdk::resetForTesting();
    settle();
    EXPECT_TRUE(d->clients.empty());
}

}  // namespace
