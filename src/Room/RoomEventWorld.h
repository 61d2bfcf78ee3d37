// The current room as the event phases see it: its size, whether views are on,
// and its eight views. Installed into the event dispatch by Room_InstallLoader.
#pragma once

class IEventWorld;

// The room module's event world (lives for the process).
const IEventWorld& Room_EventWorld();
void Room_InstallEventWorld();
