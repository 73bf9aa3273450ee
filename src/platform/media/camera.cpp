/*
 * Produces camera frames from a test picture or from a picture file named by the environment or
 * user defaults, decodes QR codes from them, and drives a scan screen. CaptureSession reschedules
 * tick on the main run loop every kFrameInterval while running. Unless a decode is still in
 * flight, each tick hands the frame or path to a background task, whose returned closure updates
 * the session; a generation number drops the results of a session that has stopped or restarted
 * since. ScanViewController creates one session in viewDidLoad, starts it after camera permission
 * is granted, stops it on disappearance or on the first results, and draws the scan overlay with a
 * moving line.
 */
#include "platform/media/camera.h"

#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device.h"
#include "platform/media/qr.h"
#include "platform/ui/animation.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Guards scriptedFrame: setTestFrame and testFrame copy or replace the shared pointer only under
// this lock.
std::mutex frameMutex;
std::shared_ptr<Image> scriptedFrame;

}  // namespace

// ---- Camera ----

ui::AccessStatus Camera::authorizationStatus() { return ui::Permission::status(ui::AccessKind::Camera); }

// The environment variable takes precedence over the stored default, and an empty value in either
// counts as unset.
std::optional<std::string> Camera::imagePath() {
    if (const char* env = std::getenv("VQ_CAMERA_IMAGE"); env && *env) return std::string(env);
    if (auto stored = UserDefaults::standard().string("VQCameraImage"); stored && !stored->empty()) return stored;
    return std::nullopt;
}

// A test frame overrides the file; with neither, or with a file that does not decode, the result
// is null.
std::shared_ptr<Image> Camera::captureFrame() {
    if (auto frame = testFrame()) return frame;
    auto path = imagePath();
    return path ? Image::fromFile(*path) : nullptr;
}

void Camera::setTestFrame(std::shared_ptr<Image> frame) {
    std::lock_guard<std::mutex> lock(frameMutex);
    scriptedFrame = std::move(frame);
}

std::shared_ptr<Image> Camera::testFrame() {
    std::lock_guard<std::mutex> lock(frameMutex);
    return scriptedFrame;
}

// Every code found is labelled "QRCode", whatever libraryType or scanCodeType the screen set.
std::vector<BarcodeResult> Camera::decode(const Image& frame) {
    std::vector<BarcodeResult> results;
    for (auto& text : detectQrCodes(frame)) results.push_back({std::move(text), "QRCode"});
    return results;
}

// ---- CaptureSession ----

CaptureSession::~CaptureSession() {
    // The scheduled closure holds only a weak pointer, and cancelling the timer keeps it from
    // firing at all.
    if (timer_) RunLoop::main().cancel(timer_);
}

// Bumping the generation makes any decode still running from an earlier run be discarded when it
// returns; the first tick runs at once.
void CaptureSession::start() {
    if (running_) return;
    running_ = true;
    ++generation_;
    tick();
}

void CaptureSession::stop() {
    if (!running_) return;
    running_ = false;
    ++generation_;
    // The completion of an in-flight decode now belongs to an old generation, so it returns early
    // and never clears busy_; without this reset, a restarted session would skip every frame.
    busy_ = false;
    if (timer_) RunLoop::main().cancel(timer_);
    timer_ = 0;
}

