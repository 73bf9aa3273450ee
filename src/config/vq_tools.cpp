/*
 * Implements VQTools: QR reading either synchronously or on a worker with the answer posted to the
 * main queue, URL tests and encoding, a locked cache of compiled patterns, image scaling, and DES
 * and MD5 wrappers. Both background readers go through readInBackground, which decodes and reads
 * under one pixel-budget job and returns a closure that the main loop runs. regMatches shares the
 * process-wide PatternCache with the two inspection methods, and all three take its mutex.
 * decryptDES and encryptDES derive their key through md5 and use one fixed IV, so a text sealed by
 * one opens with the other under the same key text.
 */
#include "config/vq_tools.h"

#include "config/vq_tools_data.h"
#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/json.h"
#include "platform/core/regex.h"
#include "platform/core/run_loop.h"
#include "platform/core/text.h"
#include "platform/device/device.h"
#include "platform/media/camera.h"
#include "platform/media/image_budget.h"
#include "platform/media/photo_album.h"
#include "platform/media/qr.h"
#include "platform/media/sound.h"
#include "platform/ui/user_notifications.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// A process-wide store for regMatches; the mutex guards both the compiled map and the failed set,
// and every access in this file takes it.
struct PatternCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<platform::Regex>> patterns;
    // Texts that did not compile: a configuration with hundreds of them
    // would otherwise pay for compiling each again at every navigation.
    std::unordered_set<std::string> failed;
    PatternCache() { patterns.reserve(4); }
};

// A function-local static, built on the first call; the language makes that first construction
// safe across threads.
PatternCache& patternCache() {
    static PatternCache cache;
    return cache;
}

// One fixed eight-byte IV, the DES block size, serves both encryptDES and decryptDES, so data
// sealed by one opens with the other.
const platform::Bytes& desIv() {
    static const platform::Bytes iv = {0x3c, 0xa1, 0x08, 0xe5, 0x71, 0xd6, 0x4b, 0x2f};
    return iv;
}

// The DES key is built at run time from the key text and stored nowhere:
// characters 12 to 19 of the MD5 of its MD5.
platform::Bytes desKey(const std::string& keyText) {
    std::string digest = VQTools::md5(VQTools::md5(keyText));
    // md5 gives 32 hex digits, so the key is eight ASCII hex characters, and eight bytes is the
    // DES key length.
    return platform::Bytes(digest.begin() + 12, digest.begin() + 20);
}

// rfind starting at 0 can only match at the start, so this is a prefix test; it is case-sensitive,
// so "HTTP:" fails isHttpUrl.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::optional<std::string> VQTools::extractQrCode(const std::shared_ptr<platform::Image>& image) {
    if (!image) return std::nullopt;
    auto codes = platform::detectQrCodes(*image);
    // An image with nothing found gives an empty text, while no image at all gives absent.
    if (codes.empty()) return std::string();
    if (!codes.front().empty()) playQrTip();
    return codes.front();
}

namespace {

// Reads the QR code of the picture that `picture` gives, on a worker, and
// answers on the main queue; a picture that cannot be had, or a reading
// that fails (out of memory for its luminance, say), answers "no code".
// The job holds the picture's pixels within the process's pixel budget
// from decoding to the end of the reading, so pictures wait for their
// turn undecoded, not decoded in the workers' queue.
void readInBackground(std::function<std::shared_ptr<const platform::Image>()> picture, VQTools::QrCallback callback) {
    // The callback is held once behind a shared pointer, which both the worker task and the
    // main-queue closure capture.
    auto shared = std::make_shared<VQTools::QrCallback>(std::move(callback));
    platform::RunLoop::main().runInBackground([picture = std::move(picture), shared]() -> platform::Task {
        std::vector<std::string> codes;
        try {
            // Declared before the picture is produced, so decoding and reading both fall within
            // the job's hold on the budget.
            platform::PixelBudget::Job job;
            auto image = picture();
            // The product is taken in 64 bits: a 50000 by 50000 picture has 2.5e9 pixels, which is
            // past the 32-bit int range.
            if (image) platform::PixelBudget::reservePixels(std::int64_t{image->pixelWidth()} * image->pixelHeight());
            codes = platform::detectQrCodes(std::move(image));
        } catch (...) {
            // Any exception from decoding, reservation or detection ends here.
            codes.clear();  // answered as a picture without a code
        }
        // The task returns this closure, which carries the codes to the main queue, where the
        // sound and the callback run.
        return [codes = std::move(codes), shared] {
            std::optional<std::string> text = codes.empty() ? std::string() : codes.front();
            if (!text->empty()) VQTools::playQrTip();
            // An empty callback is skipped instead of being called.
            if (*shared) (*shared)(std::move(text));
        };
    });
}

}  // namespace

void VQTools::extractQrCodeInBackground(std::shared_ptr<platform::Image> image, QrCallback callback) {
    if (!image) {
        // Posted, not called at once, so even this answer arrives later on the main queue, as a
        // real reading does.
        platform::RunLoop::main().post([callback = std::move(callback)] {
            if (callback) callback(std::nullopt);
        });
        return;
    }
    // The closure hands over its image and keeps null, so after the reading this closure no longer
    // holds the pixels.
    readInBackground([image = std::move(image)]() mutable { return std::exchange(image, nullptr); },
                     std::move(callback));
}

void extractQrCodeFromDataInBackground(std::vector<std::uint8_t> bytes, VQTools::QrCallback callback) {
    readInBackground(
        [bytes = std::move(bytes)]() mutable -> std::shared_ptr<const platform::Image> {
            std::string why;
            // The bytes are moved out of the capture so the encoded buffer is not kept beside the
            // decoded image; a failed decode logs its reason and yields null.
            auto image = platform::Image::decode(std::exchange(bytes, {}), 1, &why);
            if (!image) platform::errorLine() << "scan: picture not read: " << why << "\n";
            return image;
        },
        std::move(callback));
}

