// The sound module's process state, in one object: each source keeps its part
// here, and Sound_Reset puts the whole back. Private to Sound/.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Sound/Sound_Main.h"

struct AudioState;
struct LegacyState;

// Sound_Mci.cpp: one opened music file.
struct MciMedia {
  uint32_t buffer = 0;
  uint32_t source = 0;
};

struct SoundState {
  // Sound_Main.cpp: the device's side.
  std::unique_ptr<SoundHardware> hardware;
  bool initialised = false;
  bool no_device = false;
  // Audio_Voice.cpp: the room's speed, for fades counted in steps (null: 30).
  int32_t (*room_speed)() = nullptr;

  // Made on first use and freed only by the reset, never at exit: the newer
  // system's streaming threads and the legacy sounds' buffers must not be torn
  // down after the device is gone.
  AudioState* audio = nullptr;    // Audio_Main.cpp
  LegacyState* legacy = nullptr;  // Sound_Legacy.cpp

  // Sound_Mci.cpp: the music files opened by alias.
  struct Mci {
    std::map<std::string, MciMedia> media;  // by lower-case alias
    int32_t alias_number = 0;
    std::vector<std::string>* log = nullptr;
    std::string (*cd_drive)(const std::string& words) = nullptr;
  };
  Mci mci;
};

SoundState& Sound_State();
