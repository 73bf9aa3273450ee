#pragma once
// What a web view is made with: its user content (user scripts and script
// message handlers), the process pool it shares with other views, and the
// preferences the shell sets. A web view keeps a copy of the configuration;
// the content controller and the pool inside it stay shared.

#include "platform/core/json.h"
#include "platform/web/web_types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

class WebView;

enum class UserScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

struct UserScript {
    std::string source;
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::AtDocumentEnd;
    bool forMainFrameOnly = false;

    UserScript() = default;
    UserScript(std::string s, UserScriptInjectionTime t, bool mainFrameOnly)
        : source(std::move(s)), injectionTime(t), forMainFrameOnly(mainFrameOnly) {}
    bool operator==(const UserScript&) const = default;
};

// A value a page posted with window.webkit.messageHandlers.<name>.postMessage.
struct ScriptMessage {
    std::string name;
    Json body;
    FrameInfo frameInfo;
    std::weak_ptr<WebView> webView;
};

using ScriptMessageHandler = std::function<void(const ScriptMessage&)>;

class UserContentController {
public:
    // Engines that must follow changes (scripts apply from the next document on).
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void userContentDidChange() = 0;
    };

    const std::vector<UserScript>& userScripts() const { return scripts_; }
    void addUserScript(UserScript script);
    void removeAllUserScripts();

    // Pages reach the handler through window.webkit.messageHandlers.<name>.
    // A name already in use is refused (false), as is an empty name.
    bool addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler);
    void removeScriptMessageHandler(const std::string& name);
    bool hasScriptMessageHandler(const std::string& name) const;
    std::vector<std::string> scriptMessageHandlerNames() const;

    // Engines deliver posted messages here; unknown names are dropped.
    void didReceiveScriptMessage(const ScriptMessage& message);

    void addObserver(Observer* observer);
    void removeObserver(Observer* observer);

private:
    void changed();
    std::vector<UserScript> scripts_;
    std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
    std::vector<Observer*> observers_;
};

// Web views on one pool share web content processes where the engine allows.
class ProcessPool {
public:
    static std::shared_ptr<ProcessPool> create();
    std::uint64_t identifier() const { return id_; }

private:
    explicit ProcessPool(std::uint64_t id) : id_(id) {}
    std::uint64_t id_;
};

struct Preferences {
    bool javaScriptEnabled = true;
    // Pages may open windows without a user gesture.
    bool javaScriptCanOpenWindowsAutomatically = false;
};

class WebViewConfiguration {
public:
    WebViewConfiguration();

    std::shared_ptr<UserContentController> userContentController;
    std::shared_ptr<ProcessPool> processPool;
    Preferences preferences;
    // Media plays in the page rather than full screen.
    bool allowsInlineMediaPlayback = false;
    bool allowsAirPlayForMediaPlayback = true;
    // Media starts only after a user action.
    bool mediaPlaybackRequiresUserAction = true;

    // Set on the configuration that a web view hands to its UI delegate when
    // a page asks for a new window: a web view returned for that window must
    // be made with this configuration, so that it is related to the opener.
    std::weak_ptr<WebView> relatedWebView;

    // A copy that shares the content controller and the process pool.
    std::shared_ptr<WebViewConfiguration> copy() const;
};

}  // namespace platform::web
