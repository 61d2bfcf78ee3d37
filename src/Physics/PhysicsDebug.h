// Seeing and hearing from the physics engine.
//
// The engine ends the process when one of its internal checks fails, so the
// runner checks every such precondition itself before calling it and skips the
// call when it does not hold (Physics_Check). In debug mode the skipped call is
// reported as a non-fatal run-time error with the condition's text followed by
// one space; otherwise silently.
//
// Drawing goes through a small sink of the runner's drawing primitives in
// pixels (colour, line, triangle, ellipse). No graphics device draws it yet: the
// default sink keeps only the colour; tests install a recording one.
#pragma once

#include <cstdint>

void Physics_InstallAssertReport();
bool Physics_AssertReportInstalled();
// The condition; when it fails and the report is installed, "text " is reported.
bool Physics_Check(bool condition, const char* text);

class IPhysicsDraw {
 public:
  virtual ~IPhysicsDraw() = default;
  // 0xBBGGRR.
  virtual void SetColour(uint32_t colour) = 0;
  virtual uint32_t Colour() const = 0;
  virtual void Line(float x1, float y1, float x2, float y2) = 0;
  virtual void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) = 0;
  virtual void Ellipse(float x1, float y1, float x2, float y2, bool outline) = 0;
};
// Installs the sink (not owned); null puts back the default.
void Physics_SetDraw(IPhysicsDraw* draw);
IPhysicsDraw& Physics_Draw();
bool Physics_DrawInstalled();
// Colour_MakeRGB of 8-bit components.
uint32_t Physics_MakeColour(int32_t r, int32_t g, int32_t b);

// The report uninstalled, the default sink back.
void PhysicsDebug_Reset();
