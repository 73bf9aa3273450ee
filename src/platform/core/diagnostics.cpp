/*
 * Keeps the program name in a function-local static, so it exists on first use, and begins each
 * error line with it.
 */
#include "platform/core/diagnostics.h"

#include <iostream>

namespace platform {

namespace {
std::string& name() {
    static std::string program = "vqapp";
    return program;
}
}  // namespace

void setProgramName(const std::string& program) { name() = program; }

const std::string& programName() { return name(); }

std::ostream& errorLine() { return std::cerr << name() << ": "; }

}  // namespace platform
