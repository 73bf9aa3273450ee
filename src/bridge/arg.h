#pragma once
// One bridge call as a handler or plugin operation receives it: the call's
// data, always a dictionary, and the callback that answers the page.

#include "bridge/velomira_base.h"
#include "platform/core/json.h"

#include <utility>

// Answers the page with one value (the answer text of the result helpers).
// Empty for calls that nobody waits for ("jsbridge:" links).
using BridgeCallback = VelomiraResponseCallback;

class Arg {
public:
    Arg() = default;
    // Data that is not a dictionary becomes an empty dictionary.
    Arg(platform::Json data, BridgeCallback callback) : callback_(std::move(callback)) { setData(std::move(data)); }

    const platform::Json& data() const { return data_; }
    void setData(platform::Json data) { data_ = data.is_object() ? std::move(data) : platform::Json::object(); }
    const BridgeCallback& callback() const { return callback_; }
    void setCallback(BridgeCallback callback) { callback_ = std::move(callback); }

private:
    platform::Json data_ = platform::Json::object();
    BridgeCallback callback_;
};
