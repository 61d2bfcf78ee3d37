// The media control interface as this platform has it: no CD drive and no
// command interpreter. MCI_Command answers the cdaudio queries as a drive
// without a disc would and every other command with an empty reply; nothing a
// script sends reaches the system. The CD player's routines run over it.
#pragma once

#include <cstdint>
#include <string>

std::string MCI_Command(const std::string& command);

void CD_Init();
bool CD_Present();
int32_t CD_Number();
bool CD_Playing();
bool CD_Paused();
int32_t CD_Track();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_TrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
