/*
 * Parses and compares URLs the way browser engines read them. parse splits out scheme, host, query
 * and fragment without changing them. percentDecode turns escapes back into bytes and requires the
 * result to be UTF-8. normalized rewrites a URL into one canonical text, sameUrl compares two URLs
 * through it, and queryDictionary combines parse with percentDecode. For http, https, ws, wss, ftp
 * and file, normalization lowercases scheme and host, drops default ports, resolves dot segments
 * and escapes the characters engines may escape, keeping existing escapes byte for byte. Other
 * schemes get only the scheme lowercased and the escaping.
 */
#include "platform/core/vq_url.h"

#include "platform/core/text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

using platform::appendPercentEscape;
using platform::isUnreservedUrlByte;

namespace {

bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Checks the lead byte's shape and the count of 10xxxxxx continuation bytes; a byte that
        // cannot lead, or continuations running past the end, fail.
        if (extra < 0 || i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters that engines write escaped in some part of a URL; written
// escaped in every part here, so that either writing compares equal.
bool escapedByEngines(unsigned char c) { return c <= 0x20 || c >= 0x7f || std::strchr("\"<>`{}'|^\\", c) != nullptr; }

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Escapes kept as written (an engine never decodes "%7E" to "~" nor changes
// the case of "%2f"), and the characters engines escape written as escapes.
std::string normalizeEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // "%" itself is never escaped, so an existing "%2f" or "%7E" passes through unchanged and
        // only raw characters become escapes, such as a space becoming "%20".
        if (escapedByEngines(c))
            appendPercentEscape(out, c);
        else
            out += ch;
    }
    return out;
}

// "." or ".." as a path segment, also written with "%2e" for a full stop,
// as engines read them.
int dotCount(const std::string& segment) {
    std::string plain = lowerAscii(segment);
    // Each "%2e", in either case, becomes "." before the comparison, so "%2E%2e" counts as "..".
    for (auto at = plain.find("%2e"); at != std::string::npos; at = plain.find("%2e", at + 1))
        plain.replace(at, 3, ".");
    return plain == "." ? 1 : plain == ".." ? 2 : 0;
}

// A path without "." and ".." segments; a last such segment leaves a "/".
std::string removeDotSegments(const std::string& path) {
    // A relative or empty path is returned as it is.
    if (path.empty() || path[0] != '/') return path;
    std::vector<std::string> kept;
    std::size_t start = 1;
    while (true) {
        auto slash = path.find('/', start);
        std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        bool last = slash == std::string::npos;
        const int dots = dotCount(segment);
        // Example: "/a/b/../c/." keeps a and b, pops b at "..", keeps c, and for the final "."
        // adds an empty segment, giving "/a/c/". A ".." at the root pops nothing, so "/.." gives
        // "/".
        if (dots == 2) {
            if (!kept.empty()) kept.pop_back();
            if (last) kept.emplace_back();
        } else if (dots == 1) {
            if (last) kept.emplace_back();
        } else {
            kept.push_back(segment);
        }
        if (last) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& segment : kept) out += "/" + segment;
    return out.empty() ? "/" : out;
}

// User, host in lower case with its escapes decoded, and the port unless it
// is the scheme's default.
std::string normalizeAuthority(std::string authority, int defaultPort) {
    std::string userinfo;
    // The last "@" ends the user part, which keeps its "@" and is escaped but not lowercased.
    if (auto at = authority.rfind('@'); at != std::string::npos) {
        userinfo = normalizeEscapes(authority.substr(0, at + 1));
        authority.erase(0, at + 1);
    }
    std::string host = authority;
    std::optional<std::string> port;
    // A bracketed IPv6 host holds colons, so a port is looked for only right after "]".
    if (!host.empty() && host[0] == '[') {
        auto close = host.find(']');
        if (close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':') {
            port = host.substr(close + 2);
            host.resize(close + 1);
        }
    } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host.resize(colon);
    }
    // A host whose escapes do not decode to UTF-8 stays as written.
    if (auto decoded = VQUrl::percentDecode(host)) host = *decoded;
    std::string out = userinfo + lowerAscii(host);
    if (!port) return out;
    bool digits = std::all_of(port->begin(), port->end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return out + ":" + *port;
    // An empty port is none; leading zeros go.
    auto first = port->find_first_not_of('0');
    std::string number = first != std::string::npos ? port->substr(first) : port->empty() ? "" : "0";
    // With default port 80: "0080" becomes "80" and is dropped; "" means no port; "000" gives "0",
    // which is kept; "8080" is kept. Numbers over five digits are never compared, which keeps
    // std::stoi within int range.
    if (number.empty() || (number.size() <= 5 && std::stoi(number) == defaultPort)) return out;
    return out + ":" + number;
}

}  // namespace

