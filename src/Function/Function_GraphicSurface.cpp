// The surface built-ins (creating, targeting, drawing, reading, copying and
// saving off-screen surfaces) and the screen-capture built-ins (saving the
// screen or part of it, reading screen pixels).
#include <algorithm>
#include <cmath>
#include <vector>

#include "Function/BuiltinArgs.h"
#include "Function/Function_Graphic.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/RunValues.h"

namespace {

// Script built-ins for off-screen surfaces and for capturing the screen. A routine unpacks its
// arguments by position and hands them to the Surface_, Graphics_ or display calls that do the
// work. Drawing, saving, pixel reading and copying first pass the id through SurfaceArg, which
// reports a missing surface, while creating, freeing, measuring and targeting call the surface
// module directly. Pixels come back as a byte vector with four bytes per pixel, and its length is
// compared with the expected size before it is used. The two tables at the end bind script names
// to routines, and the Register functions hand them to the built-in registry.
constexpr const char* kSurfaceMissing = "Trying to use non-existing surface.";
constexpr const char* kSurfaceEmptyName = "Trying to save surface to empty image file name.";
constexpr const char* kScreenEmptyName = "Trying to save screen to empty image file name.";
constexpr const char* kSurfaceBadSize = "Invalid surface dimensions";

// White is passed as the blend colour by the forms that take no colour argument.
constexpr uint32_t kSurfaceWhite = 0xFFFFFF;

// The device's blue, green, red, alpha bytes as 0xAABBGGRR.
uint32_t SurfacePixelValue(const uint8_t* p) {
  // Each byte is widened before shifting, because p[3] << 24 on a plain int could run into the
  // sign bit. Bytes 10 20 30 FF (hex) give 0xFF102030: red 30 lands lowest and blue 10 in the
  // third byte.
  return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[0]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The cast keeps the bit pattern, so a negative argument wraps: -1 becomes 0xFFFFFFFF. The top
// byte is not masked off here.
uint32_t SurfaceArgColour(int argc, const GameValue* args, int i) {
  return static_cast<uint32_t>(Builtin_ArgRounded(argc, args, i));
}

// The surface id of argument i when that surface exists; otherwise reports
// and gives -1.
int32_t SurfaceArg(int argc, const GameValue* args, int i) {
  // Callers test for id < 0 and return at once; the error has been reported by then, so they must
  // not report it again.
  const int32_t id = Builtin_ArgRounded(argc, args, i);
  if (Surface_Exists(id)) return id;
  Builtin_ReportError(kSurfaceMissing);
  return -1;
}

// Converts device pixels to the file's order and writes them through the save area.
void SurfaceWritePng(const char* name, std::vector<uint8_t>* pixels, int32_t w, int32_t h) {
  // The swap happens in place, so the caller's vector is changed and must not be passed through
  // here twice. It has to hold exactly w * h * 4 bytes, which both callers check beforehand.
  Graphics_SwapRedBlue(pixels);
  write_png_file(name, pixels->data(), w, h);
}

// ---- Screen capture ----

BUILTIN_ROUTINE(F_ScreenSave) {
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 0);
  // An empty name is reported and nothing is captured.
  if (!*name) return Builtin_ReportError(kScreenEmptyName);
  GraphicsService_Instance().SaveScreen(name);
}

BUILTIN_ROUTINE(F_ScreenSavePart) {
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 0);
  if (!*name) return Builtin_ReportError(kScreenEmptyName);
  const D3DTexture* screen = Display_State().screen;
  if (!screen) return;
  int32_t x = Builtin_ArgRounded(argc, args, 1), y = Builtin_ArgRounded(argc, args, 2);
  // Sizes are held in 64 bits so that adding a negative offset or subtracting from the limit below
  // cannot overflow.
  int64_t w = Builtin_ArgRounded(argc, args, 3), h = Builtin_ArgRounded(argc, args, 4);
  // Cutting off the part left of the screen shrinks the width before x is reset; the order
  // matters. With x = -10 and w = 100 the result is x = 0 and w = 90.
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  // Clipped to the logical size, and to the back buffer, which holds no more.
  const int64_t limit_w = std::min(Window_GetLogicalWidth(), screen->Width());
  const int64_t limit_h = std::min(Window_GetLogicalHeight(), screen->Height());
  // With a limit of 640, x = 600 and w = 100 leave 40 columns. An x beyond the limit makes w
  // negative, which the next test turns into a silent return.
  w = std::min(w, limit_w - x);
  h = std::min(h, limit_h - y);
  if (w <= 0 || h <= 0) return;
  // Both sizes are now positive and no larger than the limits, so they fit in 32 bits.
  const int32_t cw = static_cast<int32_t>(w), ch = static_cast<int32_t>(h);
  std::vector<uint8_t> pixels =
      Graphics_GrabScreen(static_cast<int32_t>(limit_w), static_cast<int32_t>(limit_h), x, y, cw, ch);
  // A grab that failed or came back with another size writes no file and reports nothing. The
  // factors are widened to size_t before they are multiplied.
  if (pixels.size() != static_cast<size_t>(cw) * static_cast<size_t>(ch) * 4) return;
  SurfaceWritePng(name, &pixels, cw, ch);
}

