// What the input service answers to the built-ins and the window: the real
// service reads IO's frame and message state, the null service sees nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IO/IO.h"
#include "IO/InputService.h"
#include "IO/VirtualKeys.h"

namespace {

// Input lives in two places: messages write one side at once, and IO_Update copies it into the
// frame state that most queries read. The tests set either side directly to show which one a query
// uses.
class InputServiceQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_Init();
    IO_Update();  // the first snapshot: later messages are seen normally
  }
  void TearDown() override { IO_Shutdown(); }
  IInputService& input = Input_Service();
};

TEST_F(InputServiceQuery, AnyKeyCountsOnlyEntriesThatAreOne) {
  EXPECT_FALSE(input.AnyKeyHeld());
  // Written straight into the frame state, past the messages. AnyKeyHeld looks for exactly 1,
  // while KeyHeld accepts any nonzero byte.
  IO_FrameState().key_down[200] = 2;  // a played-back byte that is not a press
  EXPECT_FALSE(input.AnyKeyHeld());
  EXPECT_TRUE(input.KeyHeld(200));
  IO_FrameState().key_released[7] = 1;
  EXPECT_TRUE(input.AnyKeyReleased());
  EXPECT_FALSE(input.AnyKeyPressed());
  IO_OnKeyDown(65, 0, false);
  EXPECT_FALSE(input.AnyKeyPressed()) << "not before the next frame";
  EXPECT_TRUE(input.KeyDirect(65)) << "the message side sees it at once";
  IO_Update();
  EXPECT_TRUE(input.AnyKeyPressed());
  EXPECT_TRUE(input.AnyKeyHeld());
  // Clears the key on both sides; clearing the frame alone would let the next update bring it
  // back.
  input.KeyClear(65);
  EXPECT_FALSE(input.KeyHeld(65));
  EXPECT_FALSE(input.KeyDirect(65));
}

