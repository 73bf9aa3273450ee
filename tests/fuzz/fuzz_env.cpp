// The environment of a fuzzing binary: one temporary home and virtual main
// run loop for the whole run (the corpus replay test makes its own).

#include "app/shell_wiring.h"
#include "support/test_env.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static auto* env = new testsupport::TestEnv();
    (void)env;
    wireShell();
    return 0;
}
