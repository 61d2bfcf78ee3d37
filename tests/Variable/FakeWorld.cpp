/*
 * Builds Instance objects for the variable tests and hands them to visitors through the world
 * service calls. Make puts every instance in the owning list and the id table, and on request in
 * the room and object lists, which the visit methods walk in insertion order. StringConsole
 * gathers formatted output as text, and MemoryMark compares live memory counts with those at its
 * construction.
 */
#include "FakeWorld.h"

#include <cstdio>

#include "Platform/MemoryManager.h"

namespace vartest {

FakeWorld::FakeWorld() = default;

FakeWorld::~FakeWorld() {
  // The table must let go without deleting, since all_ owns the instances and deletes each one
  // below.
  ids_.Clear(HASH_KEEP_VALUE);
  // An instance frees its own variables and slots.
  for (Instance* inst : all_) delete inst;
}

Instance* FakeWorld::Make(int32_t id, int32_t object_index, bool in_room, bool in_object) {
  auto* inst = new Instance();
  inst->id = id;
  inst->object_index = object_index;
  int32_t slots = Variable_SlotCount();
  if (slots > 0) {
    inst->slots.Make(slots);
  } else {
    inst->vars = new CVariableList();
  }
  all_.push_back(inst);
  ids_.Insert(id, inst);
  if (in_room) room_.push_back(inst);
  if (in_object) objects_[object_index].push_back(inst);
  return inst;
}

namespace {
// A visitor ends the walk early by returning false.
void VisitAll(const std::vector<Instance*>& list, InstanceVisitor visit) {
  for (Instance* inst : list) {
    if (!visit(inst)) return;
  }
}
}  // namespace

void FakeWorld::VisitRoomInstances(InstanceVisitor visit) { VisitAll(room_, visit); }

void FakeWorld::VisitObjectInstances(int32_t object_index, InstanceVisitor visit) {
  auto it = objects_.find(object_index);
  // Looked up with find, so asking about an unknown object adds no empty list to the map.
  if (it != objects_.end()) VisitAll(it->second, visit);
}

void FakeWorld::VisitChangedInstances(InstanceVisitor visit) { VisitAll(changed_, visit); }
void FakeWorld::VisitActivationInstances(InstanceVisitor visit) { VisitAll(activation_, visit); }

void StringConsole::Output(const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  // One call keeps at most 4095 characters; longer text is cut.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text += line;
}

MemoryMark::MemoryMark()
    : blocks(MemoryManager::LiveBlocks()), bytes(MemoryManager::LiveBytes()) {}

bool MemoryMark::Same() const {
  return MemoryManager::LiveBlocks() == blocks && MemoryManager::LiveBytes() == bytes;
}

std::string MemoryMark::Describe() const {
  return "live blocks " + std::to_string(MemoryManager::LiveBlocks()) + " (was " +
         std::to_string(blocks) + "), bytes " + std::to_string(MemoryManager::LiveBytes()) +
         " (was " + std::to_string(bytes) + ")";
}

}  // namespace vartest
