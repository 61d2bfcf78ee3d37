// The device and the display: the device's creation with its one fallback,
// the screen texture every frame is drawn into, the frame's begin and end
// with the final blit (letterboxed on request), the device reset, and the
// desktop's display mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Host/DisplayHost.h"
#include "Host/GraphicsDevice.h"

struct D3DTexture;

struct DisplayState {
  PresentParams present;
  uint32_t texture_pool = kPoolDefault;
  D3DTexture* screen = nullptr;
  int32_t logical_w = 0, logical_h = 0;
  int32_t surface_w = 0, surface_h = 0;
  int32_t back_w = 0, back_h = 0;
  int32_t client_w = 0, client_h = 0;
  int32_t screen_w = 0, screen_h = 0;
  int32_t request_w = -1, request_h = -1;
  uint32_t flags = 0;
  uint8_t full_screen = 0, keep_aspect = 0, vsync = 0, plain_interface = 1;
  uint8_t manual_clear = 0;
  int32_t frame_depth = 0;
  uint8_t show_pending = 1;
  int32_t rt_count = 1;
  uint32_t multisample_levels = 0;
  int32_t pending_multisample = 0;
  uint32_t pending_swap = 3;
  int64_t present_time_us = 0;
  bool presented = false;  // a frame has been presented on this device
  bool drawing_enabled = true;
  uint32_t window_colour = 0xFF000000u;  // 0xFF000000 + the script colour 0xBBGGRR
  // The adapter's display mode when the device code enumerated it (window_center).
  int32_t adapter_w = 0, adapter_h = 0;
};
DisplayState& Display_State();

// Installs the host (not owned); null puts back the null host of Host/Null,
// which is also the one at start and after the process reset.
void Display_SetHost(IDisplayHost* host);
IDisplayHost& Display_Host();

// Whether the display has made its device (none before start-up makes it or
// after the release); the drawing calls need not ask, the null device takes them.
bool Display_HasDevice();

bool GR_D3D_Init(int32_t w, int32_t h, uint32_t flags);
bool Graphics_CreateDevice(int32_t w, int32_t h, uint32_t flags);
bool Graphics_Reset();
bool Graphics_ResetDisplay();
bool Graphics_BeginFrame();
bool Graphics_EndFrame(bool present);
void Graphics_BlitScreen();
void Display_LeaveFullScreen();
void Graphics_Release();
void Display_Shutdown();

void Display_SetMultisample(int32_t level);
void Display_SetVsync(bool on);
void Display_GetLetterbox(int32_t* x, int32_t* y);
// The image rectangle inside the back buffer (the letterbox).
void Display_ImageRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h);

int32_t Display_GetWidth();
int32_t Display_GetHeight();
int32_t Display_GetFrequency();
int32_t Display_GetColourDepth();
bool Display_TestSettings(int32_t w, int32_t h, int32_t hz, int32_t bits);
bool Display_ChangeSettings(int32_t w, int32_t h, int32_t hz, int32_t bits);
bool Display_SetSize(int32_t w, int32_t h);
bool Display_SetFrequency(int32_t hz);
bool Display_SetColourDepth(int32_t bits);

// The cursor on the screen; the move happens only while the window has the focus.
int32_t Display_GetMouseX();
int32_t Display_GetMouseY();
void Display_SetMousePos(int32_t x, int32_t y);

// One pixel of the screen texture as 0xBBGGRR (0 when it cannot be read).
uint32_t Graphics_GetPixel(int32_t x, int32_t y);
bool Graphics_ShadersSupported();

// Back to no device (the process reset).
void Display_Reset();
