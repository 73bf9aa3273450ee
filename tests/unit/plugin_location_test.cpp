// The location plugin ("a.") with the scripted location library: one fix
// with its address, watching until stop, errors, refused access, and the
// library's source of fixes.

#include "bridge_handlers_fixture.h"

#include "bridge/plugin_manager.h"
#include "platform/core/bundle.h"
#include "platform/core/paths.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/permission.h"
#include "sdk/baidu_location.h"
#include "services/plugin_a.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

using namespace bridgetest;
using platform::ui::AccessKind;
using platform::ui::AccessStatus;
using platform::ui::Permission;
using Fix = BaiduLocationManager::Fix;

namespace {

// A fix with coordinates, an ID and a full reverse geocode with two points of interest. SetUp
// scripts it as the only fix, so answers expect these values unless a test scripts others.
Fix shanghai() {
    Fix f;
    f.location.location = BaiduCoordinate{31.2304, 121.4737, 4.5};
    f.location.locationID = "fix-1";
    BaiduReverseGeocode r;
    r.country = "中国";
    r.countryCode = "0";
    r.province = "上海市";
    r.city = "上海市";
    r.cityCode = "289";
    r.district = "黄浦区";
    r.street = "南京东路";
    r.streetNumber = "100号";
    r.adCode = "310101";
    r.locationDescribe = "在外滩附近";
    // Reliabilities are floats, and 0.8f is not exactly 0.8 as a double; the answer test checks
    // how it is written.
    r.pois = {{"p1", "外滩", 0.8f}, {"p2", "和平饭店", 0.25f}};
    f.location.reverseGeocode = r;
    return f;
}

// A fix without reverse geocode; its answer carries the empty address of kNoAddress.
Fix at(double latitude, double longitude, const std::string& id) {
    Fix f;
    f.location.location = BaiduCoordinate{latitude, longitude, 0};
    f.location.locationID = id;
    return f;
}

// The address part of an answer when the fix has no reverse geocode: every text empty and no
// points of interest.
const Json kNoAddress = {{"adCode", ""},      {"streetNumber", ""},     {"street", ""},        {"district", ""},
                         {"city", ""},        {"cityCode", ""},         {"province", ""},      {"country", ""},
                         {"countryCode", ""}, {"locationDescribe", ""}, {"poi", Json::array()}};

class LocationTest : public BridgeHandlersTest {
protected:
    void SetUp() override {
        BridgeHandlersTest::SetUp();
        // Each test starts with location access granted and the single Shanghai fix scripted.
        Permission::setStatus(AccessKind::Location, AccessStatus::Authorized);
        BaiduLocationManager::setScriptedFixes(std::vector<Fix>{shanghai()});
    }
    void TearDown() override {
        // An alert left presented would show up in the next test's presentedAlert(), so it is
        // dismissed. Clearing the scripted fixes makes the library read its file source, as the
        // last test shows.
        if (auto alert = presentedAlert()) alert->dismissViewController(false);
        BaiduLocationManager::setScriptedFixes(std::nullopt);
        BridgeHandlersTest::TearDown();
    }

