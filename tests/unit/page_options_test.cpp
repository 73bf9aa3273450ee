// The records a page URL's "xapp-" parameters fill: display options, page
// switches with share texts, and the link target.

#include "web/vq_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Text = std::optional<std::string>;

// A fresh record reports -1 for every integer field and nothing for every text field. -1 is the
// unset value that the page-loading tests treat as "fall back".
TEST(PageOptionsTest, FreshOptionsAreAllUnset) {
    VQOptions o;
    EXPECT_FALSE(o.url());
    EXPECT_EQ(o.showTitle(), -1);
    EXPECT_FALSE(o.titleColor());
    EXPECT_FALSE(o.titleText());
    EXPECT_FALSE(o.titleTextColor());
    EXPECT_EQ(o.fullScreen(), -1);
    EXPECT_FALSE(o.statusBarColor());
    EXPECT_EQ(o.statusBarBlackText(), -1);
    EXPECT_EQ(o.screenOrientation(), -1);
    EXPECT_EQ(o.refresh(), -1);
}

// No record comes back when no option field is read. That covers an absent or empty URL, only
// other parameters, only the page setting xapp-navigation, an empty value, a wrongly cased name, a
// space in the path, or a bad percent escape.
TEST(PageOptionsTest, NoOptionsFromUrlsThatSetNone) {
    for (const Text& url : {Text(), Text(""), Text("http://a.test/p?x=1"), Text("http://a.test/p?xapp-navigation=1"),
                            Text("http://a.test/p?xapp-showTitle="), Text("http://a.test/p?xapp-showtitle=1"),
                            Text("http://a.test/p q?xapp-showTitle=1"), Text("http://a.test/p?xapp-showTitle=%zz")}) {
        SCOPED_TRACE(url.value_or("(absent)"));
        EXPECT_FALSE(VQOptions::fromUrl(url));
    }
}

// A javascript: value for xapp-url is left out, while the record and its other fields are still
// made.
TEST(PageOptionsTest, AScriptUrlInALinksOptionsIsNotTaken) {
    auto o = VQOptions::fromUrl("https://a.test/p?xapp-url=javascript%3Aalert(1)&xapp-titleText=T");
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->url());
    EXPECT_EQ(o->titleText(), std::optional<std::string>("T"));
    // A page load there is kept.
    auto p = VQOptions::fromUrl("https://a.test/p?xapp-url=https%3A%2F%2Fb.test%2F");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->url(), std::optional<std::string>("https://b.test/"));
}

// 'true' and 'false' read 1 and 0, but 'TRUE' and 'yes' read 0. Otherwise a leading space and a
// sign are taken and digits are read up to the first non-digit. '%2012abc' decodes to ' 12abc' and
// gives 12, '+7x' gives 7, and an overlong number gives 2147483647.
TEST(PageOptionsTest, IntegerValues) {
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{"true", 1},
                 {"false", 0},
                 {"1", 1},
                 {"0", 0},
                 {"2", 2},
                 {"yes", 0},
                 {"TRUE", 0},
                 {"%2012abc", 12},
                 {"-3", -3},
                 {"+7x", 7},
                 {"99999999999", 2147483647}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        auto o = VQOptions::fromUrl(std::string("http://a.test/?xapp-refresh=") + k.value);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->refresh(), k.expected);
        EXPECT_EQ(o->showTitle(), -1) << "other fields stay unset";
    }
}

