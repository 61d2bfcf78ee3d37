// The store tests' fixture: the log captured, the error dialog off, and a
// binding started with or without the tests' own client.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FakeSteamClient.h"

namespace steamtest {

// One key of a completed result's map.
struct MapValue {
  bool is_text = false;
  double real = 0;
  std::string text;
};

// A finished request as the asynchronous phase completes it.
struct Completed {
  int32_t id = -1;
  int32_t event = 0;
  std::map<std::string, MapValue> map;
};

class SteamFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static std::string AppIdFile();
  // Registers the family (which starts the binding) with this application id.
  void Start(uint32_t app_id);
  // Starts with the client installed (the start-up's log is cleared); fails
  // the test when it did not start.
  void StartWith(FakeSteamClient* client);
  // Starts and makes the statistics arrive.
  void StartReady(FakeSteamClient* client);
  // The binding's frame step: the client's results, then the store.
  void Frame();
  // Takes and completes every finished request, deleting each.
  std::vector<Completed> CompleteFinished();

  std::string log_;
};

}  // namespace steamtest