    // Sends the handler "a." + method through the bridge. With withCallback false, nullptr is
    // passed, so the call's answers are not recorded.
    void a(const std::string& method, Json data = Json::object(), bool withCallback = true) {
        bridge->execute(Json{{"handlerName", "a." + method}, {"data", std::move(data)}},
                        withCallback ? recorder() : nullptr);
    }
    // The result object of the i-th answer; the bridge answer itself is always a success.
    Json fix(std::size_t i) {
        // EXPECT_LT marks the failure but goes on, so the guard returns null instead of reading
        // past the end.
        EXPECT_LT(i, answers->size());
        if (i >= answers->size()) return Json();
        Answer answer = readAnswer((*answers)[i]);
        EXPECT_TRUE(answer.success);
        // The answer's text is itself JSON; its own success field, not the bridge's, tells whether
        // the fix worked.
        auto parsed = platform::parseJson(answer.text);
        EXPECT_TRUE(parsed && parsed->is_object()) << answer.text;
        return parsed ? *parsed : Json();
    }
    // The plugin registered under "a", or null when the bridge has no plugin manager or that
    // plugin is not a PluginA.
    std::shared_ptr<PluginA> plugin() {
        return bridge->plugin() ? std::dynamic_pointer_cast<PluginA>(bridge->plugin()->pluginFor("a")) : nullptr;
    }
};

TEST_F(LocationTest, OneFixAnswersOnceWithItsAddress) {
    // The fix is delivered later, so nothing arrives until drain().
    a("getCurrentPosition");
    EXPECT_EQ(answerCount(), 0u) << "the fix comes later";
    drain();
    ASSERT_EQ(answerCount(), 1u);
    // Without coorType the type is gcj02, and a good fix has locType 0 with an empty description.
    Json expected = {
        {"success", 1},
        {"locType", 0},
        {"locTypeDescription", ""},
        {"coorType", "gcj02"},
        {"latitude", 31.2304},
        {"longitude", 121.4737},
        {"altitude", 4.5},
        {"adCode", "310101"},
        {"streetNumber", "100号"},
        {"street", "南京东路"},
        {"district", "黄浦区"},
        {"city", "上海市"},
        {"cityCode", "289"},
        {"province", "上海市"},
        {"country", "中国"},
        {"countryCode", "0"},
        {"locationDescribe", "在外滩附近"},
        {"locationID", "fix-1"},
        {"poi", Json::array({{{"id", "p1"}, {"name", "外滩"}, {"reliability", 0.8}},
                             {{"id", "p2"}, {"name", "和平饭店"}, {"reliability", 0.25}}})},
    };
    EXPECT_EQ(fix(0), expected);
    // The reliability is written in its single-precision form.
    EXPECT_NE(readAnswer((*answers)[0]).text.find("\"reliability\":0.8}"), std::string::npos);

    // Thirty seconds later there is still one answer, since a one-fix call ends after its fix.
    advance(30);
    EXPECT_EQ(answerCount(), 1u) << "a one-fix call answers exactly once";
    ASSERT_TRUE(plugin());
    EXPECT_FALSE(plugin()->callback()) << "the slot is empty again";
}

TEST_F(LocationTest, EveryCallAppliesTheManagerSettings) {
    // Case and spelling of "coorType" choose the coordinate type.
    struct Case {
        Json coorType;  // null: no key
        const char* name;
        BaiduCoordinateType type;
    } cases[] = {
        {"bd09ll", "bd09ll", BaiduCoordinateType::BD09LL}, {"BD09LL", "bd09ll", BaiduCoordinateType::BD09LL},
        {"bD09lL", "bd09ll", BaiduCoordinateType::BD09LL}, {"bd09", "bd09", BaiduCoordinateType::BD09},
        {"Wgs84", "wgs84", BaiduCoordinateType::WGS84},    {"gcj02", "gcj02", BaiduCoordinateType::GCJ02},
        {"bd09l", "gcj02", BaiduCoordinateType::GCJ02},    {" bd09", "gcj02", BaiduCoordinateType::GCJ02},
        {"", "gcj02", BaiduCoordinateType::GCJ02},         {5, "gcj02", BaiduCoordinateType::GCJ02},
        {nullptr, "gcj02", BaiduCoordinateType::GCJ02},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.coorType.dump());
        // Cleared so fix(0) is this call's answer.
        answers->clear();
        Json data = Json::object();
        if (!k.coorType.is_null()) data["coorType"] = k.coorType;
        a("getCurrentPosition", data);
        drain();
        ASSERT_EQ(answerCount(), 1u);
        EXPECT_EQ(fix(0)["coorType"], k.name);
        ASSERT_TRUE(plugin() && plugin()->manager());
        // Apart from the coordinate type, every setting takes the same fixed value on each call,
        // whatever the call's data held.
        BaiduLocationSettings expected;
        expected.coordinateType = k.type;
        expected.distanceFilter = BaiduLocationSettings::kDistanceFilterNone;
        expected.desiredAccuracy = BaiduLocationSettings::kAccuracyBest;
        expected.activityType = 2;
        expected.pausesLocationUpdatesAutomatically = false;
        expected.allowsBackgroundLocationUpdates = false;
        expected.locationTimeout = 10;
        expected.reGeocodeTimeout = 10;
        EXPECT_EQ(plugin()->manager()->settings(), expected);
    }
}

