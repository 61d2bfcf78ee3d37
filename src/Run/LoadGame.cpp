// Finding the game file, reading it with options.ini and the debug-info file,
// and the load sequence as the start-up runs it.
#include "Run/LoadGame.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Base/IniFile.h"
#include "Base/WholeFile.h"
#include "Base/Console.h"
#include "Option/Options.h"
#include "Base/Flags.h"
#include "Base/Paths.h"
#include "Run/RunModuleState.h"
#include "Services/Input.h"
#include "Services/Platform.h"
#include "Services/Sound.h"
#include "Variable/Variable.h"

namespace {

RunModuleState::Load& Embedded() { return Run_State().load; }

// A folder or other special file with the right name does not count; stat follows symbolic links.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Offsets are 32-bit: no container or debug-info file is larger.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* why = nullptr) {
  return File_ReadWhole(path, UINT32_MAX, out, why);
}

// Resolves the name against the current folder and folds away dot parts without consulting the
// disk for links, so "a/../data.win" in /g becomes /g/data.win. If that fails, the name is
// returned as given.
std::string FullPath(const std::string& name) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(name, ec);
  return ec ? name : p.lexically_normal().string();
}

// Chooses the game file; false when none was chosen.
bool ChooseGameFile(std::string* path) {
  // An embedded container comes first, then a file named by the flags, and only then is the
  // platform asked. In the embedded case the executable's path stands in as the game file, so the
  // options and debug files are looked for beside it.
  if (Embedded().embedded) {
    *path = GetExecutablePath();
    return true;
  }
  if (Flags_GameFileKnown() && !Flags_GameFile().empty()) {
    *path = FullPath(Flags_GameFile());
    RunnerConsole().Output("RunnerLoadGame() - %s\n", path->c_str());
    return true;
  }
  std::string chosen;
  if (!Services_Platform().AskForGameFile(&chosen) || chosen.empty()) return false;
  *path = chosen;
  RunnerConsole().Output("RunnerLoadGame() - %s\n", path->c_str());
  return true;
}

// The ini path is recorded before the file is looked for, so it is set even when no such file
// exists. A game path with no folder part reads no options.
void ReadOptionsIni(const std::string& game_file) {
  size_t cut = game_file.find_last_of('/');
  if (cut == std::string::npos) cut = game_file.find_last_of('\\');
  if (cut == std::string::npos) return;
  std::string ini_name = game_file.substr(0, cut) + "/options.ini";
  LoadGame_Data().ini_file = ini_name;
  RunnerConsole().Output("Checking if INIFile %s Exists\n", ini_name.c_str());
  if (!IsRegularFile(ini_name)) {
    RunnerConsole().Output("!!!!No INI File %s\n", ini_name.c_str());
    return;
  }
  // Absolute, so that the ini mapping finds it under the program folder
  // whatever the current folder.
  IniFile ini(FullPath(ini_name).c_str(), true);
  Services_Input().ReadVirtualKeys(ini);
  Services_Platform().ReadOptions(ini);
  Services_Sound().ReadOptions(ini);
  Options_ReadIni(ini);
}

// For example /games/data.win gives /games/data.jxdebug, while /games/v1.2/data has no extension
// and gives nothing. A debug file that cannot be read is passed over silently.
void ReadDebugInfo(const std::string& game_file) {
  // Only a '.' in the file's own name starts its extension, not one in a folder name.
  size_t dot = game_file.find_last_of('.');
  size_t slash = game_file.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
  std::string name = game_file.substr(0, dot) + ".jxdebug";
  LoadGame_Data().debug_file = name;
  std::vector<uint8_t> file;
  if (ReadWholeFile(name, &file)) DebugInfo_Load(std::move(file));
}

// ---- The debug-info file ------------------------------------------------------

bool DebugList(const ContainerView& c, const ChunkView& chunk, std::vector<uint32_t>* list) {
  if (!Container_ReadChunkList(c, chunk, list)) return false;
  // Zero offsets are allowed and mean empty entries. The others must have four readable bytes,
  // which lets DebugInfo_Read fetch each entry's first word without testing the result.
  for (uint32_t o : *list)
    if (o != 0 && !c.Contains(o, 4)) return false;
  return true;
}

