#pragma once
// Helpers shared by the shell and the bridge: QR codes in images, the QR tip
// sound, permission tests, URL tests and encoding, a case-insensitive pattern
// search with a cache of compiled patterns, image scaling, DES-CBC and MD5.

#include "platform/core/crypto.h"
#include "platform/media/image.h"
#include "platform/ui/geometry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VQImagePicker;
namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

class VQTools {
public:
    using QrCallback = std::function<void(std::optional<std::string> text)>;
    // The text of the first QR code in the image: absent for an absent image,
    // an empty text when none is found. A non-empty find plays the tip sound.
    static std::optional<std::string> extractQrCode(const std::shared_ptr<platform::Image>& image);
    // The same reading on a worker thread, so a large picture never holds up
    // the main loop; the answer (and the tip sound) comes later on the main
    // queue, in the order the readings finish.
    static void extractQrCodeInBackground(std::shared_ptr<platform::Image> image, QrCallback callback);
    // The next three present the photo picker or a busy indicator, so they
    // are built with the services (services/vq_tools_qr.cpp), beside the QR
    // screen; nothing in config calls them.
    // Lets the person pick a picture from the album, presented on the
    // controller, and reports its QR text (absent when the pick was
    // cancelled). The picker stays in the picker slot until it answers.
    static void extractQrCodeFromAlbum(const std::shared_ptr<platform::ui::ViewController>& controller,
                                       QrCallback callback);
    // Downloads the picture at an "http://" or "https://" URL under a busy
    // indicator in the view and reports its QR text (empty when the download
    // failed); any other URL reports absent at once.
    static void extractQrCodeFromUrl(const std::shared_ptr<platform::ui::View>& view,
                                     const std::optional<std::string>& url, QrCallback callback);
    // The picker of the album pick under way, or null.
    static std::shared_ptr<VQImagePicker> pickerSlot();
    // Plays "r/qr.wav" of the application package.
    static void playQrTip();

    // Access to the camera or the photo library: true unless it is
    // restricted or denied (not asked yet counts as allowed).
    static bool allowCamera();
    static bool allowPhotoLibrary();
    // Whether the application is registered for remote notifications, as
    // the platform keeps it.
    static bool allowNotification();

    static bool isEmptyString(const std::optional<std::string>& text);
    static bool isJsUrl(const std::optional<std::string>& text);
    static bool isHttpUrl(const std::optional<std::string>& text);
    // Percent-encodes non-ASCII characters and ! * ' ( ) ; : @ & = + $ , / ? % # [ ] " and space.
    static std::string urlEncode(const std::optional<std::string>& text);

    // Case-insensitive search of the pattern anywhere in the input. False for
    // an absent or empty pattern or input and for a pattern that does not
    // compile; compiled patterns are kept for the life of the process, and so
    // is the text of a pattern that failed, which is not compiled again.
    static bool regMatches(const std::optional<std::string>& pattern, const std::optional<std::string>& input);
    // Whether a pattern text is in the compiled-pattern cache, and whether it
    // is remembered as one that does not compile (for tests).
    static bool isPatternCached(const std::string& pattern);
    static bool isPatternKnownBad(const std::string& pattern);

    // Scales an image down, keeping its aspect ratio, to fit a limit given in
    // pixels of the screen; an image that already fits comes back unchanged.
    static std::shared_ptr<platform::Image> resizeImage(const std::shared_ptr<platform::Image>& image,
                                                        platform::ui::Size limitSize);

    // DES-CBC with PKCS#7 padding under a key derived from `key`; absent when
    // the data does not decipher or is not UTF-8.
    static std::optional<std::string> decryptDES(const platform::Bytes& data, const std::string& key);
    // The counterpart used to seal configurations: absent only when the
    // cipher cannot run.
    static std::optional<platform::Bytes> encryptDES(const std::string& text, const std::string& key);
    // MD5 of the text (up to its first zero byte), 32 lower-case hex digits.
    static std::string md5(const std::string& text);
};
