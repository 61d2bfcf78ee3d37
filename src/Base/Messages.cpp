/*
 * Each call looks up the pump in Base_State() afresh and forwards to one of its function pointers,
 * so a newly installed pump serves the very next call. With the pointer null, an action does
 * nothing and a question answers false.
 */
#include "Base/Messages.h"

#include "Base/BaseState.h"

void ProcessMessages() {
  const MessagePump& pump = Base_State().pump;
  if (pump.process != nullptr) pump.process();
}

void ProcessMessagesInCode() {
  const MessagePump& pump = Base_State().pump;
  if (pump.process_in_code != nullptr) pump.process_in_code();
  else if (pump.process != nullptr) pump.process();
}

void PostQuit() {
  const MessagePump& pump = Base_State().pump;
  if (pump.post_quit != nullptr) pump.post_quit();
}

bool Messages_QuitPending() {
  const MessagePump& pump = Base_State().pump;
  return pump.quit_pending != nullptr && pump.quit_pending();
}

bool Messages_CloseAsked() {
  const MessagePump& pump = Base_State().pump;
  return pump.close_asked != nullptr && pump.close_asked();
}

void Messages_InstallPump(const MessagePump& pump) { Base_State().pump = pump; }

// Judged by `process` alone: a pump with only its other pointers set counts as not installed.
bool Messages_PumpInstalled() { return Base_State().pump.process != nullptr; }
