// The configuration model: mapping from JSON, switch bits, orientation,
// colour defaults and page rules.

#include "config/vq_model.h"
#include "config/vq_ret.h"
#include "platform/device/device.h"
#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <limits>

using platform::Json;

namespace {

// Parses the text with Json::parse and maps it into a VQModel. On failure fromJson returns null
// and, when error is given, writes a message that names the key path that refused.
std::shared_ptr<VQModel> mapModel(const std::string& text, std::string* error = nullptr) {
    return VQModelBase::fromJson<VQModel>(Json::parse(text), error);
}

}  // namespace

// Nested objects become shared model objects, and arrays become vectors of them. "b": 260 fills
// the 64-bit switch set. Keys not in the text (cft, img_ios55, right) stay absent.
TEST(ConfigModelMapping, FullConfigurationMapsNestedModels) {
    auto m = mapModel(R"J({
        "__t": 1700000000, "key": "app1", "isOk": true, "msg": "m", "title": "T",
        "cbg": "#101010", "url": "https://a.example/",
        "splash": {"img": "s.png", "img_ios47": "s47.png", "url": "https://tap/", "delay": 3},
        "guide": {"verCode": 2, "imgs": ["g1.png", "g2.png"]},
        "page": {"share": true, "showTitle": false, "stp": "a", "left": {"title": "L"},
                 "actions": [{"icon": "i.png", "title": "A", "url": "javascript:x()"}]},
        "pages": [{"pattern": "p1", "btp": "b"}, {"pattern": "p2", "css": "c"}],
        "tabh": 50, "vqid": 7, "ls": 2, "b": 260, "c": 1, "m27i": "f.png", "jss": ["j1.js"]
    })J");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->t_, 1700000000);
    EXPECT_EQ(m->key, "app1");
    EXPECT_TRUE(m->isOk);
    EXPECT_EQ(m->title, "T");
    EXPECT_EQ(m->cbg, "#101010");
    // cft is absent from the text, so it stays empty. Colour defaults come only from ensure().
    EXPECT_FALSE(m->cft);
    ASSERT_TRUE(m->splash);
    EXPECT_EQ(m->splash->img_ios47, "s47.png");
    EXPECT_FALSE(m->splash->img_ios55);
    EXPECT_EQ(m->splash->delay, 3);
    ASSERT_TRUE(m->guide);
    EXPECT_EQ(m->guide->verCode, 2);
    EXPECT_EQ(m->guide->imgs, (std::vector<std::string>{"g1.png", "g2.png"}));
    ASSERT_TRUE(m->page);
    EXPECT_TRUE(m->page->share);
    EXPECT_EQ(m->page->stp, "a");
    ASSERT_TRUE(m->page->left);
    EXPECT_EQ(m->page->left->title, "L");
    EXPECT_FALSE(m->page->right);
    ASSERT_TRUE(m->page->actions);
    ASSERT_EQ(m->page->actions->size(), 1u);
    // actions holds a vector of shared pointers, hence the double dereference.
    EXPECT_EQ((*m->page->actions)[0]->url, "javascript:x()");
    ASSERT_TRUE(m->pages);
    ASSERT_EQ(m->pages->size(), 2u);
    EXPECT_EQ((*m->pages)[0]->pattern, "p1");
    EXPECT_EQ((*m->pages)[1]->css, "c");
    EXPECT_EQ(m->tabh, 50);
    EXPECT_EQ(m->vqid, 7);
    EXPECT_EQ(m->b, 260u);
    EXPECT_EQ(m->c, 1u);
    EXPECT_EQ(m->jss, (std::vector<std::string>{"j1.js"}));
}

// Nulls, missing keys and unknown keys all still map successfully. "__T" differs only in case from
// "__t", and t_ stays 0, which shows that keys match case-sensitively.
TEST(ConfigModelMapping, AbsentKeysAndNullsLeaveZeroValuesAndUnknownKeysAreIgnored) {
    auto m = mapModel(R"J({"title": null, "page": null, "somethingElse": {"x": [1, 2]}, "__T": 5})J");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->isOk);  // a configuration without "isOk" is not OK
    EXPECT_FALSE(m->title);
    EXPECT_FALSE(m->page);
    EXPECT_FALSE(m->pages);
    EXPECT_EQ(m->t_, 0);
    EXPECT_EQ(m->b, 0u);
}

