/*
 * Talks to the configuration gateway and holds the process-wide configuration. Every request goes
 * through api, which form-encodes a JSON object into a POST, checks the status and media type (or
 * deciphers the body with VQConfig::key()), and on failure reschedules itself on the main run loop
 * until its retry count runs out. vq builds on it: a gateway object gets a "__t" stamp, is mapped
 * to a VQModel, stored through setVQ and written to the cache file; without one, the cache file
 * and then the package's ciphered corvo.config are tried in that order. Once a dictionary is found
 * the statistics services start, and with a callback the web user agent is registered and a
 * "local:" start page is resolved inside the package. The payment, login and log calls read the
 * stored model for its vqid and send their fields through the same api path.
 */
#include "config/net.h"

#include "config/vq_config.h"
#include "config/vq_tools.h"
#include "gateway_base.h"
#include "platform/core/base64.h"
#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/json.h"
#include "platform/core/keyed_archive.h"
#include "platform/core/paths.h"
#include "platform/core/plist.h"
#include "platform/core/regular_file.h"
#include "platform/core/regex.h"
#include "platform/core/run_loop.h"
#include "platform/core/text.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device.h"
#include "sdk/stat.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

using platform::Json;

namespace {

// Function-local static shared by getVQ and setVQ, so every caller sees the same model; it stays
// null until a load or a test sets one.
std::shared_ptr<VQModel>& current() {
    static std::shared_ptr<VQModel> model;
    return model;
}

// When set, gatewayBaseUrl unmasks this text instead of the built-in one; an empty optional
// restores the built-in base.
std::optional<std::string>& maskedOverride() {
    static std::optional<std::string> masked;
    return masked;
}

using platform::nonEmpty;

// Copies every character but `c`, keeping order; an empty input gives an empty output.
std::string removeAll(const std::string& text, char c) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        if (ch != c) out += ch;
    return out;
}

// One step of the unmasking: Base64 bytes read as UTF-8; an empty text for
// anything malformed (no address can come of it).
std::string decodeUtf8Base64(const std::string& text) {
    auto bytes = platform::base64Decode(text);
    return bytes && platform::isValidUtf8(*bytes) ? *bytes : std::string();
}

// Four steps in a fixed order: each '8' becomes '=' first so the outer Base64 decode sees its
// padding, then decode, drop every 'q', decode again, drop every '`'. A malformed step yields an
// empty text, so the next decode and the final result are empty too.
std::string unmask(std::string masked) {
    for (char& c : masked)
        if (c == '8') c = '=';
    return removeAll(decodeUtf8Base64(removeAll(decodeUtf8Base64(masked), 'q')), '`');
}

// Only these three exact, lower-case types count; parameters are expected to be stripped by
// mediaType() before the comparison.
bool isJsonMediaType(const std::string& type) {
    return type == "application/json" || type == "text/json" || type == "text/javascript";
}

// Absent when the info dictionary lacks the key or VQConfig::textOf finds no text in its value.
std::optional<std::string> infoText(const char* key) {
    return VQConfig::textOf(platform::Bundle::main().objectForInfoDictionaryKey(key));
}

// Any byte at or above 0x80, such as part of a multi-byte UTF-8 character, makes the text
// non-ASCII.
bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string cacheFilePath() { return platform::Paths::cachesDirectory() + "/vq.cache"; }

// The configuration to fall back on without a gateway answer: the cache
// file, else the package's file. A file skipped on the way is named on the
// error output, once; `source` names the one used.
std::optional<Json> fallbackConfiguration(std::string& source) {
    // Stays empty when the cache file is simply missing, so nothing is printed for that case.
    std::string why;
    auto dictionary = Net::readCache(&why);
    if (dictionary) {
        source = cacheFilePath();
        return dictionary;
    }
    if (!why.empty()) platform::errorLine() << "the cached configuration is skipped: " << why << "\n";
    // Cleared so the package reason below does not carry over text from the cache attempt.
    why.clear();
    dictionary = Net::readYx(&why);
    if (dictionary) {
        source = platform::Bundle::main().bundlePath() + "/corvo.config";
        return dictionary;
    }
    platform::errorLine() << "no configuration in the package: " << why << "\n";
    return std::nullopt;
}

