/*
 * Maps the page's method names for plugin "j" onto JPUSHService calls and the platform's
 * remote-notification registration. perform looks each name up in a static table and dispatches
 * through plugin_methods::perform. Alias and tag calls hand JPush a completion built by
 * answerAlias or answerTags. The completion ignores the result code and the sequence number and
 * answers only with the alias text or the tag list. Tag input goes through tagSet, which drops
 * elements that are not text and any duplicates.
 */
#include "services/plugin_j.h"

#include "bridge/bridge_result.h"
#include "platform/ui/user_notifications.h"
#include "sdk/jpush.h"
#include "services/app_hooks.h"
#include "services/plugin_methods.h"

#include <set>

using platform::Json;
using platform::ui::RemoteNotifications;

namespace {

// The completions may come on another thread: they only answer.
JPUSHService::AliasCompletion answerAlias(const Arg& arg) {
    // The callback is captured by value, so the completion does not depend on arg, which may be
    // gone by the time JPush answers.
    BridgeCallback callback = arg.callback();
    // An absent alias answers the same empty text as an empty alias.
    return
        [callback](int, const std::optional<std::string>& alias, int) { callbackText(alias.value_or(""), callback); };
}

JPUSHService::TagsCompletion answerTags(const Arg& arg) {
    BridgeCallback callback = arg.callback();
    return [callback](int, const std::optional<std::set<std::string>>& tags, int) {
        // No tags reported: the empty text.
        std::optional<Json> list;
        // The set is ordered, so the list comes out sorted: tags {"b","a"} answer ["a","b"].
        if (tags) list = Json(std::vector<std::string>(tags->begin(), tags->end()));
        callbackJson(list, callback);
    };
}

// The call's tags as a set: a tag named twice is sent once.
std::set<std::string> tagSet(const Arg& arg) {
    auto texts = plugin_methods::textsAt(arg.data(), "tags");
    // A std::set sorts and deduplicates, so ["x","a","x"] is sent as {"a","x"}.
    return {texts.begin(), texts.end()};
}

}  // namespace

bool PluginJ::perform(const std::string& method, const Arg& arg) {
    // The table is built once, on the first call; a name that is not in it makes perform return
    // false.
    static const plugin_methods::Table<PluginJ> table = {
        {"stopPush", &PluginJ::stopPush},
        {"resumePush", &PluginJ::resumePush},
        {"isPushStopped", &PluginJ::isPushStopped},
        {"getRegistrationID", &PluginJ::getRegistrationID},
        {"setAlias", &PluginJ::setAlias},
        {"deleteAlias", &PluginJ::deleteAlias},
        {"getAlias", &PluginJ::getAlias},
        {"setTags", &PluginJ::setTags},
        {"addTags", &PluginJ::addTags},
        {"deleteTags", &PluginJ::deleteTags},
        {"cleanTags", &PluginJ::cleanTags},
        {"getAllTags", &PluginJ::getAllTags},
    };
    return plugin_methods::perform(*this, table, method, arg);
}

// isPushStopped reads this same registration state.
void PluginJ::stopPush(const Arg&) { RemoteNotifications::unregisterForRemoteNotifications(); }

void PluginJ::resumePush(const Arg&) {
    // The hook may be empty; resumePush then does nothing, and it never answers the page.
    if (auto& start = AppHooks::shared().registerForJpush) start();
}

void PluginJ::isPushStopped(const Arg& arg) {
    callbackBool(!RemoteNotifications::isRegisteredForRemoteNotifications(), arg.callback());
}

void PluginJ::getRegistrationID(const Arg& arg) {
    // Without a registration id, the answer is the empty text.
    callbackText(JPUSHService::registrationID().value_or(""), arg.callback());
}

void PluginJ::setAlias(const Arg& arg) {
    // A missing or unreadable "alias" reads as "", and that empty text is what is sent.
    JPUSHService::setAlias(plugin_methods::textAt(arg.data(), "alias"), answerAlias(arg), kSequence);
}

void PluginJ::deleteAlias(const Arg& arg) { JPUSHService::deleteAlias(answerAlias(arg), kSequence); }

void PluginJ::getAlias(const Arg& arg) { JPUSHService::getAlias(answerAlias(arg), kSequence); }

// A missing or non-list "tags" gives an empty set, which is passed on as it is.
void PluginJ::setTags(const Arg& arg) { JPUSHService::setTags(tagSet(arg), answerTags(arg), kSequence); }

void PluginJ::addTags(const Arg& arg) { JPUSHService::addTags(tagSet(arg), answerTags(arg), kSequence); }

void PluginJ::deleteTags(const Arg& arg) { JPUSHService::deleteTags(tagSet(arg), answerTags(arg), kSequence); }

void PluginJ::cleanTags(const Arg& arg) { JPUSHService::cleanTags(answerTags(arg), kSequence); }

void PluginJ::getAllTags(const Arg& arg) { JPUSHService::getAllTags(answerTags(arg), kSequence); }
