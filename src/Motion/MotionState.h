// The motion module's process state in one object: the grids with their search
// queue and drawer, and the potential-field settings. Private to Motion/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Motion/MotionCommands.h"
#include "Motion/MotionGrid.h"

struct MotionModuleState {
  // MotionGrid.cpp
  struct Grids {
    std::vector<std::unique_ptr<CGrid>> grids;
    GridRectangleDrawer drawer = nullptr;
    // The search queue shared by every grid: a FIFO ring of cell indices with a
    // power-of-two capacity, kept and only grown between searches.
    std::vector<int32_t> queue;
    size_t head = 0, size = 0;
  } grids;

  // MotionCommands.cpp
  PotentialSettings potential;
};

MotionModuleState& Motion_State();
