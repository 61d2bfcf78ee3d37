#include "Runner/HostServices.h"

#include "Graphics/GraphicsService.h"
#include "Graphics/TextureTable.h"
#include "IO/InputService.h"
#include "Physics/Physics.h"
#include "Services/Graphics.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite.h"

void Runner_InstallHostServices() {
  Input_InstallService();
  Services_SetGraphics(&GraphicsService_Instance());
  Sound_InstallService();
  Physics_Install();
  Sprite_InstallService();
  Texture_InstallPageCreator();
}