// Whether a relative URL path climbs out of its folder through ".."
// segments, also when written with percent escapes, before any query or
// fragment.
bool escapesFolder(const std::string& relative) {
    // Only the path part is checked: "a/b?x=../.." is cut to "a/b" before any decoding.
    std::string path = relative.substr(0, relative.find_first_of("?#"));
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A '%' needs two hex digits after it to be decoded; "%2e%2e" becomes "..", while a lone
        // "%" or "%zz" is kept as written.
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    // Counts the folders entered so far; "a/../../x" goes a=1, ..=0, ..=-1 and returns true, while
    // "a/./../b" never drops below 0.
    int depth = 0;
    std::size_t start = 0;
    // Using <= lets the last segment, or an empty text, be checked once: when end reaches size,
    // start becomes size+1 and the loop stops.
    while (start <= decoded.size()) {
        std::size_t end = decoded.find_first_of("/\\", start);
        if (end == std::string::npos) end = decoded.size();
        std::string segment = decoded.substr(start, end - start);
        if (segment == "..") {
            if (--depth < 0) return true;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

// A deciphered gateway answer as JSON. What cannot be read is named once,
// with the address it came from: a success is never tried again, so each
// fetch says it at most once.
Net::Answer decipheredAnswer(const std::string& body, const std::string& url, const std::string& key) {
    // No retry follows from here: a deciphering or parsing failure is reported once and the
    // completion simply gets absent.
    auto text = VQTools::decryptDES(platform::Bytes(body.begin(), body.end()), key);
    const std::string from = "the gateway's answer from " + url;
    if (!text) {
        platform::errorLine() << from << " cannot be deciphered with the bundle identifier \"" << key << "\"\n";
        return std::nullopt;
    }
    // An empty plain text is treated as a failure even though deciphering itself succeeded.
    if (text->empty()) {
        platform::errorLine() << from << " is empty once deciphered\n";
        return std::nullopt;
    }
    std::string why;
    auto answer = platform::parseJson(*text, &why);
    if (!answer) platform::errorLine() << from << " once deciphered is " << why << "\n";
    return answer;
}

// Line breaks and other control characters cannot be part of a header value.
std::string withoutControls(const std::string& text) {
    // Drops bytes below 0x20 and DEL; bytes of 0x80 and above are kept, so UTF-8 text survives.
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    return out;
}

}  // namespace

std::shared_ptr<VQModel> Net::getVQ() { return current(); }

void Net::setVQ(std::shared_ptr<VQModel> model) { current() = std::move(model); }

void Net::setGatewayBaseMaskedForTesting(const std::optional<std::string>& masked) { maskedOverride() = masked; }

std::string Net::gatewayBaseUrl() {
    // Unmasking runs on each call, so a test override takes effect on the next URL built.
    return unmask(maskedOverride() ? *maskedOverride() : std::string(VQ_GATEWAY_BASE_MASKED));
}

std::string Net::getUrlWithRelative(const std::string& relative) {
    std::string url = gatewayBaseUrl() + relative;
    // With a web page configured the version is offset, e.g. 10000 + 28 = 10028; without one it is
    // 28.
    int version = nonEmpty(VQConfig::web()) ? 10000 + kShellVersion : kShellVersion;
    // "gate/ios/" has no '?', so the result ends "gate/ios/?__k=<key>&__v=28"; a relative path
    // that already has a query gets "&__k=" instead.
    std::string sep = url.find('?') == std::string::npos ? "?" : "&";
    return url + sep + "__k=" + VQConfig::key() + "&__v=" + std::to_string(version);
}

std::string Net::gatewayUserAgent() {
    const auto& device = platform::Device::current();
    auto executable = infoText("CFBundleExecutable");
    // The executable name is preferred, then the bundle identifier; the short version string is
    // preferred over the build number.
    if (!executable) executable = infoText("CFBundleIdentifier");
    auto version = infoText("CFBundleShortVersionString");
    if (!version) version = infoText("CFBundleVersion");
    // A missing value prints as the platform prints a missing object.
    auto orNull = [](const std::optional<std::string>& s) { return s ? *s : std::string("(null)"); };
    // The scale is printed with two decimals, e.g. 2 becomes "2.00".
    const std::string scale = platform::decimalText(device.scale, 2);
    std::string base = orNull(executable) + "/" + orNull(version) + " (" + device.model + "; iOS " +
                       device.systemVersion + "; Scale/" + scale + ")";
    // Only the part before " VQ-APP/" is transliterated; the machine name and screen size are
    // appended untouched.
    if (!isAscii(base)) base = platform::transliterateToAscii(base);
    return base + " VQ-APP/" + device.machine + "/" +
           std::to_string(static_cast<int>(std::trunc(platform::Device::screenWidth()))) + "x" +
           std::to_string(static_cast<int>(std::trunc(platform::Device::screenHeight())));
}

// Lives for the whole process; only its name is held here.
Net::Session& Net::af() {
    static Session session;
    return session;
}

// Returned by reference so tests can shorten the limits in place; vq and log read them on each
// call.
platform::HttpLimits& Net::gatewayLimits() {
    static platform::HttpLimits limits{
        .connectSeconds = 8, .idleSeconds = 8, .idleBytesPerSecond = 1024, .deadlineSeconds = 60};
    return limits;
}

// Overloads narrow down: no useDes means a plain JSON answer, no limits means default-constructed
// HttpLimits.
Net::Task Net::api(const std::string& url, const Answer& params, Completion complete, std::int32_t retryTimes) {
    return api(url, params, std::move(complete), retryTimes, false);
}

Net::Task Net::api(const std::string& url, const Answer& params, Completion complete, std::int32_t retryTimes,
                   bool useDes) {
    return api(url, params, std::move(complete), retryTimes, useDes, platform::HttpLimits{});
}

Net::Task Net::api(const std::string& url, const Answer& params, Completion complete, std::int32_t retryTimes,
                   bool useDes, const platform::HttpLimits& limits) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    platform::Params form;
    if (params) platform::appendFormFields(form, "", *params);
    request.body = platform::HttpClient::formEncode(form);
    request.maxBodyBytes = kMaxAnswerBytes;
    request.limits = limits;
    // The gateway has places of its own: no page's flood of requests holds it up.
    request.lane = platform::HttpLane::gateway();
    request.headers = {
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"User-Agent", gatewayUserAgent()},
    };

    // Captures everything by value so a retry rebuilds the same request; retryTimes 5 gives
    // attempts at 5, 4, 3, 2, 1 and 0, six in all, before the completion gets absent.
    auto onFailure = [url, params, complete, retryTimes, useDes, limits] {
        if (retryTimes >= 1) {
            setTimeout(2, [url, params, complete, retryTimes, useDes, limits] {
                api(url, params, complete, retryTimes - 1, useDes, limits);
            });
        } else if (complete) {
            complete(std::nullopt);
        }
    };

    return platform::HttpClient::send(std::move(request),
                                      [complete, useDes, onFailure, url](const platform::HttpResponse& r) {
                                          // Any transport error or a status outside 200–299 counts
                                          // as a failure and is retried.
                                          if (!r.error.empty() || r.status < 200 || r.status > 299) return onFailure();
                                          if (useDes) {
                                              if (!complete) return;
                                              complete(decipheredAnswer(r.body, url, VQConfig::key()));
                                              return;
                                          }
                                          // An empty body carries nothing to check or parse.
                                          bool empty = r.body.find_first_not_of(" \t\r\n") == std::string::npos;
                                          std::string type = r.mediaType();
                                          // An empty body is accepted with a JSON type or with no
                                          // type at all; the completion then gets absent as a
                                          // success, which it cannot tell from a final failure.
                                          if (!isJsonMediaType(type) && !(type.empty() && empty)) return onFailure();
                                          Answer answer;
                                          if (!empty) {
                                              answer = platform::parseJson(r.body);
                                              if (!answer) return onFailure();
                                          }
                                          if (complete) complete(std::move(answer));
                                      });
}

