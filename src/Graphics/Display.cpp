/*
 * Sets up the display and its one device, frames the drawing and copies the result to the window.
 * GR_D3D_Init limits the size to the desktop and has Graphics_CreateDevice make the device and a
 * screen texture of the logical size. Graphics_BeginFrame makes that texture the render target,
 * and Graphics_EndFrame scales it onto the back buffer through Graphics_BlitScreen and presents
 * it. Changes of size, multisampling, vsync or full screen are stored in the shared DisplayState
 * and reach the device at the next Graphics_Reset. The rest answers questions about the desktop,
 * the mouse and the screen's pixels.
 */
#include "Graphics/Display.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

#include "Base/Timing.h"
#include "Base/Console.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DState.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "Host/Dialog.h"
#include "Base/Flags.h"
#include "Services/Input.h"
#include "Services/Debugger.h"

namespace {

// The display module's state, in one object (Display_Reset puts it back).
struct DisplayModuleState {
  DisplayState display;
  IDisplayHost* host = nullptr;  // null: the host without a window
  // Owns the device; HostDevice_Set is handed a bare pointer to it, so that pointer has to be
  // withdrawn before the device is destroyed.
  std::unique_ptr<IGraphicsDevice> owned_device;
};
DisplayModuleState g_displayModuleState;

void Log(const char* text) { RunnerConsole().Output("%s", text); }

void MessageBox(const std::string& text) { Dialog_MessageBox(Window_GetCaption(), text); }

// The outputs are optional and are filled even when the query fails: a value the host leaves
// unwritten stays at 640, 480, 60 or 32. Callers that must know of a failure have to test the
// result.
bool Desktop(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) {
  int32_t dw = 640, dh = 480, dhz = 60, dbits = 32;
  const bool ok = Display_Host().DesktopMode(&dw, &dh, &dhz, &dbits);
  if (w) *w = dw;
  if (h) *h = dh;
  if (hz) *hz = dhz;
  if (bits) *bits = dbits == 24 ? 32 : dbits;  // a 24-bit desktop is a 32-bit one here
  return ok;
}

// The display's own device: the null one until it makes one.
IGraphicsDevice& Device() {
  return g_displayModuleState.owned_device ? *g_displayModuleState.owned_device : HostDevice_Null();
}

void ClearAll(uint32_t colour) {
  Device().Clear(kClearTarget | kClearZBuffer | kClearStencil, colour, 1.0f, 0);
}

// Sets manual_clear but does not set it back to 0. The intel_clear_quads flag decides first,
// without asking for the adapter; no_adapter_detection then stops the search of its description.
void CheckManualClears() {
  const RunnerFlags& flags = Flags_Process();
  if (flags.intel_clear_quads) {
    g_displayModuleState.display.manual_clear = 1;
    return;
  }
  if (flags.no_adapter_detection) return;
  std::string description = Display_Host().AdapterDescription();
  // Lower case lets "Intel" or "INTEL" match the search below. The cast to unsigned char is needed
  // because tolower is undefined for negative values, which a plain char above 127 may be.
  for (char& c : description) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (description.find("intel") != std::string::npos) {
    g_displayModuleState.display.manual_clear = 1;
    Log("Switching to manual clears\n");
  }
}

void InstallDevice(std::unique_ptr<IGraphicsDevice> device) {
  g_displayModuleState.owned_device = std::move(device);
  HostDevice_Set(g_displayModuleState.owned_device.get());
}

// Replaces the old screen texture, so the caller must not have it bound as a target. It is a
// render target of the exact size with one level, and a failure leaves the screen null.
bool CreateScreenTexture(int32_t w, int32_t h) {
  if (g_displayModuleState.display.screen) D3DTexture_Free(g_displayModuleState.display.screen);
  g_displayModuleState.display.screen = D3DTexture_Create(w, h, 1, true, kTextureFormatARGB);
  return g_displayModuleState.display.screen != nullptr;
}

struct QuadVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The size is passed as the vertex stride and must agree with the vertex format flags: 12 bytes of
// position, 4 of colour and 8 of texture coordinates make 24. Padding would shift the later
// vertices.
static_assert(sizeof(QuadVertex) == 24);

// Done in a frame's wait rather than in a present: a software renderer compiles
// its copy to the window on first use.
void PrepareFirstPresent() {
  Device().PrepareToPresent();
}

DeviceMatrix Identity() {
  DeviceMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

}  // namespace

DisplayState& Display_State() { return g_displayModuleState.display; }
bool Display_HasDevice() { return g_displayModuleState.owned_device != nullptr; }
void Display_SetHost(IDisplayHost* host) { g_displayModuleState.host = host; }
IDisplayHost& Display_Host() { return g_displayModuleState.host != nullptr ? *g_displayModuleState.host : HostDisplay_Null(); }

// The order matters: textures go while their device still exists, and the shared device pointer is
// cleared before the device is destroyed. Replacing the DisplayState also drops the screen
// pointer, whose record D3DTexture_FreeAll has freed by then. The host is forgotten last.
void Display_Reset() {
  RenderTarget_PopAll();
  Texture_DropDeviceTextures();
  D3DTexture_FreeAll();
  HostDevice_Set(nullptr);
  g_displayModuleState.owned_device.reset();
  g_displayModuleState.display = DisplayState{};
  g_displayModuleState.host = nullptr;
}

// Returns false for an unusable colour depth or when no device can be made; the message for the
// user has been shown where there is one.
bool GR_D3D_Init(int32_t w, int32_t h, uint32_t flags) {
  int32_t dw, dh, bits;
  Desktop(&dw, &dh, nullptr, &bits);
  // Each side is limited by itself, so the shape may change: 1600x900 asked for on a 1280x1024
  // desktop becomes 1280x900.
  g_displayModuleState.display.screen_w = std::min(w, dw);
  g_displayModuleState.display.screen_h = std::min(h, dh);
  // Desktop has already turned 24 bits into 32, so a 24-bit desktop passes this test.
  if (bits != 16 && bits != 32) {
    MessageBox("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in "
               "your display properties and run again.");
    return false;
  }
  if (!Graphics_CreateDevice(g_displayModuleState.display.screen_w, g_displayModuleState.display.screen_h, flags)) return false;
  Graphics_ApplyRenderSettings();
  ClearAll(0);
  Graphics_Flush();
  DeviceViewport port;
  port.width = g_displayModuleState.display.surface_w;
  port.height = g_displayModuleState.display.surface_h;
  Device().SetViewport(port);
  // Zero means that no frame is open, so the next Graphics_BeginFrame does its full work.
  g_displayModuleState.display.frame_depth = 0;
  D3DTexture_ResetStateCache();
  Services_Debugger().ProfilerInit();
  return true;
}

// Needs a window and returns false before changing anything when there is none. Both failures to
// make a device or its screen texture are reported to the user in a message box here.
bool Graphics_CreateDevice(int32_t w, int32_t h, uint32_t flags) {
  if (!Display_Host().HasWindow()) return false;
  g_displayModuleState.display.flags = flags;
  g_displayModuleState.display.vsync = (flags & kWindowVsync) != 0;
  g_displayModuleState.display.present.interval = g_displayModuleState.display.vsync ? 0 : 0x80000000u;
  if (flags & kWindowInterpolate) Graphics_SetDefaultInterpolation(true);
  else Graphics_SetDefaultInterpolation(false);
  const bool software = (flags & kWindowSoftwareVertex) || Flags_Process().software_vertex;
  g_displayModuleState.display.keep_aspect = (flags & kWindowKeepAspect) != 0;
  Log("Create D3D9 interface\n");
  g_displayModuleState.display.plain_interface = 1;
  g_displayModuleState.display.texture_pool = kPoolManaged;
  Log("Enumerate Adapters\n");
  Desktop(&g_displayModuleState.display.adapter_w, &g_displayModuleState.display.adapter_h, nullptr, nullptr);
  CheckManualClears();
  int32_t dw, dh;
  g_displayModuleState.display.full_screen = (flags & kWindowFullScreen) != 0;
  Desktop(&dw, &dh, nullptr, nullptr);
  // Full screen ignores the size asked for and takes the desktop's, so the back buffer can be
  // larger than the logical size the screen texture gets below.
  if (g_displayModuleState.display.full_screen) {
    w = dw;
    h = dh;
  }
  RunnerConsole().Output("Selected Resolution: %dx%d\n", w, h);
  Log("Get Current Desktop Display Mode\n");
  if (!Desktop(nullptr, nullptr, nullptr, nullptr)) {
    MessageBox("Failed to retrieve display mode.");
    return false;
  }
  Log("Prepare to create device\n");
  // A reference to the stored parameters, not a copy: the second attempt below and every later
  // Graphics_Reset start from what is written here.
  PresentParams& p = g_displayModuleState.display.present;
  p.back_buffer_width = w;
  p.back_buffer_height = h;
  p.multisample = 0;
  p.swap_effect = 3;
  p.windowed = !g_displayModuleState.display.full_screen;
  p.depth_format = kFormatD24S8;
  g_displayModuleState.display.pending_multisample = 0;
  g_displayModuleState.display.pending_swap = 3;
  RunnerConsole().Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                         software ? "Software vertex processing" : "Hardware vertex processing");
  int32_t hr = kDeviceOk;
  std::unique_ptr<IGraphicsDevice> device = Display_Host().CreateDevice(p, &hr);
  // The second attempt asks for less: a 16-bit depth buffer and the discard swap effect.
  // Graphics_Reset does not write depth_format, so a device made this way keeps D16 through later
  // resets.
  if (!device) {
    p.depth_format = kFormatD16;
    p.swap_effect = 1;
    Log("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
    device = Display_Host().CreateDevice(p, &hr);
    if (!device) {
      MessageBox("Failed to create Direct3D Screen requirements and that your drivers are up-to-date. If your "
                 "graphics card has little memory, try switching your computer to a lower resolution.");
      return false;
    }
  }
  // The window's logical size, read before the device takes it over.
  const int32_t logical_w = Window_GetLogicalWidth() > 0 ? Window_GetLogicalWidth() : w;
  const int32_t logical_h = Window_GetLogicalHeight() > 0 ? Window_GetLogicalHeight() : h;
  InstallDevice(std::move(device));
  const DeviceCaps& caps = Device().Caps();
  g_displayModuleState.display.rt_count = std::clamp(caps.simultaneous_rts, 1, 4);
  Log("Creating screen render target\n");
  g_displayModuleState.display.surface_w = g_displayModuleState.display.logical_w = logical_w;
  g_displayModuleState.display.surface_h = g_displayModuleState.display.logical_h = logical_h;
  g_displayModuleState.display.back_w = w;
  g_displayModuleState.display.back_h = h;
  if (!CreateScreenTexture(g_displayModuleState.display.logical_w, g_displayModuleState.display.logical_h)) {
    char text[160];
    std::snprintf(text, sizeof text, "Unable to create a screen that is %d x %d - please ensure settings are correct",
                  w, h);
    MessageBox(text);
    return false;
  }
  Log("Get Device Caps\n");
  // The mask has one bit per supported level, at the position of the level itself: support for 2
  // and 4 gives 4 + 16 = 20. Bits 0 and 1 stay clear.
  g_displayModuleState.display.multisample_levels = 0;
  for (int32_t level : {2, 4, 8, 16})
    if (Device().MultisampleSupported(level)) g_displayModuleState.display.multisample_levels |= 1u << level;
  // A negative width means that no new size is requested; Graphics_Reset tests for it and puts -1
  // back once a request has been carried out.
  g_displayModuleState.display.request_w = g_displayModuleState.display.request_h = -1;
  Timing_AddIdleWork(PrepareFirstPresent);
  VertexPool_Warm();
  Log("Graphics initialisation end...\n");
  return true;
}

// Nothing reaches the device until Graphics_Reset. Levels other than 2, 4, 8 and 16 turn
// multisampling off, so 3 gives 0. The swap effect changes along with it because Direct3D 9 allows
// multisampling only with discard (1), not with copy (3).
void Display_SetMultisample(int32_t level) {
  const bool ok = level == 2 || level == 4 || level == 8 || level == 16;
  g_displayModuleState.display.pending_multisample = ok ? level : 0;
  g_displayModuleState.display.pending_swap = ok ? 1 : 3;
}

// Takes effect at the next Graphics_Reset, which works out the present interval from it.
void Display_SetVsync(bool on) { g_displayModuleState.display.vsync = on; }

// Applies the pending settings to the existing device. Targets are released and the screen texture
// is freed first, because a Direct3D 9 reset fails while resources in the default pool, such as
// render targets, are still alive. The texture is made again afterwards.
bool Graphics_Reset() {
  Log("--Reset Begin\n");
  Log("Restore Target\n");
  RenderTarget_PopAll();
  // Nothing to reset before the device is made.
  if (!Display_HasDevice()) return false;
  IGraphicsDevice& device = Device();
  Log("Check Display Mode\n");
  if (!Desktop(nullptr, nullptr, nullptr, nullptr)) return false;
  // Support is checked here because Display_SetMultisample accepts a level without asking the
  // device. An unsupported one falls back to none, with the copy swap effect.
  if (g_displayModuleState.display.pending_multisample != 0 && !device.MultisampleSupported(g_displayModuleState.display.pending_multisample)) {
    g_displayModuleState.display.pending_multisample = 0;
    g_displayModuleState.display.pending_swap = 3;
  }
  PresentParams& p = g_displayModuleState.display.present;
  p.interval = g_displayModuleState.display.vsync ? 0 : 0x80000000u;
  Log("Free Screen Texture\n");
  // The size has to be read before the record is freed: it is the size to recreate when no new one
  // was requested.
  int32_t old_w = -1, old_h = -1;
  const bool had_screen = g_displayModuleState.display.screen != nullptr;
  if (had_screen) {
    old_w = g_displayModuleState.display.screen->Width();
    old_h = g_displayModuleState.display.screen->Height();
    D3DTexture_Free(g_displayModuleState.display.screen);
    g_displayModuleState.display.screen = nullptr;
  }
  Log("Toggle Fullscreen/windowed mode settings\n");
  // The back buffer size comes from the request if there is one, else from the old screen texture,
  // else from the last back buffer. Full screen then overrides it with the desktop's size.
  const bool request = g_displayModuleState.display.request_w >= 0;
  int32_t bw = request ? g_displayModuleState.display.request_w : old_w;
  int32_t bh = request ? g_displayModuleState.display.request_h : old_h;
  if (bw <= 0 || bh <= 0) {
    bw = g_displayModuleState.display.back_w;
    bh = g_displayModuleState.display.back_h;
  }
  p.windowed = !g_displayModuleState.display.full_screen;
  if (g_displayModuleState.display.full_screen) Desktop(&bw, &bh, nullptr, nullptr);
  p.back_buffer_width = bw;
  p.back_buffer_height = bh;
  p.multisample = g_displayModuleState.display.pending_multisample;
  p.swap_effect = g_displayModuleState.display.pending_swap;
  Log("Execute Reset()\n");
  int32_t hr = device.Reset(p);
  // One more try with the plainest settings. They are also written to the pending fields, so a
  // later reset does not ask again for the combination that failed.
  if (hr != kDeviceOk) {
    RunnerConsole().Output("Reset() Failed: %X\n", static_cast<uint32_t>(hr));
    p.swap_effect = g_displayModuleState.display.pending_swap = 1;
    p.multisample = g_displayModuleState.display.pending_multisample = 0;
    Log("Change SWAP+Multisample type effect, try Reset() again\n");
    if (device.Reset(p) != kDeviceOk) return false;
  }
  g_displayModuleState.display.back_w = bw;
  g_displayModuleState.display.back_h = bh;
  if (request) {
    g_displayModuleState.display.surface_w = g_displayModuleState.display.request_w;
    g_displayModuleState.display.surface_h = g_displayModuleState.display.request_h;
  }
  if (!g_displayModuleState.display.full_screen) {
    Log("WindowedMode: Setup window prefs\n");
    if (request) {
      g_displayModuleState.display.logical_w = g_displayModuleState.display.request_w;
      g_displayModuleState.display.logical_h = g_displayModuleState.display.request_h;
    }
    // In a window the client area and back buffer are recorded at the logical size. In full screen
    // the request changes the logical size alone, and the back buffer stays at the desktop's size.
    g_displayModuleState.display.client_w = g_displayModuleState.display.back_w = g_displayModuleState.display.logical_w;
    g_displayModuleState.display.client_h = g_displayModuleState.display.back_h = g_displayModuleState.display.logical_h;
    Display_Host().PlaceWindow(g_displayModuleState.display.logical_w, g_displayModuleState.display.logical_h, false, Window_KeepPosition());
    // The wish to keep the window's position holds for one placement, so it is cleared once used.
    Window_ClearKeepPosition();
  } else {
    if (request) {
      g_displayModuleState.display.logical_w = g_displayModuleState.display.request_w;
      g_displayModuleState.display.logical_h = g_displayModuleState.display.request_h;
    }
    Display_Host().PlaceWindow(bw, bh, true, false);
  }
  if (had_screen) {
    Log("Recreate screen texture\n");
    CreateScreenTexture(request ? g_displayModuleState.display.request_w : old_w, request ? g_displayModuleState.display.request_h : old_h);
    // A reset in the middle of a frame emptied the target stack above. The new screen texture has
    // to become the target again, or the rest of the frame would be drawn elsewhere.
    if (g_displayModuleState.display.frame_depth > 0 && g_displayModuleState.display.screen) {
      RenderTarget_Push();
      RenderTarget_Set(0, g_displayModuleState.display.screen);
    }
  }
  ClearAll(0);
  g_displayModuleState.display.request_w = g_displayModuleState.display.request_h = -1;
  Log("--Reset End\n");
  Graphics_ApplyRenderSettings();
  return true;
}

// Frees the window's surfaces before the reset, which Graphics_Reset does not do by itself. Used
// by Graphics_BeginFrame when the device asks for a reset.
bool Graphics_ResetDisplay() {
  Log("Free all surfaces\n");
  Window_FreeSurfaces();
  Log("Graphics::Reset()\n");
  if (!Graphics_Reset()) return false;
  Log("Graphics::Clear()\n");
  ClearAll(0);
  Log("D3D Settings Init\n");
  Graphics_ApplyRenderSettings();
  return true;
}

bool Graphics_BeginFrame() {
  // No frame before the device is made.
  if (!Display_HasDevice()) return false;
  IGraphicsDevice& device = Device();
  // A frame is already open. Calling again is harmless and does not push a second target.
  if (g_displayModuleState.display.frame_depth != 0) return true;
  const int32_t level = device.TestCooperativeLevel();
  // A device that is ready to be reset is reset here. One that is still lost is left alone while
  // plain_interface is set, as Graphics_CreateDevice does. This comes before BeginScene because a
  // reset must not fall inside a scene.
  if (level == kDeviceNotReset || (level == kDeviceLost && !g_displayModuleState.display.plain_interface)) Graphics_ResetDisplay();
  device.BeginScene();
  RenderTarget_PopAll();
  RenderTarget_Push();
  if (g_displayModuleState.display.screen) RenderTarget_Set(0, g_displayModuleState.display.screen);
  Display_Host().ClientSize(&g_displayModuleState.display.client_w, &g_displayModuleState.display.client_h);
  Services_Debugger().ProfilerStartFrame();
  g_displayModuleState.display.frame_depth = 1;
  return true;
}

// Gives the part of the back buffer that the screen image covers. Without keep_aspect, or without
// a logical size, that is the whole buffer, stretched.
void Display_ImageRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  const int32_t bbw = g_displayModuleState.display.back_w, bbh = g_displayModuleState.display.back_h;
  *x = 0;
  *y = 0;
  *w = bbw;
  *h = bbh;
  if (!g_displayModuleState.display.keep_aspect || g_displayModuleState.display.logical_w <= 0 || g_displayModuleState.display.logical_h <= 0) return;
  const float a = static_cast<float>(g_displayModuleState.display.logical_w) / static_cast<float>(g_displayModuleState.display.logical_h);
  const float width_over_a = static_cast<float>(bbw) / a;
  // A buffer too tall gets bars above and below: 1280x720 in 1920x1200 gives height 1920 * 720 /
  // 1280 = 1080 and y = 60. One too wide gets them at the sides: 640x480 in 1920x1080 gives width
  // 1440 and x = 240. The 64-bit product keeps large sizes from overflowing.
  if (static_cast<float>(bbh) > width_over_a) {
    *h = static_cast<int32_t>(static_cast<int64_t>(bbw) * g_displayModuleState.display.logical_h / g_displayModuleState.display.logical_w);
    *y = (bbh - *h) / 2;
  } else if (width_over_a > static_cast<float>(bbh)) {
    *w = static_cast<int32_t>(static_cast<float>(bbh) * a);
    *x = (bbw - *w) / 2;
  }
}

