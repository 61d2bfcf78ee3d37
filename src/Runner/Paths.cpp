/*
 * Works out the folders the process uses and creates and removes its temporary one. The program,
 * save and executable paths are built on first request and cached in globals, so the game file and
 * the game identity must be set before the first call that depends on them. Paths_Reset drops
 * those caches and the identity but leaves the temporary folder, which only TempDir_Remove
 * forgets.
 */
#include "Runner/Paths.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runner/CommandLine.h"

namespace {

// The flags are separate from the strings because an empty string can be a finished result, as
// when the executable's link cannot be read.
bool g_programDirBuilt = false;
std::string g_programDir;
bool g_saveDirBuilt = false;
std::string g_saveDir;
bool g_exePathBuilt = false;
std::string g_exePath;

bool g_identityKnown = false;
std::string g_gameName;
bool g_roaming = false;

std::string g_tempDir;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The XDG base folder: the variable when it holds an absolute path, else the
// fallback under $HOME; empty when neither is known.
std::string XdgBase(const char* variable, const char* home_relative) {
  std::string v = Env(variable);
  if (!v.empty() && v[0] == '/') return v;
  std::string home = Env("HOME");
  if (home.empty() || home[0] != '/') return "";
  return home + "/" + home_relative;
}

// The walk reports a folder as FTW_DP after its contents, so rmdir finds it empty. The -1 stops
// the walk at the first entry that cannot be removed.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int rc = (type == FTW_DP) ? rmdir(path) : unlink(path);
  return rc == 0 ? 0 : -1;
}

}  // namespace

// With the game file "/opt/g/data.win" this gives "/opt/g/". A backslash is looked for only when
// the name has no slash. The pointer stays good until Paths_Reset.
const char* GetProgramDirectory() {
  if (!g_programDirBuilt) {
    const std::string& name = Runner_GameFile();
    size_t cut = name.find_last_of('/');
    if (cut == std::string::npos) cut = name.find_last_of('\\');
    // A bare name lies in the current folder, not at the root.
    g_programDir = (cut == std::string::npos) ? std::string("./") : name.substr(0, cut) + "/";
    g_programDirBuilt = true;
  }
  return g_programDir.c_str();
}

const char* GetSaveDirectory() {
  if (g_saveDirBuilt) return g_saveDir.c_str();
  // Neither null return sets the built flag, so a later call tries again once the identity or the
  // environment is there.
  if (!g_identityKnown) return nullptr;
  std::string base = g_roaming ? XdgBase("XDG_CONFIG_HOME", ".config")
                               : XdgBase("XDG_DATA_HOME", ".local/share");
  if (base.empty()) return nullptr;
  if (base.back() != '/') base += '/';
  // With HOME "/home/u", no XDG variable, no roaming and the name "My/Game" this is
  // "/home/u/.local/share/My_Game/".
  g_saveDir = base + Paths_CleanGameName(g_gameName) + "/";
  g_saveDirBuilt = true;
  return g_saveDir.c_str();
}

const char* GetExecutablePath() {
  if (!g_exePathBuilt) {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink writes no terminator, so the string is cut by the returned length.
    g_exePath = n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
    g_exePathBuilt = true;
  }
  return g_exePath.c_str();
}

std::string Paths_ExecutableFolder() {
  std::string exe = GetExecutablePath();
  size_t cut = exe.find_last_of('/');
  return cut == std::string::npos ? std::string("./") : exe.substr(0, cut + 1);
}

void Paths_SetGameIdentity(const std::string& game_name, bool roaming) {
  if (g_saveDirBuilt) return;  // the save area is kept once built
  g_gameName = game_name;
  g_roaming = roaming;
  g_identityKnown = true;
}

std::string Paths_CleanGameName(const std::string& name) {
  std::string clean;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // The name becomes a single folder name: "a/b" turns into "a_b". Testing the unsigned value
    // keeps UTF-8 bytes above 127, which a signed char would put below 32.
    clean += (c == '/' || c == '\\' || u < 32 || u == 127) ? '_' : c;
  }
  if (clean.empty() || clean == "." || clean == "..") return "game";
  return clean;
}

void Paths_Reset() {
  g_programDirBuilt = g_saveDirBuilt = g_exePathBuilt = false;
  g_programDir.clear();
  g_saveDir.clear();
  g_exePath.clear();
  g_identityKnown = false;
  g_gameName.clear();
  g_roaming = false;
}

bool TempDir_Create() {
  if (!g_tempDir.empty()) return true;
  std::string base = Env("TMPDIR");
  if (base.empty() || base[0] != '/') base = "/tmp";
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/td_ttt_XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, terminated copy of the pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return false;
  g_tempDir = buf.data();
  return true;
}

std::string TempDir_Get() { return g_tempDir; }

void TempDir_Remove() {
  if (g_tempDir.empty()) return;
  Paths_RemoveTree(g_tempDir);
  g_tempDir.clear();
}

bool Paths_RemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a folder is unlinked and its target left alone;
  // FTW_PHYS does the same inside the tree. A path that is already gone counts as removed.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}
