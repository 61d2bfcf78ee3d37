#include "Run/RunState.h"

RunState& Run_State() {
  static RunState state;
  return state;
}

RunValues& Run_Values() {
  static RunValues values;
  return values;
}

FrameTiming& Run_Timing() {
  static FrameTiming timing;
  return timing;
}