// The bars' offset alone, worked out in floats and cut to an integer once. It can be a pixel less
// than in Display_ImageRect, which cuts the size first: 300x200 in 100x100 gives 16 here (16.67)
// and 17 there.
void Display_GetLetterbox(int32_t* x, int32_t* y) {
  *x = 0;
  *y = 0;
  if (!g_displayModuleState.display.keep_aspect || g_displayModuleState.display.logical_w <= 0 || g_displayModuleState.display.logical_h <= 0) return;
  const float a = static_cast<float>(g_displayModuleState.display.logical_w) / static_cast<float>(g_displayModuleState.display.logical_h);
  const float bbw = static_cast<float>(g_displayModuleState.display.back_w), bbh = static_cast<float>(g_displayModuleState.display.back_h);
  if (bbh > bbw / a)
    *y = static_cast<int32_t>((bbh - static_cast<float>(g_displayModuleState.display.logical_h) / g_displayModuleState.display.logical_w * bbw) * 0.5f);
  else
    *x = static_cast<int32_t>((bbw - bbh * a) * 0.5f);
}

namespace {

// When the screen covers the back buffer pixel for pixel and the states
// would draw it unchanged, its pixels are copied: on a software renderer the
// drawn quad costs as much as a frame of sprites.
bool ScreenCopiedToBackBuffer(IGraphicsDevice& device) {
  int32_t x, y, w, h;
  Display_ImageRect(&x, &y, &w, &h);
  // A plain copy cannot scale or leave bars, so the image must fill the back buffer and the
  // texture must have that same size. The caller makes sure that the screen is not null.
  if (x != 0 || y != 0 || w != g_displayModuleState.display.back_w || h != g_displayModuleState.display.back_h || g_displayModuleState.display.screen->Width() != w ||
      g_displayModuleState.display.screen->Height() != h)
    return false;
  struct Neutral {
    uint32_t state, value;
  };
  // No depth or stencil test, culling, alpha test, fog or blending; every channel written.
  static constexpr Neutral kNeutral[] = {{D3DRS_ZENABLE, 0},          {D3DRS_STENCILENABLE, 0}, {D3DRS_CULLMODE, 1},
                                         {D3DRS_ALPHATESTENABLE, 0},  {D3DRS_FOGENABLE, 0},     {D3DRS_ALPHABLENDENABLE, 0},
                                         {D3DRS_COLORWRITEENABLE, 15}, {D3DRS_FILLMODE, 3}};
  for (const Neutral& n : kNeutral)
    if (D3DState_Get(n.state) != n.value) return false;
  // The depth and stencil are cleared as before; the colour is all replaced.
  device.Clear(kClearZBuffer | kClearStencil, g_displayModuleState.display.window_colour, 1.0f, 0);
  // A failed copy returns false, and the caller then clears everything and draws the quad instead.
  return device.StretchRect(g_displayModuleState.display.screen->surface, device.BackBuffer()) == kDeviceOk;
}

}  // namespace

