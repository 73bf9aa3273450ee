#include "platform/gtk/webkit_context.h"

#include "platform/core/paths.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace platform::gtk {

namespace {

std::string& extensionFolder() {
    static std::string folder;
    return folder;
}

WebKitWebContext*& contextSlot() {
    static WebKitWebContext* context = nullptr;
    return context;
}

// Page id to user agent; "" keeps WebKit's own.
std::map<guint64, std::string>& pageUserAgents() {
    static std::map<guint64, std::string> agents;
    return agents;
}

std::string& fallbackUserAgent() {
    static std::string agent;
    return agent;
}

// What a web content process learns at launch: (sa{ts}), the user agent
// for pages it does not know, then page id to user agent.
void updateInitialisationData(WebKitWebContext* context) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ts}"));
    for (const auto& [id, agent] : pageUserAgents()) g_variant_builder_add(&builder, "{ts}", id, agent.c_str());
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context, g_variant_new("(s@a{ts})", fallbackUserAgent().c_str(), g_variant_builder_end(&builder)));
}

void tellRunningProcesses(guint64 pageId, const std::string& userAgent) {
    auto* context = contextSlot();
    if (!context) return;
    webkit_web_context_send_message_to_all_extensions(
        context, webkit_user_message_new(kUserAgentMessage, g_variant_new("(ts)", pageId, userAgent.c_str())));
}

}  // namespace

void WebKitContext::setExtensionDirectory(const std::string& folder) {
    if (contextSlot()) {
        std::fprintf(stderr, "vqapp: the extension folder is set after the first web view; ignored\n");
        return;
    }
    extensionFolder() = folder;
}

const std::string& WebKitContext::extensionDirectory() { return extensionFolder(); }

WebKitWebContext* WebKitContext::shared() {
    auto*& context = contextSlot();
    if (context) return context;
    context = webkit_web_context_new();
    const std::string& folder = extensionFolder();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "vqapp: no web-process extension folder (%s); pages see WebKit's own user agent\n",
                     folder.empty() ? "not set" : folder.c_str());
    } else {
        // Both before the first web view: WebKit's sandbox only shows the
        // web process the folders it was told about when it starts.
        webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
        webkit_web_context_set_web_process_extensions_directory(context, folder.c_str());
    }
    updateInitialisationData(context);
    return context;
}

WebKitNetworkSession* WebKitContext::networkSession() {
    static WebKitNetworkSession* session = nullptr;
    if (session) return session;
    // Each application keeps its own website data, as on the phone: the
    // folders are the bundle identifier's, never WebKit's shared default.
    std::string data = Paths::dataDirectory() + "/webkit";
    std::string caches = Paths::cachesDirectory() + "/webkit";
    session = webkit_network_session_new(data.c_str(), caches.c_str());
    // Credentials would go to the desktop's keyring, which every application
    // shares; the shell never supplies any.
    webkit_network_session_set_persistent_credential_storage_enabled(session, FALSE);
    // Cookies and storage are the user's alone: WebKit's files sit in folders
    // only the user may enter, whatever modes WebKit gives them.
    Paths::makePrivateFolder(caches);
    if (!Paths::makePrivateFolder(data))
        std::fprintf(stderr, "vqapp: cannot make the folder %s; cookies stay for this run\n", data.c_str());
    // WebKit keeps cookies in memory only unless told where to store them.
    std::string cookies = data + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return session;
}

void WebKitContext::setPageUserAgent(guint64 pageId, const std::optional<std::string>& userAgent) {
    auto& agents = pageUserAgents();
    std::string agent = userAgent.value_or("");
    auto found = agents.find(pageId);
    if (found != agents.end() && found->second == agent) return;
    agents[pageId] = agent;
    auto* context = shared();
    updateInitialisationData(context);
    tellRunningProcesses(pageId, agent);
}

void WebKitContext::forgetPage(guint64 pageId) {
    // Running processes keep the entry: the page is gone there too.
    if (pageUserAgents().erase(pageId) && contextSlot()) updateInitialisationData(contextSlot());
}

void WebKitContext::setNavigatingUserAgent(const std::optional<std::string>& userAgent) {
    std::string agent = userAgent.value_or("");
    if (agent == fallbackUserAgent()) return;
    fallbackUserAgent() = agent;
    auto* context = shared();
    updateInitialisationData(context);
    webkit_web_context_send_message_to_all_extensions(
        context, webkit_user_message_new(kFallbackUserAgentMessage, g_variant_new("(s)", agent.c_str())));
}

}  // namespace platform::gtk
