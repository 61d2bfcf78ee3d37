// Ini text: named sections holding key=value pairs, read, changed and written
// back. Used for "options.ini", the game's own ini files and "Debug.ini".
//
// Sections and entries are kept in the reverse order of the text (each new one
// goes to the head of its list), and a lookup takes the first match, so of two
// equal names the later one in the text is found. Names, keys and values
// compare exactly.
//
// Writing keeps every value readable back: a value that the reader would cut
// ("#", ";", a leading quote, leading or trailing blanks, empty) is quoted, in
// apostrophes when it holds '"' or ends in a blank (an apostrophe inside is then
// written twice, and the reader takes two for one). Only line ends inside a value
// are lost, as blanks. A key or section name that would not read back as itself
// (and could start a section or an entry of its own) is refused.
// The file is replaced atomically: a failed write leaves the old file whole.
#pragma once

#include <cstdint>
#include <list>
#include <string>

struct IniEntry {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  std::list<IniEntry> entries;
};

class IniFile {
 public:
  // An object without a file (ini_open_from_string).
  IniFile() = default;
  // Copies the name and reads the file: from the save area when it is there,
  // else from the program folder. With `log`, the contents go to the runner's log.
  IniFile(const char* file, bool log);
  ~IniFile() = default;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Forgets the file name, the sections and the text.
  void Clear();
  bool LoadFromString(const char* text);
  // Reads the pending text (or the file when none is pending); false when there
  // is neither.
  bool Parse();

  IniSection* FindSection(const char* name);
  IniEntry* FindKey(const char* section, const char* key);
  const char* ReadString(const char* section, const char* key, const char* def);
  // The value read like atol (leading blanks, sign, decimal digits), limited to
  // the 32-bit range; `def` when the key is missing.
  int32_t ReadInt(const char* section, const char* key, int32_t def);
  bool WriteString(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* name);
  // The whole text; when the object changed and has a file, the file is written.
  std::string Write();

  const std::list<IniSection>& sections() const { return sections_; }
  bool dirty() const { return dirty_; }
  bool has_file() const { return has_file_; }
  const std::string& file() const { return file_; }
  // Whether the last file write reached the file (true when nothing had to be
  // written): false when its name is refused, its folders cannot be made or the
  // file cannot be written whole (a full disk); the old file then stays as it
  // was and the object stays changed.
  bool last_write_ok() const { return last_write_ok_; }

 private:
  enum class EntryResult { Entry, NoEntry, Dropped, End };
  bool LoadFile(bool log);
  bool SkipBlanks();
  bool ReadSectionHeader(std::string* name);
  EntryResult ReadEntry(IniEntry* entry);
  void ReadText();

  bool has_file_ = false;
  std::string file_;
  std::list<IniSection> sections_;
  bool has_text_ = false;
  std::string text_;
  size_t position_ = 0;
  bool dirty_ = false;
  bool last_write_ok_ = true;
};

// How a value is written so that the reader gives it back.
std::string IniFile_FormatValue(const std::string& value);
// Whether the section name and the key (either may be null) come back whole
// from a written file: no ']' or line end in the name; no '=' or line end in
// the key, which neither starts with a blank, '[', '#' or ';' nor ends with a
// blank, '#' or ';'.
bool IniFile_NameReadsBack(const char* section, const char* key);

// Where ini files are read from and written to. The default maps names as
// scripts' files are mapped (Paths_ScriptReadPath, Paths_ScriptWritePath): reads
// look in the save area first, then the program folder; writes go to the save
// area (folders made on the way); a name that leaves both is refused. Only a
// regular file of at most 16 MiB is read, never through a final link.
struct IniFileIO {
  bool (*load)(const std::string& name, std::string* out) = nullptr;
  bool (*save)(const std::string& name, const std::string& text) = nullptr;
};
void IniFile_SetIO(const IniFileIO& io);

// Writes `text` to `path` through a temporary file beside it and a rename, so a
// failure never leaves a partial file in place of the old one. Temporaries of
// the same file left by a killed writer are removed first; the folder is synced
// after the rename.
bool IniFile_WriteFileAtomic(const std::string& path, const std::string& text);
// Replaces the write call the atomic writer uses (tests inject failures); null
// restores write(2).
using IniWriteFn = long (*)(int fd, const void* data, unsigned long size);
void IniFile_SetWriteFunction(IniWriteFn fn);
