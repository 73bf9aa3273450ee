/*
 * Turns a call name of the form letter.method into a plugin call. execute splits the name at dots
 * and uses the plugin already kept for the letter, or makes one from the factory table and keeps
 * it in plugins_. It then asks the plugin to perform the method. The factory table is one
 * process-wide map, so setFactory changes it for every manager, while each manager keeps its own
 * plugins. A letter with no plugin, or a method the plugin refuses, ends in a toast naming the
 * whole call.
 */
#include "bridge/plugin_manager.h"

#include "services/plugin_a.h"
#include "services/plugin_b.h"
#include "services/plugin_g.h"
#include "services/plugin_j.h"
#include "services/plugin_n.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"

#include <map>

namespace {

// How each letter's plugin is made: the one list of the plugins. A plugin
// joins the shell by adding its row here; until then its letter answers
// like an unknown one.
std::map<std::string, PluginManager::Factory>& factories() {
    // Built on first use as a function-local static, so the table exists before any setFactory
    // call changes it. A factory is called each time a manager has no kept plugin for its letter.
    static std::map<std::string, PluginManager::Factory> table = {
        {"b",
         [](const std::shared_ptr<VQWebView>& web) -> std::shared_ptr<PluginBase> {
             // The "b" plugin comes from its own initWithWeb rather than from make_shared like the
             // other rows.
             return PluginB::initWithWeb(web);
         }},
        {"a",
         [](const std::shared_ptr<VQWebView>& web) -> std::shared_ptr<PluginBase> {
             return std::make_shared<PluginA>(web);
         }},
        {"g",
         [](const std::shared_ptr<VQWebView>& web) -> std::shared_ptr<PluginBase> {
             return std::make_shared<PluginG>(web);
         }},
        {"j",
         [](const std::shared_ptr<VQWebView>& web) -> std::shared_ptr<PluginBase> {
             return std::make_shared<PluginJ>(web);
         }},
        {"n",
         [](const std::shared_ptr<VQWebView>& web) -> std::shared_ptr<PluginBase> {
             return std::make_shared<PluginN>(web);
         }},
    };
    return table;
}

// Keeps empty pieces: "a.b" gives "a" and "b", "a..b" gives three parts, and "a." gives "a" and
// "". A doubled or trailing dot therefore still fails the two-part check in execute.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

std::shared_ptr<PluginManager> PluginManager::initWithWeb(std::shared_ptr<VQWebView> web) {
    return std::make_shared<PluginManager>(std::move(web));
}

// operator[] first makes an empty row for an unknown letter, so previous is empty then. An empty
// factory erases the row, including one just made that way. Plugins a manager already keeps are
// not affected.
PluginManager::Factory PluginManager::setFactory(const std::string& letter, Factory factory) {
    auto& table = factories();
    Factory previous = table[letter];
    if (factory) {
        table[letter] = std::move(factory);
    } else {
        table.erase(letter);
    }
    return previous;
}

std::shared_ptr<PluginBase> PluginManager::pluginFor(const std::string& letter) const {
    auto it = plugins_.find(letter);
    return it == plugins_.end() ? nullptr : it->second;
}

void PluginManager::execute(const std::string& name, const Arg& arg) {
    auto parts = split(name, '.');
    // Exactly two parts means exactly one dot, so "a" and "a.b.c" return without a toast or an
    // answer.
    if (parts.size() != 2) return;
    const std::string& letter = parts[0];
    const std::string& method = parts[1];

    // A factory that returns null leaves nothing kept, so the next call for that letter asks the
    // factory again.
    std::shared_ptr<PluginBase> plugin = pluginFor(letter);
    if (!plugin) {
        auto it = factories().find(letter);
        if (it != factories().end() && it->second) plugin = it->second(web_);
        if (plugin) plugins_[letter] = plugin;
    }
    // The plugin's own table is the one list of the methods it serves.
    if (plugin && plugin->perform(method, arg)) return;
    // The same toast follows an unknown letter and a method the plugin's perform refuses, and in
    // both cases the call's callback is never answered.
    UiHelper::toast(name + " function not supported", web_);
}