// Draws into whatever target is current, so Graphics_EndFrame sets the back buffer first. Both
// ways out put back the interpolation and set state 12 to 1 before the states are forced onto the
// device.
void Graphics_BlitScreen() {
  // The screen texture is made with the device and goes with it.
  if (!g_displayModuleState.display.screen) return;
  IGraphicsDevice& device = Device();
  // Sprites still batched belong to the screen texture's content and must go out under the old
  // states, before those are changed for the copy.
  Graphics_Flush();
  const bool saved_interpolation = Graphics_GetInterpolation();
  const int32_t saved_w = g_displayModuleState.display.logical_w, saved_h = g_displayModuleState.display.logical_h;
  const float bbw = static_cast<float>(g_displayModuleState.display.back_w), bbh = static_cast<float>(g_displayModuleState.display.back_h);
  RenderState_Set(12, 0);
  // The image is smoothed when drawing_enabled and the default interpolation are both set; what a
  // script last chose for its own drawing does not count here.
  Graphics_SetInterpolationExt(0, g_displayModuleState.display.drawing_enabled && Graphics_GetDefaultInterpolation());
  Graphics_Flush();
  if (ScreenCopiedToBackBuffer(device)) {
    Graphics_SetInterpolationExt(0, saved_interpolation);
    RenderState_Set(12, 1);
    RenderState_ForceApply();
    return;
  }
  ClearAll(g_displayModuleState.display.window_colour);
  DeviceMatrix view = Identity();
  // Moves the origin to the middle of the back buffer, so that x from 0 to 1920 becomes -960 to
  // 960. The 16000 puts the quad, drawn at z 0, about halfway between the planes at 1 and 32000.
  view.m[12] = -bbw / 2;
  view.m[13] = -bbh / 2;
  view.m[14] = 16000.0f;
  DeviceMatrix projection{};
  // Scales the centred pixels to the range -1 to 1: with a width of 1920, -960 * 2 / 1920 = -1.
  // The height is negated because pixel rows count downwards while clip space points up.
  projection.m[0] = 2.0f / bbw;
  projection.m[5] = 2.0f / -bbh;
  projection.m[10] = 1.0f / (32000.0f - 1.0f);
  projection.m[14] = 1.0f / (1.0f - 32000.0f);
  projection.m[15] = 1.0f;
  // Shifts the image by half a logical pixel to the left and up, as clip space is 2 wide: 1/640 of
  // it is half of one of 640 columns. Direct3D 9 puts pixel centres on whole coordinates and texel
  // centres on halves.
  projection.m[12] -= 1.0f / static_cast<float>(saved_w);
  projection.m[13] += 1.0f / static_cast<float>(saved_h);
  device.SetTransform(kTransformWorld, Identity());
  device.SetTransform(kTransformView, view);
  device.SetTransform(kTransformProjection, projection);
  DeviceViewport port;
  port.width = g_displayModuleState.display.back_w;
  port.height = g_displayModuleState.display.back_h;
  device.SetViewport(port);
  int32_t x, y, w, h;
  Display_ImageRect(&x, &y, &w, &h);
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  const float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h);
  // Strip order: top left, top right, bottom left, bottom right, so four vertices make the two
  // triangles.
  const QuadVertex quad[4] = {{x0, y0, 0, 0xFFFFFFFFu, 0, 0}, {x1, y0, 0, 0xFFFFFFFFu, 1, 0},
                              {x0, y1, 0, 0xFFFFFFFFu, 0, 1}, {x1, y1, 0, 0xFFFFFFFFu, 1, 1}};
  D3DTexture_Bind(0, g_displayModuleState.display.screen);
  D3DState_SetStageBlend(true);
  device.DrawPrimitiveUP(kPrimTriangleStrip, 2, quad, sizeof(QuadVertex), kFvfXYZ | kFvfDiffuse | kFvfTex1);
  Graphics_SetInterpolationExt(0, saved_interpolation);
  RenderState_Set(12, 1);
  g_displayModuleState.display.logical_w = saved_w;
  g_displayModuleState.display.logical_h = saved_h;
  RenderState_ForceApply();
}

