// One normal form for the writings of a URL that web engines hand back, so
// that a URL compares equal to the engine's own version of it.

#include "platform/core/vq_url.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs a URL as it may be written with the form a web engine may report for it, and
// three things must hold for it: both normalize to one string, sameUrl with fragments compared
// agrees, and normalizing a second time changes nothing. Together the cases cover a missing root
// "/", upper-case scheme and host, default ports (80 for http, 443 for https) and an empty port
// dropped, leading zeros in a port ("0081" equals "81"), spaces, quotes and non-ASCII text equal
// to their escaped forms, "." and ".." segments (escaped ones too), backslashes, escapes in the
// host, an IPv6 host, and whitespace around the text.
TEST(VQUrlTest, WritingsOfOneAddressCompareEqual) {
    struct Case {
        const char* given;
        const char* engine;  // how a web engine may hand the same URL back
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"http://Tab.EXAMPLE.com/bar", "http://tab.example.com/bar"},
        {"HTTPS://tab.test/", "https://tab.test/"},
        {"http://tab.test:80/a", "http://tab.test/a"},
        {"https://tab.test:443", "https://tab.test/"},
        {"http://tab.test:/a", "http://tab.test/a"},
        {"http://tab.test:0081/a", "http://tab.test:81/a"},
        {"https://tab.test/tab bar?q=a b", "https://tab.test/tab%20bar?q=a%20b"},
        {"https://tab.test/标签?名=值", "https://tab.test/%E6%A0%87%E7%AD%BE?%E5%90%8D=%E5%80%BC"},
        {"https://tab.test/?q=\"it's\"", "https://tab.test/?q=%22it%27s%22"},
        {"https://tab.test/a/./b/../c", "https://tab.test/a/c"},
        {"https://tab.test/a/%2e%2E/c", "https://tab.test/c"},
        {"https://tab.test/a/..", "https://tab.test/"},
        {"https://tab.test\\a\\b", "https://tab.test/a/b"},
        {"https://t%41b.test/", "https://tab.test/"},
        {"http://[::1]:80/x", "http://[::1]/x"},
        {" https://tab.test/a\n", "https://tab.test/a"},
        {"file:///tmp/tab.html", "file:///tmp/tab.html"},
        {"about:blank", "about:blank"},
        {"JavaScript:go(%22x%22)", "javascript:go(%22x%22)"},
    };
    for (const auto& c : cases) {
        // All cases run inside one test, so the trace names the case behind any failure.
        SCOPED_TRACE(c.given);
        EXPECT_EQ(VQUrl::normalized(c.given), VQUrl::normalized(c.engine));
        EXPECT_TRUE(VQUrl::sameUrl(c.given, c.engine, VQUrl::Fragment::Compare));
        // A normalized URL may be normalized again, so the function must be idempotent or stored
        // normal forms would drift from freshly computed ones.
        EXPECT_EQ(VQUrl::normalized(VQUrl::normalized(c.given)), VQUrl::normalized(c.given)) << "a normal form stays";
    }
}

