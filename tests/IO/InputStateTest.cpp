// The frame step: what the game sees in each frame after a sequence of window
// messages, and the keyboard string's editing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Host/WindowProc.h"
#include "IO/IO.h"
#include "IO/InputService.h"

namespace {

constexpr int32_t kA = 65, kB = 66;

void Frame() { IO_Update(); }

// Messages gather on one side and Frame copies them into the state the game reads. IO_Shutdown
// after each test keeps keys from leaking into the next one.
class InputState : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_Init();
    Frame();  // the first snapshot: later messages are seen normally
  }
  void TearDown() override { IO_Shutdown(); }
};

// One key's three flags and the current and last key, frame by frame.
struct KeyFrame {
  bool down, pressed, released;
  int32_t current, last;
};

// before_frame and expected run in step, one entry per frame, and must have the same length.
struct KeyCase {
  const char* name;
  // Messages before each frame; one entry per frame.
  std::vector<std::function<void()>> before_frame;
  std::vector<KeyFrame> expected;  // for key A
};

std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }

class KeyFrames : public InputState, public ::testing::WithParamInterface<KeyCase> {};

// Plays each frame's messages, takes the snapshot and compares all five answers, so a flag that
// lingers one frame too long is caught as well.
TEST_P(KeyFrames, SeenFrameByFrame) {
  const KeyCase& c = GetParam();
  ASSERT_EQ(c.before_frame.size(), c.expected.size());
  for (size_t i = 0; i < c.expected.size(); ++i) {
    c.before_frame[i]();
    Frame();
    const KeyFrame& e = c.expected[i];
    EXPECT_EQ(IO_KeyCheck(kA), e.down) << c.name << " frame " << i;
    EXPECT_EQ(IO_KeyCheckPressed(kA), e.pressed) << c.name << " frame " << i;
    EXPECT_EQ(IO_KeyCheckReleased(kA), e.released) << c.name << " frame " << i;
    EXPECT_EQ(IO_GetCurrentKey(), e.current) << c.name << " frame " << i;
    EXPECT_EQ(IO_GetLastKey(), e.last) << c.name << " frame " << i;
  }
}

// These build messages to be sent later, from inside the test body. They capture by value because
// their arguments are gone by then.
auto Down(int32_t k, bool repeat = false) { return [=] { IO_OnKeyDown(k, 0, repeat); }; }
auto Up(int32_t k) { return [=] { IO_OnKeyUp(k, 0); }; }
auto Nothing() { return [] {}; }
auto Both(std::function<void()> a, std::function<void()> b) { return [=] { a(); b(); }; }

