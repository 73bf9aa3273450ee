#include "bridge/bridge_result.h"

using platform::Json;

std::optional<std::string> jsonText(const std::optional<Json>& value) {
    if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
    try {
        return value->dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        // Text that is not UTF-8 cannot be written.
        return std::nullopt;
    }
}

std::optional<Json> asDictionary(const std::optional<Json>& value) {
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

Json answerValue(std::int32_t code, const std::optional<std::string>& text) {
    // A text longer than the page may be handed fails here, before it is
    // escaped into many times its size: escaping never shortens it.
    if (code == kBridgeOk && text && text->size() > VelomiraBase::kMaxScriptBytes)
        return answerValue(kBridgeFailed, VelomiraBase::tooLargeReason());
    // The wrappers are ours: a message that is not UTF-8 is written with
    // replacement characters rather than leaving the page unanswered.
    std::string body;
    int success = 1;
    if (code != kBridgeOk) {
        success = 0;
        body = platform::toJsonText(Json{{"errorCode", code}, {"errorMessage", text.value_or(std::string())}});
    } else {
        body = text.value_or(std::string());
    }
    return Json(platform::toJsonText(Json{{"success", success}, {"text", body}}));
}

void callbackResult(std::int32_t code, const std::optional<std::string>& text, const BridgeCallback& callback) {
    if (!callback) return;
    callback(answerValue(code, text));
}

void callbackBool(bool flag, const BridgeCallback& callback) {
    callbackResult(kBridgeOk, std::string(flag ? "true" : "false"), callback);
}

void callbackText(const std::optional<std::string>& text, const BridgeCallback& callback) {
    callbackResult(kBridgeOk, text, callback);
}

void callbackJson(const std::optional<Json>& value, const BridgeCallback& callback) {
    callbackResult(kBridgeOk, jsonText(value), callback);
}
