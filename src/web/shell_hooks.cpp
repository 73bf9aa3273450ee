/*
 * Holds the process's single ShellHooks, a function-local static made on first call.
 */
#include "web/shell_hooks.h"

ShellHooks& ShellHooks::shared() {
    static ShellHooks hooks;
    return hooks;
}
