#include "Runner/Messages.h"

#include "Run/RunState.h"

namespace {
bool g_quitPending = false;
}

void ProcessMessages() {
  if (g_quitPending) {
    g_quitPending = false;
    Run_State().running = 0;
  }
}

void PostQuit() { g_quitPending = true; }

bool Messages_QuitPending() { return g_quitPending; }
