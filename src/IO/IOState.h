// The input/output module's process state in one object: the key and mouse
// state, the input record, the virtual keys and the highscore table. Private
// to IO/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "IO/IO.h"
#include "IO/Score.h"
#include "IO/VirtualKeys.h"

inline IOMessageStateRecord IO_StartMessageState() {
  IOMessageStateRecord m{};
  m.first_snapshot = 1;
  return m;
}

inline IOFrameStateRecord IO_StartFrameState() {
  IOFrameStateRecord f{};
  for (int32_t k = 0; k < kIOKeyCount; ++k) f.key_map[k] = k;
  return f;
}

struct IOModuleState {
  // IO.cpp
  struct Input {
    IOMessageStateRecord message = IO_StartMessageState();
    IOFrameStateRecord frame = IO_StartFrameState();
    int32_t string_length = 0;
    IOCursorReader cursor_reader = nullptr;  // null: the client-area mouse position
  } input;

  // IORecord.cpp
  struct Record {
    FILE* file = nullptr;
    bool playback = false;
    bool recording = false;
    bool failed = false;  // playback stopped on a damaged or cut frame
    bool ended = false;   // playback reached the file's end
    int64_t frames_read = 0;
  } record;

  // VirtualKeys.cpp
  struct Keys {
    std::unique_ptr<VirtualKey[]> keys;
    TouchPoint touch[kTouchPoints];
    uint32_t previous_hits = 0;
    int32_t window_w = 0, window_h = 0, gui_w = -1, gui_h = -1;
    VirtualKeyWindow window;
  } virtual_keys;

  // Score.cpp
  struct Scores {
    HighscoreEntry table[kScoreEntries];
    bool changed = false;
    int32_t last_insertion = 0;
    bool has_nobody = true;
    std::string nobody = "<nobody>";
  } scores;
};

IOModuleState& IO_State();
