#include "Run/RunState.h"

RunState& Run_State() {
  static RunState state;
  return state;
}
