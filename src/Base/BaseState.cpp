/*
 * Holds the one BaseState, built on the first call.
 */
#include "Base/BaseState.h"

BaseState& Base_State() {
  static BaseState state;
  return state;
}