// The back-buffer pixel under the room position, seen through the current view.
uint32_t ScreenPixelAt(int argc, const GameValue* args) {
  const D3DTexture* screen = Display_State().screen;
  // Without a back buffer the pixel reads as 0, the same value as transparent black.
  if (!screen) return 0;
  int32_t wx = 0, wy = 0;
  View_RoomToWindow(Run_Values().current_view, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                    &wx, &wy);
  // Only positions left of or above the window are rejected here. Past the other edges the outcome
  // rests on the grab: anything but four bytes gives 0.
  if (wx < 0 || wy < 0) return 0;
  // The full back-buffer size is passed as the extent, whereas F_ScreenSavePart uses the smaller
  // of that and the logical size.
  const std::vector<uint8_t> pixel = Graphics_GrabScreen(screen->Width(), screen->Height(), wx, wy, 1, 1);
  return pixel.size() == 4 ? SurfacePixelValue(pixel.data()) : 0;
}

// The mask drops the alpha byte, so 0xFF102030 is returned as 0x102030; the ext form below keeps
// it.
BUILTIN_ROUTINE(F_DrawGetpixel) { Builtin_SetReal(result, ScreenPixelAt(argc, args) & 0xFFFFFFu); }
BUILTIN_ROUTINE(F_DrawGetpixelExt) { Builtin_SetReal(result, ScreenPixelAt(argc, args)); }

// ---- Surfaces ----

BUILTIN_ROUTINE(F_SurfaceCreate) {
  const double w = Builtin_ArgReal(argc, args, 0), h = Builtin_ArgReal(argc, args, 1);
  // The test runs on the unrounded sizes. A width of 0 or -1 is an error and leaves the result
  // unset, but 0.3 passes, rounds to 0 and yields -1 with no message.
  if (w <= 0 || h <= 0) return Builtin_ReportError(kSurfaceBadSize);
  const int32_t iw = Builtin_RoundToInt32(w), ih = Builtin_RoundToInt32(h);
  // A size that rounds to nothing, or past what a texture can hold, makes no
  // render target.
  const bool fits = iw >= 1 && ih >= 1 && iw <= D3DTexture_MaxSize() && ih <= D3DTexture_MaxSize();
  // Scripts see -1 as the id when the size does not fit, and Surface_Create is then not called.
  Builtin_SetReal(result, fits ? Surface_Create(iw, ih) : -1);
}

// The id goes to the surface module unchecked, so this routine reports no error of its own for an
// unknown surface.
BUILTIN_ROUTINE(F_SurfaceFree) { Surface_Free(Builtin_ArgRounded(argc, args, 0)); }
BUILTIN_ROUTINE(F_SurfaceExists) { Builtin_SetBool(result, Surface_Exists(Builtin_ArgRounded(argc, args, 0))); }
BUILTIN_ROUTINE(F_SurfaceGetWidth) { Builtin_SetReal(result, Surface_GetWidth(Builtin_ArgRounded(argc, args, 0))); }
BUILTIN_ROUTINE(F_SurfaceGetHeight) {
  Builtin_SetReal(result, Surface_GetHeight(Builtin_ArgRounded(argc, args, 0)));
}
BUILTIN_ROUTINE(F_SurfaceGetTexture) {
  Builtin_SetReal(result, Surface_GetTexture(Builtin_ArgRounded(argc, args, 0)));
}

BUILTIN_ROUTINE(F_SurfaceSetTarget) {
  Builtin_SetBool(result, Surface_SetTarget(Builtin_ArgRounded(argc, args, 0)));
}
BUILTIN_ROUTINE(F_SurfaceSetTargetExt) {
  Builtin_SetBool(result, Surface_SetTargetExt(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1)));
}
BUILTIN_ROUTINE(F_SurfaceResetTarget) { Builtin_SetBool(result, Surface_ResetTarget()); }

// ---- Drawing surfaces ----

BUILTIN_ROUTINE(F_DrawSurface) {
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  // Positions are floored to whole pixels, so 3.7 becomes 3 and -0.5 becomes -1, not 0. The ext
  // form passes its fractions on.
  Surface_Draw(id, std::floor(Builtin_ArgSingle(argc, args, 1)), std::floor(Builtin_ArgSingle(argc, args, 2)));
}