// Numeric texts are trimmed and read, and fractions truncate towards zero (12.9 gives 12, "3.5"
// gives 3). Numbers turn into texts without a trailing ".0" (3.0 gives "3"). Booleans accept 1,
// "true" and "YES" and refuse 0, "0" and "no". The 64-bit switch sets take any value up to
// 18446744073709551615, as a number or as a text.
TEST(ConfigModelMapping, ConvertsBetweenNumbersAndNumericTexts) {
    struct Case {
        const char* json;
        std::function<void(const VQModel&)> check;
    };
    const Case cases[] = {
        {R"J({"tabh": "49"})J", [](const VQModel& m) { EXPECT_EQ(m.tabh, 49); }},
        {R"J({"tabh": " -12 "})J", [](const VQModel& m) { EXPECT_EQ(m.tabh, -12); }},
        {R"J({"vqid": 12.9})J", [](const VQModel& m) { EXPECT_EQ(m.vqid, 12); }},
        {R"J({"vqid": "3.5"})J", [](const VQModel& m) { EXPECT_EQ(m.vqid, 3); }},
        {R"J({"__t": "1700000000123"})J", [](const VQModel& m) { EXPECT_EQ(m.t_, 1700000000123); }},
        {R"J({"title": 42})J", [](const VQModel& m) { EXPECT_EQ(m.title, "42"); }},
        {R"J({"title": 1.5})J", [](const VQModel& m) { EXPECT_EQ(m.title, "1.5"); }},
        {R"J({"title": 3.0})J", [](const VQModel& m) { EXPECT_EQ(m.title, "3"); }},
        {R"J({"jss": [1, "a"]})J",
         [](const VQModel& m) {
             // Each array element converts on its own, so the number 1 in a text array becomes
             // "1".
             EXPECT_EQ(m.jss, (std::vector<std::string>{"1", "a"}));
         }},
        {R"J({"isOk": 1})J", [](const VQModel& m) { EXPECT_TRUE(m.isOk); }},
        {R"J({"isOk": 0})J", [](const VQModel& m) { EXPECT_FALSE(m.isOk); }},
        {R"J({"isOk": "true"})J", [](const VQModel& m) { EXPECT_TRUE(m.isOk); }},
        {R"J({"isOk": "YES"})J", [](const VQModel& m) { EXPECT_TRUE(m.isOk); }},
        {R"J({"isOk": "0"})J", [](const VQModel& m) { EXPECT_FALSE(m.isOk); }},
        {R"J({"isOk": "no"})J", [](const VQModel& m) { EXPECT_FALSE(m.isOk); }},
        {R"J({"b": "260"})J", [](const VQModel& m) { EXPECT_EQ(m.b, 260u); }},
        {R"J({"b": 18446744073709551615})J",
         [](const VQModel& m) { EXPECT_EQ(m.b, std::numeric_limits<std::uint64_t>::max()); }},
        {R"J({"c": "18446744073709551615"})J",
         [](const VQModel& m) { EXPECT_EQ(m.c, std::numeric_limits<std::uint64_t>::max()); }},
        {R"J({"b": 9223372036854775808})J", [](const VQModel& m) { EXPECT_EQ(m.b, 1ull << 63); }},
        {R"J({"splash": {"delay": "5"}})J", [](const VQModel& m) { EXPECT_EQ(m.splash->delay, 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        // error is printed only when mapping fails, to show which key refused.
        auto m = mapModel(c.json, &error);
        ASSERT_TRUE(m) << error;
        c.check(*m);
    }
}

// The user's locale does not change how a numeric text reads: "1.5e3" is
// 1500 also where the decimal mark is a comma.
TEST(ConfigModelMapping, NumericTextsReadTheSameUnderACommaDecimalLocale) {
    // CommaDecimalLocale switches the process to a locale that writes decimals with a comma. Where
    // no such locale is installed, the test is skipped with the reason from missing().
    testsupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    // Exponent forms are read and then truncated: " 4.95E1 " is 49.5, giving 49, and ".5e2" is 50
    // even without a leading digit.
    struct Case {
        const char* json;
        std::int32_t vqid;
    } cases[] = {
        {R"J({"vqid": "1.5e3"})J", 1500},
        {R"J({"vqid": " 4.95E1 "})J", 49},
        {R"J({"vqid": "-2.5e1"})J", -25},
        {R"J({"vqid": ".5e2"})J", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        auto m = mapModel(c.json, &error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->vqid, c.vqid);
    }
    std::string error;
    // "1,5" must fail under the comma locale too, and the error must name vqid.
    EXPECT_FALSE(mapModel(R"J({"vqid": "1,5"})J", &error)) << "a comma is no decimal mark in a configuration";
    EXPECT_NE(error.find("vqid"), std::string::npos) << error;
}

// One bad value makes fromJson return null, never a partly filled model. The error names the path,
// with dots for nested objects and [i] for array items, as in page.actions[0].title. 3000000000 is
// past int32 for tabh, -1 is negative for the unsigned b, "18446744073709551616" is one past
// uint64, and the hex text "0x10" is refused.
TEST(ConfigModelMapping, AValueThatCannotConvertFailsTheWholeMappingWithAnError) {
    struct Case {
        const char* json;
        const char* errorMentions;
    };
    const Case cases[] = {
        {R"J({"title": "ok", "tabh": "abc"})J", "tabh"},
        {R"J({"tabh": 3000000000})J", "tabh"},
        {R"J({"tabh": "1e99"})J", "tabh"},
        {R"J({"b": -1})J", "\"b\""},
        {R"J({"b": "18446744073709551616"})J", "\"b\""},
        {R"J({"c": "0x10"})J", "\"c\""},
        {R"J({"title": {"a": 1}})J", "title"},
        {R"J({"title": ["a"]})J", "title"},
        {R"J({"isOk": [true]})J", "isOk"},
        {R"J({"page": "rules"})J", "page"},
        {R"J({"pages": {"pattern": "x"}})J", "pages"},
        {R"J({"pages": [{"pattern": "x"}, 3]})J", "pages[1]"},
        {R"J({"page": {"actions": [{"title": []}]}})J", "page.actions[0].title"},
        {R"J({"jss": [{}]})J", "jss[0]"},
        {R"J({"guide": {"imgs": "one.png"}})J", "guide.imgs"},
        {R"J([1, 2])J", "not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        EXPECT_FALSE(mapModel(c.json, &error));
        // The quoted "\"b\"" in the table keeps this search from matching a lone letter b inside
        // other words of the message.
        EXPECT_NE(error.find(c.errorMentions), std::string::npos) << error;
    }
}

// The error quotes only a fixed-size start of the offending value, followed by "...". That is 57
// brackets for the nested arrays, and [" plus 55 x's for the long text, so both previews are 57
// characters.
TEST(ConfigModelMapping, TheErrorShowsOnlyTheStartOfALargeOrDeepValue) {
    // Deeper than any call stack holds; built by moving, never copied.
    Json deep = Json::array();
    // Each pass wraps the previous array in a new one, so after the loop deep is 1,000,001 arrays
    // nested inside one another, the innermost empty.
    for (int i = 0; i < 1000000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    Json config = Json::object();
    config["title"] = std::move(deep);
    std::string error;
    EXPECT_FALSE(VQModelBase::fromJson<VQModel>(config, &error));
    EXPECT_EQ(error, "value of \"title\" (" + std::string(57, '[') + "...) cannot be converted to a text");

    // Reassigning title destroys the million-level value, which the test also needs to finish
    // without running out of stack.
    config["title"] = Json::array({std::string(1000000, 'x')});
    EXPECT_FALSE(VQModelBase::fromJson<VQModel>(config, &error));
    EXPECT_EQ(error, "value of \"title\" ([\"" + std::string(55, 'x') + "...) cannot be converted to a text");
}

// fromJson serves any model class. The payment answers read "e" from a number or from a numeric
// text, and turn the numeric timestamp into the text "1700000000". A text where the object "d" is
// expected fails the whole mapping.
TEST(ConfigModelMapping, PaymentAnswersMapOntoTheirClasses) {
    auto wx = VQModelBase::fromJson<VQRetWxPay>(Json::parse(
        R"J({"e": 0, "m": "ok", "d": {"appid": "wx1", "partnerid": "p", "prepayid": "pp", "noncestr": "n",
            "package": "Sign=WXPay", "timestamp": 1700000000, "sign": "s"}})J"));
    ASSERT_TRUE(wx);
    EXPECT_EQ(wx->e, 0);
    EXPECT_EQ(wx->m, "ok");
    ASSERT_TRUE(wx->d);
    EXPECT_EQ(wx->d->package, "Sign=WXPay");
    EXPECT_EQ(wx->d->timestamp, "1700000000");

    auto ali = VQModelBase::fromJson<VQRetAlipay>(Json::parse(R"J({"e": "3", "m": "refused"})J"));
    ASSERT_TRUE(ali);
    EXPECT_EQ(ali->e, 3);
    EXPECT_FALSE(ali->d);

    EXPECT_FALSE(VQModelBase::fromJson<VQRetAlipay>(Json::parse(R"J({"e": 0, "d": "order"})J")));
}

// Mapping the output of toJson again yields equal JSON. It keeps the full 64-bit b, and keeps an
// empty actions array present and empty rather than dropping it.
TEST(ConfigModelMapping, ToJsonGivesBackWhatMapped) {
    Json source = Json::parse(R"J({"__t": 5, "title": "T", "b": 18446744073709551615, "isOk": true,
        "page": {"share": true, "showTitle": false, "actions": []}, "pages": [{"pattern": "x", "share": false,
        "showTitle": true}], "jss": ["a"]})J");
    auto m = VQModelBase::fromJson<VQModel>(source);
    ASSERT_TRUE(m);
    auto again = VQModelBase::fromJson<VQModel>(m->toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toJson(), m->toJson());
    EXPECT_EQ(again->b, std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(again->page->actions && again->page->actions->empty());
}

// inB and inC take the bit number modulo 64 with a non-negative result: 64 and 72 test bits 0 and
// 8, -1 tests bit 63, -64 bit 0, and -2 bit 62.
TEST(ConfigModelBits, InBAndInCTestBitNModulo64) {
    VQModel m;
    m.b = (1ull << 0) | (1ull << 8) | (1ull << 63);
    m.c = 1ull << 5;
    EXPECT_TRUE(m.inB(0));
    EXPECT_TRUE(m.inB(64));  // 64 tests bit 0
    EXPECT_TRUE(m.inB(8));
    EXPECT_TRUE(m.inB(72));
    EXPECT_FALSE(m.inB(2));
    EXPECT_TRUE(m.inB(63));
    EXPECT_TRUE(m.inB(-1));   // -1 tests bit 63
    EXPECT_TRUE(m.inB(-64));  // bit 0
    EXPECT_FALSE(m.inB(-2));  // bit 62
    EXPECT_TRUE(m.inC(5));
    EXPECT_TRUE(m.inC(69));
    EXPECT_FALSE(m.inC(0));
    EXPECT_FALSE(m.inC(-1));
}

class ConfigModelOrientation : public ::testing::Test {
protected:
    // These tests switch the device profile. Putting the first profile back keeps the change from
    // reaching later tests.
    void TearDown() override { platform::Device::setCurrent(platform::Device::profiles().front()); }
};

// The phone profile reads bits 31 and 32 of b, and the tablet profile reads bits 33 and 34. With
// neither bit set the mask is 2, with the first bit it is 24, and with only the second it is 30.
// When both are set the first bit wins, giving 24. Bits meant for the other kind of device leave
// the mask at 2.
TEST_F(ConfigModelOrientation, PhonesReadBits31And32AndOtherDevicesBits33And34) {
    struct Case {
        const char* profile;
        std::vector<int> bits;
        int mask;
    };
    const Case cases[] = {
        {"iphone8", {}, 2},    {"iphone8", {31, 32}, 24}, {"iphone8", {32}, 30},
        {"iphone8", {31}, 24}, {"iphone8", {33, 34}, 2},  {"ipad", {31, 32}, 2},
        {"ipad", {33}, 24},    {"ipad", {33, 34}, 24},    {"ipad", {34}, 30},
    };
    for (const auto& c : cases) {
        platform::Device::setCurrent(*platform::Device::profileNamed(c.profile));
        VQModel m;
        for (int bit : c.bits) m.b |= 1ull << bit;
        EXPECT_EQ(m.orientation(), c.mask) << c.profile << " b=" << m.b;
    }
}

// ensure fills a colour only when it is absent or empty. The empty cbg and the absent csb become
// "#333333", an absent cft becomes "#FFFFFF", and the set cft is kept.
TEST(ConfigModelEnsure, FillsOnlyAbsentOrEmptyColours) {
    VQModel m;
    m.cbg = "";
    m.cft = "#ABCDEF";
    m.ensure();
    EXPECT_EQ(m.cbg, "#333333");
    EXPECT_EQ(m.csb, "#333333");
    EXPECT_EQ(m.cft, "#ABCDEF");

    VQModel blank;
    blank.ensure();
    EXPECT_EQ(blank.cft, "#FFFFFF");
}

// clone of a custom rule returns a plain page model, so the dynamic type is no longer
// VQCustomPageModel. The custom-only css and js are dropped, and every other field is copied.
TEST(ConfigPageRules, CloneOfACustomRuleIsAPlainRuleSharingItsActions) {
    auto rules = VQModelBase::fromJson<VQModel>(Json::parse(R"J({"pages": [{"pattern": "p", "share": true,
        "showTitle": true, "style": "s.css", "script": "s.js", "css": "c", "js": "j", "stp": "1", "btp": "2",
        "otp": "3", "left": {"title": "L"}, "right": {"title": "R"}, "actions": [{"title": "A"}]}]})J"));
    ASSERT_TRUE(rules);
    const auto& custom = (*rules->pages)[0];
    auto copy = custom->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(dynamic_cast<VQCustomPageModel*>(copy.get()), nullptr);
    EXPECT_TRUE(copy->share);
    EXPECT_TRUE(copy->showTitle);
    EXPECT_EQ(copy->style, "s.css");
    EXPECT_EQ(copy->script, "s.js");
    EXPECT_EQ(copy->stp, "1");
    EXPECT_EQ(copy->btp, "2");
    EXPECT_EQ(copy->otp, "3");
    EXPECT_FALSE(copy->css);
    EXPECT_FALSE(copy->js);
    // These compare pointers, so left, right and each action are shared with the original, not
    // copied.
    EXPECT_EQ(copy->left, custom->left);
    EXPECT_EQ(copy->right, custom->right);
    ASSERT_TRUE(copy->actions);
    EXPECT_EQ((*copy->actions)[0], (*custom->actions)[0]);  // the same action object
}

// coverFrom copies each field that the other rule has present, counting an empty text as present.
// It copies share and showTitle whatever they hold, but leaves css alone even when the other rule
// sets it. A null argument changes nothing.
TEST(ConfigPageRules, CoverFromTakesPresentValuesAndAlwaysTheTwoSwitches) {
    VQDefaultPageModel base;
    base.share = true;
    base.showTitle = true;
    base.style = "base.css";
    base.script = "base.js";
    base.css = "keep";
    base.stp = "s";
    base.otp = "o";
    base.actions = std::vector<std::shared_ptr<VQActionModel>>{std::make_shared<VQActionModel>()};
    auto baseLeft = base.left = std::make_shared<VQActionModel>();
    base.right = std::make_shared<VQActionModel>();

    VQCustomPageModel over;
    over.right = std::make_shared<VQActionModel>();
    over.share = false;
    over.showTitle = false;
    over.style = "";  // an empty text counts as present
    over.btp = "b";
    over.css = "other";
    over.actions = std::vector<std::shared_ptr<VQActionModel>>{};
    base.coverFrom(&over);

    EXPECT_FALSE(base.share);
    EXPECT_FALSE(base.showTitle);
    EXPECT_EQ(base.style, "");
    EXPECT_EQ(base.script, "base.js");
    EXPECT_EQ(base.stp, "s");
    EXPECT_EQ(base.btp, "b");
    EXPECT_EQ(base.otp, "o");
    EXPECT_EQ(base.css, "keep");
    ASSERT_TRUE(base.actions);
    EXPECT_TRUE(base.actions->empty());
    // over has no left, so the base keeps its own object.
    EXPECT_EQ(base.left, baseLeft);  // the other has none
    EXPECT_EQ(base.right, over.right);

    base.coverFrom(nullptr);
    EXPECT_EQ(base.btp, "b");
}

// A rule's patterns search anywhere in the URL and ignore case. An absent input, an unset pattern,
// or a pattern that does not compile never matches. m40tbMatch works the same way with m40tb as
// its pattern: false while m40tb is unset, and false for an empty input.
TEST(ConfigPageRules, PatternTestsSearchCaseInsensitivelyAnywhere) {
    VQCustomPageModel rule;
    rule.pattern = "shop\\.example";
    rule.stp = "/ITEM/";
    rule.otp = "(";  // invalid: never matches
    EXPECT_TRUE(rule.matches("https://SHOP.example.com/x"));
    EXPECT_FALSE(rule.matches("https://shopXexample.com/"));
    EXPECT_FALSE(rule.matches(std::nullopt));
    EXPECT_TRUE(rule.stpMatches("https://a/item/1"));
    EXPECT_FALSE(rule.btpMatches("https://a/item/1"));  // no pattern
    EXPECT_FALSE(rule.otpMatches("("));

    VQModel m;
    EXPECT_FALSE(m.m40tbMatch("taobao.com"));
    m.m40tb = "taobao|tmall";
    EXPECT_TRUE(m.m40tbMatch("detail.TMALL.com"));
    EXPECT_FALSE(m.m40tbMatch(""));
}
