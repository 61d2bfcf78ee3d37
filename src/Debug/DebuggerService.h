// The debugger service both executables install: the debugger link's server
// and poll, and the debug window of debug mode.
#pragma once

class IDebuggerService;

IDebuggerService& Debug_Service();
void Debug_InstallService();
