#pragma once
// Routes calls named letter.method to the plugins of the letters in its
// table ("j", "g", "b", "a", "n"), creating each plugin once, at its first
// call, and keeping it for the life of the manager (one manager per Bridge).

#include "bridge/arg.h"
#include "bridge/plugin_base.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VQWebView;

class PluginManager {
public:
    using Factory = std::function<std::shared_ptr<PluginBase>(const std::shared_ptr<VQWebView>& web)>;

    static std::shared_ptr<PluginManager> initWithWeb(std::shared_ptr<VQWebView> web);
    explicit PluginManager(std::shared_ptr<VQWebView> web) : web_(std::move(web)) {}

    // A name with exactly one dot, whose letter names a plugin and whose
    // method is in that plugin's own table, is performed at once; an unknown letter
    // or method shows "%@ function not supported" and answers nothing; any
    // other number of dots does nothing at all.
    void execute(const std::string& name, const Arg& arg);

    const std::shared_ptr<VQWebView>& web() const { return web_; }
    // The plugin kept for a letter, null before its first call.
    std::shared_ptr<PluginBase> pluginFor(const std::string& letter) const;

    // How a letter's plugin is made; a letter without a factory answers like
    // an unknown letter. Returns the previous factory (tests put it back).
    static Factory setFactory(const std::string& letter, Factory factory);

private:
    std::shared_ptr<VQWebView> web_;
    // The plugins made so far, by letter.
    std::map<std::string, std::shared_ptr<PluginBase>> plugins_;
};
