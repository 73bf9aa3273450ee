#pragma once
// The masked form of a gateway base address, as the build makes it: the
// form that the application unmasks by replacing "8" with "=", decoding
// Base64, removing every "q", decoding Base64 again and removing every
// backtick. Tests point the gateway client at their own server with it.

#include <string>

namespace testsupport {

// Empty when no masked form was found.
std::string maskGatewayBase(const std::string& url);

}  // namespace testsupport
