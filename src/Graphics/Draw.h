// The draw colour and alpha, the untextured 2D primitives behind the draw_*
// built-ins, user-built primitives, the script-level colour arithmetic, pixel
// read-back from the screen and textures, copies between render targets, the
// device viewport and PNG writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct D3DTexture;

// ---- Colours ----
int32_t Colour_AlphaToByte(float alpha);
uint32_t Colour_BGRToARGB(uint32_t colour, int32_t alpha_byte);
uint32_t Colour_ReplaceAlpha(uint32_t argb, int32_t alpha_byte);
void Graphics_SetColour(uint32_t colour);
void Graphics_SetAlpha(float alpha);
uint32_t Graphics_GetColour();
float Graphics_GetAlpha();
uint32_t Graphics_GetDrawColourARGB();
uint32_t Colour_MakeRGB(int32_t r, int32_t g, int32_t b);
uint32_t Colour_Merge(uint32_t a, uint32_t b, float t);
uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t);

struct ColourTriple {
  uint8_t c[3];  // RGB: blue, green, red; HSV: hue, saturation, value
};
void ColourRGB_Make(ColourTriple* triple, int32_t r, int32_t g, int32_t b);
uint32_t ColourRGB_ToColour(const ColourTriple& triple);
void ColourHSV_Make(ColourTriple* triple, int32_t h, int32_t s, int32_t v);
ColourTriple Colour_GetHSV(uint32_t colour);
uint32_t ColourHSV_ToColour(const ColourTriple& hsv);

// ---- Shapes (colours 0xBBGGRR) ----
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(uint32_t colour, float alpha);
void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float w);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          bool outline);
void Draw_Init();
void Draw_SetCirclePrecision(int32_t n);
int32_t Draw_CirclePrecision();
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
// Colours already packed 0xAARRGGBB.
void Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                          bool outline);
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                        bool outline);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min_colour,
                    uint32_t mid_colour, uint32_t max_colour, int32_t direction, bool show_back, bool show_border);

// ---- User primitives ----
constexpr int32_t kPrimitiveVertexLimit = 1001;
// False after "Illegal texture supplied." (texture values: id, -1, or a page-item reference).
bool Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void Draw_PrimitiveEnd();
int32_t Draw_PrimitiveCount();

// ---- Read-back, copies, viewport, PNG ----
// Blocks of w * h pixels in the order blue, green, red, alpha, rows top-down;
// empty when nothing can be read.
std::vector<uint8_t> Graphics_GrabScreen(int32_t limit_w, int32_t limit_h, int32_t x, int32_t y, int32_t w, int32_t h);
std::vector<uint8_t> Graphics_GrabTexture(D3DTexture* record, int32_t x, int32_t y, int32_t w, int32_t h);
std::vector<uint8_t> Graphics_ReadTexture(D3DTexture* record, int32_t x, int32_t y, int32_t w, int32_t h);
int32_t Graphics_CopySurface(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sx,
                             int32_t sy, int32_t w, int32_t h);
void Graphics_SetDeviceViewport(int32_t x, int32_t y, int32_t w, int32_t h);
// pixels: red, green, blue, alpha, rows top-down. The name goes through the save area.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
// The same to a path as given.
bool Graphics_WritePNG(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height);
// Device order to the file's order, in place.
void Graphics_SwapRedBlue(std::vector<uint8_t>* pixels);

// The room rectangle being drawn (per view, or the whole room), against which
// sprites are culled; unbounded until the room drawing sets one.
struct DrawRegion {
  int32_t left, top, right, bottom;
};
void Graphics_SetDrawRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
DrawRegion Graphics_DrawRegion();
