#include "Runner/HostServices.h"

#include "Graphics/GraphicsService.h"
#include "IO/InputService.h"
#include "Physics/Physics.h"
#include "Services/Graphics.h"
#include "Sound/Sound_Main.h"

void Runner_InstallHostServices() {
  Input_InstallService();
  Services_SetGraphics(&GraphicsService_Instance());
  Sound_InstallService();
  Physics_Install();
}