void CaptureSession::tick() {
    // This call is the timer firing. The next tick is scheduled before the busy check, so frames
    // skipped during a slow decode do not break the cadence.
    timer_ = 0;
    if (!running_) return;
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    timer_ = RunLoop::main().schedule(kFrameInterval, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
    // A slow decode is not queued twice: frames arriving meanwhile are skipped.
    if (busy_) return;
    // The setting is read here (user defaults belong to the main thread);
    // the file is read and decoded by the worker.
    auto frame = Camera::testFrame();
    // Only the path is captured; the worker reads the file, so a file replaced between ticks is
    // seen at the next frame.
    std::optional<std::string> path = frame ? std::nullopt : Camera::imagePath();
    if (!frame && !path) return;
    busy_ = true;
    std::uint64_t generation = generation_;
    RunLoop::main().runInBackground([weak, generation, frame, path]() -> Task {
        auto seen = frame ? frame : Image::fromFile(*path);
        std::vector<BarcodeResult> results;
        if (seen) results = Camera::decode(*seen);
        std::string why = seen ? std::string() : Image::whyUnreadable(*path);
        return [weak, generation, seen, why, path, results = std::move(results)] {
            auto self = weak.lock();
            // A session that is gone, stopped, or restarted since this decode began takes nothing
            // from it.
            if (!self || self->generation_ != generation || !self->running_) return;
            self->busy_ = false;
            // An unreadable file is reported only when it differs from the one last reported. A
            // readable frame clears unreadable_, so the same file failing again later is reported
            // anew.
            if (!seen && self->unreadable_ != path) errorLine() << "camera: " << why << "\n";
            self->unreadable_ = seen ? std::nullopt : path;
            if (seen && self->onFrame) self->onFrame(seen);
            if (results.empty()) return;
            // Stopping before onResults means the handler sees a stopped session; stop also bumps
            // the generation.
            self->stop();
            if (self->onResults) self->onResults(results);
        };
    });
}

// ---- ScanViewController ----

namespace ui {

// style may later be replaced or set to null by a subclass; drawFrame then draws nothing.
ScanViewController::ScanViewController() : style(std::make_shared<ScanFrameStyle>()) {}

ScanViewController::~ScanViewController() {
    if (lineAnimation_) cancelValueAnimation(lineAnimation_);
    if (session_) session_->stop();
}

// Example with the default style in a 375 x 667 view: width 375 − 120 = 255, height 255 / 1 = 255,
// y = (667 − 255) / 2 − 0 = 206. A ratio of 0 or less gives a square.
Rect ScanViewController::scanRect(const ScanFrameStyle& s, Size viewSize) {
    double width = std::max(0.0, viewSize.width - 2 * s.horizontalInset);
    double height = s.widthToHeight > 0 ? width / s.widthToHeight : width;
    return {s.horizontalInset, (viewSize.height - height) / 2 - s.centerUpOffset, width, height};
}

Rect ScanViewController::scanRect() const {
    // When the view is not loaded, the rectangle is measured against a zero size rather than
    // loading it.
    Size size = isViewLoaded() ? const_cast<ScanViewController*>(this)->view()->bounds().size() : Size{};
    return scanRect(style ? *style : ScanFrameStyle{}, size);
}

bool ScanViewController::isScanning() const { return session_ && session_->isRunning(); }

void ScanViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(Color::black());
    preview_ = std::make_shared<ImageView>(v->bounds());
    preview_->setContentMode(ContentMode::ScaleAspectFill);
    preview_->setClipsToBounds(true);
    v->addSubview(preview_);
    overlay_ = std::make_shared<View>(v->bounds());
    overlay_->setUserInteractionEnabled(false);
    v->addSubview(overlay_);

    session_ = std::make_shared<CaptureSession>();
    // Both handlers capture weak pointers, so the session the controller owns holds no reference
    // back to it.
    std::weak_ptr<ScanViewController> weak = std::static_pointer_cast<ScanViewController>(shared_from_this());
    session_->onFrame = [weak](const std::shared_ptr<Image>& frame) {
        // A test frame is the same pointer at every tick; the comparison avoids setting the same
        // image again.
        if (auto self = weak.lock(); self && self->preview_->image() != frame) self->preview_->setImage(frame);
    };
    session_->onResults = [weak](const std::vector<BarcodeResult>& results) {
        auto self = weak.lock();
        if (!self) return;
        // The session has already stopped itself; stopScanning also hides the line and cancels its
        // animation.
        self->stopScanning();
        self->scanResults(results);
    };
}

void ScanViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    drawFrame();
}

void ScanViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    drawFrame();
}

void ScanViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    std::weak_ptr<ScanViewController> weak = std::static_pointer_cast<ScanViewController>(shared_from_this());
    Permission::request(AccessKind::Camera, [weak](bool granted, bool) {
        auto self = weak.lock();
        // The answer may come after the screen went away.
        if (self && granted && self->isVisible()) self->startScanning();
    });
}

void ScanViewController::viewWillDisappear(bool animated) {
    stopScanning();
    ViewController::viewWillDisappear(animated);
}

void ScanViewController::startScanning() {
    if (!session_ || session_->isRunning()) return;
    // This is checked again here because startScanning can be called directly, not only from the
    // permission answer.
    if (Camera::authorizationStatus() != AccessStatus::Authorized) return;
    session_->start();
    moveLine();
}

void ScanViewController::stopScanning() {
    if (session_) session_->stop();
    // A new round makes a late completion of the cancelled animation do nothing.
    ++lineRound_;
    if (auto id = std::exchange(lineAnimation_, 0)) cancelValueAnimation(id);
    if (line_) line_->setHidden(true);
}