void Net::setTimeout(std::int32_t seconds, std::function<void()> callback) {
    // The callback runs on the main run loop whatever thread scheduled it; an empty function is
    // ignored there.
    platform::RunLoop::main().schedule(seconds, [callback = std::move(callback)] {
        if (callback) callback();
    });
}

Net::Task Net::vq(std::function<void(std::shared_ptr<VQModel>)> callback) {
    const std::string url = getUrlWithRelative("gate/ios/");
    return api(
        url, std::nullopt,
        [callback, url](Answer answer) {
            std::optional<Json> dictionary;
            bool fresh = false;
            std::string source = "the gateway's configuration from " + url;
            // Only a dictionary is a configuration; anything else counts as no answer.
            if (answer && !answer->is_object())
                platform::errorLine() << "the gateway's answer from " << url << " is not a JSON object\n";
            if (answer && answer->is_object()) {
                dictionary = std::move(answer);
                (*dictionary)["__t"] = static_cast<std::int64_t>(std::floor(platform::RunLoop::main().wallTime()));
                fresh = true;
            } else {
                dictionary = fallbackConfiguration(source);
            }

            if (dictionary) {
                std::string error;
                auto model = VQModelBase::fromJson<VQModel>(*dictionary, &error);
                if (!model) platform::errorLine() << source << " does not map: " << error << "\n";
                // Stored even when null, so a dictionary that fails to map replaces any earlier
                // model with none.
                setVQ(model);
                // Only a fresh gateway answer is cached; a configuration from the cache or package
                // file is never written back.
                if (model && fresh) writeCache(dictionary);
                if (model && !nonEmpty(model->url)) model->url = VQConfig::web();
                initStat();
            }

            if (!callback) return;
            // The user agent is registered only when a callback was given, and before the start
            // page is resolved.
            ua();
            auto model = getVQ();
            if (model && model->url && model->url->rfind("local:", 0) == 0) {
                // Drops the six characters of "local:", e.g. "local:www/index.html" becomes
                // "www/index.html", then the package's resource URL plus that path.
                std::string rest = model->url->substr(6);
                if (escapesFolder(rest)) {
                    // "local:" names a file of the package; a path out of it is refused.
                    platform::errorLine() << "refused a local start page outside the package: " << rest << "\n";
                    model->url.reset();
                } else {
                    model->url = platform::Bundle::main().resourceURL() + rest;
                    // The page would show WebKit's own "not found" and nothing says why.
                    if (!platform::Bundle::main().fileInside(*model->url))
                        platform::errorLine() << "the home page \"local:" << rest << "\" names no file of the package "
                                              << platform::Bundle::main().bundlePath() << "\n";
                }
            }
            callback(model);
        },
        5, true, gatewayLimits());
}

