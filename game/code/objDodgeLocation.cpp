// A spot on the player's floor to dodge to: a marker with its links and lift.
#include "GameRuntime.h"

using namespace tdl;

void tdl_Object_objDodgeLocation_Create_0(Instance* self, Instance*) {
  Set(self, iv::active, 1);
  SetB(self, bv::image_alpha, 0);
  Set(self, iv::connectedDodgeLocation1, -1);
  Set(self, iv::connectedDodgeLocation2, -1);
  Set(self, iv::elevator, -1);
}
