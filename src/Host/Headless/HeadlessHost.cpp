// The host of the programs that show nothing and play nothing (the tools):
// no display to open, no pads, the clipboard kept inside the program and an
// audio device that never opens. It takes the place of the SDL, OpenGL and
// OpenAL backends, so such a program neither links nor loads their libraries
// and starts as fast as a script tool should.
#include <memory>
#include <string>

#include "Host/AudioDevice.h"
#include "Host/Clipboard.h"
#include "Host/DisplayHost.h"
#include "Host/GamepadBackend.h"
#include "Host/HostState.h"
#include "Host/Null/FakeAudioDevice.h"

namespace {

FakeAudioDevice& NoSound() {
  static FakeAudioDevice device;
  device.open_succeeds = false;
  return device;
}

}  // namespace

std::unique_ptr<IDisplayHost> HostDisplay_Create(int32_t, int32_t, uint32_t, const std::string&) { return nullptr; }

IGamepadBackend& Gamepad_HostBackend() { return Gamepad_NullBackend(); }
void Gamepad_HostShutdown() {}

IClipboardBackend& HostClipboard_Backend() { return Clipboard_NullBackend(); }
void HostClipboard_Reset() {}

IAudioDevice& AudioDevice() {
  IAudioDevice* device = Host_State().audio;
  return device != nullptr ? *device : NoSound();
}
void AudioDevice_Set(IAudioDevice* device) { Host_State().audio = device; }
