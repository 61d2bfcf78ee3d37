// What the runner's core asks of sound: its start, its settings from
// options.ini, one step per tick, and its end. The null service is silent.
#pragma once

class IniFile;

class ISoundService {
 public:
  virtual ~ISoundService() = default;
  virtual void StartUp() = 0;                 // Sound_StartUp (Runner_Init)
  virtual void ReadOptions(IniFile& ini) = 0;  // options.ini, after the options
  virtual void Tick() = 0;                    // Sound_Tick
  virtual void QuitHardware() = 0;            // Sound_QuitHardware (Runner_Stop)
  virtual void Free() = 0;                    // Runner_Shutdown
};

class NullSoundService : public ISoundService {
 public:
  void StartUp() override {}
  void ReadOptions(IniFile&) override {}
  void Tick() override {}
  void QuitHardware() override {}
  void Free() override {}
};

// Installs the sound (not owned); null puts back the null service.
void Services_SetSound(ISoundService* sound);
ISoundService& Services_Sound();