void ScanViewController::drawFrame() {
    if (!overlay_ || !style) return;
    auto v = view();
    Size size = v->bounds().size();
    // drawnFor_ starts at −1 x −1, so the first call always draws; after that, only a size change
    // or an emptied overlay redraws.
    if (size == drawnFor_ && !overlay_->subviews().empty()) return;
    drawnFor_ = size;
    preview_->setFrame({0, 0, size.width, size.height});
    overlay_->setFrame({0, 0, size.width, size.height});
    // The subviews are copied first, since removeFromSuperview changes the list being walked.
    for (auto sub : std::vector<std::shared_ptr<View>>(overlay_->subviews())) sub->removeFromSuperview();

    const ScanFrameStyle& s = *style;
    Rect r = scanRect(s, size);
    auto box = [&](Rect frame, Color color) {
        auto b = std::make_shared<View>(frame);
        b->setBackgroundColor(color);
        overlay_->addSubview(b);
        return b;
    };
    // The area outside the rectangle, in four bands.
    box({0, 0, size.width, std::max(0.0, r.y)}, s.outsideColor);
    // The top and bottom bands span the full width; the left and right bands cover only the
    // rectangle's height, so no area is shaded twice.
    box({0, r.y + r.height, size.width, std::max(0.0, size.height - r.y - r.height)}, s.outsideColor);
    box({0, r.y, r.x, r.height}, s.outsideColor);
    box({r.x + r.width, r.y, std::max(0.0, size.width - r.x - r.width), r.height}, s.outsideColor);
    if (s.showRectangle) {
        auto outline = std::make_shared<View>(r);
        outline->setBorder(s.rectangleLineWidth, s.rectangleColor);
        overlay_->addSubview(outline);
    }
    // Corner marks: where the outer edge of each arm lies against the rectangle.
    double t = s.cornerThickness;
    // With thickness 7: style 1 shifts the arms out by 3.5 so they straddle the edge, style 2
    // shifts them by 7 to sit outside it, and any other value leaves them inside.
    double shift = s.cornerStyle == 1 ? t / 2 : s.cornerStyle == 2 ? t : 0;
    double left = r.x - shift, top = r.y - shift;
    double right = r.x + r.width + shift, bottom = r.y + r.height + shift;
    double w = s.cornerLength, h = s.cornerHeight;
    box({left, top, w, t}, s.cornerColor);
    box({left, top, t, h}, s.cornerColor);
    box({right - w, top, w, t}, s.cornerColor);
    box({right - t, top, t, h}, s.cornerColor);
    box({left, bottom - t, w, t}, s.cornerColor);
    box({left, bottom - h, t, h}, s.cornerColor);
    box({right - w, bottom - t, w, t}, s.cornerColor);
    box({right - t, bottom - h, t, h}, s.cornerColor);

    line_.reset();
    if (s.animationStyle == 0) {
        auto picture = s.animationImage ? Image::named(*s.animationImage) : nullptr;
        // The line is as tall as its picture's pixel height, otherwise kLineHeight.
        line_ = std::make_shared<ImageView>(Rect{r.x, r.y, r.width, picture ? picture->height() : kLineHeight});
        if (picture)
            line_->setImage(picture);
        else
            line_->setBackgroundColor(s.cornerColor);
        line_->setHidden(!isScanning());
        overlay_->addSubview(line_);
        if (isScanning()) {
            // The line was just recreated, so any running animation is cancelled and its round
            // retired before animating the new view.
            ++lineRound_;
            if (auto id = std::exchange(lineAnimation_, 0)) cancelValueAnimation(id);
            moveLine();
        }
    }
}

void ScanViewController::moveLine() {
    // A nonzero lineAnimation_ means a round is running, and a second one is not started.
    if (!line_ || !isScanning() || lineAnimation_) return;
    line_->setHidden(false);
    std::uint64_t round = ++lineRound_;
    std::weak_ptr<ScanViewController> weak = std::static_pointer_cast<ScanViewController>(shared_from_this());
    lineAnimation_ = animateValue(
        kLineDuration, AnimationCurve::Linear,
        [weak](double k) {
            auto self = weak.lock();
            if (!self || !self->line_) return;
            Rect r = self->scanRect();
            Rect f = self->line_->frame();
            f.y = r.y + k * std::max(0.0, r.height - f.height);
            self->line_->setFrame(f);
        },
        [weak, round](bool finished) {
            auto self = weak.lock();
            // Only the current round's completion clears the id and, if it finished, starts the
            // next round.
            if (!self || self->lineRound_ != round) return;
            self->lineAnimation_ = 0;
            // Round after round while scanning.
            if (finished) self->moveLine();
        });
}

}  // namespace ui
}  // namespace platform
