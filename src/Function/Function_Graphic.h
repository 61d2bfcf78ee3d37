// The graphic family's built-ins: display and window, colours and draw state,
// shapes and primitives, textures, text, sprite and background drawing, tiles,
// surfaces and screen capture. The family registers as one block, its groups
// in a fixed sequence; each group lives in its own source.
#pragma once

void InitGraphicFunctions();

// The groups, in the order InitGraphicFunctions runs them.
void RegisterDisplayFunctions();        // Function_GraphicDisplay.cpp
void RegisterDrawEnableDrawEvent();     // Function_GraphicColour.cpp
void RegisterWindowFunctions();         // Function_GraphicDisplay.cpp
void RegisterScreenCaptureFunctions();  // Function_GraphicSurface.cpp
void RegisterColourFunctions();         // Function_GraphicColour.cpp
void RegisterShapeFunctions();          // Function_GraphicShape.cpp
void RegisterTextureFunctions();        // Function_GraphicTexture.cpp
void RegisterTextFunctions();           // Function_GraphicText.cpp
void RegisterSpriteDrawFunctions();     // Function_GraphicSprite.cpp
void RegisterCornerIdFunction();        // Function_GraphicColour.cpp
void RegisterTileFunctions();           // Function_GraphicTile.cpp
void RegisterSurfaceFunctions();        // Function_GraphicSurface.cpp