// Closing the frame and presenting are separate. With present false the frame is closed without
// being shown, and with no frame open a present still happens.
bool Graphics_EndFrame(bool present) {
  // No frame to end before the device is made.
  if (!Display_HasDevice()) return false;
  IGraphicsDevice& device = Device();
  if (g_displayModuleState.display.frame_depth == 1) {
    Graphics_Flush();
    Services_Debugger().DrawOverlay();
    // Marks the frame closed, so a second call skips this block and Graphics_BeginFrame can open a
    // new one.
    g_displayModuleState.display.frame_depth = 0;
    Graphics_Flush();
    // A surface left as the target by a script must not receive the blit: the
    // back buffer is the target whatever the stack holds.
    RenderTarget_PopAll();
    device.SetRenderTarget(0, device.BackBuffer());
    device.SetDepthStencil(device.AutoDepthStencil());
    Graphics_BlitScreen();
    Graphics_Flush();
    VertexPool_NextFrame();
    device.EndScene();
    RenderTarget_PopAll();
  }
  if (present) {
    // The window is held back until there is something to present, so it does not appear empty
    // beforehand.
    if (g_displayModuleState.display.show_pending) {
      Display_Host().ShowWindow();
      g_displayModuleState.display.show_pending = 0;
    }
    // Times the present call alone, without the drawing before it.
    const auto start = std::chrono::steady_clock::now();
    device.Present();
    g_displayModuleState.display.presented = true;
    g_displayModuleState.display.present_time_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  }
  return true;
}

