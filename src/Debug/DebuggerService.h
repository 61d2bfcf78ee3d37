// The debugger service both executables install: the debugger link's server
// and poll, the frame profiler with its overlay and the debug window of debug
// mode.
#pragma once

class IDebuggerService;

IDebuggerService& Debug_Service();
void Debug_InstallService();