TEST_F(LocationTest, WatchAnswersEveryUpdateThroughOneCallbackUntilStop) {
    // Two fixes with 2 as the second argument: the first update comes on drain, and each
    // advance(2) brings exactly one more.
    BaiduLocationManager::setScriptedFixes(std::vector<Fix>{shanghai(), at(31.5, 121.5, "fix-2")}, 2);
    a("getCurrentPosition", {{"watch", true}, {"coorType", "wgs84"}});
    drain();
    ASSERT_EQ(answerCount(), 1u);
    advance(2);
    ASSERT_EQ(answerCount(), 2u);
    advance(2);
    ASSERT_EQ(answerCount(), 3u) << "the last fix keeps coming";

    // The watch call's coorType wgs84 shows in its updates too.
    Json first = fix(0);
    EXPECT_EQ(first["latitude"], 31.2304);
    EXPECT_EQ(first["coorType"], "wgs84");
    // Updates come without reverse geocode: no address, coordinates all the same.
    for (auto& [key, value] : kNoAddress.items()) EXPECT_EQ(first[key], value) << key;
    EXPECT_EQ(fix(1)["latitude"], 31.5);
    EXPECT_EQ(fix(1)["locationID"], "fix-2");
    EXPECT_EQ(fix(2)["locationID"], "fix-2");
    EXPECT_TRUE(plugin()->watch());

    // Stop gets its own callback so the test can see it is never called.
    auto stopAnswers = std::make_shared<std::vector<std::optional<Json>>>();
    bridge->execute(Json{{"handlerName", "a.stop"}, {"data", Json::object()}},
                    [stopAnswers](const std::optional<Json>& v) { stopAnswers->push_back(v); });
    // Ten seconds would bring more updates at the 2-second spacing if the watch still ran.
    advance(10);
    EXPECT_EQ(answerCount(), 3u) << "nothing after stop";
    EXPECT_TRUE(stopAnswers->empty()) << "stop itself is not answered";
    EXPECT_FALSE(plugin()->manager()->isUpdatingLocation());
}

TEST_F(LocationTest, WatchIsReadAsAFlag) {
    // Strings "yes" and "true", true and non-zero numbers start a watch. false, 0, "no" and a
    // missing key give a one-fix call.
    struct Case {
        Json data;
        bool watch;
    } cases[] = {{{{"watch", true}}, true},   {{{"watch", "yes"}}, true},  {{{"watch", 2}}, true},
                 {{{"watch", "true"}}, true}, {{{"watch", false}}, false}, {{{"watch", "no"}}, false},
                 {{{"watch", 0}}, false},     {Json::object(), false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.data.dump());
        a("getCurrentPosition", k.data);
        drain();
        ASSERT_TRUE(plugin());
        // watch() and the manager's updating state must both follow the flag right after the first
        // fix.
        EXPECT_EQ(plugin()->watch(), k.watch);
        EXPECT_EQ(plugin()->manager()->isUpdatingLocation(), k.watch);
        // Stopping after each case keeps a running watch from carrying into the next one.
        a("stop");
    }
}

TEST_F(LocationTest, ANewCallTakesTheSlotFromTheOldOne) {
    // A watch, then a one-fix call: the watch ends, its callback is never answered again.
    BaiduLocationManager::setScriptedFixes(std::vector<Fix>{shanghai()}, 1);
    a("getCurrentPosition", {{"watch", 1}});
    drain();
    ASSERT_EQ(answerCount(), 1u);
    // The second call gets its own recorder, so its answers are told apart from the watch's.
    auto second = std::make_shared<std::vector<std::optional<Json>>>();
    bridge->execute(Json{{"handlerName", "a.getCurrentPosition"}, {"data", Json::object()}},
                    [second](const std::optional<Json>& v) { second->push_back(v); });
    advance(5);
    // The watch's callback got only its first answer; the second call took the slot and got one
    // fix.
    EXPECT_EQ(answerCount(), 1u);
    EXPECT_EQ(second->size(), 1u);

    // Two one-fix calls at once: the older callback is never answered, the newer once.
    answers->clear();
    second->clear();
    a("getCurrentPosition");
    bridge->execute(Json{{"handlerName", "a.getCurrentPosition"}, {"data", Json::object()}},
                    [second](const std::optional<Json>& v) { second->push_back(v); });
    advance(5);
    EXPECT_EQ(answerCount(), 0u);
    EXPECT_EQ(second->size(), 1u);
}

