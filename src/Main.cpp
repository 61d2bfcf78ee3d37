#include "Physics/Physics.h"
#include "Runner/Runner.h"
#include "Runner/StartUp.h"

int main(int argc, char** argv) {
  // The world is the runner's own; the modules of the other subsystems do not
  // exist yet, and each becomes required here as it lands.
  Runner_DeclareServices({
      {Service::World, ServiceNeed::Required},
      {Service::Graphics, ServiceNeed::NotBuiltYet},
      {Service::Sprites, ServiceNeed::NotBuiltYet},
      {Service::Sound, ServiceNeed::NotBuiltYet},
      {Service::Input, ServiceNeed::NotBuiltYet},
      {Service::Platform, ServiceNeed::NotBuiltYet},
      {Service::Debugger, ServiceNeed::NotBuiltYet},
      {Service::Physics, ServiceNeed::Required},
      {Service::CodeEngine, ServiceNeed::NotBuiltYet},
  });
  Physics_Install();
  return Runner_Main(argc, argv);
}
