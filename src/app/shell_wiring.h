#pragma once
// Connects the shell to the bridge and the services above it: fills
// ShellHooks (web/shell_hooks.h). main.cpp calls it at start-up, before the
// first page; the test programs call it too, so that the pages they drive
// have their bridge, share, scan and picture viewer as in the application.

void wireShell();