Net::Task Net::wxPay(const std::optional<std::string>& title, const std::string& orderId, const std::string& amount,
                     const std::optional<std::string>& attach,
                     std::function<void(std::shared_ptr<VQRetWxPay>)> complete) {
    auto model = getVQ();
    // Without a configuration the id sent is 0.
    Json params = {
        {"id", model ? model->vqid : 0},
        {"title", title ? *title : std::string("支付订单")},
        {"orderid", orderId},
        {"amount", amount},
        {"attach", attach ? *attach : std::string()},
    };
    return api(
        getUrlWithRelative("pay/wx/"), params,
        [complete](Answer answer) {
            if (!complete) return;
            // A failed request passes nullptr; a mapping result of fromJson is passed as it comes.
            complete(answer ? VQModelBase::fromJson<VQRetWxPay>(*answer) : nullptr);
        },
        3, false);
}

Net::Task Net::aliPay(const std::optional<std::string>& title, const std::string& orderId, const std::string& amount,
                      const std::optional<std::string>& attach,
                      std::function<void(std::shared_ptr<VQRetAlipay>)> complete) {
    auto model = getVQ();
    Json params = {
        {"id", model ? model->vqid : 0},
        {"orderid", orderId},
        {"amount", amount},
        {"attach", attach ? *attach : std::string()},
    };
    // No default title: an absent one is not sent.
    if (title) params["title"] = *title;
    return api(
        getUrlWithRelative("pay/ali/"), params,
        [complete](Answer answer) {
            if (!complete) return;
            complete(answer ? VQModelBase::fromJson<VQRetAlipay>(*answer) : nullptr);
        },
        3, false);
}

Net::Task Net::netWxLogin(const std::optional<std::string>& code, std::function<void(Answer)> complete) {
    auto model = getVQ();
    Json params = {{"id", model ? model->vqid : 0}};
    if (code) params["code"] = *code;
    return api(
        getUrlWithRelative("gate/wxlogin/"), params,
        [complete](Answer answer) {
            if (!complete) return;
            // Anything but a JSON object, an array included, reaches the completion as absent.
            complete(answer && answer->is_object() ? std::move(answer) : std::nullopt);
        },
        3, false);
}