TEST_F(LocationTest, AWatchStartedWhileAOneFixIsPendingKeepsAnsweringUntilStop) {
    // One fix, and at once a watch (as map pages do): the fix's completion
    // answers the callback in the slot (the watch's), and the watch keeps
    // the slot and answers every later update.
    BaiduLocationManager::setScriptedFixes(std::vector<Fix>{shanghai(), at(31.5, 121.5, "fix-2")}, 1);
    // Records the one-fix call's callback, which the watch then replaces in the slot.
    auto once = std::make_shared<std::vector<std::optional<Json>>>();
    bridge->execute(Json{{"handlerName", "a.getCurrentPosition"}, {"data", Json::object()}},
                    [once](const std::optional<Json>& v) { once->push_back(v); });
    a("getCurrentPosition", {{"watch", true}});
    drain();
    ASSERT_EQ(answerCount(), 2u) << "the one fix and the watch's first update";
    EXPECT_EQ(fix(0)["adCode"], "310101") << "the one-fix answer, with its address";
    EXPECT_EQ(fix(0)["locationID"], "fix-1");
    EXPECT_EQ(fix(1)["adCode"], "") << "an update, without address";
    // With spacing 1 each one-second step adds exactly one update, and once the two scripted fixes
    // are used each update repeats fix-2.
    for (std::size_t n = 3; n <= 5; ++n) {
        advance(1);
        ASSERT_EQ(answerCount(), n) << "one answer per update";
        EXPECT_EQ(fix(n - 1)["locationID"], "fix-2");
    }
    EXPECT_TRUE(once->empty()) << "the replaced call is never answered";
    EXPECT_TRUE(plugin()->callback());
    EXPECT_TRUE(plugin()->watch());

    a("stop");
    advance(5);
    EXPECT_EQ(answerCount(), 5u) << "nothing after stop";
    EXPECT_FALSE(plugin()->callback());
}

TEST_F(LocationTest, ErrorsAreAnsweredWithSuccessZeroInsideTheResult) {
    // The scripted fix keeps its coordinates and address but carries an error.
    Fix failed = shanghai();
    failed.error = BaiduLocationError{62, "定位失败"};
    BaiduLocationManager::setScriptedFixes(std::vector<Fix>{failed});
    a("getCurrentPosition");
    drain();
    Json result = fix(0);
    EXPECT_EQ(result["success"], 0);
    EXPECT_EQ(result["locTypeDescription"], "定位失败");
    // On error the coordinates read as 0 although the fix has them, while the address fields are
    // still filled.
    EXPECT_EQ(result["latitude"], 0);
    EXPECT_EQ(result["longitude"], 0);
    EXPECT_EQ(result["altitude"], 0);
    EXPECT_EQ(result["city"], "上海市") << "the address still comes from the reverse geocode";
    EXPECT_EQ(result["poi"].size(), 2u);
}

TEST_F(LocationTest, WithoutAnySourceOneFixReportsWhyAndAWatchStaysSilent) {
    BaiduLocationManager::setScriptedFixes(std::nullopt);
    ::unsetenv("VQ_LOCATION_FILE");
    // With no scripted fixes and no environment variable, the answer explains the failure in a
    // description naming VQ_LOCATION_FILE.
    a("getCurrentPosition");
    drain();
    Json result = fix(0);
    EXPECT_EQ(result["success"], 0);
    EXPECT_NE(result["locTypeDescription"].get<std::string>().find("VQ_LOCATION_FILE"), std::string::npos);
    EXPECT_EQ(result["latitude"], 0);
    EXPECT_EQ(result["locationID"], "");

    // The library's failure calls while watching are not answered.
    answers->clear();
    a("getCurrentPosition", {{"watch", true}});
    advance(5);
    EXPECT_EQ(answerCount(), 0u);
    // The manager keeps updating although nothing is answered.
    EXPECT_TRUE(plugin()->manager()->isUpdatingLocation());
}

