#include "Host/SDL/SDLHost.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "Base/Console.h"
#include "Base/Leaving.h"
#include "Base/WholeFile.h"
#include "Host/WindowProc.h"
#include "Host/Dialog.h"
#include "Host/GL/GLDevice.h"
#include "Host/SDL/SDLDialog.h"
#include "Host/SDL/SDLEvents.h"
#include "Host/ToolWindow.h"
#include "Host/HostWindow.h"

namespace {

constexpr int32_t kWindowEventMessage = 1;

class SDLHost;

// A window without a GL context: its surface takes the pixels we paint.
class SDLToolWindow : public IToolWindow {
 public:
  SDLToolWindow(SDLHost* host, SDL_Window* window) : host_(host), window_(window), id_(SDL_GetWindowID(window)) {}
  ~SDLToolWindow() override;
  uint32_t Id() const override { return id_; }
  void SetCaption(const char* text) override {
    if (window_) SDL_SetWindowTitle(window_, text);
  }
  void Show(bool shown) override;
  void Move(int32_t left, int32_t top) override {
    if (window_) SDL_SetWindowPosition(window_, left, top);
  }
  bool Position(int32_t* left, int32_t* top) override;
  void Present(const uint32_t* pixels, int32_t width, int32_t height) override;
  bool Capture(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) override;
  // The host went first: SDL has destroyed the window with its video.
  void Orphan() {
    host_ = nullptr;
    window_ = nullptr;
  }

 private:
  SDLHost* host_;
  SDL_Window* window_;
  uint32_t id_;
};

class SDLHost : public IDisplayHost, public IWindowBackend {
 public:
  SDLHost() = default;
  ~SDLHost() override;
  bool Open(int32_t w, int32_t h, uint32_t flags, const std::string& caption);

  // IDisplayHost
  bool DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) override;
  const char* AdapterDescription() override { return renderer_.c_str(); }
  std::unique_ptr<IGraphicsDevice> CreateDevice(const PresentParams& params, int32_t* hr) override;
  void ClientSize(int32_t* w, int32_t* h) override { SDL_GetWindowSize(window_, w, h); }
  void ShowWindow() override;
  void PlaceWindow(int32_t client_w, int32_t client_h, bool full_screen, bool keep_position) override;
  bool ChangeDesktopMode(int32_t w, int32_t h, int32_t hz, int32_t bits, bool test_only) override;
  void SetCaption(const char* text) override { SDL_SetWindowTitle(window_, text); }
  void SetCursorShape(int32_t shape) override;
  bool WindowRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
  void MoveWindow(int32_t x, int32_t y) override;
  bool ClientToScreen(int32_t* x, int32_t* y) override;
  bool CursorPosition(int32_t* x, int32_t* y) override;
  void MoveCursor(int32_t x, int32_t y) override { SDL_WarpMouseGlobal(x, y); }
  void ShowCursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
  uint32_t WindowHandle() override;
  std::unique_ptr<IToolWindow> CreateToolWindow(int32_t w, int32_t h, const char* caption) override;
  void ForgetToolWindow(SDLToolWindow* tool) { tools_.erase(tool); }

  // IWindowBackend
  const char* Name() const override { return "sdl"; }
  bool PollMessage(HostMessage* out) override;
  void PostMessage(const HostMessage& message) override { posted_.push_back(message); }
  void DispatchMessage(const HostMessage& message) override;
  bool QuitWaiting() const override;

 private:
  // The tool window whose id an event carries; null for the game's window.
  SDLToolWindow* ToolFor(uint32_t id) const;

  SDL_Window* window_ = nullptr;
  bool video_ = false;
  std::string renderer_;
  std::deque<HostMessage> posted_;
  std::deque<HostMessage> events_;
  std::set<SDLToolWindow*> tools_;
  SDL_Cursor* cursors_[15] = {};
};

SDLToolWindow::~SDLToolWindow() {
  if (host_) host_->ForgetToolWindow(this);
  if (window_) SDL_DestroyWindow(window_);
}

void SDLToolWindow::Show(bool shown) {
  if (!window_) return;
  if (shown) SDL_ShowWindow(window_);
  else SDL_HideWindow(window_);
}

bool SDLToolWindow::Position(int32_t* left, int32_t* top) {
  if (!window_) return false;
  SDL_GetWindowPosition(window_, left, top);
  return true;
}

void SDLToolWindow::Present(const uint32_t* pixels, int32_t width, int32_t height) {
  if (!window_ || !pixels || width <= 0 || height <= 0) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w != width || h != height) SDL_SetWindowSize(window_, width, height);
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->w < width || surface->h < height) return;
  if (SDL_LockSurface(surface) != 0) return;
  SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4, surface->format->format,
                    surface->pixels, surface->pitch);
  SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

bool SDLToolWindow::Capture(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
  if (!surface) return false;
  pixels->assign(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h), 0);
  if (SDL_LockSurface(surface) != 0) return false;
  const int rc = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                                   SDL_PIXELFORMAT_ARGB8888, pixels->data(), surface->w * 4);
  SDL_UnlockSurface(surface);
  *width = surface->w;
  *height = surface->h;
  return rc == 0;
}

