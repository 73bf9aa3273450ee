#pragma once
// Base of the bridge's plugins (called as letter.method): each plugin
// serves one page web view and performs the methods of its row in the
// plugin table.

#include "bridge/arg.h"

#include <memory>
#include <string>

class VQWebView;

class PluginBase : public std::enable_shared_from_this<PluginBase> {
public:
    // initWithWeb
    explicit PluginBase(std::shared_ptr<VQWebView> web) : web_(std::move(web)) {}
    virtual ~PluginBase() = default;
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    const std::shared_ptr<VQWebView>& web() const { return web_; }

    // Performs the operation named `method` with the call; false when this
    // plugin has no such operation. Whatever method name the page gives
    // arrives here: the plugin's table of operations is the one list of the
    // names it serves.
    virtual bool perform(const std::string& method, const Arg& arg) = 0;

private:
    std::shared_ptr<VQWebView> web_;
};
