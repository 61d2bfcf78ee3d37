// The run module's process state in one object: the loaded game and its chunk
// readers, the instance tables, the start-up's hooks and the run values. Private
// to Run/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/HashTable.h"
#include "Run/BuiltinVariables.h"
#include "Run/Chunks.h"
#include "Run/GameData.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/PrepareGame.h"
#include "Run/RunValues.h"

struct RunModuleState {
  // BuiltinVariables.cpp
  struct Builtins {
    BuiltinVarEntry table[kBuiltinVarMax];
    int32_t count = 0;
    void (*global_registrar)() = nullptr;
    InstanceBuiltinSources sources;  // null entries: no asynchronous event, no delta
  } builtins;

  // Chunks.cpp: the container read and what reads it.
  struct Chunks {
    GameData data;
    std::string last_error;
    std::vector<ChunkView> deferred;
    // Hooks the start-up installs (put back by the loader's reset).
    std::map<uint32_t, ChunkReader> readers;
    std::map<uint32_t, ChunkReader> early_readers;
    bool readers_installed = false;
    void (*clear[static_cast<int>(ResourceTable::Count)])() = {};
    void (*register_builtins)() = nullptr;
    int32_t (*create_texture)(const uint8_t*, size_t, uint32_t, bool) = nullptr;
    CompiledNameRecord* compiled_variables = nullptr;
    CompiledNameRecord* compiled_functions = nullptr;
    int32_t compiled_global_slots = 0;
  } chunks;

  // Instance.cpp: every live instance by id and the lists pending a pass.
  struct Instances {
    uint64_t dispatch_counter = 0;
    int32_t last_id = 0;
    Hash<Instance>* ids = nullptr;
    InstancePendingList changed{0};
    InstancePendingList activation{1};
    InstancePendingList depth{2};
    InstanceList own_room_list;
    InstanceList* room_list = nullptr;  // null: own_room_list
  } instances;

  // InstanceObjects.cpp: the object module's table (null: no objects).
  IObjectTable* object_table = nullptr;

  // LoadGame.cpp: the container built into the executable.
  struct Load {
    const uint8_t* embedded = nullptr;
    size_t embedded_size = 0;
    bool no_file_chosen = false;
  } load;

  // PrepareGame.cpp
  bool (*prepare_steps[static_cast<int>(PrepareStep::Count)])() = {};

  // RunState.cpp (put back by the frame loop's Run_Init)
  RunFlags flags;
  RunValues values;
  FrameTiming timing;
};

RunModuleState& Run_State();