namespace {

// Xlib's answer to a lost connection is exit(1): the destructors at exit then
// call SDL and the GL on the dead connection, and Xlib spins in its read for
// ever. The runner says so once and leaves at once instead; nothing after
// this talks to the display.
int OnDisplayLost(void*) {
  RunnerConsole().Output("The connection to the display was lost\n");
  // The saves given before it still reach their files.
  File_AwaitWrites();
  Leaving_RunSteps();
  std::fflush(nullptr);
  _exit(1);
}

void WatchForTheDisplayGoing() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  // The library SDL loaded; nothing when SDL reached the display otherwise.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  using IOErrorHandler = int (*)(void*);
  auto set_handler = reinterpret_cast<IOErrorHandler (*)(IOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_handler != nullptr) set_handler(OnDisplayLost);
  dlclose(xlib);
}

}  // namespace

SDLHost::~SDLHost() {
  for (SDLToolWindow* tool : tools_) {
    SDL_Window* w = SDL_GetWindowFromID(tool->Id());
    if (w) SDL_DestroyWindow(w);
    tool->Orphan();
  }
  if (&HostWindow_Backend() == this) HostWindow_SetBackend(nullptr);
  if (&Dialog_Backend() == &SDLDialog_Instance()) Dialog_SetBackend(nullptr);
  for (SDL_Cursor* cursor : cursors_)
    if (cursor) SDL_FreeCursor(cursor);
  if (window_) SDL_DestroyWindow(window_);
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SDLHost::Open(int32_t w, int32_t h, uint32_t flags, const std::string& caption) {
  // SIGTERM stays the runner's: it arrives as a window close through its own handler.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // With no X display, no Wayland display and no runtime folder there is no
  // desktop to try (SDL's Wayland driver would complain on standard error).
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") &&
      !SDL_getenv("XDG_RUNTIME_DIR"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // No display to open: run on the offscreen driver, as tests and CI do.
    if (SDL_getenv("SDL_VIDEODRIVER")) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  video_ = true;
  WatchForTheDisplayGoing();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The device draws into surfaces of its own and only copies colour to the
  // window: the window's framebuffer needs no depth or stencil of its own.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  int32_t dw = w, dh = h;
  DesktopMode(&dw, &dh, nullptr, nullptr);
  const int32_t cw = std::clamp(w, 1, std::max(dw, 1)), ch = std::clamp(h, 1, std::max(dh, 1));
  Uint32 window_flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (flags & kWindowResizable) window_flags |= SDL_WINDOW_RESIZABLE;
  if (flags & kWindowFullScreen) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cw, ch, window_flags);
  if (!window_) return false;
  SDL_StartTextInput();
  HostWindow_SetBackend(this);
  // Dialogs appear on screen only where someone can see them.
  if (SDLDialog_DisplayVisible()) Dialog_SetBackend(&SDLDialog_Instance());
  return true;
}

bool SDLHost::DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  if (w) *w = mode.w;
  if (h) *h = mode.h;
  if (hz) *hz = mode.refresh_rate;
  if (bits) *bits = static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
  return true;
}

std::unique_ptr<IGraphicsDevice> SDLHost::CreateDevice(const PresentParams& params, int32_t* hr) {
  auto device = GLDevice_Create(window_, params, hr);
  return device;
}

uint32_t SDLHost::WindowHandle() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window_ || SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint32_t>(info.info.x11.window);
#endif
  return 0;
}

void SDLHost::ShowWindow() {
  SDL_ShowWindow(window_);
  SDL_PumpEvents();
}

void SDLHost::PlaceWindow(int32_t client_w, int32_t client_h, bool full_screen, bool keep_position) {
  if (full_screen) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowSize(window_, client_w, client_h);
  if (!keep_position) SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// The request keeps the desktop's current value in every field given as 0 or
// less; it is accepted when the display lists a mode with every field asked
// for. A change applies to the window's full-screen mode.
bool SDLHost::ChangeDesktopMode(int32_t w, int32_t h, int32_t hz, int32_t bits, bool test_only) {
  SDL_DisplayMode current;
  if (SDL_GetDesktopDisplayMode(0, &current) != 0) return false;
  SDL_DisplayMode want = current;
  if (w > 0) want.w = w;
  if (h > 0) want.h = h;
  if (hz > 0) want.refresh_rate = hz;
  const int32_t want_bits = bits > 0 ? bits : -1;
  const auto bits_of = [](const SDL_DisplayMode& m) {
    const int32_t b = static_cast<int32_t>(SDL_BITSPERPIXEL(m.format));
    return b == 24 ? 32 : b;  // a 24-bit mode is a 32-bit one here
  };
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    if (mode.w != want.w || mode.h != want.h) continue;
    if (hz > 0 && mode.refresh_rate != want.refresh_rate) continue;
    if (want_bits > 0 && bits_of(mode) != want_bits) continue;
    if (test_only) return true;
    return SDL_SetWindowDisplayMode(window_, &mode) == 0;
  }
  return false;
}

