// The sound device: one SoundHardware object starts and stops OpenAL for the
// whole program, runs the per-frame sound tick and checks OpenAL's errors.
// With "-noaudio", or when no audio device opens (one log line), no OpenAL
// call is made and the newer audio system stays off.
#pragma once

#include <cstdint>

class SoundHardware {
 public:
  void Init();
  void Quit();
  void Tick() {}  // the legacy volume fades: the legacy system is not built
  void CheckError();
  void SetMasterVolume(float v) { master_volume_ = v; }
  float MasterVolume() const { return master_volume_; }

 private:
  float master_volume_ = 1.0f;
};

// Makes the object, starts OpenAL and the newer audio system (preparation).
void Sound_InitHardware();
void Sound_Tick();
bool Sound_QuitHardware();
void Sound_StartUp();
// Whether OpenAL was started (and not yet shut down).
bool Sound_Initialised();
// Whether audio runs without a device: "-noaudio", or no device opened.
bool Sound_NoAudio();
SoundHardware* Sound_Hardware();

// Installs the SOND and AUDO readers and the preparation steps
// (Runner_InstallModules).
void Sound_Install();
// Installs the sound service (the executables, before Runner_Main).
void Sound_InstallService();
// The state before start-up: no object, nothing initialised (process reset).
void Sound_Reset();
