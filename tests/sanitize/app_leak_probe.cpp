// Linked into a copy of vqapp that only the sanitizer build makes
// (vqapp_leak_probe), never into vqapp itself: the first bridge call of a
// page to the "n" plugin leaks a block while the services make the plugin.
// The scenario AppLeakProbe.* runs it and expects the leak check at the
// program's exit to report it and the end-to-end harness to fail the
// scenario for it; an exit path that skipped the check would hide every
// leak of the application's own code.

#include "bridge/plugin_manager.h"
#include "leak_block.h"

#include <memory>

namespace {

void pluginMadeLeaking(std::size_t bytes) { leakprobe::leak(bytes); }

// Before main: the real factory of "n" goes on making the plugin.
[[maybe_unused]] const bool gInstalled = [] {
    auto real = PluginManager::setFactory("n", nullptr);
    PluginManager::setFactory("n", [real](const std::shared_ptr<VQWebView>& web) -> std::shared_ptr<PluginBase> {
        pluginMadeLeaking(1536);
        return real ? real(web) : nullptr;
    });
    return true;
}();

}  // namespace
