// The runner's platform service (Services/Platform.h) for the parts built here:
// the highscore table, the save paths, the HTTP and network steps, the
// platform-service module's frame step and callbacks, the files closed at
// shut-down.
#pragma once

// Installs the service (a service installed before, a test's or another
// module's, is kept) and the hooks it brings: the platform variables of the
// game family and the dialogs' clipboard.
void Runner_InstallPlatformService();
