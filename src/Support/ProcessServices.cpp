#include "Support/ProcessServices.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "Base/Console.h"

namespace {

WindowTitleHook g_titleHook = nullptr;
std::string g_title;
WindowHandleHook g_handleHook = nullptr;

int SystemNice(int nice) { return setpriority(PRIO_PROCESS, 0, nice); }
NiceSetter g_nice = SystemNice;

}  // namespace

void Support_SetWindowTitleHook(WindowTitleHook hook) { g_titleHook = hook; }
bool Support_WindowTitleHookInstalled() { return g_titleHook != nullptr; }

void Support_SetWindowTitle(const std::string& title) {
  g_title = title;
  if (g_titleHook) g_titleHook(title);
}

const std::string& Support_WindowTitle() { return g_title; }

void Support_SetWindowHandleHook(WindowHandleHook hook) { g_handleHook = hook; }
bool Support_WindowHandleHookInstalled() { return g_handleHook != nullptr; }

uint32_t Support_WindowHandle() { return g_handleHook ? g_handleHook() : 0; }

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
  if (g_nice(nice) == 0) return true;
  RunnerConsole().Output("set_program_priority(%d): the system refused nice %d (%s)\n", priority, nice,
                         std::strerror(errno));
  return false;
}

void Support_SetNiceSetter(NiceSetter setter) { g_nice = setter ? setter : SystemNice; }

void ProcessServices_Reset() {
  g_titleHook = nullptr;
  g_title.clear();
  g_handleHook = nullptr;
  g_nice = SystemNice;
}
