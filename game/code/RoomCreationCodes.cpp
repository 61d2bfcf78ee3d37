// Creation codes of the level rooms' placed instances: each adjusts its instance
// right after its create event, once every instance of the room exists.
#include "GameResources.h"
#include "GameRuntime.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;

// The camera starts on the point, its move counted as done.
void RoomCameraStart(Instance* self) {
  DotSet(obj::camera, iv::camTarget, B(self, bv::id));
  DotSet(obj::camera, iv::origX, B(self, bv::x) + 512);
  DotSet(obj::camera, iv::origY, B(self, bv::y) + 384);
  DotSet(obj::camera, iv::camFactor, 1);
}

// The player waits hidden and frozen for the room's cut-scene character.
void RoomHiddenPlayer(Instance* self) {
  SetB(self, bv::visible, 0);
  Set(self, iv::canMove, 0);
  SetB(self, bv::sprite_index, gameres::sprite::sprP1Dodge);
}

}  // namespace

void tdl_RoomCC_roomLevelStart_597_Create(Instance* self, Instance*) { Set(self, iv::angle, 135); }
void tdl_RoomCC_roomLevelStart_598_Create(Instance* self, Instance*) { RoomHiddenPlayer(self); }
void tdl_RoomCC_roomLevelStart_599_Create(Instance* self, Instance*) { Set(self, iv::showHud, 0); }
void tdl_RoomCC_roomLevelStart_600_Create(Instance* self, Instance*) { RoomCameraStart(self); }
void tdl_RoomCC_roomLevelElevator_601_Create(Instance*, Instance*) {}
void tdl_RoomCC_roomLevelElevator_602_Create(Instance* self, Instance*) { Set(self, iv::backgroundChain, 5); }

void tdl_RoomCC_roomLevelElevator_603_Create(Instance* self, Instance*) {
  SetB(self, bv::image_xscale, -1);
  Set(self, iv::switchDodgeSpot, 1);
}

void tdl_RoomCC_roomBoss_604_Create(Instance* self, Instance*) {
  Set(self, iv::connectedDodgeLocation2, DotB(100058, bv::id));
}

void tdl_RoomCC_roomBoss_605_Create(Instance* self, Instance*) {
  Set(self, iv::connectedDodgeLocation1, DotB(100057, bv::id));
}

void tdl_RoomCC_roomBoss_606_Create(Instance* self, Instance*) { RoomHiddenPlayer(self); }

void tdl_RoomCC_roomBoss_607_Create(Instance* self, Instance*) {
  Set(self, iv::cutscene, 1);
  Set(self, iv::showHud, 0);
}

void tdl_RoomCC_roomBoss_608_Create(Instance* self, Instance*) {
  Set(self, iv::fadeTimer, 240);
  Set(self, iv::fadeTimerMax, 240);
  SetB(self, bv::image_blend, 0);
}

void tdl_RoomCC_roomLevelOptions_609_Create(Instance* self, Instance*) { Set(self, iv::angle, 135); }
void tdl_RoomCC_roomLevelOptions_610_Create(Instance* self, Instance*) { RoomCameraStart(self); }
