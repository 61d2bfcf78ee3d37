// The runner's own world service: instances by id, the current room's list,
// each object's list and the per-phase change lists, the current room's size
// and views, and path following (nothing to follow until paths load).
// Installed by Room_InstallLoader.
#pragma once

class IWorldService;

// The room module's world (lives for the process).
IWorldService& Room_World();
void Room_InstallWorld();
