// The process's folders: the program folder, the save area, the executable's
// path and the temporary folder of the run. Folder texts end with '/'.
#pragma once

#include <string>

// The folder of the game file as it stands at the first call, with a trailing
// '/'; "./" when the name has no folder. Built once.
const char* GetProgramDirectory();
// The save area: $XDG_DATA_HOME/<game name>/ (with the roaming flag,
// $XDG_CONFIG_HOME/<game name>/), falling back to ~/.local/share and ~/.config.
// Null while the game's name is unknown or no home folder is known; nothing is
// kept then, so a later call tries again. Kept once built.
const char* GetSaveDirectory();
// The full path of the running executable. Built once.
const char* GetExecutablePath();
// The executable's folder with a trailing '/'.
std::string Paths_ExecutableFolder();

// The general chunk's game name and roaming flag (0x2000), which the save area
// is built from; the container reader calls this once it has read them.
void Paths_SetGameIdentity(const std::string& game_name, bool roaming);
// The game's name made safe as one folder name: separators and control bytes
// become '_'; an empty name, "." or ".." becomes "game".
std::string Paths_CleanGameName(const std::string& name);
// A file name from a script as a name relative to both the save area and the
// program folder: '\' becomes '/', "." and ".." are resolved lexically, and an
// absolute name must lie inside the save area or the program folder, which is
// cut off. False for a name that leaves both, or that names no file at all.
bool Paths_ScriptRelativeName(const std::string& name, std::string* relative);
// folder + relative, where each part of `relative` that does not exist as
// spelled takes the name of an entry of its folder that differs only in ASCII
// case (games spell their files in mixed case); parts with no such entry stay
// as given. `folder` ends with '/'.
std::string Paths_ResolveCase(const std::string& folder, const std::string& relative);
// Paths_ResolveCase, checked by what the path is: "" when a folder on the way
// is a link leading out of `folder` or is not a folder, or when the last part
// exists and is not a regular file or a folder (a link, FIFO, socket or
// device). Links are never followed out of the script's two folders.
std::string Paths_ResolveInside(const std::string& folder, const std::string& relative);
// Where a script's file is read: the save area's copy when there is one, else
// the program folder's, each with the case retry above. Empty when the name
// is refused.
std::string Paths_ScriptReadPath(const std::string& name);
// Paths_ScriptReadPath for a reader through File_ReadWhole, which reads the
// bytes of a save still on its way: the save area's path of such a file comes
// back at once, without waiting for the save to land.
std::string Paths_ScriptReadPathOrPending(const std::string& name);
// Where a script's file is written: always in the save area (an existing file
// spelled in another case is the one written). Empty when the
// name is refused or no save area is known.
std::string Paths_ScriptWritePath(const std::string& name);

// Forgets every cached folder and the game identity (not the temporary folder).
void Paths_Reset();

// The run's temporary folder: made private with mkdtemp under $TMPDIR (else
// /tmp), no trailing separator. True when it exists afterwards.
bool TempDir_Create();
// Its path, empty before it exists.
std::string TempDir_Get();
// Removes it with its contents, never following a link; nothing when none was made.
void TempDir_Remove();
// Removes a folder tree without following links (a link is removed, not its target).
bool Paths_RemoveTree(const std::string& path);
