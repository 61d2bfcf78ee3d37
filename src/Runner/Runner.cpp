#include "Runner/Runner.h"

#include <cstdio>

int Runner_Main(int /*argc*/, char** /*argv*/) {
  std::printf("No game file found: give one with -game FILE or put data.win beside the runner.\n");
  return 1;
}
