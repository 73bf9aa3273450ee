#pragma once
// Plugin "j": the JPush push service for pages: registration for remote
// notifications off and on, its state, the registration id, the alias and
// the tags. Alias and tag calls answer when JPush completes, with what it
// reports whatever its result code: a failure is answered as success with
// the alias or tags JPush still has.

#include "bridge/plugin_base.h"

#include <string>

class PluginJ : public PluginBase {
public:
    // Every alias and tag call passes this sequence number.
    static constexpr int kSequence = 0;

    using PluginBase::PluginBase;

    bool perform(const std::string& method, const Arg& arg) override;

    // The application unregisters from remote notifications.
    void stopPush(const Arg& arg);
    // JPush registers again through the application delegate.
    void resumePush(const Arg& arg);
    // "true" when the application is not registered for remote notifications.
    void isPushStopped(const Arg& arg);
    void getRegistrationID(const Arg& arg);
    void setAlias(const Arg& arg);
    void deleteAlias(const Arg& arg);
    void getAlias(const Arg& arg);
    void setTags(const Arg& arg);
    void addTags(const Arg& arg);
    void deleteTags(const Arg& arg);
    void cleanTags(const Arg& arg);
    void getAllTags(const Arg& arg);
};
