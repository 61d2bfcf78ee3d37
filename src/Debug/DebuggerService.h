// The debugger service both executables install: the frame profiler with its
// overlay and the debug window of debug mode. The link's part (server, poll)
// joins it from the debugger link.
#pragma once

class IDebuggerService;

IDebuggerService& Debug_Service();
void Debug_InstallService();
