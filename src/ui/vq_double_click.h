#pragma once
// Double-tap on a page's image opens the image viewer.

#include <memory>

class VQWebView;

class VQDoubleClick {
public:
    // Attaches the double-tap handling to the web view.
    static std::shared_ptr<VQDoubleClick> prepare(const std::shared_ptr<VQWebView>& web);

    std::shared_ptr<VQWebView> webView() const { return web_.lock(); }

private:
    std::weak_ptr<VQWebView> web_;
};
