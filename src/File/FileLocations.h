// Where the runner's files live. Every name a script or a subsystem gives is
// mapped into the program folder or the save area before a file is opened:
// '\' becomes '/', the name is normalised lexically and must stay inside one
// of the two folders (a relative name lies in both under the same relative
// path); a name that leaves them maps to "", which no file operation opens,
// unless the player picked exactly that file in a file dialog. The check is
// also by what the path is (Paths_ResolveInside): a folder on the way that is
// a link leading out, or a last part that is a link, FIFO, socket or device,
// maps to "" too, so no open follows a link out or blocks. Lookups that
// miss retry without regard to case (Paths_ResolveCase).
//
// The read rule of every caller: the save area's file when it exists, else the
// program folder's. Writes go to the save area.
#pragma once

#include <string>

// The full path of the name inside the program folder, or "" when refused. A
// name picked in the open-file dialog maps to itself.
std::string File_ProgramPath(const char* name);
// The same for the save area; a name picked in the save-file dialog maps to itself.
std::string File_SavePath(const char* name);
// Whether the mapped file opens for reading.
bool File_Exists(const char* name);
bool File_ExistsInSaveArea(const char* name);
// The read rule: the save area's path when the file is there, else the program
// folder's when it is there, else "".
std::string File_ReadPath(const char* name);

// A regular file (not a folder, not a device).
bool Support_FileExists(const std::string& path);
bool Support_DirectoryExists(const std::string& path);
// Makes the folder and its missing parents; true when it exists afterwards.
// A trailing separator is taken off the caller's text.
bool Support_CreateDirectory(std::string* path);
// Makes the folders the file's path needs; nothing for a name without a folder.
bool File_CreateDirectoryFor(const std::string& file_path);

// Name splitting: '\' wins over a later '/' as the separator.
std::string Support_FilenamePath(const std::string& name);  // before the last separator
std::string Support_FilenameName(const std::string& name);  // after it
std::string Support_FilenameDrive(const std::string& name);  // "C:" or ""
std::string Support_FilenameExt(const std::string& name);    // ".txt" or ""

// The names the player picked in the open-file and save-file dialogs.
void File_AddOpenedName(const std::string& full_name);
void File_AddSavedName(const std::string& full_name);

// Forgets the picked names (tests; the process keeps them for its life).
void FileLocations_Reset();