BUILTIN_ROUTINE(F_DrawSurfaceExt) {
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  // Arguments 1 to 5 are forwarded in script order, followed by colour (6) and alpha (7). The
  // current draw alpha is not consulted.
  Surface_DrawExt(id, Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2),
                  Builtin_ArgSingle(argc, args, 3), Builtin_ArgSingle(argc, args, 4),
                  Builtin_ArgSingle(argc, args, 5), SurfaceArgColour(argc, args, 6),
                  Builtin_ArgSingle(argc, args, 7));
}

// Shared body of both stretched forms. Arguments 0 to 4 mean the same in each; colour and alpha
// come from the caller because only the ext form has them, at 5 and 6.
void SurfaceStretched(int argc, const GameValue* args, uint32_t colour, float alpha) {
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  Surface_DrawStretched(id, Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2),
                        Builtin_ArgSingle(argc, args, 3), Builtin_ArgSingle(argc, args, 4), colour, alpha);
}

BUILTIN_ROUTINE(F_DrawSurfaceStretched) { SurfaceStretched(argc, args, kSurfaceWhite, Graphics_GetAlpha()); }
BUILTIN_ROUTINE(F_DrawSurfaceStretchedExt) {
  SurfaceStretched(argc, args, SurfaceArgColour(argc, args, 5), Builtin_ArgSingle(argc, args, 6));
}

// Arguments 0 to 6 are common to both part forms. Scales, colour and alpha are passed in, since
// only the ext form reads them, from arguments 7 to 10.
void SurfacePart(int argc, const GameValue* args, float xscale, float yscale, uint32_t colour, float alpha) {
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  Surface_DrawPart(id, Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2),
                   Builtin_ArgSingle(argc, args, 3), Builtin_ArgSingle(argc, args, 4),
                   Builtin_ArgSingle(argc, args, 5), Builtin_ArgSingle(argc, args, 6), xscale, yscale, colour,
                   alpha);
}

// The plain form stands for scale 1, white and the current draw alpha.
BUILTIN_ROUTINE(F_DrawSurfacePart) { SurfacePart(argc, args, 1, 1, kSurfaceWhite, Graphics_GetAlpha()); }
BUILTIN_ROUTINE(F_DrawSurfacePartExt) {
  SurfacePart(argc, args, Builtin_ArgSingle(argc, args, 7), Builtin_ArgSingle(argc, args, 8),
              SurfaceArgColour(argc, args, 9), Builtin_ArgSingle(argc, args, 10));
}

BUILTIN_ROUTINE(F_DrawSurfaceGeneral) {
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  float f[9];
  // f[i] holds argument i + 1, so f[0] to f[8] are arguments 1 to 9. The four colours follow at 10
  // to 13 and alpha at 14, making 15 with the id.
  for (int i = 0; i < 9; ++i) f[i] = Builtin_ArgSingle(argc, args, i + 1);
  Surface_DrawGeneral(id, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], SurfaceArgColour(argc, args, 10),
                      SurfaceArgColour(argc, args, 11), SurfaceArgColour(argc, args, 12),
                      SurfaceArgColour(argc, args, 13), Builtin_ArgSingle(argc, args, 14));
}

// Tiled over the current room, from (0, 0) to its size.
void SurfaceTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha) {
  const CRoom* room = Room_Current();
  // With no current room the area to tile is 0 by 0.
  const float room_w = room ? static_cast<float>(room->width) : 0.0f;
  const float room_h = room ? static_cast<float>(room->height) : 0.0f;
  Surface_DrawTiled(id, x, y, xscale, yscale, true, true, 0, 0, room_w, room_h, colour, alpha);
}

BUILTIN_ROUTINE(F_DrawSurfaceTiled) {
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  SurfaceTiled(id, Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2), 1, 1, kSurfaceWhite,
               Graphics_GetAlpha());
}

BUILTIN_ROUTINE(F_DrawSurfaceTiledExt) {
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  SurfaceTiled(id, Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2),
               Builtin_ArgSingle(argc, args, 3), Builtin_ArgSingle(argc, args, 4), SurfaceArgColour(argc, args, 5),
               Builtin_ArgSingle(argc, args, 6));
}

// ---- Saving, reading and copying ----

