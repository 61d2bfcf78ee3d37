// The graphic family's registration: one block of the registry, its groups in
// a fixed sequence (the colour group is split around the window and capture
// groups, and the corner-id switch sits between sprites and tiles).
#include "Function/Function_Graphic.h"


void InitGraphicFunctions() {
  RegisterDisplayFunctions();
  RegisterDrawEnableDrawEvent();
  RegisterWindowFunctions();
  RegisterScreenCaptureFunctions();
  RegisterColourFunctions();
  RegisterShapeFunctions();
  RegisterTextureFunctions();
  RegisterTextFunctions();
  RegisterSpriteDrawFunctions();
  RegisterCornerIdFunction();
  RegisterTileFunctions();
  RegisterSurfaceFunctions();
}

