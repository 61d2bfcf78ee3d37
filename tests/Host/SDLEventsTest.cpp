/*
 * SDL events are built by hand and pass through two stages: SDLEvents_Translate turns one into
 * zero or more window events, and Window_Proc turns those into calls on the installed input. The
 * first test runs both stages and compares the calls that come out, so a mismatch can come from
 * either. The second looks at the translated events themselves and at the window's focus. No SDL
 * window or video driver is opened, since the events never go through SDL's queue.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Graphics/Window.h"
#include "Host/SDL/SDLEvents.h"

namespace {

// Writes each call down as a line of text, so that one vector comparison checks which calls came,
// their arguments and their order.
class RecordingInput : public IWindowInput {
 public:
  // A nonzero previous state marks a key that was already down, and shows as "repeat".
  void OnKeyDown(int32_t key, uint8_t previous) override {
    calls.push_back("down " + std::to_string(key) + (previous ? " repeat" : ""));
  }
  void OnKeyUp(int32_t key) override { calls.push_back("up " + std::to_string(key)); }
  void OnChar(uint16_t code) override { calls.push_back("char " + std::to_string(code)); }
  void OnMouseDown(int32_t b, int32_t x, int32_t y) override {
    calls.push_back("mdown " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnMouseUp(int32_t b, int32_t x, int32_t y) override {
    calls.push_back("mup " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnMouseMove(int32_t x, int32_t y) override {
    calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  bool OnWheelUp() override { calls.push_back("wheel up"); return true; }
  bool OnWheelDown() override { calls.push_back("wheel down"); return true; }
  std::vector<std::string> calls;
};

SDL_Event KeyEvent(Uint32 type, SDL_Keycode key, SDL_Scancode scan, Uint16 mod = 0, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = scan;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

SDL_Event Text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event is zeroed and the last byte is never written, so the text stays terminated; a longer
  // text would be cut to fit.
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// The direction says whether SDL reports the wheel flipped, in which case a positive y must come
// out as a turn down.
SDL_Event Wheel(int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = direction;
  return e;
}

TEST(SDLEventsTest, EventsBecomeTheWindowProceduresCalls) {
  RecordingInput input;
  HostWindow_SetInput(&input);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 12;
  motion.motion.y = 34;
  struct Case {
    const char* name;
    SDL_Event event;
    std::vector<std::string> calls;
  };
  // Codes expected are virtual keys, not SDL's: SDLK_a is 97 but gives 65. A modifier gives its
  // general code and then its sided one, so left shift is 16, then 160. Backspace, tab, enter and
  // escape also give a character, on key down only. Text arrives as UTF-16 units: the four bytes
  // F0 9F 98 80 are U+1F600, hence the pair 55357, 56832, while a broken byte becomes 65533 and
  // the "(" after it survives. SDL numbers the middle button 2 and the right 3; here they are 3
  // and 2. A wheel turn of -2 is still one call.
  const Case cases[] = {
      {"letter", KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), {"down 65"}},
      {"letter up", KeyEvent(SDL_KEYUP, SDLK_z, SDL_SCANCODE_Z), {"up 90"}},
      {"auto-repeat", KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0, 1), {"down 65 repeat"}},
      {"digit", KeyEvent(SDL_KEYDOWN, SDLK_7, SDL_SCANCODE_7), {"down 55"}},
      {"F12", KeyEvent(SDL_KEYDOWN, SDLK_F12, SDL_SCANCODE_F12), {"down 123"}},
      {"left arrow", KeyEvent(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT), {"down 37"}},
      {"space", KeyEvent(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE), {"down 32"}},
      {"keypad 5", KeyEvent(SDL_KEYDOWN, SDLK_KP_5, SDL_SCANCODE_KP_5), {"down 101"}},
      {"delete", KeyEvent(SDL_KEYDOWN, SDLK_DELETE, SDL_SCANCODE_DELETE), {"down 46"}},
      {"semicolon", KeyEvent(SDL_KEYDOWN, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON), {"down 186"}},
      {"backspace", KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), {"down 8", "char 8"}},
      {"tab", KeyEvent(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB), {"down 9", "char 9"}},
      {"enter", KeyEvent(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN), {"down 13", "char 13"}},
      {"keypad enter", KeyEvent(SDL_KEYDOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), {"down 13", "char 13"}},
      {"escape", KeyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), {"down 27", "char 27"}},
      {"escape up", KeyEvent(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), {"up 27"}},
      {"left shift", KeyEvent(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), {"down 16", "down 160"}},
      {"right shift", KeyEvent(SDL_KEYDOWN, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT), {"down 16", "down 161"}},
      {"right shift up", KeyEvent(SDL_KEYUP, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT), {"up 16", "up 161"}},
      {"left ctrl", KeyEvent(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL), {"down 17", "down 162"}},
      {"right ctrl", KeyEvent(SDL_KEYDOWN, SDLK_RCTRL, SDL_SCANCODE_RCTRL), {"down 17", "down 163"}},
      {"left alt", KeyEvent(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT), {"down 18", "down 164"}},
      {"right alt up", KeyEvent(SDL_KEYUP, SDLK_RALT, SDL_SCANCODE_RALT), {"up 18", "up 165"}},
      {"a key with no code", KeyEvent(SDL_KEYDOWN, SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY), {}},
      {"text", Text("a\xC3\xA9\xE2\x82\xAC"), {"char 97", "char 233", "char 8364"}},
      {"text beyond 16 bits", Text("\xF0\x9F\x98\x80"), {"char 55357", "char 56832"}},
      {"broken text", Text("\xC3("), {"char 65533", "char 40"}},
      {"motion", motion, {"move 12,34"}},
      {"left button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4), {"mdown 1 3,4"}},
      {"right button up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6), {"mup 2 5,6"}},
      {"middle button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 0), {"mdown 3 0,0"}},
      {"side button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 0, 0), {}},
      {"wheel up", Wheel(1), {"wheel up"}},
      {"wheel down", Wheel(-2), {"wheel down"}},
      {"flipped wheel", Wheel(1, SDL_MOUSEWHEEL_FLIPPED), {"wheel down"}},
  };
  for (const Case& c : cases) {
    input.calls.clear();
    // A fresh list for each case, because the translation appends to what it is given.
    std::vector<WindowEvent> events;
    SDLEvents_Translate(c.event, &events);
    // Order matters here: the key event has to reach the input before its character.
    for (const WindowEvent& e : events) Window_Proc(e);
    EXPECT_EQ(input.calls, c.calls) << c.name;
  }
  // The input is local to this test, so it must be uninstalled before it goes out of scope.
  HostWindow_SetInput(nullptr);
}

TEST(SDLEventsTest, FocusAndCloseReachTheWindow) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  std::vector<WindowEvent> events;
  SDLEvents_Translate(e, &events);
  // The same event is reused with only its subtype changed, and its result lands behind the first
  // one in the list.
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDLEvents_Translate(e, &events);
  ASSERT_EQ(events.size(), 2u);
  // Only the focus event is carried through to the window; the close event is checked by its kind
  // alone.
  Window_Proc(events[0]);
  EXPECT_FALSE(Window_HasFocus());
  EXPECT_EQ(events[1].kind, WindowEventKind::Close);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Without this the quit event would be the third entry, and the checks below would look at the
  // old focus event.
  events.clear();
  SDLEvents_Translate(quit, &events);
  ASSERT_EQ(events.size(), 1u);
  // Quitting the application and closing the window end up as the same kind of event.
  EXPECT_EQ(events[0].kind, WindowEventKind::Close);
}

}  // namespace
