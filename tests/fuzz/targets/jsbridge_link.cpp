// A "jsbridge:" link a page opens: decoded, parsed and run as bridge calls
// on the page's web view.

#include "bridge/vq_js_bridge.h"
#include "config/net.h"
#include "fuzz_input.h"
#include "support/test_web_view.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testsupport::TestWeb web;
    if (!Net::getVQ())
        Net::setVQ(VQModelBase::fromJson<VQModel>(platform::Json{{"isOk", true}, {"url", "http://home.test/"}}));
    auto owner = VQWebViewController::init();
    auto view = VQWebView::initWithViewController(owner);
    if (!view) return 0;
    VQJsBridge::handleJsBridge(view, "jsbridge:" + fuzz::text(data, size));
    fuzz::settle();
    return 0;
}