// The keys in use, walked from each code: the same as asking every key in turn.
TEST_F(InputServiceQuery, NextKeyInUseAgreesWithAskingEveryKey) {
  struct Entry {
    // Points into one of the three frame tables, so a case can put the same key in several of
    // them.
    uint8_t* table;
    int32_t key;
    uint8_t value;
  };
  IOFrameStateRecord& f = IO_FrameState();
  const std::vector<std::vector<Entry>> cases = {
      {},
      {{f.key_down, 0, 1}},
      {{f.key_released, 255, 1}},
      {{f.key_down, 200, 2}},  // a played-back byte that is not a press still counts as held
      {{f.key_pressed, 8, 1}, {f.key_released, 9, 1}, {f.key_down, 9, 1}, {f.key_down, 130, 1}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    // The cases share one frame state, so each has to start from empty tables.
    for (uint8_t* table : {f.key_down, f.key_pressed, f.key_released}) std::memset(table, 0, kIOKeyCount);
    for (const Entry& e : cases[c]) e.table[e.key] = e.value;
    std::vector<int32_t> walked, asked;
    for (int32_t k = input.NextKeyInUse(0); k <= 255; k = input.NextKeyInUse(k + 1)) walked.push_back(k);
    // Naming the base class bypasses the override, so its plain version serves as the reference
    // for the service's own walk.
    for (int32_t k = input.IInputService::NextKeyInUse(0); k <= 255; k = input.IInputService::NextKeyInUse(k + 1))
      asked.push_back(k);
    EXPECT_EQ(walked, asked) << "case " << c;
    // Case 4 has four entries but three keys: 9 is both released and down and must be reported
    // once.
    EXPECT_EQ(walked.size(), cases[c].size() - (c == 4 ? 1 : 0)) << "case " << c;
    // 256 is the answer for "no more keys", and it is what ends the loops above.
    EXPECT_EQ(input.NextKeyInUse(256), 256);
  }
}

TEST_F(InputServiceQuery, MousePositionsAndTheWaitsState) {
  IO_OnMouseMove(30, -4);
  IO_OnMouseDown(2, 30, -4);
  IO_Update();
  EXPECT_EQ(input.MouseWindowX(), 30);
  EXPECT_EQ(input.MouseWindowY(), -4);
  IO_FrameState().device_x[4] = 11;
  IO_FrameState().device_y[4] = 12;
  struct Case {
    int32_t device;
    bool ok;
    int32_t x, y;
  } const cases[] = {{0, true, 30, -4}, {4, true, 11, 12}, {5, false, 0, 0}, {-1, false, 0, 0}};
  for (const Case& c : cases) {
    // Starting at -9 shows that a refused device still has both outputs set to 0. Device 0 is the
    // window's mouse; 5 and -1 lie outside the table.
    int32_t x = -9, y = -9;
    EXPECT_EQ(input.MouseDevicePosition(c.device, &x, &y), c.ok) << "device " << c.device;
    EXPECT_EQ(x, c.x) << "device " << c.device;
    EXPECT_EQ(y, c.y) << "device " << c.device;
  }
  IO_FrameState().cursor_x = 700;
  IO_FrameState().cursor_y = 500;
  int32_t cx = 0, cy = 0;
  input.CursorPosition(&cx, &cy);
  EXPECT_EQ(cx, 700);
  EXPECT_EQ(cy, 500);

  EXPECT_EQ(input.MessageLastMouseButton(), 2);
  input.SetMessageLastMouseButton(0);
  EXPECT_EQ(input.MessageLastMouseButton(), 0);
  // Resetting the last button on the message side leaves the frame's held state alone; that takes
  // MouseClear.
  EXPECT_TRUE(input.MouseHeld(2));
  input.MouseClear(2);
  EXPECT_FALSE(input.MouseHeld(2));
  IO_OnKeyDown(66, 0, false);
  // No update has run since the key went down, so this answer comes from the message side.
  EXPECT_EQ(input.MessageLastKey(), 66);
}

TEST_F(InputServiceQuery, KeyMapPassesCodesOutsideTheTable) {
  input.SetKeyMap(65, 66);
  EXPECT_EQ(input.KeyMap(65), 66);
  EXPECT_EQ(input.KeyMap(300), 300);
  EXPECT_EQ(input.KeyMap(-2), -2);
}

// The real state is filled in first, so a zero answer shows that the null service did not look at
// it.
TEST(NullInputServiceQuery, SeesNothingAndMapsEveryKeyToItself) {
  NullInputService null;
  IO_FrameState().mouse_x = 5;  // the real state is not read
  IO_FrameState().cursor_x = 5;
  EXPECT_FALSE(null.AnyKeyHeld());
  EXPECT_FALSE(null.KeyDirect(65));
  EXPECT_EQ(null.KeyMap(65), 65);
  null.SetKeyMap(65, 66);
  EXPECT_EQ(null.KeyMap(65), 65);
  EXPECT_EQ(null.MouseWindowX(), 0);
  int32_t x = -1, y = -1;
  EXPECT_FALSE(null.MouseDevicePosition(0, &x, &y));
  EXPECT_EQ(x, 0);
  null.CursorPosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(null.MessageLastKey(), 0);
  VirtualKeys_Create();  // a table of the real input is not the null's
  // 0 means no key was added. The real service returns the slot number plus one.
  EXPECT_EQ(null.AddVirtualKey(0, 0, 1, 1, 65), 0);
  EXPECT_FALSE(null.VirtualKeySlotValid(0));
}

TEST_F(InputServiceQuery, VirtualKeySlotsAreValidWhileTheTableHoldsThem) {
  ASSERT_NE(VirtualKeys_Table(), nullptr);
  struct Case {
    int32_t slot;
    bool valid;
  } const cases[] = {{-1, false}, {0, true}, {kVirtualKeySlots - 1, true}, {kVirtualKeySlots, false}};
  for (const Case& c : cases) EXPECT_EQ(input.VirtualKeySlotValid(c.slot), c.valid) << "slot " << c.slot;
  // Slot 0 is returned as 1, since 0 stands for failure. Show and delete take the slot number
  // itself, hence the 0 below.
  EXPECT_EQ(input.AddVirtualKey(1, 2, 3, 4, 65), 1);
  input.ShowVirtualKey(0, true);
  input.DeleteVirtualKey(0);
  // Zero flags mark the slot as free, which is why the next add gets the same number.
  EXPECT_EQ(VirtualKeys_Table()[0].flags, 0);
  EXPECT_EQ(input.AddVirtualKey(1, 2, 3, 4, 66), 1) << "the freed slot is taken again";
}

}  // namespace