bool SDLHost::WindowRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  int x = 0, y = 0, w = 0, h = 0, bt = 0, bl = 0, bb = 0, br = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
  // Without a frame manager (or decorations) the frame is the client area.
  if (SDL_GetWindowBordersSize(window_, &bt, &bl, &bb, &br) != 0) bt = bl = bb = br = 0;
  *left = x - bl;
  *top = y - bt;
  *right = x + w + br;
  *bottom = y + h + bb;
  return true;
}

void SDLHost::MoveWindow(int32_t x, int32_t y) {
  int bt = 0, bl = 0, bb = 0, br = 0;
  if (SDL_GetWindowBordersSize(window_, &bt, &bl, &bb, &br) != 0) bt = bl = 0;
  SDL_SetWindowPosition(window_, x + bl, y + bt);
}

bool SDLHost::ClientToScreen(int32_t* x, int32_t* y) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window_, &wx, &wy);
  *x += wx;
  *y += wy;
  return true;
}

bool SDLHost::CursorPosition(int32_t* x, int32_t* y) {
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  *x = gx;
  *y = gy;
  return true;
}

void SDLHost::SetCursorShape(int32_t shape) {
  // The cursor table's order: arrow, none, cross, I-beam, the four sizing
  // arrows, up arrow, wait, hand, no, starting, help, size all. SDL has no
  // up arrow or help cursor: the arrow stands in for both.
  static const SDL_SystemCursor kShapes[15] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,   SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL};
  if (shape < 0 || shape >= 15) return;
  if (shape == 1) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  if (!cursors_[shape]) cursors_[shape] = SDL_CreateSystemCursor(kShapes[shape]);
  if (cursors_[shape]) SDL_SetCursor(cursors_[shape]);
  SDL_ShowCursor(SDL_ENABLE);
}

std::unique_ptr<IToolWindow> SDLHost::CreateToolWindow(int32_t w, int32_t h, const char* caption) {
  // The surface in plain memory: a renderer behind it would make its own GL
  // context current under the game's device.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        std::max(w, 1), std::max(h, 1), SDL_WINDOW_HIDDEN);
  if (!window) return nullptr;
  auto tool = std::make_unique<SDLToolWindow>(this, window);
  tools_.insert(tool.get());
  return tool;
}

SDLToolWindow* SDLHost::ToolFor(uint32_t id) const {
  for (SDLToolWindow* tool : tools_)
    if (tool->Id() == id) return tool;
  return nullptr;
}

// The window an SDL event is for; 0 when it names none.
uint32_t EventWindow(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_WINDOWEVENT: return event.window.windowID;
    default: return 0;
  }
}

bool SDLHost::PollMessage(HostMessage* out) {
  if (!posted_.empty()) {
    *out = posted_.front();
    posted_.pop_front();
    return true;
  }
  SDL_Event event;
  while (events_.empty() && SDL_PollEvent(&event)) {
    std::vector<WindowEvent> made;
    SDLEvents_Translate(event, &made);
    const SDLToolWindow* tool = ToolFor(EventWindow(event));
    for (const WindowEvent& e : made) {
      HostMessage m;
      m.code = kWindowEventMessage;
      m.event = e;
      // A tool window's close button closes that window, not the game.
      if (tool) m.window = tool->Id();
      else if (e.kind == WindowEventKind::Close) m.kind = HostMessageKind::Close;
      events_.push_back(m);
    }
  }
  if (events_.empty()) return false;
  *out = events_.front();
  events_.pop_front();
  return true;
}

void SDLHost::DispatchMessage(const HostMessage& message) {
  if (message.window != 0) {
    HostToolWindow_Dispatch(message);
    return;
  }
  if (message.kind == HostMessageKind::Close) {
    // The closed window is destroyed, and its destruction posts the quit.
    Window_Proc(WindowEvent{WindowEventKind::Close});
    HostMessage quit;
    quit.kind = HostMessageKind::Quit;
    posted_.push_back(quit);
    return;
  }
  if (message.code == kWindowEventMessage) Window_Proc(message.event);
}

bool SDLHost::QuitWaiting() const {
  return std::any_of(posted_.begin(), posted_.end(),
                     [](const HostMessage& m) { return m.kind == HostMessageKind::Quit; });
}

}  // namespace

std::unique_ptr<IDisplayHost> SDLHost_Create(int32_t w, int32_t h, uint32_t flags, const std::string& caption) {
  auto host = std::make_unique<SDLHost>();
  if (!host->Open(w, h, flags, caption)) return nullptr;
  return host;
}

std::unique_ptr<IDisplayHost> HostDisplay_Create(int32_t w, int32_t h, uint32_t flags, const std::string& caption) {
  return SDLHost_Create(w, h, flags, caption);
}