// Shows a window still held back, even when the display is not in full screen.
void Display_LeaveFullScreen() {
  if (g_displayModuleState.display.show_pending && Display_Host().HasWindow()) {
    Display_Host().ShowWindow();
    g_displayModuleState.display.show_pending = 0;
  }
  if (!g_displayModuleState.display.full_screen) return;
  // Has to be cleared before Graphics_Reset, which reads it to choose windowed mode and the size.
  g_displayModuleState.display.full_screen = 0;
  // Remembered first because Graphics_EndFrame sets the depth to 0. An open frame is closed
  // without a present, since the reset must happen outside a scene, and is opened again
  // afterwards.
  const bool in_frame = g_displayModuleState.display.frame_depth > 0;
  if (in_frame) Graphics_EndFrame(false);
  Graphics_Reset();
  if (in_frame) Graphics_BeginFrame();
}

// Unlike Display_Reset, this keeps the host and the other settings. The screen pointer is cleared
// by hand because D3DTexture_FreeAll frees its record. With the device gone, beginning or ending a
// frame and Graphics_Reset return false.
void Graphics_Release() {
  RenderTarget_PopAll();
  Texture_DropDeviceTextures();
  D3DTexture_FreeAll();
  g_displayModuleState.display.screen = nullptr;
  g_displayModuleState.display.presented = false;
  HostDevice_Set(nullptr);
  g_displayModuleState.owned_device.reset();
}

