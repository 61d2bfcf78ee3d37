// The sound device: one SoundHardware object starts and stops OpenAL for the
// whole program, runs the per-frame sound tick and checks OpenAL's errors.
// With "-noaudio", or when no audio device opens (one log line), no OpenAL
// call is made and the newer audio system stays off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A legacy sound loaded for playing: one buffer shared by four sources that
// take the plays in turn, and the sound's volume with its running fade.
struct HardwareSound {
  uint32_t buffer = 0;
  uint32_t sources[4] = {0, 0, 0, 0};
  int32_t next_source = 0;
  float volume = 1.0f;
  float volume_step = 0.0f;
  int32_t volume_frames = 0;
};

class SoundHardware {
 public:
  void Init();
  void Quit();
  void CheckError();
  void SetMasterVolume(float v) { master_volume_ = v; }
  float MasterVolume() const { return master_volume_; }

  // The legacy system's operations (Sound/Sound_Legacy.cpp); with "-noaudio"
  // each returns at once (null, false).
  std::unique_ptr<HardwareSound> Load(const uint8_t* bytes, int32_t length);
  void Play(HardwareSound* hw, bool loop);
  void Stop(HardwareSound* hw);
  bool Playing(HardwareSound* hw);
  // A fade to `volume` over `time_ms` (at least one frame); the music target
  // fades the MP3 music's volume.
  void SetVolume(HardwareSound* hw, float volume, int32_t time_ms);
  void SetMusicVolume(float volume, int32_t time_ms);
  void Tick();
  void PlayMP3(const std::string& file, bool loop);
  void PlayMIDI(const std::string& file, bool loop);
  void StopMusic();
  bool PlayingMP3();
  void PauseMP3();
  void ResumeMP3();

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
