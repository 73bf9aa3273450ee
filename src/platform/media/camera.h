#pragma once
// The camera and the scan-screen base built on it.
//
// A desktop has no camera of the phone's kind. What the camera sees is a
// picture file named by a setting: the environment variable
// VQ_CAMERA_IMAGE, else the user default "VQCameraImage"; tests hand it a
// picture directly (Camera::setTestFrame). The file is read again at every
// frame, so replacing it is like holding another code in front of the lens.
// Camera access is the privacy setting of platform/ui/permission.h
// (VQ_CAMERA_ACCESS).
//
// The scan-screen base (ScanViewController) shows the camera picture,
// draws a square scan frame over it as its style says, decodes QR codes
// from the frames on a worker thread and reports what it found to its
// subclass.

#include "platform/media/image.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/permission.h"
#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One code the reader found: its text (absent when it carries none).
struct BarcodeResult {
    std::optional<std::string> text;
    std::string format = "QRCode";
};

class Camera {
public:
    static ui::AccessStatus authorizationStatus();
    // The picture file the setting names, absent when none is set.
    static std::optional<std::string> imagePath();
    // What the camera sees now: the test frame, else the file's picture;
    // null when it sees nothing (no setting, no such file, not a picture).
    static std::shared_ptr<Image> captureFrame();
    // Tests: the picture the camera sees (null: back to the setting).
    static void setTestFrame(std::shared_ptr<Image> frame);
    static std::shared_ptr<Image> testFrame();
    // Decodes the QR codes of one frame.
    static std::vector<BarcodeResult> decode(const Image& frame);
};

// Takes a frame every kFrameInterval seconds while running and decodes it
// off the main thread. A picture file it cannot read is reported once on
// the error output, with the formats it reads. The first frame with a code stops the session and
// reports the codes on the main thread; frames without one only update the
// preview.
class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static constexpr double kFrameInterval = 0.3;
    using FrameHandler = std::function<void(const std::shared_ptr<Image>& frame)>;
    using ResultHandler = std::function<void(const std::vector<BarcodeResult>& results)>;

    CaptureSession() = default;
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    FrameHandler onFrame;
    ResultHandler onResults;

    // Main thread only. A frame being decoded when the session stops is dropped.
    void start();
    void stop();
    bool isRunning() const { return running_; }

private:
    void tick();
    bool running_ = false;
    bool busy_ = false;
    // The picture file last said to be unreadable: said once, not every frame.
    std::optional<std::string> unreadable_;
    std::uint64_t generation_ = 0;
    std::uint64_t timer_ = 0;
};

namespace ui {

// How the scan frame is drawn. Geometry: the rectangle's width is the
// view's width less twice `horizontalInset`, its height that width divided
// by `widthToHeight`; it is centred in the view, then moved up by
// `centerUpOffset`.
struct ScanFrameStyle {
    bool showRectangle = true;
    double rectangleLineWidth = 1;
    Color rectangleColor = Color::white();
    double horizontalInset = 60;
    double widthToHeight = 1;
    double centerUpOffset = 0;
    Color outsideColor = Color::black(0.5);
    // Corner marks: each arm `cornerLength` by `cornerHeight` long and
    // `cornerThickness` thick.
    double cornerLength = 24;
    double cornerHeight = 24;
    double cornerThickness = 7;
    Color cornerColor = Color::rgba(0, 167.0 / 255, 231.0 / 255);
    // 0: inside the rectangle, outer edge on its edge; 1: on the edge
    // (centred on it); 2: outside, inner edge on its edge.
    int cornerStyle = 0;
    // 0: a line moving down over the rectangle; 1: none.
    int animationStyle = 0;
    // The line's picture, a resource of the application package (absent or
    // missing: a plain line of the corner colour).
    std::optional<std::string> animationImage;
};

// The camera screen with the drawn scan frame. Subclasses set the reader
// and the style in viewDidLoad (after calling the base) and receive the
// codes in scanResults.
class ScanViewController : public ViewController {
public:
    static constexpr double kLineHeight = 2;
    static constexpr double kLineDuration = 2.0;

    ScanViewController();
    ~ScanViewController() override;

    // The reader: library type (1: the built-in QR reader) and code type
    // (0: QR code). Only that reader exists; other values read QR codes too.
    int libraryType = 1;
    int scanCodeType = 0;
    std::shared_ptr<ScanFrameStyle> style;

    // The scan rectangle in the view's coordinates, for the view's size.
    Rect scanRect() const;
    static Rect scanRect(const ScanFrameStyle& style, Size viewSize);

    // Whether frames are being decoded now.
    bool isScanning() const;
    // Starts decoding (when camera access is granted) or stops it.
    void startScanning();
    void stopScanning();

    // The camera picture and the drawn frame (for the renderer and tests).
    std::shared_ptr<ImageView> previewView() const { return preview_; }
    std::shared_ptr<View> frameView() const { return overlay_; }
    std::shared_ptr<ImageView> scanLineView() const { return line_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Asks for camera access on each appearance; scans only when granted.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Decoding stops before this is told what was found.
    virtual void scanResults(const std::vector<BarcodeResult>& results) { (void)results; }

private:
    void drawFrame();
    void moveLine();
    std::shared_ptr<CaptureSession> session_;
    std::shared_ptr<ImageView> preview_;
    std::shared_ptr<View> overlay_;
    std::shared_ptr<ImageView> line_;
    std::uint64_t lineAnimation_ = 0;
    // Rounds of the line: a stopped round's late completion starts nothing.
    std::uint64_t lineRound_ = 0;
    Size drawnFor_{-1, -1};
};

}  // namespace ui
}  // namespace platform