// A repeat makes its key current and last again without a press: in the third frame of the
// auto-repeat case B goes down first, yet A ends up current. Letting B go sets the current key to
// 0 although A is still down; the code does not fall back to A. The lambda at the end numbers the
// cases, since test names may not contain spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Keys, KeyFrames, ::testing::Values(
    KeyCase{"a tap between frames is pressed and released in one frame, never down",
            {Both(Down(kA), Up(kA)), Nothing()},
            {{false, true, true, 0, kA}, {false, false, false, 0, kA}}},
    KeyCase{"a release and a new press between frames: released, pressed and down",
            {Down(kA), Both(Up(kA), Down(kA)), Nothing()},
            {{true, true, false, kA, kA}, {true, true, true, kA, kA}, {true, false, false, kA, kA}}},
    KeyCase{"held key is pressed once and down throughout",
            {Down(kA), Nothing(), Nothing(), Up(kA), Nothing()},
            {{true, true, false, kA, kA}, {true, false, false, kA, kA}, {true, false, false, kA, kA},
             {false, false, true, 0, kA}, {false, false, false, 0, kA}}},
    KeyCase{"auto-repeat raises no second press",
            {Down(kA), Down(kA, true), Both(Down(kB), Down(kA, true))},
            {{true, true, false, kA, kA}, {true, false, false, kA, kA}, {true, false, false, kA, kA}}},
    KeyCase{"a repeat flag on a fresh key is no press either",
            {Down(kA, true)}, {{true, false, false, kA, kA}}},
    KeyCase{"the second key going up clears the current key, not the last",
            {Both(Down(kA), Down(kB)), Up(kB)},
            {{true, true, false, kB, kB}, {true, false, false, 0, kB}}},
    KeyCase{"codes mapped outside 0..255 are dropped",
            {Both(Down(300), Down(-5))}, {{false, false, false, 0, 0}}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(InputState, AnInputBeforeTheFirstFrameIsDropped) {
  // Starts over without the frame the fixture already ran, because only the first snapshot throws
  // its messages away.
  IO_ResetState();
  IO_Init();
  IO_OnKeyDown(kA, 0, false);
  IO_OnChar('x');
  IO_OnMouseDown(1, 0, 0);
  Frame();
  EXPECT_FALSE(IO_KeyCheck(kA));
  // The typed character and the mouse button are dropped along with the key. The press of B after
  // this frame is kept, so the discard happens once.
  EXPECT_EQ(IO_GetKeyboardString(), "");
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  IO_OnKeyDown(kB, 0, false);
  Frame();
  EXPECT_TRUE(IO_KeyCheckPressed(kB));
}

// A key press in two hops: the window procedure calls the input service it was
// given (the wiring's), and the service writes the input state.
TEST_F(InputState, TheWindowProcedureWritesTheStateThroughTheInputService) {
  // Both sides are compared as IWindowInput pointers, since one object can have different
  // addresses through different base classes.
  ASSERT_EQ(&HostWindow_Input(), static_cast<IWindowInput*>(&Input_Service()));
  // Gives a freshly built event of the wanted kind, so no field is carried over from the previous
  // one.
  auto event = [](WindowEventKind kind) {
    WindowEvent e;
    e.kind = kind;
    return e;
  };
  WindowEvent key = event(WindowEventKind::KeyDown);
  key.key = VK_SHIFT_;
  // The message names only the general shift key; this flag picks the side. The press is recorded
  // under both VK_SHIFT_ and VK_RSHIFT_, and the left code stays up.
  key.right_shift_down = true;
  key.scan_code = 54;
  Window_Proc(key);
  WindowEvent text = event(WindowEventKind::Char);
  text.unit = 'h';
  Window_Proc(text);
  WindowEvent button = event(WindowEventKind::MouseDown);
  button.button = 2;
  Window_Proc(button);
  WindowEvent move = event(WindowEventKind::MouseMove);
  move.x = 7;
  move.y = 9;
  Window_Proc(move);
  WindowEvent wheel = event(WindowEventKind::Wheel);
  wheel.delta = -1;
  EXPECT_EQ(Window_Proc(wheel), 0) << "the turn was recorded";
  Frame();
  EXPECT_TRUE(IO_KeyCheckPressed(VK_SHIFT_));
  EXPECT_TRUE(IO_KeyCheck(VK_RSHIFT_));
  EXPECT_FALSE(IO_KeyCheck(VK_LSHIFT_));
  EXPECT_EQ(IO_GetKeyboardString(), "h");
  EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
  EXPECT_EQ(IO_FrameState().mouse_x, 7);
  EXPECT_TRUE(IO_MouseWheelDown(0));
  // Reuses the same event, so the right-shift flag is still set and the release reaches both
  // codes.
  key.kind = WindowEventKind::KeyUp;
  Window_Proc(key);
  Frame();
  EXPECT_TRUE(IO_KeyCheckReleased(VK_RSHIFT_));
  EXPECT_FALSE(IO_KeyCheck(VK_SHIFT_));
}

// The mapping applies as the message arrives: A is recorded only as B, and asking for A finds
// nothing.
TEST_F(InputState, KeyMapRecordsAKeyUnderItsMappedCode) {
  IO_SetKeyMap(kA, kB);
  IO_OnKeyDown(kA, 0, false);
  Frame();
  EXPECT_FALSE(IO_KeyCheck(kA));
  EXPECT_TRUE(IO_KeyCheck(kB));
  EXPECT_EQ(IO_GetKeyMap(kA), kB);
  EXPECT_EQ(IO_GetKeyMap(300), 300);
  // A source code outside the table cannot be mapped. The call is ignored, and 300 still stands
  // for itself.
  IO_SetKeyMap(300, 5);
  EXPECT_EQ(IO_GetKeyMap(300), 300);
  IO_SetKeyMap(kB, 999);  // a mapping outside the keys drops that key's messages
  IO_OnKeyDown(kB, 0, false);
  Frame();
  EXPECT_FALSE(IO_KeyCheckPressed(kB));
}

TEST_F(InputState, SettersLastAsLongAsThePartSays) {
  IO_OnKeyDown(kA, 0, false);
  Frame();
  // This setter touches the frame side only, so it lasts until the next snapshot.
  IO_SetCurrentKey(kB);
  EXPECT_EQ(IO_GetCurrentKey(), kB);
  Frame();
  EXPECT_EQ(IO_GetCurrentKey(), kA);  // the snapshot replaced it
  // This one writes both sides and so survives the snapshot. It also empties the current key on
  // the message side, which is why the current key is 0 below although A was never released.
  IO_SetLastKey(70);
  EXPECT_EQ(IO_GetLastKey(), 70);
  Frame();
  EXPECT_EQ(IO_GetCurrentKey(), 0);  // setting the last key cleared the message side's current key
  EXPECT_EQ(IO_GetLastKey(), 70);
  IO_SetMouseButton(0, 0);
  IO_SetMouseButton(2, 0);
  // The order is button, then device. 2 is stored, and the later 0 changes nothing.
  EXPECT_EQ(IO_GetMouseButton(0), 2);
  IO_SetMouseButton(0, 0);
  EXPECT_EQ(IO_GetMouseButton(0), 2) << "button 0 is refused";
  IO_SetLastChar(200);
  EXPECT_EQ(IO_GetLastChar(), 200);
  Frame();
  EXPECT_EQ(IO_GetLastChar(), 200) << "the message side keeps it too";
}

TEST_F(InputState, MouseButtonsAndWheel) {
  IO_OnMouseDown(1, 5, 5);
  IO_OnMouseDown(3, 5, 5);
  IO_OnMouseUp(3, 5, 5);
  bool handled = false;
  // handled is how the wheel call tells its caller that the turn was taken; it starts false so the
  // change can be seen.
  IO_OnWheelUp(0, 0, 0, &handled);
  EXPECT_TRUE(handled);
  IO_OnMouseMove(40, 30);
  Frame();
  EXPECT_TRUE(IO_MouseButtonDown(1, 0));
  EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
  EXPECT_FALSE(IO_MouseButtonDown(3, 0));
  EXPECT_TRUE(IO_MouseButtonPressed(3, 0)) << "a click inside one frame is a click";
  EXPECT_TRUE(IO_MouseButtonReleased(3, 0));
  // Releasing button 3 sets the current button to 0 even though button 1 is still down, while the
  // last button stays at 3.
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_EQ(IO_GetLastMouseButton(0), 3);
  EXPECT_TRUE(IO_MouseWheelUp(0));
  EXPECT_FALSE(IO_MouseWheelDown(0));
  EXPECT_EQ(IO_FrameState().mouse_x, 40);
  EXPECT_EQ(IO_FrameState().device_y[0], 30);
  Frame();
  EXPECT_TRUE(IO_MouseButtonDown(1, 0));
  EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
  EXPECT_FALSE(IO_MouseButtonReleased(3, 0));
  EXPECT_FALSE(IO_MouseButtonPressed(3, 0)) << "for that frame only";
  EXPECT_FALSE(IO_MouseWheelUp(0));
  // Window messages feed device 0 only; the other devices must stay empty.
  for (int32_t device = 1; device < kIOMouseDevices; ++device) {
    EXPECT_FALSE(IO_MouseButtonDown(1, device)) << device;
    EXPECT_EQ(IO_GetMouseButton(device), 0) << device;
  }
  // Valid buttons are 1 to 3, so 0, 4 and -1 read as up instead of reaching outside the table.
  for (int32_t bad : {0, 4, -1}) EXPECT_FALSE(IO_MouseButtonDown(bad, 0)) << bad;
  EXPECT_FALSE(IO_MouseButtonDown(1, 5));
  IO_MouseClear(1, 0);
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  // A further snapshot is needed here: had the message side kept the button, this frame would
  // bring it back.
  Frame();
  EXPECT_FALSE(IO_MouseButtonDown(1, 0)) << "cleared on the message side too";
}

TEST_F(InputState, ClearLeavesNothingButAHeldKeyRepeatsBackIn) {
  IO_OnKeyDown(kA, 0, false);
  IO_OnChar('h');
  IO_OnChar('i');
  IO_OnMouseDown(2, 0, 0);
  Frame();
  // Wipes keys, buttons, text and last key on both sides; the frame that follows would restore
  // anything left on the message side.
  IO_Clear();
  Frame();
  EXPECT_FALSE(IO_KeyCheck(kA));
  EXPECT_EQ(IO_GetKeyboardString(), "");
  EXPECT_FALSE(IO_MouseButtonDown(2, 0));
  EXPECT_EQ(IO_GetLastKey(), 0);
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  // A repeat brings back down, current and last but raises no press, so clearing while a key is
  // held does not fire its press event a second time.
  IO_OnKeyDown(kA, 0, true);  // the key is still held and repeats
  Frame();
  EXPECT_TRUE(IO_KeyCheck(kA));
  EXPECT_FALSE(IO_KeyCheckPressed(kA));
  EXPECT_EQ(IO_GetCurrentKey(), kA);
  EXPECT_EQ(IO_GetLastKey(), kA);
  EXPECT_EQ(IO_GetKeyMap(kA), kA) << "clearing leaves the key map";
}

// ---- The keyboard string ----

struct TypingCase {
  const char* name;
  std::string start;        // set through keyboard_string first
  std::u16string typed;     // character messages
  std::string expected;     // keyboard_string in the next frame (UTF-8)
  uint16_t last_char;
};

std::ostream& operator<<(std::ostream& os, const TypingCase& c) { return os << c.name; }

class Typing : public InputState, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, EditsTheString) {
  const TypingCase& c = GetParam();
  // The start text goes in through the setter and the typing follows as messages, so the setter
  // has to reach the message side for the two to join up.
  IO_SetKeyboardString(c.start.c_str());
  for (char16_t unit : c.typed) IO_OnChar(unit);
  Frame();
  EXPECT_EQ(IO_GetKeyboardString(), c.expected) << c.name;
  EXPECT_EQ(IO_GetLastChar(), c.last_char) << c.name;
}

