// The text a page hands over from its bridge queue: parsed into messages,
// dispatched to the handler, answered back into the page.

#include "bridge/wk_velomira.h"
#include "fuzz_input.h"
#include "support/test_web_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testsupport::TestWeb web;
    auto view = web.makeWebView();
    auto bridge = WKVelomira::bridgeForWebView(view);
    // Every call is answered with what it carried, so that answers travel too.
    bridge->setVqHandler([](const platform::Json& message, const VelomiraResponseCallback& respond) {
        if (respond) respond(message);
    });
    bridge->base().flushMessageQueue(fuzz::text(data, size));
    fuzz::settle();
    return 0;
}