void VQTools::playQrTip() {
    // Looks for qr.wav in the package's "r" folder; when the file is not there, nothing plays.
    if (auto path = platform::Bundle::main().pathForResource("qr", "wav", "r")) platform::Sound::playSystemSound(*path);
}

bool VQTools::allowCamera() {
    auto status = platform::Camera::authorizationStatus();
    return status != platform::ui::AccessStatus::Restricted && status != platform::ui::AccessStatus::Denied;
}

bool VQTools::allowPhotoLibrary() {
    auto status = platform::PhotoAlbum::authorizationStatus();
    return status != platform::PhotoAuthorization::Restricted && status != platform::PhotoAuthorization::Denied;
}

bool VQTools::allowNotification() { return platform::ui::RemoteNotifications::isRegisteredForRemoteNotifications(); }

bool VQTools::isEmptyString(const std::optional<std::string>& text) { return !text || text->empty(); }

bool VQTools::isJsUrl(const std::optional<std::string>& text) {
    return !isEmptyString(text) && startsWith(*text, "javascript:");
}

bool VQTools::isHttpUrl(const std::optional<std::string>& text) {
    // "file:" passes too, so a local page counts as an HTTP URL here.
    return !isEmptyString(text) &&
           (startsWith(*text, "http:") || startsWith(*text, "https:") || startsWith(*text, "file:"));
}

std::string VQTools::urlEncode(const std::optional<std::string>& text) {
    if (isEmptyString(text)) return "";
    return platform::percentEncode(*text, [](unsigned char c) {
        // Only ASCII bytes outside this set stay as they are; every byte of a multibyte character
        // is 0x80 or above and so gets encoded.
        static const std::string_view reserved = "!*'();:@&=+$,/?%#[]\" ";
        return c < 0x80 && reserved.find(static_cast<char>(c)) == std::string_view::npos;
    });
}

bool VQTools::regMatches(const std::optional<std::string>& pattern, const std::optional<std::string>& input) {
    if (isEmptyString(pattern) || isEmptyString(input)) return false;
    auto& cache = patternCache();
    std::shared_ptr<platform::Regex> regex;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        // The failed set is checked first, so a known-bad text returns false with no lookup or
        // compile.
        if (cache.failed.count(*pattern)) return false;
        auto it = cache.patterns.find(*pattern);
        if (it != cache.patterns.end()) regex = it->second;
    }
    if (!regex) {
        // Compiled outside the lock so other searches are not held up; two threads may compile the
        // same text at once, and emplace then keeps the first entry while each thread uses its own
        // regex for this search.
        regex = platform::Regex::compile(*pattern, /*caseInsensitive=*/true);
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (!regex) {
            cache.failed.insert(*pattern);
            return false;
        }
        cache.patterns.emplace(*pattern, regex);
    }
    // A search anywhere in the input, not a whole match: "abc" is found in "xxABCyy" because the
    // pattern is case-insensitive.
    return regex->search(*input);
}

bool VQTools::isPatternCached(const std::string& pattern) {
    auto& cache = patternCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.patterns.count(pattern) > 0;
}

bool VQTools::isPatternKnownBad(const std::string& pattern) {
    auto& cache = patternCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.failed.count(pattern) > 0;
}

std::shared_ptr<platform::Image> VQTools::resizeImage(const std::shared_ptr<platform::Image>& image,
                                                      platform::ui::Size limitSize) {
    if (!image) return nullptr;
    // The device scale turns the pixel limit into the image's units; a zero or negative scale is
    // treated as 1.
    float scale = static_cast<float>(platform::Device::current().scale);
    if (scale <= 0) scale = 1;
    double limitW = limitSize.width / scale;
    double limitH = limitSize.height / scale;
    double w = image->width(), h = image->height();
    if (w <= limitW && h <= limitH) return image;
    // Zero or negative sizes are returned unscaled, so the ratios below never divide by zero.
    if (w <= 0 || h <= 0 || limitW <= 0 || limitH <= 0) return image;
    double newW, newH;
    // Worked example: at scale 2, a limit of 400x300 pixels gives 200x150; a 400x100 image has the
    // larger ratio (4 > 1.33), so it becomes 200 by 200/400*100 = 50.
    if (w / h > limitW / limitH) {
        newW = limitW;
        newH = limitW / w * h;
    } else {
        newW = limitH / h * w;
        newH = limitH;
    }
    return image->scaledTo(newW, newH, scale);
}

std::optional<std::string> VQTools::decryptDES(const platform::Bytes& data, const std::string& key) {
    auto plain = platform::desCbcDecrypt(data, desKey(key), desIv());
    if (!plain) return std::nullopt;
    std::string text(plain->begin(), plain->end());
    // Deciphered bytes that are not UTF-8 are dropped, so a wrong key that still unpads gives
    // absent instead of garbage.
    if (!platform::isValidUtf8(text)) return std::nullopt;
    return text;
}

std::optional<platform::Bytes> VQTools::encryptDES(const std::string& text, const std::string& key) {
    // The text's bytes are taken as they are, embedded zero bytes included, unlike md5.
    return platform::desCbcEncrypt(platform::Bytes(text.begin(), text.end()), desKey(key), desIv());
}

std::string VQTools::md5(const std::string& text) {
    // The digest covers the text as a C string: up to its first zero byte.
    return platform::md5Hex(text.substr(0, text.find('\0')));
}