Net::Task Net::log(const std::string& text, std::int32_t cat18, std::int32_t level) {
    auto model = getVQ();
    // Without a model or with the switch off no request is made and the returned task is null.
    if (!model || !model->inC(SwitchC::kGatewayLog)) return nullptr;
    Json params = {
        {"c", cat18}, {"l", level}, {"s", text}, {"a", model->vqid}, {"d", VQConfig::deviceId()},
    };
    // No completion and the shortened gateway limits: nobody waits on a log line, three retries at
    // most.
    return api(getUrlWithRelative("gate/log/"), params, nullptr, 3, false, gatewayLimits());
}

std::function<std::string()>& Net::engineUserAgent() {
    static std::function<std::string()> provider;
    return provider;
}

void Net::ua() {
    auto model = getVQ();
    if (!model) return;
    std::string agent;
    // A configured ua replaces the engine's agent entirely and uaExt is then ignored; otherwise
    // uaExt is appended after a space.
    if (nonEmpty(model->ua)) {
        agent = *model->ua;
    } else {
        auto& provider = engineUserAgent();
        agent = provider ? provider() : platform::Device::webViewUserAgent();
        if (nonEmpty(model->uaExt)) agent += " " + *model->uaExt;
    }
    // The suffix is always added, e.g. " VQ-APP/28/<appVer>".
    agent += " VQ-APP/" + std::to_string(kShellVersion) + "/" + std::to_string(VQConfig::appVer());
    platform::UserDefaults::standard().registerDefaults(Json{{"UserAgent", withoutControls(agent)}});
}

void Net::initStat() {
    if (!getVQ()) return;
    // Each service starts only when its own key is non-empty; a missing model starts neither.
    if (auto key = VQConfig::qq_mta(); nonEmpty(key)) MTA::startWithAppkey(*key);
    if (auto id = VQConfig::textOf(VQConfig::qxApp("mtj_appkey")); nonEmpty(id))
        BaiduMobStat::defaultStat().startWithAppId(*id);
}

Net::Answer Net::readCache(std::string* why) {
    const std::string path = cacheFilePath();
    auto read = platform::readRegularFile(path, kMaxCacheBytes);
    if (!read.bytes) {
        // A missing file leaves `why` untouched, so fallbackConfiguration prints nothing for it.
        if (why && !read.missing) *why = path + " " + read.why;
        return std::nullopt;
    }
    // The cache holds a keyed archive, not JSON text; anything that unarchives to a non-object is
    // refused.
    auto dictionary = platform::unarchiveKeyed(*read.bytes);
    if (!dictionary || !dictionary->is_object()) {
        if (why) *why = path + " is not an archive of a configuration";
        return std::nullopt;
    }
    return dictionary;
}

void Net::writeCache(const Answer& dictionary) {
    if (!dictionary) return;
    // An answer the reader would not give back (too deep) is not cached, and
    // neither a write failure nor such an answer touches the previous file.
    auto archive = platform::archiveKeyed(*dictionary);
    if (!archive) {
        platform::errorLine() << "the configuration is not cached: it cannot be read back as it is\n";
        return;
    }
    // The same bound readCache uses, so a written file can always be read back by size.
    if (archive->size() > kMaxCacheBytes) {
        platform::errorLine() << "the configuration is not cached: its file would be larger than "
                              << platform::byteSizeText(kMaxCacheBytes) << "\n";
        return;
    }
    // The file is written atomically and readable by the user only.
    platform::writeFileBytesAtomically(cacheFilePath(), *archive, platform::FileAccess::UserOnly);
}

Net::Answer Net::readYx(std::string* why) {
    auto fail = [why](const std::string& text) -> Answer {
        if (why) *why = text;
        return std::nullopt;
    };
    // Without a package path there is no file to read.
    if (platform::Bundle::main().bundlePath().empty()) return fail("there is no application package");
    const std::string path = platform::Bundle::main().bundlePath() + "/corvo.config";
    auto read = platform::readRegularFile(path, kMaxPackageConfigBytes);
    if (!read.bytes) return fail(path + " " + read.why);
    const std::string key = VQConfig::key();
    auto text = VQTools::decryptDES(*read.bytes, key);
    // An empty deciphered text counts as a failure, like no text at all.
    if (!nonEmpty(text)) return fail(path + " cannot be deciphered with the bundle identifier \"" + key + "\"");
    std::string error;
    auto json = platform::parseJson(*text, &error);
    if (!json) return fail(path + " once deciphered is " + error);
    if (!json->is_object()) return fail(path + " does not hold a JSON object");
    return json;
}
