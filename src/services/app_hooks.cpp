/*
 * Holds the process's single AppHooks, created on first use.
 */
#include "services/app_hooks.h"

AppHooks& AppHooks::shared() {
    static AppHooks hooks;
    return hooks;
}
