#pragma once
// A double tap anywhere on a page opens the image viewer of the page's large
// images, in place of the engine's double-tap zoom (bit 30 of the
// configuration's `b` set).

#include "platform/ui/gesture.h"

#include <cstdint>
#include <memory>

class VQWebView;

class VQDoubleClick : public std::enable_shared_from_this<VQDoubleClick> {
public:
    // A handler when a configuration model is loaded and turns bit 30 on;
    // absent otherwise.
    static std::shared_ptr<VQDoubleClick> prepare(const std::shared_ptr<VQWebView>& web);
    // Removes the double-tap recognisers (two taps, one touch) from the
    // views directly inside the web view's scroll view, then attaches its
    // own double tap to the web view. The recogniser does not own the handler.
    static std::shared_ptr<VQDoubleClick> initWith(const std::shared_ptr<VQWebView>& web);

    // Opens the image viewer (showImages of the web view).
    void didDoubleTapWithGestureRecognizer(platform::ui::GestureRecognizer& recognizer);
    // For the engine's synthetic double click: takes its targets away and
    // answers true; false for any other. Nothing asks it: the handler's
    // recogniser has no delegate.
    bool gestureRecognizer(platform::ui::GestureRecognizer& own, platform::ui::GestureRecognizer& other);

    const std::shared_ptr<VQWebView>& web() const { return web_; }
    const std::shared_ptr<platform::ui::TapGestureRecognizer>& recognizer() const { return recognizer_; }

private:
    std::shared_ptr<VQWebView> web_;
    std::shared_ptr<platform::ui::TapGestureRecognizer> recognizer_;
};
