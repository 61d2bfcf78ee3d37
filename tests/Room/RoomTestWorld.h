// The room tests' world: the object test world (compiled handlers that record
// what ran, fake sprites) with a ROOM chunk loaded and the live rooms cleaned up.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../Object/EventTestWorld.h"
#include "Room/Command.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/Transition.h"
#include "Run/LoadGame.h"

namespace roomtest {

class RoomWorld : public eventtest::EventWorld {
 protected:
  void SetUp() override {
    EventWorld::SetUp();
    Room_ResetTables();
    Instance_SetLastId(100100);
    Room_SetLastTileId(10000000);
    Transition_Reset();
  }
  void TearDown() override {
    Room_FreeAll();
    Run_FreeCarryList();
    Instance_ClearTable();
    Instance_SetRoomList(nullptr);
    Instance_ChangedList().clear();
    Instance_DepthList().clear();
    Instance_ActivationList().clear();
    EventWorld::TearDown();
  }

  // Loads the objects and rooms of a description; the order is every room.
  void LoadRooms(const std::string& json) {
    Load(json);
    const ChunkView room = eventtest::FindChunk(bytes_, "ROOM");
    ASSERT_TRUE(room.tag[0]) << "no ROOM chunk";
    ASSERT_TRUE(Room_Load(ContainerView(bytes_.data(), bytes_.size()), room, 13)) << LoadGame_LastError();
    std::vector<int32_t> order;
    for (int32_t i = 0; i < Room_Count(); ++i)
      if (Room_Exists(i)) order.push_back(i);
    Room_LoadOrder(order);
    Room_ResetLive();
  }

  // The trace lines cut to "hN self=S other=O".
  static std::vector<std::string> Short() {
    std::vector<std::string> out;
    for (const std::string& line : eventtest::Trace()) {
      std::istringstream in(line);
      std::string a, b, c;
      in >> a >> b >> c;
      out.push_back(a + " " + b + " " + c);
    }
    return out;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }
  static int32_t CountIn(const InstanceList& list) {
    int32_t n = 0;
    for (Instance* i = list.head; i; i = i->next) ++n;
    return n;
  }
};

}  // namespace roomtest
