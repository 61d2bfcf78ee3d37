// The built-in functions' process state in one object: the open file tables,
// the ini file and registry, the file search, the started programs, the
// activation region, the dialog, highscore and splash settings and the clocks
// the date and randomize built-ins read. Private to Function/.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/IniFile.h"
#include "Base/WholeFile.h"
#include "Base/Console.h"
#include "Function/Function_Date.h"
#include "Function/Function_Dialog.h"
#include "Function/Function_Game.h"
#include "Function/Function_Highscore.h"
#include "Function/Function_Random.h"
#include "File/FileData.h"

struct Instance;

// ---- Function_File.cpp -------------------------------------------------------

constexpr int kFileSlots = 32;

// An open file is read from memory or written (or read and written) through a
// new version of the file, which replaces the old one whole at its close.
struct OpenFileStreams {
  MemFile* memory = nullptr;
  PendingFile pending;

  FILE* stream() const { return pending.stream(); }
  // False (after one line on the log) when what was written could not be put
  // in place; the old file is then kept.
  bool CloseStreams() {
    if (memory) MemFile_Close(memory);
    memory = nullptr;
    if (!pending.active()) return true;
    std::string path = pending.path();
    std::string why;
    if (pending.Commit(&why)) return true;
    RunnerConsole().Output("Could not save file %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  void DropStreams() {
    if (memory) MemFile_Close(memory);
    memory = nullptr;
    pending.Abandon();
  }
};

struct FileBinSlot : OpenFileStreams {
  std::string path;
  std::string save_path;  // where its writes go
  int32_t mode = 0;  // 0 read (memory), 1 write, anything else read and write
  bool used = false;
};

enum TextState : int32_t { kTextFree = 0, kTextRead = 1, kTextWrite = 2 };

struct FileTextSlot : OpenFileStreams {
  std::string name;
  int32_t state = kTextFree;
  // The single file opened for reading.
  FILE* read = nullptr;
};

// ---- Function_FileIni.cpp ----------------------------------------------------

struct IniRegistry {
  bool loaded = false;
  bool dirty = false;
  std::vector<std::pair<std::string, std::string>> entries;  // in the order first written
  std::unordered_map<std::string, size_t> index;             // lower-case key -> entry
};

// ---- Function_FileSystem.cpp -------------------------------------------------

struct FileFindList {
  std::vector<std::string> names;
  size_t index = 0;
  bool active = false;
};

struct FunctionModuleState {
  struct Files {
    FileBinSlot bin[kFileSlots];
    FileTextSlot text[kFileSlots];  // slot 0 is the single file
  } files;

  struct Ini {
    std::unique_ptr<IniFile> ini;
    IniRegistry registry;
  } ini;

  struct FileSystem {
    std::vector<std::string> parameters;
    FileFindList find;
    std::vector<int64_t> children;  // started without waiting, reaped when ended
  } file_system;

  struct Activation {
    std::vector<Instance*> collection;
    ActivationRegion region;
  } activation;

  struct Highscore {
    HighscoreSettings settings;
    HighscoreText text;
  } highscore;

  struct Dialog {
    SplashSettings splash;
    std::string caption;
  } dialog;

  struct Interaction {
    bool numlock = false;
    bool double_click = false;
    bool missing_gamepad_library_shown = false;
  } interaction;

  // The action library's particle slots: the system and the ids that sixteen
  // type slots and sixteen emitter slots hold (-1 empty).
  struct Action {
    static constexpr int kSlots = 16;
    int32_t system = -1;
    int32_t types[kSlots] = {};
    int32_t emitters[kSlots] = {};
  } action;

  struct Platform {
    std::vector<int64_t> children;  // started without waiting, reaped when ended
  } platform;

  // Function_D3D.cpp: the planes of the last frustum built, unset at first.
  struct Frustum {
    static constexpr float kUnsetPlane = -99999.0f;
    float planes[6][4];
    Frustum() { Unset(); }
    void Unset() {
      for (auto& p : planes) p[0] = p[1] = p[2] = kUnsetPlane, p[3] = 0.0f;
    }
  } frustum;

  // Function_String.cpp: the bytes its text measures and steps have read.
  int64_t text_bytes_walked = 0;

  DateClock date_clock = nullptr;            // null: the system clock
  RandomizeClock randomize_clock = nullptr;  // null: the monotonic clock
};

FunctionModuleState& Function_State();
