/*
 * Remembers the window title and passes title, handle and priority requests on through replaceable
 * function pointers. They all live in the process part of the shared support state, so a reset
 * replaces title and pointers together. Without a title hook the title is just stored, without a
 * handle hook the handle is 0, and without a nice setter setpriority is called.
 */
#include "Support/ProcessServices.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "Base/Console.h"
#include "Base/ProcessReset.h"
#include "Support/SupportState.h"

namespace {

SupportModuleState::Process& Process() { return Support_State().process; }

// The 0 stands for the calling process.
int SystemNice(int nice) { return setpriority(PRIO_PROCESS, 0, nice); }

}  // namespace

void Support_SetWindowTitleHook(WindowTitleHook hook) { Process().title_hook = hook; }
bool Support_WindowTitleHookInstalled() { return Process().title_hook != nullptr; }

void Support_SetWindowTitle(const std::string& title) {
  // Stored before the hook runs, so a hook that asks for Support_WindowTitle gets the new one.
  Process().title = title;
  if (Process().title_hook) Process().title_hook(title);
}

const std::string& Support_WindowTitle() { return Process().title; }

void Support_SetWindowHandleHook(WindowHandleHook hook) { Process().handle_hook = hook; }
bool Support_WindowHandleHookInstalled() { return Process().handle_hook != nullptr; }

uint32_t Support_WindowHandle() { return Process().handle_hook ? Process().handle_hook() : 0; }

int32_t Support_NiceForPriority(int32_t priority) {
  switch (priority) {
    case -3: return 19;
    case -2: return 10;
    case -1: return 5;
    case 1: return -5;
    case 2: return -10;
    case 3: return -20;
    default: return 0;
  }
}

bool Support_SetProgramPriority(int32_t priority) {
  int nice = Support_NiceForPriority(priority);
  if ((Process().nice ? Process().nice : SystemNice)(nice) == 0) return true;
  RunnerConsole().Output("set_program_priority(%d): the system refused nice %d (%s)\n", priority, nice,
                         std::strerror(errno));
  return false;
}

void Support_SetNiceSetter(NiceSetter setter) { Process().nice = setter; }

void ProcessServices_Reset() { Process() = SupportModuleState::Process(); }

TDL_PROCESS_RESET(Runner, 100, ProcessServices_Reset);
