#include "Runner/HostServices.h"
#include "Runner/Runner.h"
#include "Runner/StartUp.h"

int main(int argc, char** argv) {
  // The world is the runner's own; the modules of the other subsystems that do
  // not exist yet become required here as they land.
  Runner_InstallHostServices();
  Runner_DeclareServices({
      {Service::World, ServiceNeed::Required},
      {Service::Graphics, ServiceNeed::Required},
      {Service::Sprites, ServiceNeed::NotBuiltYet},
      {Service::Sound, ServiceNeed::Required},
      {Service::Input, ServiceNeed::Required},
      {Service::Platform, ServiceNeed::NotBuiltYet},
      {Service::Debugger, ServiceNeed::NotBuiltYet},
      {Service::Physics, ServiceNeed::Required},
      {Service::CodeEngine, ServiceNeed::Required},
  });
  return Runner_Main(argc, argv);
}