// Each field comes from its own exact name with its value percent-decoded, multi-byte UTF-8
// escapes included. The '#frag' after the last parameter does not reach xapp-refresh.
TEST(PageOptionsTest, EveryFieldByItsOwnName) {
    auto o = VQOptions::fromUrl(std::string(
        "https://a.test/p?xapp-url=http%3A%2F%2Fb.test%2F&xapp-showTitle=false&xapp-titleColor=%23112233"
        "&xapp-titleText=%E6%A0%87%E9%A2%98&xapp-titleTextColor=%23ffffff&xapp-fullScreen=1"
        "&xapp-statusBarColor=%23000000&xapp-statusBarBlackText=0&xapp-screenOrientation=2&xapp-refresh=1#frag"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->url(), "http://b.test/");
    EXPECT_EQ(o->showTitle(), 0);
    EXPECT_EQ(o->titleColor(), "#112233");
    EXPECT_EQ(o->titleText(), "标题");
    EXPECT_EQ(o->titleTextColor(), "#ffffff");
    EXPECT_EQ(o->fullScreen(), 1);
    EXPECT_EQ(o->statusBarColor(), "#000000");
    EXPECT_EQ(o->statusBarBlackText(), 0);
    EXPECT_EQ(o->screenOrientation(), 2);
    EXPECT_EQ(o->refresh(), 1);
}

// VQPageSetting::fromUrl always gives a record. The navigation value is found in a fragment or a
// URL with a space too, and must be numeric: 1 and 15 read true, 0 reads false, and 'true' counts
// as not present.
TEST(PageSettingTest, NavigationIsASubstringTestOnTheWholeText) {
    struct Case {
        Text url;
        bool exists;
        bool navigation;
    } cases[] = {
        {std::nullopt, false, false},
        {"", false, false},
        {"http://a.test/?xapp-navigation=1", true, true},
        {"http://a.test/?xapp-navigation=15", true, true},
        {"http://a.test/?xapp-navigation=0", true, false},
        {"http://a.test/#xapp-navigation=1", true, true},
        {"http://a.test/ bad?xapp-navigation=0", true, false},
        {"http://a.test/?xapp-navigation=true", false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url.value_or("(absent)"));
        auto s = VQPageSetting::fromUrl(k.url);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->navigation_Exists(), k.exists);
        EXPECT_EQ(s->navigation(), k.navigation);
    }
}

// 'Yes', 'y' and 't' read as on, where the option parser reads 'yes' as 0, and '%20%20-007' is on
// too. '0', '00' and 'no' are off, and an empty value counts as not present.
TEST(PageSettingTest, RefreshAndShareAreReadAsFlags) {
    // Values as written in the query (percent-encoded).
    struct Case {
        const char* value;
        bool exists;
        bool on;
    } cases[] = {{"0", true, false},  {"1", true, true},          {"y", true, true},
                 {"Yes", true, true}, {"t", true, true},          {"no", true, false},
                 {"00", true, false}, {"%20%20-007", true, true}, {"", false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        auto s =
            VQPageSetting::fromUrl("http://a.test/?xapp-refresh=" + std::string(k.value) + "&xapp-share=" + k.value);
        EXPECT_EQ(s->refresh_Exists(), k.exists);
        EXPECT_EQ(s->refresh(), k.on);
        EXPECT_EQ(s->share_Exists(), k.exists);
        EXPECT_EQ(s->share(), k.on);
    }
}

// An empty share-description is an empty text, not an absent one. One bad escape anywhere in the
// query leaves share and its texts absent, while navigation survives.
TEST(PageSettingTest, ShareTextsAndWhatABrokenQueryLeaves) {
    auto s = VQPageSetting::fromUrl(
        std::string("http://a.test/?xapp-share-title=%E5%88%86%E4%BA%AB&xapp-share-url=http%3A%2F%2Fs.test%2F"
                    "&xapp-share-image=http://i.test/a.png&xapp-share-description="));
    EXPECT_EQ(s->shareTitle(), "分享");
    EXPECT_EQ(s->shareUrl(), "http://s.test/");
    EXPECT_EQ(s->shareImage(), "http://i.test/a.png");
    EXPECT_EQ(s->shareDescription(), "");
    EXPECT_FALSE(s->refresh_Exists());

    auto broken = VQPageSetting::fromUrl(std::string("http://a.test/?xapp-navigation=1&xapp-share=1&x=%G0"));
    EXPECT_TRUE(broken->navigation_Exists()) << "read before the query";
    EXPECT_FALSE(broken->share_Exists());
    EXPECT_FALSE(broken->shareTitle());
}

// The value runs to the next '&' or '#', and the name must match exactly. A name with no '=' gives
// nothing, and an empty value gives an empty text.
TEST(PageSettingTest, Target) {
    struct Case {
        Text url;
        Text target;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"http://a.test/?xapp-target=browser", "browser"},
        {"http://a.test/?a=1&xapp-target=blank#x", "blank"},
        {"http://a.test/?xapp-target=self", "self"},
        {"http://a.test/?xapp-targets=self", std::nullopt},
        {"http://a.test/xapp-target", std::nullopt},
        {"http://a.test/?xapp-target=", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url.value_or("(absent)"));
        EXPECT_EQ(VQPageSetting::target(k.url), k.target);
    }
}

}  // namespace
