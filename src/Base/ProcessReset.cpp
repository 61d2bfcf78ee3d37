/*
 * Keeps one process-wide table of reset callbacks and runs them through a sorted view. Registering
 * only appends; the order is worked out afresh for each run or listing, so the order in which
 * translation units initialise matters only between entries of equal stage and rank. Running and
 * listing share that view, so the names come out in run order.
 */
#include "Base/ProcessReset.h"

#include <algorithm>

#include "Platform/MemoryManager.h"

namespace {

struct ResetEntry {
  ResetStage stage;
  int32_t rank;
  int32_t order;  // registration order, to keep equal ranks stable
  const char* name;
  void (*reset)();
};

// Function-local, so that registrations from any translation unit's static
// initialisation find it built.
std::vector<ResetEntry>& Entries() {
  static std::vector<ResetEntry> entries;
  return entries;
}

const char* StageName(ResetStage stage) {
  // Indexed by the enumerator's value: a stage added or moved in ResetStage needs the same change
  // here.
  static const char* const kNames[] = {"Services", "Tables",  "Graphics", "Code",
                                       "World",    "Loader",  "Runner",   "Platform"};
  return kNames[static_cast<int32_t>(stage)];
}

// The pointers lead into the table itself, so nothing may register while a result is in use:
// push_back can move the entries.
std::vector<const ResetEntry*> Ordered() {
  std::vector<const ResetEntry*> ordered;
  for (const ResetEntry& entry : Entries()) ordered.push_back(&entry);
  std::sort(ordered.begin(), ordered.end(), [](const ResetEntry* a, const ResetEntry* b) {
    if (a->stage != b->stage) return a->stage < b->stage;
    if (a->rank != b->rank) return a->rank < b->rank;
    return a->order < b->order;
  });
  return ordered;
}

}  // namespace

bool ProcessReset_Register(ResetStage stage, int32_t rank, const char* name, void (*reset)()) {
  std::vector<ResetEntry>& entries = Entries();
  // The function pointer is the identity, not the name: the first registration's stage and rank
  // stand.
  for (const ResetEntry& entry : entries)
    if (entry.reset == reset) return true;
  entries.push_back({stage, rank, static_cast<int32_t>(entries.size()), name, reset});
  return true;
}

void ProcessReset_RunAll() {
  for (const ResetEntry* entry : Ordered()) entry->reset();
}

void ProcessReset_RunStage(ResetStage stage) {
  for (const ResetEntry* entry : Ordered())
    if (entry->stage == stage) entry->reset();
}

std::vector<std::string> ProcessReset_Names() {
  std::vector<std::string> names;
  for (const ResetEntry* entry : Ordered())
    names.push_back(std::string(StageName(entry->stage)) + "/" + std::to_string(entry->rank) + "/" +
                    entry->name);
  return names;
}

// The memory manager stands below the reset table, so its reset is listed here.
using MemoryManager::MemoryManager_Reset;
// Rank 100 puts this after Random_Reset, which has rank 80 in the same stage.
TDL_PROCESS_RESET(Platform, 100, MemoryManager_Reset);
