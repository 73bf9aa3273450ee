#pragma once
// The long-press menu of a page's web view (links and images).

#include <memory>

class VQWebView;
class VQModel;

class VQLongClick {
public:
    // Attaches the long-press handling to the web view; the object lives as
    // long as its page controller keeps it.
    static std::shared_ptr<VQLongClick> prepare(const std::shared_ptr<VQWebView>& web,
                                                const std::shared_ptr<VQModel>& vq);

    std::shared_ptr<VQWebView> webView() const { return web_.lock(); }
    const std::shared_ptr<VQModel>& model() const { return vq_; }

private:
    std::weak_ptr<VQWebView> web_;
    std::shared_ptr<VQModel> vq_;
};