TEST_F(LocationTest, RefusedAccessIsNeverAnswered) {
    // Alert texts are looked up by key in the main bundle, so the test compares against whatever
    // the bundle holds.
    const auto& strings = platform::Bundle::main();
    // Denied and Restricted bring a settings reminder and no answer. An undecided status prompts:
    // a yes leads to an answer, a no leads to nothing, not even a reminder.
    struct Case {
        AccessStatus status;
        std::optional<bool> promptAnswer;  // for a status not yet decided
        bool answered;
        bool settingsAlert;
    } cases[] = {
        {AccessStatus::Denied, std::nullopt, false, true},
        {AccessStatus::Restricted, std::nullopt, false, true},
        {AccessStatus::NotDetermined, false, false, false},  // refused just now: no reminder
        {AccessStatus::NotDetermined, true, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.status));
        answers->clear();
        Permission::setStatus(AccessKind::Location, k.status);
        Permission::setScriptedAnswer(AccessKind::Location, k.promptAnswer);
        a("getCurrentPosition");
        advance(1);
        EXPECT_EQ(answerCount(), k.answered ? 1u : 0u);
        auto alert = presentedAlert();
        // The reminder must appear exactly when the case expects it.
        ASSERT_EQ(alert != nullptr, k.settingsAlert);
        if (!alert) continue;
        EXPECT_EQ(alert->title(), strings.localizedString("message"));
        EXPECT_EQ(alert->message(), strings.localizedString("loc_n"));
        // Tapping the settings button opens the system settings URL and closes the alert.
        ASSERT_TRUE(alert->tapActionTitled(strings.localizedString("setting")));
        advance(1);
        EXPECT_EQ(platform::ui::Application::shared().lastOpenedURL(), platform::ui::Application::kOpenSettingsURL);
        EXPECT_FALSE(presentedAlert());
    }
}

TEST_F(LocationTest, AnAccessAnswerAfterThePageWentDoesNothing) {
    Permission::setStatus(AccessKind::Location, AccessStatus::NotDetermined);
    Permission::setScriptedAnswer(AccessKind::Location, true);
    a("getCurrentPosition");
    // Held weakly so the test itself does not keep the plugin alive.
    std::weak_ptr<PluginA> gone = plugin();
    // The bridge goes away while the access prompt is still unanswered.
    bridge.reset();
    advance(2);
    // The pending access answer does not keep the plugin alive, and when it arrives it answers
    // nothing.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(LocationTest, AccessWhileInUseIsEnoughForAFix) {
    // The demo package explains only use while in use, so that is what is asked for.
    Permission::setStatus(AccessKind::Location, AccessStatus::NotDetermined);
    Permission::setScriptedAnswer(AccessKind::Location, true);
    a("getCurrentPosition");
    advance(1);
    // Accepting the prompt gives when-in-use access, not full access, and the fix still succeeds.
    EXPECT_EQ(Permission::status(AccessKind::Location), AccessStatus::AuthorizedWhenInUse);
    ASSERT_EQ(answerCount(), 1u);
    EXPECT_EQ(fix(0)["success"], 1);
    EXPECT_EQ(fix(0)["city"], "上海市");
}

TEST_F(LocationTest, LocationServicesOff) {
    const auto& strings = platform::Bundle::main();
    Permission::setLocationServicesEnabled(false);

    // Undecided: refused without asking, and the reminder shows the way to the settings.
    Permission::setStatus(AccessKind::Location, AccessStatus::NotDetermined);
    Permission::setScriptedAnswer(AccessKind::Location, true);
    a("getCurrentPosition");
    advance(1);
    EXPECT_EQ(answerCount(), 0u);
    // With services off no system prompt is shown, so the status stays undecided and only the
    // reminder appears.
    EXPECT_EQ(Permission::systemPromptCount(AccessKind::Location), 0);
    EXPECT_EQ(Permission::status(AccessKind::Location), AccessStatus::NotDetermined);
    auto alert = presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), strings.localizedString("loc_n"));
    // Dismissed so the second part starts with no alert presented.
    alert->dismissViewController(false);
    advance(1);

    // Granted before: the call goes on, and the service reports that it cannot locate.
    Permission::setStatus(AccessKind::Location, AccessStatus::Authorized);
    // Already authorized, the call goes on to the library, which answers with success 0 and its
    // own description.
    a("getCurrentPosition");
    advance(1);
    ASSERT_EQ(answerCount(), 1u);
    Json result = fix(0);
    EXPECT_EQ(result["success"], 0);
    EXPECT_EQ(result["locTypeDescription"], "Location services are switched off.");
    EXPECT_EQ(result["latitude"], 0);
}