void Display_Shutdown() {
  Services_Debugger().PrintFrameRates();
  if (g_displayModuleState.display.screen) D3DTexture_Free(g_displayModuleState.display.screen);
  g_displayModuleState.display.screen = nullptr;
}

// The result of the query is ignored, so when it fails the width is normally Desktop's 640, and
// the height below 480. The frequency and colour depth give -1 instead.
int32_t Display_GetWidth() {
  int32_t w;
  Desktop(&w, nullptr, nullptr, nullptr);
  return w;
}
int32_t Display_GetHeight() {
  int32_t h;
  Desktop(nullptr, &h, nullptr, nullptr);
  return h;
}
int32_t Display_GetFrequency() {
  int32_t hz;
  return Desktop(nullptr, nullptr, &hz, nullptr) ? hz : -1;
}
int32_t Display_GetColourDepth() {
  int32_t bits;
  return Desktop(nullptr, nullptr, nullptr, &bits) ? bits : -1;
}

// The last argument makes the difference between trying a mode (true) and switching to it (false,
// below).
bool Display_TestSettings(int32_t w, int32_t h, int32_t hz, int32_t bits) {
  return Display_Host().ChangeDesktopMode(w, h, hz, bits, true);
}
bool Display_ChangeSettings(int32_t w, int32_t h, int32_t hz, int32_t bits) {
  return Display_Host().ChangeDesktopMode(w, h, hz, bits, false);
}
// This and the next two setters pass 0 for the parts of the mode they were not asked to change.
bool Display_SetSize(int32_t w, int32_t h) { return Display_ChangeSettings(w, h, 0, 0); }
bool Display_SetFrequency(int32_t hz) { return Display_ChangeSettings(0, 0, hz, 0); }
bool Display_SetColourDepth(int32_t bits) { return Display_ChangeSettings(0, 0, 0, bits); }

