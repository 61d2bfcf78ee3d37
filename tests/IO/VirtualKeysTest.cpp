// Virtual keys: loading from options.ini, the hit test's edges, and saving and
// loading the table with the game state.
#include <gtest/gtest.h>

#include <memory>

#include "Base/IniFile.h"
#include "Buffer/Buffer.h"
#include "Core/Constants.h"
#include "IO/IO.h"
#include "IO/InputService.h"
#include "IO/VirtualKeys.h"

namespace {

// Drives the on-screen key table through its free functions and reads the outcome back from
// VirtualKeys_Table(), the key and mouse queries, or the list of rectangles to draw. The table and
// the input state are shared by the whole process, so the fixture starts the input afresh for each
// test and shuts it down afterwards. Touches are given in window pixels, in a window of 200 by
// 100, and reach the key state only through IO_Update, so a test sets the touch first, updates,
// and then asks.
class VirtualKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_Constant_Init();
    IO_Init();
    IO_Update();
    VirtualKeys_SetSizes(200, 100, -1, -1);
  }
  void TearDown() override { IO_Shutdown(); }
};

struct IniKeyCase {
  const char* key_line;  // the KEY and BUTTON lines of one section
  // What the slot must hold after loading; 0 means that no key or no button is bound.
  int32_t key, button;
};

class IniKeys : public VirtualKeys, public ::testing::WithParamInterface<IniKeyCase> {};

TEST_P(IniKeys, KeyAndButtonNames) {
  const IniKeyCase& c = GetParam();
  IniFile ini;
  const std::string text =
      std::string("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=5\nY=6\nW=10\nH=20\nU=3\nV=4\n") +
      c.key_line;
  ASSERT_TRUE(ini.LoadFromString(text.c_str()));
  IO_LoadVirtualKeys(ini);
  const VirtualKey& k = VirtualKeys_Table()[0];
  EXPECT_EQ(k.key, c.key) << c.key_line;
  EXPECT_EQ(k.button, c.button) << c.key_line;
  // In use but not shown. Even a section without KEY or BUTTON lines claims its slot.
  EXPECT_EQ(k.flags, 1) << c.key_line;
  // The right and bottom edges are positions, not sizes: X 5 + W 10 = 15 and Y 6 + H 20 = 26.
  EXPECT_EQ(k.right, 15);
  EXPECT_EQ(k.bottom, 26);
  EXPECT_EQ(k.u, 3);
}

// Names are matched by case: vk_space is no key name and yields 118, the code of its first letter,
// v. An unknown name with the VK_ prefix yields 0 instead, and so does a mouse button's name given
// as KEY.
INSTANTIATE_TEST_SUITE_P(Ini, IniKeys, ::testing::Values(
    IniKeyCase{"KEY=VK_SPACE\n", 32, 0}, IniKeyCase{"KEY=VK_LEFT\n", 37, 0},
    IniKeyCase{"KEY=vk_space\n", 118, 0}, IniKeyCase{"KEY=A\n", 65, 0},
    IniKeyCase{"KEY=VK_NOSUCHKEY\n", 0, 0}, IniKeyCase{"KEY=MB_LEFT\nBUTTON=MB_LEFT\n", 0, 1},
    IniKeyCase{"BUTTON=MB_RIGHT\n", 0, 2}, IniKeyCase{"BUTTON=left\n", 0, 0}, IniKeyCase{"", 0, 0}));