TEST_F(LocationTest, StopWithoutALocationCallDoesNothing) {
    a("stop");
    advance(1);
    EXPECT_EQ(answerCount(), 0u);
    ASSERT_TRUE(plugin());
    // No manager is made until a location call needs one, and stop does not make one.
    EXPECT_FALSE(plugin()->manager());
}

// ---- the library's source of fixes ----

TEST(BaiduLocationSourceTest, FileForms) {
    // Three forms are kept: one fix object, an array of fix objects, or an object with fixes and
    // an interval that defaults to 1. Empty lists, a negative interval, a missing or non-number
    // coordinate, latitude 91, an address or poi of the wrong type and top values that are not
    // fixes are refused.
    struct Case {
        const char* json;
        std::size_t fixes;  // 0: refused
        double interval;
    } cases[] = {
        {R"({"latitude": 1, "longitude": 2})", 1, 1},
        {R"([{"latitude": 1, "longitude": 2}, {"error": {"code": 3, "description": "x"}}])", 2, 1},
        {R"({"interval": 0.5, "fixes": [{"latitude": 1, "longitude": 2}]})", 1, 0.5},
        {R"([])", 0, 0},
        {R"({"fixes": []})", 0, 0},
        {R"({"interval": -1, "fixes": [{"latitude": 1, "longitude": 2}]})", 0, 0},
        {R"({"latitude": 1})", 0, 0},
        {R"({"latitude": "1", "longitude": 2})", 0, 0},
        {R"({"latitude": 91, "longitude": 2})", 0, 0},
        {R"({"latitude": 1, "longitude": 2, "address": "Shanghai"})", 0, 0},
        {R"({"latitude": 1, "longitude": 2, "poi": {"id": "x"}})", 0, 0},
        {R"([1, 2])", 0, 0},
        {R"("Shanghai")", 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.json);
        std::string error;
        // Each case text is valid JSON, so the parse result is used without a check.
        auto source = BaiduLocationManager::parseSource(*platform::parseJson(k.json), error);
        if (!k.fixes) {
            EXPECT_FALSE(source);
            EXPECT_FALSE(error.empty());
            continue;
        }
        // A kept source must match the expected fix count and interval exactly.
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->fixes.size(), k.fixes);
        EXPECT_EQ(source->interval, k.interval);
    }
}

TEST(BaiduLocationSourceTest, AFixReadsEveryField) {
    std::string error;
    // adCode is given as a number, province is missing, and the second poi has neither id nor
    // reliability.
    auto source = BaiduLocationManager::parseSource(*platform::parseJson(R"({
        "latitude": 39.9, "longitude": 116.4, "altitude": 50, "locationID": "id-7",
        "address": {"country": "中国", "city": "北京市", "adCode": 110101, "street": "长安街"},
        "poi": [{"id": "p", "name": "天安门", "reliability": 0.5}, {"name": "no id"}],
        "error": {"code": 4, "description": "weak signal"}})"),
                                                    error);
    ASSERT_TRUE(source) << error;
    // The single top object is read as a one-fix source.
    const Fix& f = source->fixes.front();
    EXPECT_EQ(f.location.location, (BaiduCoordinate{39.9, 116.4, 50}));
    EXPECT_EQ(f.location.locationID, "id-7");
    ASSERT_TRUE(f.location.reverseGeocode);
    EXPECT_EQ(f.location.reverseGeocode->city, "北京市");
    EXPECT_EQ(f.location.reverseGeocode->adCode, "110101") << "a number is written as text";
    EXPECT_EQ(f.location.reverseGeocode->province, "");
    // A missing poi id reads as empty text and a missing reliability as 0.
    EXPECT_EQ(f.location.reverseGeocode->pois, (std::vector<BaiduPoi>{{"p", "天安门", 0.5f}, {"", "no id", 0}}));
    EXPECT_EQ(f.error, (BaiduLocationError{4, "weak signal"}));
}