// Normalization must not merge URLs that name different resources. The first group differs in
// scheme, in a port that is not that scheme's default (80 under https counts), in a trailing "/",
// in path case, in "?" with nothing after it, in a fragment, in user info, or in a host that only
// ends like another. An escaped "/" or "&" is kept apart from the separator it spells. The second
// group shows escapes compared as written: "%7E" is not "~", "%7e" is not "%7E" (in path, query
// and fragment alike), and a lone "%" is not "%25".
TEST(VQUrlTest, DifferentAddressesStayDifferent) {
    struct Case {
        const char* a;
        const char* b;
    } cases[] = {
        {"http://tab.test/", "https://tab.test/"},
        {"http://tab.test:8080/", "http://tab.test/"},
        {"https://tab.test:80/", "https://tab.test/"},
        {"https://tab.test/bar", "https://tab.test/bar/"},
        {"https://tab.test/Bar", "https://tab.test/bar"},
        {"https://tab.test/a%2Fb", "https://tab.test/a/b"},
        {"https://tab.test/?a=1%262", "https://tab.test/?a=1&2"},
        {"https://tab.test/bar", "https://tab.test/bar#x"},
        {"https://tab.test/bar", "https://tab.test/bar?"},
        {"https://user@tab.test/", "https://tab.test/"},
        {"https://tab.test.evil.test/", "https://tab.test/"},
        // An engine keeps escapes as written: these are other URLs to it.
        {"https://tab.test/%7Euser", "https://tab.test/~user"},
        {"https://tab.test/%7euser", "https://tab.test/%7Euser"},
        {"https://tab.test/?q=%41", "https://tab.test/?q=A"},
        {"https://tab.test/a%2fb", "https://tab.test/a%2Fb"},
        {"https://tab.test/a#%7e", "https://tab.test/a#~"},
        {"https://tab.test/100%", "https://tab.test/100%25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Only one order is checked here; the fragment test also checks sameUrl with its arguments
        // swapped.
        EXPECT_FALSE(VQUrl::sameUrl(c.a, c.b, VQUrl::Fragment::Compare));
    }
}

// Text that does not parse as a URL, whether empty, without a scheme, with a scheme starting with
// a digit, or markup, comes back unchanged rather than emptied or partly rewritten.
TEST(VQUrlTest, TextsThatAreNoUrlComeBackAsTheyAre) {
    for (const char* text : {"", "no url", "://x", "1http://x", "<b>tab</b>"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(VQUrl::normalized(text), text);
    }
    // A port too long for any integer is kept as the text it was, not wrapped or cut to a smaller
    // number that would name another address.
    EXPECT_EQ(VQUrl::normalized("http://tab.test:99999999999999999999/"), "http://tab.test:99999999999999999999/")
        << "a port too large for a number is kept, not misread";
}

// The fragment rule is the caller's: a page's own URL and the same URL
// with a fragment are two links, yet one document.
TEST(VQUrlTest, FragmentsCountOnlyWhereTheCallerComparesThem) {
    struct Case {
        const char* a;
        const char* b;
        // Expected result with Fragment::Compare.
        bool sameLink;
        // Expected result with Fragment::Ignore.
        bool sameDocument;
    } cases[] = {
        {"https://tab.test/bar", "https://tab.test/bar#x", false, true},
        {"https://tab.test/bar#x", "https://tab.test/bar#y", false, true},
        {"https://tab.test/bar#", "https://tab.test/bar", false, true},
        {"https://tab.test/bar#x", "https://tab.test/bar#x", true, true},
        {"http://tab.test#top", "http://tab.test/#top", true, true},
        {"http://tab.test#top", "http://tab.test/", false, true},
        {"https://tab.test/a#%7e", "https://tab.test/a#~", false, true},
        {"https://tab.test/a?q=1#x", "https://tab.test/a?q=2#x", false, false},
        {"https://tab.test/a#x", "https://tab.test/b#x", false, false},
        {"https://tab.test/a#/b", "https://tab.test/a/b", false, false},
        {"#x", "#y", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(VQUrl::sameUrl(c.a, c.b, VQUrl::Fragment::Compare), c.sameLink);
        EXPECT_EQ(VQUrl::sameUrl(c.b, c.a, VQUrl::Fragment::Compare), c.sameLink);
        EXPECT_EQ(VQUrl::sameUrl(c.a, c.b, VQUrl::Fragment::Ignore), c.sameDocument);
        EXPECT_EQ(VQUrl::sameUrl(c.b, c.a, VQUrl::Fragment::Ignore), c.sameDocument);
    }
}

// A web engine hands its own loads back in its own writing: with a "/"
// added at the end, scheme and host in lower case, a fragment or none.
// Only the engine's comparison lets the trailing "/" pass.
TEST(VQUrlTest, AnEngineTakesItsOwnLoadsBackWithATrailingSlash) {
    struct Case {
        const char* loaded;
        const char* reported;
        // Whether the reported URL counts as the engine's own version of the loaded one.
        bool own;
    } cases[] = {
        {"http://tab.test", "http://tab.test/", true},
        {"https://tab.test/bar", "https://tab.test/bar/", true},
        {"https://tab.test/bar/", "https://tab.test/bar", true},
        {"https://tab.test/bar#x", "https://tab.test/bar/", true},
        {"https://tab.test/bar", "https://tab.test/bar/#y", true},
        {"about:blank", "about:blank/", true},
        {"HTTP://Tab.Test:80/bar", "http://tab.test/bar/", true},
        {"https://tab.test/bar", "https://tab.test/bar//", false},
        {"https://tab.test/bar", "https://tab.test/baz/", false},
        {"https://tab.test/bar?q=1", "https://tab.test/bar/?q=1", false},
        {"https://tab.test/a#/b", "https://tab.test/a/b", false},
    };
    // One "/" added or removed at the path's end passes, as do case, the default port, a fragment
    // on either side, and "about:blank/". A second "/", another path, a "/" placed before the
    // query, and a fragment that looks like a path all fail, in either order.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.loaded) + " / " + c.reported);
        EXPECT_EQ(VQUrl::sameUrl(c.loaded, c.reported, VQUrl::Fragment::Ignore, VQUrl::TrailingSlash::Ignore), c.own);
        EXPECT_EQ(VQUrl::sameUrl(c.reported, c.loaded, VQUrl::Fragment::Ignore, VQUrl::TrailingSlash::Ignore), c.own);
    }
    // Without the TrailingSlash argument, a trailing "/" counts under both fragment rules.
    EXPECT_FALSE(VQUrl::sameUrl("https://tab.test/bar", "https://tab.test/bar/", VQUrl::Fragment::Ignore))
        << "elsewhere a trailing slash names another resource";
    EXPECT_FALSE(VQUrl::sameUrl("https://tab.test/bar", "https://tab.test/bar/", VQUrl::Fragment::Compare));
}

}  // namespace