// The host's cursor comes first and the input service stands in when the host has none to give. If
// neither writes a position, the answer is 0.
int32_t Display_GetMouseX() {
  int32_t x = 0, y = 0;
  if (!Display_Host().CursorPosition(&x, &y)) Services_Input().CursorPosition(&x, &y);
  return x;
}
int32_t Display_GetMouseY() {
  int32_t x = 0, y = 0;
  if (!Display_Host().CursorPosition(&x, &y)) Services_Input().CursorPosition(&x, &y);
  return y;
}
void Display_SetMousePos(int32_t x, int32_t y) {
  // Without the focus the pointer belongs to another program, so it is left where it is.
  if (Window_HasFocus()) Display_Host().MoveCursor(x, y);
}

// Reads the screen texture, not the window, after sending out batched drawing so that it counts. A
// missing screen or a failed read gives 0, which looks the same as black.
uint32_t Graphics_GetPixel(int32_t x, int32_t y) {
  if (!g_displayModuleState.display.screen) return 0;
  Graphics_Flush();
  std::vector<uint8_t> pixel;
  if (Device().ReadPixels(g_displayModuleState.display.screen->surface, x, y, 1, 1, &pixel) != kDeviceOk) return 0;
  // The bytes arrive as blue, green, red, and red goes into the lowest byte of the result: 10 20
  // 30 in hex becomes 0x102030. The alpha byte is dropped.
  return static_cast<uint32_t>(pixel[2]) | (static_cast<uint32_t>(pixel[1]) << 8) |
         (static_cast<uint32_t>(pixel[0]) << 16);
}

bool Graphics_ShadersSupported() {
  const DeviceCaps& caps = Device().Caps();
  // The low 16 bits of a Direct3D shader version hold major and minor, one byte each: 3.0 is 0x300
  // and passes, 1.4 is 0x104 and does not. Both kinds of shader must reach 2.0.
  return (caps.vertex_shader_version & 0xFFFF) >= 0x200 && (caps.pixel_shader_version & 0xFFFF) >= 0x200;
}
