// The media control interface as this platform has it. MCI_SendString takes
// the command strings the interface takes: the "mpegvideo" device plays MP3
// files (decoded by libmpg123, played on an OpenAL source of their own) under
// an alias, and the "cdaudio" device answers as a drive without a disc. Any
// other command gets an error and an empty reply. The music player of the
// legacy sound system and the CD player run over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 0 and the reply text, or an error code (the reply then empty).
int32_t MCI_SendString(const std::string& command, std::string* reply);
// The text of an error code.
std::string MCI_ErrorString(int32_t code);
// The reply alone (MCI_command).
std::string MCI_Command(const std::string& command);
// Every command sent from now on is appended to `log` (null stops; tests).
void MCI_SetCommandLog(std::vector<std::string>* log);
// Replaces the CD drive's answers (tests): `reply` gets each cdaudio command in
// lower case with single blanks; null puts back the drive without a disc.
void MCI_SetCdDrive(std::string (*reply)(const std::string& words));
// Closes every open media file and forgets the music player's alias; its
// OpenAL objects are deleted while the device is up (shut-down, process
// reset). The CD drive is the one without a disc again.
void MCI_Reset();

// The music player: one MP3 file at a time under the alias MediaFile<n>.
void MCI_PlayMP3(const std::string& file, bool loop, float volume);
void MCI_StopMP3();
void MCI_SetMP3Volume(float volume);
bool MCI_MP3IsPlaying();
bool MCI_MP3IsPlayingOrPaused();
void MCI_PauseMP3();
void MCI_ResumeMP3();
// The alias number of the open file, 0 for none.
int32_t MCI_AliasNumber();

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
