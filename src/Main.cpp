/*
 * Installs and declares the services first, then returns Runner_Main's result.
 */
#include "Runner/HostServices.h"
#include "Runner/Runner.h"
#include "Runner/StartUp.h"

int main(int argc, char** argv) {
  Runner_InstallHostServices();
  Runner_DeclareExecutableServices();
  return Runner_Main(argc, argv);
}