TEST_F(VirtualKeys, OptionsIniFillsSlotsInOrderAndTheyOutliveInputStart) {
  IniFile ini;
  ASSERT_TRUE(ini.LoadFromString(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\n[IO_BUTTON_0]\nKEY=A\n[IO_BUTTON_1]\nKEY=B\n[IO_BUTTON_2]\nKEY=C\n"));
  // SetUp has already started the input, so it is taken down and reset to get back to the state
  // before a start. Init must then keep the keys that were read ahead of it.
  IO_Shutdown();
  IO_ResetState();
  Input_Service().ReadVirtualKeys(ini);  // before the input starts, as the loader does
  Input_Service().Init();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(VirtualKeys_Table()[i].flags, 1) << i;
    EXPECT_EQ(VirtualKeys_Table()[i].key, 65 + i) << i;
  }
  // This index counts from 0: slots 0 to 2 are taken, so 3 is the first free one. VirtualKey_Add
  // counts from 1 instead.
  EXPECT_EQ(IO_FindFreeVirtualKey(), 3);
}

TEST_F(VirtualKeys, ATouchHeldThreeFramesIsPressedDownDownReleased) {
  ASSERT_EQ(VirtualKey_Add(0, 0, 50, 50, 65), 1);
  VirtualKeys_SetSizes(200, 100, 100, 50);  // GUI at half the window
  struct Expect {
    bool touched, down, pressed, released;
  };
  // Down lags one frame behind pressed: the first touched frame reports only pressed, the next two
  // only down, and the first frame without a touch only released.
  const Expect frames[] = {{true, false, true, false}, {true, true, false, false}, {true, true, false, false},
                           {false, false, false, true}, {false, false, false, false}};
  int i = 0;
  for (const Expect& e : frames) {
    // Window pixel (90, 90) is GUI (45, 45): inside.
    if (e.touched) VirtualKeys_SetTouch(0, true, 90, 90);
    // A touch lasts for one update, so it is set again before each frame that should feel it;
    // leaving the call out is what lifts the finger.
    IO_Update();
    EXPECT_EQ(IO_KeyCheck(65), e.down) << "frame " << i;
    EXPECT_EQ(IO_KeyCheckPressed(65), e.pressed) << "frame " << i;
    EXPECT_EQ(IO_KeyCheckReleased(65), e.released) << "frame " << i;
    ++i;
  }
  VirtualKeys_SetTouch(0, true, 110, 10);  // GUI (55, 5): outside
  IO_Update();
  EXPECT_FALSE(IO_KeyCheckPressed(65));
}

TEST_F(VirtualKeys, AMouseButtonKeyAndSlotsFrom32NeverFiring) {
  // Fills slots 0 to 32 with tiny keys far outside the window, so that none of them can catch the
  // touches below.
  for (int32_t i = 0; i < 33; ++i) VirtualKey_Add(1000, 1000, 1, 1, 0);
  VirtualKey* table = VirtualKeys_Table();
  // The values run flags, number, left, top, right, bottom, width, height, u, v, key, button.
  table[5] = VirtualKey{1, 5, 0, 0, 10, 10, 10, 10, 0, 0, 0, 2};   // right button
  table[32] = VirtualKey{1, 32, 20, 0, 30, 10, 10, 10, 0, 0, 70, 0};  // key F, slot 32
  VirtualKeys_SetTouch(0, true, 5, 5);
  VirtualKeys_SetTouch(1, true, 25, 5);
  IO_Update();
  EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
  // The second touch at (25, 5) does lie within this key's 20 to 30 by 0 to 10, so only its slot
  // number keeps it silent.
  EXPECT_FALSE(IO_KeyCheck(70));
  EXPECT_FALSE(IO_KeyCheckPressed(70));
}

TEST_F(VirtualKeys, GameStateSaveAndLoadRestoreEverySlot) {
  VirtualKey_Add(1, 2, 3, 4, 65);
  VirtualKey_Add(10, 20, 30, 40, 66);
  VirtualKeys_Table()[1].flags |= 2;  // shown
  // Negative edges and a slot far from the others: the width is 7 - (-5) = 12 and the height 8 -
  // (-6) = 14.
  VirtualKeys_Table()[100] = VirtualKey{1, 100, -5, -6, 7, 8, 12, 14, 9, 10, 0, 3};
  Buffer_Standard buffer(64, eBuffer_Grow, 1);
  IO_SaveVirtualKeyState(&buffer);
  // 8 bytes come before the table, then 44 for each of the 128 slots, used or not: 5640 in all,
  // whatever the number of keys.
  EXPECT_EQ(buffer.position, 8 + 128 * 44);
  std::vector<VirtualKey> saved(VirtualKeys_Table(), VirtualKeys_Table() + kVirtualKeySlots);
  IO_ClearVirtualKeys();
  // A marker in the live table: it must survive the read and vanish only when the loaded keys are
  // taken.
  VirtualKeys_Table()[7].number = 99;
  buffer.Seek(eBuffer_SeekStart, 0);
  std::unique_ptr<VirtualKey[]> keys;
  ASSERT_TRUE(IO_ReadVirtualKeyState(&buffer, &keys));
  EXPECT_EQ(VirtualKeys_Table()[7].number, 99) << "reading puts nothing in force";
  IO_TakeVirtualKeyState(std::move(keys));
  for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
    const VirtualKey &a = saved[i], &b = VirtualKeys_Table()[i];
    EXPECT_EQ(std::tie(a.flags, a.number, a.left, a.top, a.right, a.bottom, a.width, a.height, a.u, a.v, a.key,
                       a.button),
              std::tie(b.flags, b.number, b.left, b.top, b.right, b.bottom, b.width, b.height, b.u, b.v, b.key,
                       b.button))
        << "slot " << i;
  }
}

