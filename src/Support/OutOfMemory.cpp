#include "Support/OutOfMemory.h"

#include <new>

#include "Host/Dialog.h"
#include "Platform/MemoryManager.h"

namespace {

void ShowOutOfMemory() {
  // Little is left to allocate with: the dialog is all the handler tries.
  Dialog_MessageBox("Fatal Memory Error", "Out of Memory!");
}

void NewFailed() { OutOfMemory_Handler(); }

}  // namespace

void OutOfMemory_Install() {
  MemoryManager::SetOutOfMemoryHandler(ShowOutOfMemory);
  std::set_new_handler(NewFailed);
}

void OutOfMemory_Handler() { MemoryManager::OutOfMemory(); }

int Memory_Init() {
  OutOfMemory_Install();
  MemoryManager::Init();
  return 0;
}

int Memory_Shutdown() {
  MemoryManager::Shutdown();
  return 0;
}