// last_char follows each message, even one that adds no text: backspace on an empty string leaves
// 8. U+0141 is stored whole, as C5 81, but its last char is the low byte 0x41. The surrogate pair
// is kept as two units, each turned into three bytes of its own, instead of one four-byte
// character. The escape literal is split before "b" because b is a hexadecimal digit and would be
// read as part of \x1b.
INSTANTIATE_TEST_SUITE_P(Keyboard, Typing, ::testing::Values(
    TypingCase{"plain letters", "", u"Ab", "Ab", 'b'},
    TypingCase{"backspace removes one", "", u"abc\bd", "abd", 'd'},
    TypingCase{"backspace on empty stays empty", "", u"\b\b", "", 8},
    TypingCase{"control characters are not appended", "", u"a\r\t\x1b" u"b", "ab", 'b'},
    TypingCase{"a character above U+00FF keeps its low byte as last char", "", u"\u0141", "\xC5\x81", 0x41},
    TypingCase{"ten set plus one typed is eleven", "0123456789", u"x", "0123456789x", 'x'},
    TypingCase{"a set string with a surrogate pair keeps both units", "\xF0\x9F\x98\x80", u"", "\xED\xA0\xBD\xED\xB8\x80", 0}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(InputState, TypingIntoAFullStringRestartsFromItsLastUnit) {
  // 1023 typed units: the next character keeps unit 1022 and adds itself.
  std::string text;
  for (int i = 0; i < 1023; ++i) text.push_back(static_cast<char>('a' + i % 26));
  for (char ch : text) IO_OnChar(static_cast<uint16_t>(ch));
  Frame();
  EXPECT_EQ(IO_GetKeyboardString(), text);
  IO_OnChar('Z');
  Frame();
  // With 1023 units the last index is 1022, and 1022 % 26 = 8 makes it 'i', so the new string is
  // "iZ".
  EXPECT_EQ(IO_GetKeyboardString(), std::string(1, text.back()) + "Z");
}

TEST_F(InputState, ASetStringKeepsItsFirst1024Characters) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text.push_back(static_cast<char>('a' + i % 26));
  IO_SetKeyboardString(text.c_str());
  // Readable at once, with no frame in between: the setter writes the frame side as well.
  EXPECT_EQ(IO_GetKeyboardString(), text.substr(0, 1024));
  IO_OnChar('!');
  Frame();
  // Of the 1024 characters kept, only the last survives the next typed one: 1023 % 26 = 9 is 'j',
  // giving "j!".
  EXPECT_EQ(IO_GetKeyboardString(), text.substr(1023, 1) + "!");
  // A null pointer empties the string.
  IO_SetKeyboardString(nullptr);
  EXPECT_EQ(IO_GetKeyboardString(), "");
  EXPECT_EQ(IO_KeyboardStringLength(), 0);
}

TEST_F(InputState, OutOfRangeAccessorsChangeNothing) {
  // 256 is the first code past the table. The getters answer false, and the setters leave the
  // current and last key at 0.
  for (int32_t bad : {-1, 256, 100000}) {
    EXPECT_FALSE(IO_KeyCheck(bad)) << bad;
    EXPECT_FALSE(IO_KeyCheckPressed(bad)) << bad;
    IO_KeyClear(bad);
    IO_SetCurrentKey(bad);
    IO_SetLastKey(bad);
  }
  EXPECT_EQ(IO_GetCurrentKey(), 0);
  EXPECT_EQ(IO_GetLastKey(), 0);
  // Device numbers are checked the same way: 7 and -1 give the empty answer.
  EXPECT_EQ(IO_GetMouseButton(7), 0);
  EXPECT_FALSE(IO_MouseWheelUp(-1));
}

}  // namespace