TEST_F(VirtualKeys, ABufferOfAnotherVersionOrCutShortChangesNothing) {
  VirtualKey_Add(1, 2, 3, 4, 65);
  Buffer_Standard saved(64, eBuffer_Grow, 1);
  IO_SaveVirtualKeyState(&saved);
  // With the table empty, a key from the cut save that slipped into slot 0 would show in the flags
  // checked below.
  IO_ClearVirtualKeys();

  Buffer_Standard other(64, eBuffer_Grow, 1);
  GameValue version = Value_Real(850);
  other.Write(eBuffer_S32, &version);
  other.Seek(eBuffer_SeekStart, 0);
  // The first 1000 bytes of a good save: the table is not half-loaded.
  Buffer_Standard cut(1000, eBuffer_Fixed, 1);
  // 1000 bytes hold the 8 in front, 22 whole slots (976 bytes so far) and 24 bytes of the next, so
  // the data ends in the middle of a slot.
  saved.CopyTo(0, 1000, &cut, 0);
  for (Buffer_Standard* bad : {&other, &cut}) {
    std::unique_ptr<VirtualKey[]> keys;
    EXPECT_FALSE(IO_ReadVirtualKeyState(bad, &keys));
    EXPECT_EQ(keys, nullptr);
    // What the loader then takes leaves the table as it was.
    IO_TakeVirtualKeyState(std::move(keys));
    ASSERT_NE(VirtualKeys_Table(), nullptr);
    EXPECT_EQ(VirtualKeys_Table()[0].flags, 0);
  }
}

struct DrawCase {
  int32_t gui_w, gui_h;
  VirtualKeyRect expected;
};

class DrawRects : public VirtualKeys, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawRects, ShownKeysOnlyInWindowPixels) {
  const DrawCase& c = GetParam();
  VirtualKeys_SetSizes(200, 100, c.gui_w, c.gui_h);
  const int32_t hidden = VirtualKey_Add(5, 5, 5, 5, 65);
  const int32_t shown = VirtualKey_Add(0, 0, 100, 50, 66);
  VirtualKey_Show(hidden);
  VirtualKey_Hide(hidden);
  VirtualKey_Show(shown);
  // Key numbers run from 1 to 128, so 0 and 129 lie just outside on either side and must have no
  // effect.
  VirtualKey_Show(0);
  VirtualKey_Show(129);
  const std::vector<VirtualKeyRect> rects = VirtualKeys_DrawRects();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].x1, c.expected.x1);
  EXPECT_EQ(rects[0].y1, c.expected.y1);
  EXPECT_EQ(rects[0].x2, c.expected.x2);
  EXPECT_EQ(rects[0].y2, c.expected.y2);
  // Hiding takes away only the shown bit, 2; the key itself stays in use.
  EXPECT_EQ(VirtualKeys_Table()[hidden - 1].flags, 1);
}

// Corners are scaled by window size over GUI size, each axis by itself. A GUI of 100 by 50 doubles
// them; a width of 400 halves x, 100 * 200 / 400 = 50, while the -1 leaves y as it is.
INSTANTIATE_TEST_SUITE_P(Draw, DrawRects, ::testing::Values(
    DrawCase{-1, -1, {0, 0, 100, 50}}, DrawCase{200, 100, {0, 0, 100, 50}},
    DrawCase{100, 50, {0, 0, 200, 100}}, DrawCase{400, -1, {0, 0, 50, 50}}));

TEST_F(VirtualKeys, AZeroGuiSizeDrawsNothing) {
  VirtualKeys_SetSizes(0, 0, -1, -1);
  VirtualKey_Show(VirtualKey_Add(0, 0, 10, 10, 65));
  EXPECT_TRUE(VirtualKeys_DrawRects().empty());
}

}  // namespace
