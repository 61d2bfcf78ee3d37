// The game window's title and handle as scripts see them, and the process's
// scheduling priority.
#pragma once

#include <cstdint>
#include <string>

// The window layer installs how a title reaches the window; until then (and
// always, for the record) the title is remembered.
using WindowTitleHook = void (*)(const std::string& title);
void Support_SetWindowTitleHook(WindowTitleHook hook);
bool Support_WindowTitleHookInstalled();
void Support_SetWindowTitle(const std::string& title);
const std::string& Support_WindowTitle();

// The window's handle as an unsigned 32-bit number (the X11 window id), 0
// without a window; the window layer installs the query.
using WindowHandleHook = uint32_t (*)();
void Support_SetWindowHandleHook(WindowHandleHook hook);
bool Support_WindowHandleHookInstalled();
uint32_t Support_WindowHandle();

// Script priorities -3..3 as nice values: -3 idle (19), -2 lowest (10), -1
// below normal (5), 1 above normal (-5), 2 highest (-10), 3 time critical
// (-20); anything else normal (0).
int32_t Support_NiceForPriority(int32_t priority);
// Applies the priority to the process; false when the system refuses (raising
// it needs privileges), which is logged on the runner's log and nothing more.
bool Support_SetProgramPriority(int32_t priority);
// The call that changes the nice value (tests replace it); null restores setpriority.
using NiceSetter = int (*)(int nice);
void Support_SetNiceSetter(NiceSetter setter);

void ProcessServices_Reset();