// Saves the w x h rectangle at (x, y) of the surface; what lies outside it
// stays transparent black.
void SurfaceSave(int argc, const GameValue* args, int32_t x, int32_t y, int32_t w, int32_t h, bool whole) {
  // The surface is checked before the name, so when both are wrong only the missing surface is
  // reported.
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 1);
  if (!*name) return Builtin_ReportError(kSurfaceEmptyName);
  // The whole-surface form passes zeros for w and h, and they are replaced here, once the id is
  // known to exist.
  if (whole) w = Surface_GetWidth(id), h = Surface_GetHeight(id);
  std::vector<uint8_t> pixels;
  if (!Surface_GrabBitmap(id, x, y, w, h, &pixels)) return;
  // The PNG writer is given w and h separately from the bytes, so a buffer of any other length is
  // dropped without writing a file.
  if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return;
  SurfaceWritePng(name, &pixels, w, h);
}

BUILTIN_ROUTINE(F_SurfaceSave) { SurfaceSave(argc, args, 0, 0, 0, 0, true); }
BUILTIN_ROUTINE(F_SurfaceSavePart) {
  SurfaceSave(argc, args, Builtin_ArgRounded(argc, args, 2), Builtin_ArgRounded(argc, args, 3),
              Builtin_ArgRounded(argc, args, 4), Builtin_ArgRounded(argc, args, 5), false);
}

// The pixel at (x, y) of the surface as 0xAABBGGRR; 0 when it cannot be read.
void SurfacePixel(GameValue& result, int argc, const GameValue* args, int32_t x, int32_t y, uint32_t mask) {
  const int32_t id = SurfaceArg(argc, args, 0);
  if (id < 0) return;
  // A missing surface returns before this line and leaves the result untouched. For an existing
  // one, 0 is stored first and replaced only if the grab delivers one full pixel.
  Builtin_SetReal(result, 0);
  std::vector<uint8_t> pixel;
  if (Surface_GrabBitmap(id, x, y, 1, 1, &pixel) && pixel.size() == 4)
    Builtin_SetReal(result, SurfacePixelValue(pixel.data()) & mask);
}

BUILTIN_ROUTINE(F_SurfaceGetpixel) {
  SurfacePixel(result, argc, args, Builtin_ArgRounded(argc, args, 1), Builtin_ArgRounded(argc, args, 2), 0xFFFFFFu);
}
BUILTIN_ROUTINE(F_SurfaceGetpixelExt) {
  // Coordinates pass through single precision before rounding, which can shift them: 1.49999999
  // becomes 1.5 and then rounds to 2.
  const int32_t x = Builtin_RoundToInt32(static_cast<double>(Builtin_ArgSingle(argc, args, 1)));
  const int32_t y = Builtin_RoundToInt32(static_cast<double>(Builtin_ArgSingle(argc, args, 2)));
  SurfacePixel(result, argc, args, x, y, 0xFFFFFFFFu);
}

// Argument order is destination id, destination x and y, source id, then for the part form the
// source x, y, width and height (4 to 7). Both ids are checked before anything is copied.
void SurfaceCopy(int argc, const GameValue* args, bool part) {
  const int32_t dest = SurfaceArg(argc, args, 0);
  if (dest < 0) return;
  const int32_t src = SurfaceArg(argc, args, 3);
  if (src < 0) return;
  const int32_t xs = part ? Builtin_ArgRounded(argc, args, 4) : 0;
  const int32_t ys = part ? Builtin_ArgRounded(argc, args, 5) : 0;
  // The whole-surface form takes its size from the source, not the destination, so this must
  // follow the check on src.
  const int32_t ws = part ? Builtin_ArgRounded(argc, args, 6) : Surface_GetWidth(src);
  const int32_t hs = part ? Builtin_ArgRounded(argc, args, 7) : Surface_GetHeight(src);
  // The copy works on textures, so each surface id is turned into its texture id and then into the
  // texture itself.
  Graphics_CopySurface(Texture_Get(Surface_GetTexture(dest)), Builtin_ArgRounded(argc, args, 1),
                       Builtin_ArgRounded(argc, args, 2), Texture_Get(Surface_GetTexture(src)), xs, ys, ws, hs);
}

BUILTIN_ROUTINE(F_SurfaceCopy) { SurfaceCopy(argc, args, false); }
BUILTIN_ROUTINE(F_SurfaceCopyPart) { SurfaceCopy(argc, args, true); }

// The number in each row is the count of arguments the routine reads, one more than its highest
// index. Change both together.
const BuiltinEntry kScreenCaptureEntries[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetpixel, 2},
    {"draw_getpixel_ext", F_DrawGetpixelExt, 2},
};

// Same layout as above. A new surface routine needs a row here before scripts can reach it by
// name.
const BuiltinEntry kSurfaceEntries[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetpixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetpixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

}  // namespace

// The screen and surface groups are registered separately, so both functions have to be called for
// all of these names to exist.
void RegisterScreenCaptureFunctions() { Builtin_RegisterTable(kScreenCaptureEntries); }
void RegisterSurfaceFunctions() { Builtin_RegisterTable(kSurfaceEntries); }
