// A URL opened into the application (its own scheme from the command line,
// or the answer of an outside application): handed to the application
// delegate, which passes it to the share, payment and login answers, and
// read the way the root page reads "vqapp://app?url=...".

#include "app/app_delegate.h"
#include "fuzz_input.h"
#include "platform/core/vq_url.h"
#include "platform/ui/application_delegate.h"
#include "services/app_hooks.h"
#include "services/vq_share.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string url = fuzz::text(data, size);
    AppHooks::shared().handleOpenUrl = [](const std::string& u) { return VQShare::handleOpenUrl(u); };
    auto app = std::make_shared<AppDelegate>();
    platform::ui::ApplicationEvents::setDelegate(app);
    platform::ui::ApplicationEvents::openURL(url);
    fuzz::settle();
    platform::ui::ApplicationEvents::setDelegate(nullptr);
    AppHooks::shared().handleOpenUrl = nullptr;

    if (auto parts = VQUrl::parse(url)) {
        (void)parts;
        VQUrl::queryDictionary(url);
    }
    return 0;
}
