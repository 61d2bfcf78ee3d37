/*
 * Turns SDL input and window events into the Windows-style events a window procedure expects.
 * SDLEvents_Translate appends zero or more events per SDL event, leaving earlier entries in the
 * list alone. It takes key codes from SDLEvents_VirtualKey and typed text from SDLEvents_Utf16.
 * Keys that make a control character get their Char event here, straight after the KeyDown.
 */
#include "Host/SDL/SDLEvents.h"

namespace {

struct KeyEntry {
  SDL_Keycode key;
  int32_t vk;
};

// Keys outside the letter, digit and function-key ranges. Left and right Shift, Ctrl and Alt share
// one code each, as do both Enter keys; Translate tells the sides apart with separate flags.
constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09}, {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
    {SDLK_PAUSE, 0x13}, {SDLK_CAPSLOCK, 0x14}, {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20},
    {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22}, {SDLK_END, 0x23}, {SDLK_HOME, 0x24},
    {SDLK_LEFT, 0x25}, {SDLK_UP, 0x26}, {SDLK_RIGHT, 0x27}, {SDLK_DOWN, 0x28},
    {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E},
    {SDLK_LGUI, 0x5B}, {SDLK_RGUI, 0x5C}, {SDLK_APPLICATION, 0x5D},
    {SDLK_KP_0, 0x60}, {SDLK_KP_1, 0x61}, {SDLK_KP_2, 0x62}, {SDLK_KP_3, 0x63}, {SDLK_KP_4, 0x64},
    {SDLK_KP_5, 0x65}, {SDLK_KP_6, 0x66}, {SDLK_KP_7, 0x67}, {SDLK_KP_8, 0x68}, {SDLK_KP_9, 0x69},
    {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B}, {SDLK_KP_MINUS, 0x6D}, {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DIVIDE, 0x6F}, {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},
    {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10}, {SDLK_LCTRL, 0x11}, {SDLK_RCTRL, 0x11},
    {SDLK_LALT, 0x12}, {SDLK_RALT, 0x12},
    {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB}, {SDLK_COMMA, 0xBC}, {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE}, {SDLK_SLASH, 0xBF}, {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB},
    {SDLK_BACKSLASH, 0xDC}, {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

// The text unit Windows makes from these keys' own key-downs.
uint16_t ControlUnit(SDL_Keycode key) {
  switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    default: return 0;
  }
}

}  // namespace

int32_t SDLEvents_VirtualKey(SDL_Keycode key, SDL_Scancode) {
  // SDL names letter keys by their lower-case character, while Windows codes use the upper-case
  // one: SDLK_c gives 'A' + 2 = 0x43. F5 likewise gives 0x70 + 4 = 0x74.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
  for (const KeyEntry& entry : kKeys)
    if (entry.key == key) return entry.vk;
  return 0;
}

void SDLEvents_Utf16(const char* text, std::vector<uint16_t>* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    uint32_t cp = 0xFFFD;
    int extra = 0;
    if (*s < 0x80) { cp = *s; }
    else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; extra = 1; }
    else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; extra = 2; }
    else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; extra = 3; }
    else { out->push_back(0xFFFD); ++s; continue; }
    ++s;
    bool bad = false;
    for (int i = 0; i < extra; ++i) {
      // The closing zero byte fails this test too, so a sequence cut short never reads past the
      // end of the text.
      if ((s[i] & 0xC0) != 0x80) { bad = true; break; }
      cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Only the lead byte has been consumed, so the bytes after it are looked at afresh: E2 41
    // gives U+FFFD and then 'A'.
    if (bad) { out->push_back(0xFFFD); continue; }
    s += extra;
    // Code points above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600, giving
    // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out->push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp < 0x10000 && !(cp >= 0xD800 && cp < 0xE000)) {
      out->push_back(static_cast<uint16_t>(cp));
    } else {
      // Reached by encoded surrogates and by values above 0x10FFFF, neither of which is a
      // character.
      out->push_back(0xFFFD);
    }
  }
}

void SDLEvents_Translate(const SDL_Event& event, std::vector<WindowEvent>* out) {
  WindowEvent e;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym& sym = event.key.keysym;
      e.key = SDLEvents_VirtualKey(sym.sym, sym.scancode);
      // A key without a Windows code makes no event at all; text it types still arrives through
      // SDL_TEXTINPUT.
      if (e.key == 0) return;
      e.kind = event.type == SDL_KEYDOWN ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
      e.extended = sym.sym == SDLK_RCTRL || sym.sym == SDLK_RALT;
      e.scan_code = static_cast<uint8_t>(sym.scancode);
      e.repeat = event.key.repeat != 0;
      // The second test covers the right Shift's own release, when the modifier state may no
      // longer include it.
      e.right_shift_down = (sym.mod & KMOD_RSHIFT) != 0 || sym.sym == SDLK_RSHIFT;
      e.alt_down = (sym.mod & KMOD_ALT) != 0;
      e.ctrl_down = (sym.mod & KMOD_CTRL) != 0;
      out->push_back(e);
      if (event.type == SDL_KEYDOWN) {
        // Held keys repeat their Char as well, since each repeated key-down passes here.
        if (const uint16_t unit = ControlUnit(sym.sym)) {
          WindowEvent c;
          c.kind = WindowEventKind::Char;
          c.unit = unit;
          out->push_back(c);
        }
      }
      return;
    }
    case SDL_TEXTINPUT: {
      std::vector<uint16_t> units;
      SDLEvents_Utf16(event.text.text, &units);
      // One Char per UTF-16 unit, so a character outside the basic plane arrives as two events,
      // high surrogate first.
      for (uint16_t unit : units) {
        e.kind = WindowEventKind::Char;
        e.unit = unit;
        out->push_back(e);
      }
      return;
    }
    case SDL_MOUSEMOTION:
      e.kind = WindowEventKind::MouseMove;
      e.x = event.motion.x;
      e.y = event.motion.y;
      out->push_back(e);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint8_t b = event.button.button;
      e.button = b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : b == SDL_BUTTON_MIDDLE ? 3 : 0;
      // Side buttons have no number here and are dropped.
      if (e.button == 0) return;
      e.kind = event.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::MouseDown : WindowEventKind::MouseUp;
      e.x = event.button.x;
      e.y = event.button.y;
      e.clicks = event.button.clicks;
      e.ctrl_down = (SDL_GetModState() & KMOD_CTRL) != 0;
      out->push_back(e);
      return;
    }
    case SDL_MOUSEWHEEL: {
      int32_t y = event.wheel.y;
      // A flipped wheel reports reversed signs; negating restores the usual sense, positive being
      // away from the user. Purely sideways scrolling has y 0 and makes no event.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y == 0) return;
      e.kind = WindowEventKind::Wheel;
      e.delta = y;
      e.ctrl_down = (SDL_GetModState() & KMOD_CTRL) != 0;
      out->push_back(e);
      return;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: e.kind = WindowEventKind::FocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: e.kind = WindowEventKind::FocusLost; break;
        case SDL_WINDOWEVENT_CLOSE: e.kind = WindowEventKind::Close; break;
        default: return;
      }
      out->push_back(e);
      return;
    // Closing the last window can make SDL send both its close event and SDL_QUIT, so the receiver
    // may get Close twice.
    case SDL_QUIT:
      e.kind = WindowEventKind::Close;
      out->push_back(e);
      return;
    default: return;
  }
}
