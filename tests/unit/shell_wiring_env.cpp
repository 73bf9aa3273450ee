// The unit test program wires the shell to the bridge and the services once,
// as the application does at start-up, so that the pages the tests drive get
// their bridge, share, scan and picture viewer.

#include "app/shell_wiring.h"

#include <gtest/gtest.h>

namespace {

class ShellWiring : public ::testing::Environment {
public:
    void SetUp() override { wireShell(); }
};

[[maybe_unused]] const auto* const kShellWiring = ::testing::AddGlobalTestEnvironment(new ShellWiring);

}  // namespace
