// The support module's process state in one object: the data-structure tables,
// the achievement cache and the process services' hooks. Private to Support/.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Support/Achievement.h"
#include "Support/DataStructures.h"
#include "Support/ProcessServices.h"

struct SupportModuleState {
  // DS_Tables.cpp
  struct Tables {
    DSTable<CDS_Stack> stacks;
    DSTable<CDS_Queue> queues;
    DSTable<CDS_List> lists;
    DSTable<CDS_Map> maps;
    DSTable<CDS_Priority> priorities;
    DSTable<CDS_Grid> grids;
    double precision = kDSStartPrecision;
    // Destroyed lists kept to be made new (DS_CreateList), each by the id it
    // had (null: none), at most kSpareLists of them.
    std::vector<CDS_List*> spare_lists;
    size_t spare_count = 0;
  } tables;

  // DS_Map.cpp: node blocks kept for the next map; any thread may free a map.
  struct SpareMapBlocks {
    std::mutex lock;
    std::vector<MapNode*> blocks;
  } spare_map_blocks;

  // Achievement.cpp
  struct Achievements {
    std::vector<AchievementCacheEntry> list;
    bool logged_in = false;
    int32_t state = 0;
    int32_t delay = 0;
    bool has_current = false;  // the head of the list is being posted
    std::mutex lock;           // "comsachievementcache"
  } achievements;

  // ProcessServices.cpp
  struct Process {
    WindowTitleHook title_hook = nullptr;
    std::string title;
    WindowHandleHook handle_hook = nullptr;
    NiceSetter nice = nullptr;  // null: the system's setpriority
  } process;
};

SupportModuleState& Support_State();
