#pragma once
// The few URL readings the pages need: scheme, host and query of a URL text,
// the query as a dictionary, percent decoding, and the one normal form in
// which two writings of a URL compare equal.

#include <map>
#include <optional>
#include <string>

class VQUrl {
public:
    struct Parts {
        std::string scheme;                   // as written, without ":"
        std::string host;                     // empty when the URL has no authority
        std::optional<std::string> query;     // without "?"
        std::optional<std::string> fragment;  // without "#"
    };

    // Absent for a text that is no URL: no scheme, or white space or
    // control characters inside.
    static std::optional<Parts> parse(const std::string& url);

    // The query's parameters, names and values percent-decoded ("+" stays);
    // a later parameter of the same name wins. Absent when the text is no
    // URL or a name or value is not valid percent encoding. A URL without a
    // query gives an empty dictionary.
    static std::optional<std::map<std::string, std::string>> queryDictionary(const std::string& url);

    // The URL in one normal form, so that the writings a web engine may hand
    // back for the same address compare equal. Only what an engine rewrites
    // itself is normalised: scheme and host in lower case (the host's escapes
    // decoded), no default port, "/" for an empty path of a web URL, no "."
    // or ".." path segments, and characters that engines escape (spaces,
    // quotes, non-ASCII bytes, ...) escaped. Escapes already there stay as
    // written: "%7E" and "~" are two URLs to an engine. A text that is no URL
    // comes back as it is.
    static std::string normalized(const std::string& url);

    // Whether the fragment tells two URLs apart.
    enum class Fragment {
        Compare,  // the same link: a page's own URL, a tab's content URL
        Ignore,   // the same document: "a#x" and "a" load one resource
    };
    // Whether a "/" more at the end tells two URLs apart.
    enum class TrailingSlash {
        Compare,  // "a/b" and "a/b/" are two resources
        Ignore,   // a web engine's own loads: "a/b" comes back as "a/b/" too
    };
    // Whether two URL texts name the same address: equal texts, or equal
    // normal forms (or, where the trailing slash is ignored, normal forms
    // that differ by one "/" at the end). The rule for fragments is the
    // caller's, said at each call.
    static bool sameUrl(const std::string& a, const std::string& b, Fragment fragment,
                        TrailingSlash slash = TrailingSlash::Compare);

    // Every "%XX" decoded; absent for a bad escape or a result that is not UTF-8.
    static std::optional<std::string> percentDecode(const std::string& text);
};
