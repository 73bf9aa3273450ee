#pragma once
// The one answer format of every bridge handler: the compact JSON text of
// {"success": 1 or 0, "text": ...}; on failure "text" is itself the JSON
// text of {"errorCode": code, "errorMessage": message}. Handlers answer
// only through these helpers. They may be called from any thread; the
// transport moves the answer to the main thread.

#include "bridge/arg.h"
#include "platform/core/json.h"

#include <cstdint>
#include <optional>
#include <string>

// Error codes of bridge answers.
enum BridgeErrorCode : std::int32_t {
    kBridgeOk = 0,
    kBridgeShoppingFailed = 1,       // the shopping client could not start or failed
    kBridgeParamUrlOrTitle = 20,     // an HTTP request's URL; a payment's title
    kBridgeParamOrderOrAppId = 30,   // a payment's order id; a foreign WeChat Pay app id
    kBridgeParamAmountOrField = 40,  // an amount below 0.01; a missing WeChat Pay field
    kBridgePayChannel = 50,          // payment channel missing, unknown or not configured
    kBridgeGatewayPayFailed = 60,    // the gateway's payment request failed
    kBridgeNotSupported = 99,        // "%@ function not supported"
    kBridgeFailed = 100,             // the operation failed or was cancelled
};

// Without a callback nothing happens. Code 0: success with the text (absent:
// empty); any other code: failure with the code and the text as message.
void callbackResult(std::int32_t code, const std::optional<std::string>& text, const BridgeCallback& callback);
// Success with "true" or "false".
void callbackBool(bool flag, const BridgeCallback& callback);
// Success with the text (absent: empty).
void callbackText(const std::optional<std::string>& text, const BridgeCallback& callback);
// Success with the compact JSON text of the value (empty when it cannot be written).
void callbackJson(const std::optional<platform::Json>& value, const BridgeCallback& callback);

// The value callbackResult hands the callback for a code and a text: the
// answer text. An answer of code 0 whose text could not be handed to the
// page (VelomiraBase::kMaxScriptBytes) is the failure of code 100 with the
// reason, as every answer refused on its way to the page is.
platform::Json answerValue(std::int32_t code, const std::optional<std::string>& text);

// The compact UTF-8 JSON text of a dictionary or array; absent for an absent
// value, any other kind of value, or one that cannot be written (text that
// is not UTF-8).
std::optional<std::string> jsonText(const std::optional<platform::Json>& value);
// The value when it is a dictionary, else absent.
std::optional<platform::Json> asDictionary(const std::optional<platform::Json>& value);