// Walks the chunks and keeps DBGI word ranges and SCPT texts; STRG entries are only checked, and
// chunks with other tags are skipped.
bool DebugInfo_Read(const ContainerView& c, DebugInfo* info, std::string* error) {
  std::vector<ChunkView> chunks;
  if (!Container_WalkChunks(c, &chunks, error)) return false;
  for (const ChunkView& chunk : chunks) {
    RunnerConsole().Output("Process Chunk: %s   %d\n", chunk.tag, static_cast<int32_t>(chunk.size));
    if (chunk.size == 0) continue;
    std::vector<uint32_t> list;
    bool strg = std::memcmp(chunk.tag, "STRG", 4) == 0, dbgi = std::memcmp(chunk.tag, "DBGI", 4) == 0,
         scpt = std::memcmp(chunk.tag, "SCPT", 4) == 0;
    if (!strg && !dbgi && !scpt) continue;
    if (!DebugList(c, chunk, &list)) {
      *error = std::string("the list of ") + chunk.tag + " runs past the file";
      return false;
    }
    for (size_t i = 0; i < list.size(); ++i) {
      uint32_t o = list[i], word = 0;
      const char* text = nullptr;
      // An empty entry still takes a place in the results, so later entries keep their index.
      if (o == 0) {
        if (dbgi) info->debug_words.push_back({});
        if (scpt) info->source_texts.emplace_back();
        continue;
      }
      c.ReadU32(o, &word);
      bool ok = true;
      if (strg) ok = c.ReadString(o + 4, &text);
      // The size is computed in 64 bits: a count of 0x40000000 words would wrap to 0 in 32 bits
      // and pass the range check.
      if (dbgi) {
        // The words are handed out to be read in place.
        ok = o % 4 == 0 && c.Contains(o + 4ull, uint64_t{word} * 4);
        info->debug_words.push_back({o + 4, word});
      }
      // Here the entry's first word is itself the offset of the text, whereas a STRG entry has its
      // text right after the first word.
      if (scpt) {
        ok = c.ReadString(word, &text);
        info->source_texts.emplace_back(text ? text : "");
      }
      // The faulty entry may already have been added to info; DebugInfo_Load discards the whole
      // result on failure.
      if (!ok) {
        *error = std::string("entry ") + std::to_string(i) + " of " + chunk.tag + " lies outside the file";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Keeps the pointer without copying, so the bytes must stay in place at least until RunnerLoadGame
// has used them. Null data turns embedding off.
void LoadGame_SetEmbeddedContainer(const uint8_t* data, size_t size) {
  Embedded().embedded = data;
  Embedded().embedded_size = data ? size : 0;
}



// The block moves into info before it is read, and the word ranges are kept as offsets into it, so
// they remain valid when info is moved on. A failure also clears any debug information loaded
// earlier.
bool DebugInfo_Load(std::vector<uint8_t> file) {
  DebugInfo info;
  info.block = std::move(file);
  std::string error;
  if (!DebugInfo_Read(ContainerView(info.block.data(), info.block.size()), &info, &error)) {
    RunnerConsole().Output("Ignoring the debug information: %s\n", error.c_str());
    LoadGame_Data().debug = DebugInfo();
    return false;
  }
  info.loaded = true;
  LoadGame_Data().debug = std::move(info);
  return true;
}

bool RunnerLoadGame() {
  GameData& d = LoadGame_Data();
  // Cleared on each attempt, so LoadGame_Run can tell a missing choice, which is reported here,
  // from a file that failed to load.
  Embedded().no_file_chosen = false;
  RunnerConsole().Output("RunnerLoadGame: %s\n", Flags_GameFile().c_str());
  std::string path;
  if (!ChooseGameFile(&path)) {
    Embedded().no_file_chosen = true;
    RunnerConsole().Output(
        "No game file found: give one with -game FILE or put data.win beside the runner.\n");
    return false;
  }
  // The chosen path has to be in the flags before the program folder is worked out on the next
  // line.
  Flags_SetGameFile(path);
  GetProgramDirectory();  // the program folder is the game file's, fixed from here on
  d.game_file = path;
  ReadOptionsIni(path);
  ReadDebugInfo(path);
  RunnerConsole().Output("Reading File %s\n", path.c_str());
  std::vector<uint8_t> bytes;
  if (Embedded().embedded) {
    // Mapped, not copied: only the pages read are read in, only those written copied.
    d.block.AssignMapped(Embedded().embedded, Embedded().embedded_size);
  } else if (std::string why; ReadWholeFile(path, &bytes, &why)) {
    d.block = std::move(bytes);
    RunnerConsole().Output("Loaded File %s\n", path.c_str());
  } else {
    // Drops any earlier contents, so a failed load does not leave another game's data in place.
    d.block.clear();
    RunnerConsole().Output("FAILED to load File %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  // Accepts the tag in either byte order, but only to print the message; contents without it still
  // return true.
  if (d.block.size() >= 4 &&
      (std::memcmp(d.block.data(), "FORM", 4) == 0 || std::memcmp(d.block.data(), "MROF", 4) == 0))
    RunnerConsole().Output("IFF wad found\n");
  return true;
}

// Runs the load steps in order and stops at the first failure with the load-failed exit code; 0
// means the game is ready. The global variables are set up after the game data has loaded and
// before PrepareGame runs.
int LoadGame_Run() {
  if (!RunnerLoadGame()) {
    if (!Embedded().no_file_chosen) RunnerConsole().Output("Failed to load the game\n");
    return kLoadFailedExitCode;
  }
  if (!LoadGameData_Prepass() || !LoadGameData()) {
    RunnerConsole().Output("Failed to load the game\n");
    return kLoadFailedExitCode;
  }
  Variable_Global_Init();
  RunnerConsole().Output("PrepareGame()\n");
  if (!PrepareGame()) return kLoadFailedExitCode;
  return 0;
}