std::optional<VQUrl::Parts> VQUrl::parse(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    Parts parts;
    parts.scheme = url.substr(0, colon);
    std::string rest = url.substr(colon + 1);
    // The fragment is cut off before the query is looked for, so a "?" after "#" belongs to the
    // fragment.
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        parts.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        parts.query = rest.substr(q + 1);
        rest.resize(q);
    }
    if (rest.rfind("//", 0) == 0) {
        std::string authority =
            rest.substr(2, rest.find('/', 2) == std::string::npos ? std::string::npos : rest.find('/', 2) - 2);
        // Only a "//" right after the scheme yields a host, kept in its case: "//u@[::1]:8080/p"
        // gives "[::1]", and "//Example.com:80" gives "Example.com".
        if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            parts.host = authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
        } else {
            parts.host = authority.substr(0, authority.find(':'));
        }
    }
    return parts;
}

std::optional<std::string> VQUrl::percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two more characters after it, so "%4" at the end gives absent.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Decoded bytes that are not UTF-8, such as "%FF" alone, give absent.
    if (!validUtf8(out)) return std::nullopt;
    return out;
}

std::string VQUrl::normalized(const std::string& url) {
    // Engines drop tabs and line breaks anywhere, and spaces and control
    // characters at either end.
    std::string text;
    text.reserve(url.size());
    for (char c : url)
        if (c != '\t' && c != '\n' && c != '\r') text += c;
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    text = text.substr(begin, end - begin);

    auto colon = text.find(':');
    // The scheme must start with a letter and hold only letters, digits, "+", "-" and ".";
    // otherwise the input is returned untouched, not the stripped text.
    if (colon == std::string::npos || colon == 0 || !isAsciiAlnum(static_cast<unsigned char>(text[0])) ||
        (text[0] >= '0' && text[0] <= '9'))
        return url;
    for (std::size_t i = 1; i < colon; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return url;
    }
    std::string scheme = lowerAscii(text.substr(0, colon));
    std::string rest = text.substr(colon + 1);
    // file also gets -1, so it takes the web path below, but no port ever equals its default.
    int defaultPort = scheme == "http" || scheme == "ws"     ? 80
                      : scheme == "https" || scheme == "wss" ? 443
                      : scheme == "ftp"                      ? 21
                                                             : -1;
    if (defaultPort < 0 && scheme != "file") return scheme + ":" + normalizeEscapes(rest);

    std::optional<std::string> query, fragment;
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
    }
    // In web URLs a backslash before the query is a slash.
    std::replace(rest.begin(), rest.end(), '\\', '/');
    std::string out = scheme + ":";
    std::string path = rest;
    if (rest.rfind("//", 0) == 0) {
        auto slash = rest.find('/', 2);
        out += "//" + normalizeAuthority(rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2),
                                         defaultPort);
        path = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    // Backslashes in the path were already made slashes, so they split segments; in the query and
    // fragment a backslash becomes "%5C" instead.
    out += removeDotSegments(normalizeEscapes(path));
    if (query) out += "?" + normalizeEscapes(*query);
    if (fragment) out += "#" + normalizeEscapes(*fragment);
    return out;
}

bool VQUrl::sameUrl(const std::string& a, const std::string& b, Fragment fragment, TrailingSlash slash) {
    if (a == b) return true;
    auto form = [fragment](const std::string& url) {
        if (fragment == Fragment::Compare) return normalized(url);
        // "#" starts the fragment wherever it stands: no other part may hold one.
        return normalized(url.substr(0, url.find('#')));
    };
    std::string x = form(a), y = form(b);
    if (x == y) return true;
    return slash == TrailingSlash::Ignore && (x + "/" == y || x == y + "/");
}

std::optional<std::map<std::string, std::string>> VQUrl::queryDictionary(const std::string& url) {
    auto parts = parse(url);
    if (!parts) return std::nullopt;
    std::map<std::string, std::string> result;
    // A URL with no "?" gives an empty map, while one that parse refuses gives absent.
    if (!parts->query) return result;
    const std::string& q = *parts->query;
    std::size_t start = 0;
    while (start <= q.size()) {
        auto amp = q.find('&', start);
        std::string item = q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        // Empty items, as in "a=1&&b=2" or after a trailing "&", are skipped; an item with no "="
        // maps to an empty value.
        if (!item.empty()) {
            auto eq = item.find('=');
            auto name = percentDecode(item.substr(0, eq));
            auto value = percentDecode(eq == std::string::npos ? std::string() : item.substr(eq + 1));
            // One undecodable name or value makes the whole result absent.
            if (!name || !value) return std::nullopt;
            // A repeated name keeps its last value; "+" is not read as a space.
            result[*name] = *value;
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return result;
}
