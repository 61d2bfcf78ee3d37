// What the room sources share among themselves.
#pragma once

// Deletes every live copy and the carried instances; no current room afterwards.
void RoomLive_Clear();