// Numbers a field cannot hold read as a number of the wrong kind does: 0.
TEST(BaiduLocationSourceTest, NumbersPastTheirFieldReadAsZero) {
    // A code outside int reads as 0: 2147483648 is INT_MAX + 1 and gives 0, while INT_MIN and
    // INT_MAX are kept and 3.9 is cut to 3. A reliability past float range, as 1e300 or -3.5e38,
    // reads as 0, but 1e20 fits. A quoted number or true also reads as 0.
    struct Case {
        const char* code;
        int expectedCode;
        const char* reliability;
        float expectedReliability;
    } cases[] = {
        {"-9.2e20", 0, "1e300", 0},
        {"1e20", 0, "-1e300", 0},
        {"2147483648", 0, "-3.5e38", 0},
        {"-2147483649", 0, "0.25", 0.25f},
        {"-2147483648", INT_MIN, "1e20", 1e20f},
        {"2147483647", INT_MAX, "\"0.5\"", 0},
        {"9223372036854775808", 0, "true", 0},
        {"3.9", 3, "1", 1},
        {"\"5\"", 0, "-0.5", -0.5f},
    };
    for (const auto& c : cases) {
        // One fix whose single poi holds the case's reliability text and whose error holds its
        // code text. Both are inserted raw, so quoted strings and true reach the reader as they
        // are.
        const std::string text = std::string(R"({"latitude": 1, "longitude": 2, "poi": [{"reliability": )") +
                                 c.reliability + R"(}], "error": {"code": )" + c.code + "}}";
        SCOPED_TRACE(text);
        auto json = platform::parseJson(text);
        ASSERT_TRUE(json);
        std::string error;
        auto source = BaiduLocationManager::parseSource(*json, error);
        ASSERT_TRUE(source) << error;
        const Fix& f = source->fixes.front();
        // The error must be present for its code to be checked, and exactly one poi must be read.
        ASSERT_TRUE(f.error);
        EXPECT_EQ(f.error->code, c.expectedCode);
        ASSERT_TRUE(f.location.reverseGeocode);
        ASSERT_EQ(f.location.reverseGeocode->pois.size(), 1u);
        EXPECT_EQ(f.location.reverseGeocode->pois[0].reliability, c.expectedReliability);
    }
}

TEST_F(LocationTest, FixesComeFromTheFileNamedBySettingsOrTheConfigFolder) {
    BaiduLocationManager::setScriptedFixes(std::nullopt);
    // Without a setting or environment variable the source is location.json in the config
    // directory.
    std::string inConfig = BaiduLocationManager::defaultSourcePath();
    EXPECT_EQ(inConfig, platform::Paths::configDirectory() + "/location.json");
    testsupport::writeTextFile(inConfig, R"({"latitude": 10, "longitude": 20})");
    // Three files with different latitudes show which source was read.
    std::string named = env.home() + "/elsewhere.json";
    testsupport::writeTextFile(named, R"({"latitude": 30, "longitude": 40})");
    std::string fromEnv = env.home() + "/env.json";
    testsupport::writeTextFile(fromEnv, R"({"latitude": 50, "longitude": 60})");

    // Each call clears earlier answers, asks for one fix and returns its latitude.
    auto latitude = [&] {
        answers->clear();
        a("getCurrentPosition");
        drain();
        return fix(0)["latitude"];
    };
    ::unsetenv("VQ_LOCATION_FILE");
    EXPECT_EQ(latitude(), 10);
    // The location file setting takes over from the config folder file.
    platform::UserDefaults::standard().set("sdk.baidu.locationFile", Json(named));
    EXPECT_EQ(latitude(), 30);
    ::setenv("VQ_LOCATION_FILE", fromEnv.c_str(), 1);
    EXPECT_EQ(latitude(), 50);
    ::unsetenv("VQ_LOCATION_FILE");

    // A broken file is reported as such.
    testsupport::writeTextFile(named, "{not json");
    answers->clear();
    a("getCurrentPosition");
    drain();
    Json result = fix(0);
    EXPECT_EQ(result["success"], 0);
    EXPECT_NE(result["locTypeDescription"].get<std::string>().find("elsewhere.json"), std::string::npos);
}

}  // namespace
