#include "Base/IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/BaseState.h"
#include "Base/Number.h"
#include "Base/ProcessReset.h"
#include "Base/WholeFile.h"
#include "Base/Console.h"
#include "Base/Paths.h"

namespace {

const char kSystemSection[] = "SYSTEM_COMMAND";
const char kFlushKey[] = "INI_FILE_FLUSH";
const char kFlushValue[] = "NOW";

const IniFileIO& IniIo() { return Base_State().files.ini_io; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// Ini files are small; anything larger is not one (and would be read whole).
constexpr size_t kMaxIniBytes = 16 << 20;

// A regular file of bounded size, never through a final link.
bool ReadWholeFile(const std::string& path, std::string* out) {
  if (path.empty()) return false;
  return File_ReadWhole(path, kMaxIniBytes, out, nullptr, kWholeFile_NoFinalLink);
}

bool MakeFoldersFor(const std::string& path) {
  // Most saves go to a folder that is there: one look instead of a mkdir a level.
  const size_t cut = path.find_last_of('/');
  struct stat st;
  if (cut != std::string::npos && cut > 0 && stat(path.substr(0, cut).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return true;
  size_t pos = 1;
  while ((pos = path.find('/', pos)) != std::string::npos) {
    std::string dir = path.substr(0, pos);
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
    ++pos;
  }
  return true;
}

// A value that needs neither quotes nor a change of line ends, as most do.
bool WrittenAsItIs(const std::string& value) {
  if (value.empty() || value[0] == '"' || value[0] == '\'' || IsLineBlank(value[0]) || IsLineBlank(value.back()))
    return false;
  for (char c : value) {
    if (c == '#' || c == ';' || c == '\r' || c == '\n') return false;
  }
  return true;
}

// The written form of any other value.
std::string QuotedValue(const std::string& value) {
  // A line end cannot be kept in this format: it becomes a blank, so the file
  // stays whole.
  std::string v = value;
  for (char& c : v) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (WrittenAsItIs(v)) return v;
  // Double quotes when they can hold the value; the reader drops trailing blanks
  // there and cannot hold a '"' inside them. Apostrophes hold anything, an
  // apostrophe inside written twice.
  if (v.find('"') == std::string::npos && (v.empty() || !IsLineBlank(v.back()))) return '"' + v + '"';
  std::string out = "'";
  for (char c : v) {
    out += c;
    if (c == '\'') out += c;
  }
  return out + "'";
}

// Appends how a value is written so that the reader gives it back.
void AppendValue(std::string* out, const std::string& value) {
  if (WrittenAsItIs(value)) {
    *out += value;
  } else {
    *out += QuotedValue(value);
  }
}

bool DefaultLoad(const std::string& name, std::string* out) {
  return ReadWholeFile(Paths_ScriptReadPathOrPending(name), out);
}

bool DefaultSave(const std::string& name, const std::string& text) {
  std::string path = Paths_ScriptWritePath(name);
  if (path.empty() || !MakeFoldersFor(path)) return false;
  // Written before the close returns: a save that fails (a full disk) must be
  // known to the game, which would otherwise go on with values that the file,
  // and so the next run, does not have.
  std::string why;
  if (File_WriteWholeAtomic(path, text.data(), text.size(), &why)) return true;
  RunnerConsole().Output("Could not save file %s: %s\n", path.c_str(), why.c_str());
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------

IniFile::IniFile(const char* file, bool log) {
  if (file) {
    has_file_ = true;
    file_ = file;
  }
  if (log) LoadFile(true);
  Parse();
}

bool IniFile::LoadFile(bool log) {
  if (!has_file_) return false;
  std::string data;
  bool ok = IniIo().load ? IniIo().load(file_, &data) : DefaultLoad(file_, &data);
  if (!ok) return false;
  text_ = std::move(data);
  has_text_ = true;
  if (log) RunnerConsole().Output("%s file contents: %s\n", file_.c_str(), text_.c_str());
  return true;
}

void IniFile::Clear() {
  has_file_ = false;
  file_.clear();
  sections_.clear();
  has_text_ = false;
  text_.clear();
  position_ = 0;
  dirty_ = false;
}

bool IniFile::LoadFromString(const char* text) {
  text_ = text ? text : "";
  has_text_ = true;
  return Parse();
}

bool IniFile::Parse() {
  if (!has_text_ && !LoadFile(false)) return false;
  ReadText();
  text_.clear();
  text_.shrink_to_fit();
  has_text_ = false;
  return true;
}

// Skips blanks and comments; true when a line end was passed.
bool IniFile::SkipBlanks() {
  bool crossed = false;
  while (position_ < text_.size()) {
    char c = text_[position_];
    if (c == '\n') {
      crossed = true;
      ++position_;
    } else if (IsBlank(c)) {
      ++position_;
    } else if (c == '#' || c == ';') {
      while (position_ < text_.size() && text_[position_] != '\n') ++position_;
    } else {
      break;
    }
  }
  return crossed;
}

// At a '[': the name up to the next ']'; false when there is none.
bool IniFile::ReadSectionHeader(std::string* name) {
  size_t close = text_.find(']', position_ + 1);
  if (close == std::string::npos) {
    position_ = text_.size();
    return false;
  }
  name->assign(text_, position_ + 1, close - position_ - 1);
  position_ = close + 1;
  return true;
}

IniFile::EntryResult IniFile::ReadEntry(IniEntry* entry) {
  SkipBlanks();
  if (position_ >= text_.size() || text_[position_] == '[') return EntryResult::NoEntry;
  size_t equals = text_.find('=', position_);
  if (equals == std::string::npos) {
    position_ = text_.size();
    return EntryResult::End;
  }
  size_t key_end = equals;
  while (key_end > position_) {
    char c = text_[key_end - 1];
    if (!IsBlank(c) && c != '#' && c != ';') break;
    --key_end;
  }
  entry->key.assign(text_, position_, key_end - position_);
  position_ = equals + 1;
  // Nothing but blanks or a comment after the '=' on its line: no entry.
  if (SkipBlanks() || position_ >= text_.size()) return EntryResult::Dropped;

  char first = text_[position_];
  bool keep_trailing = false;
  if (first == '"' || first == '\'') {
    ++position_;
    bool closed = false;
    while (position_ < text_.size() && text_[position_] != '\r' && text_[position_] != '\n') {
      char c = text_[position_++];
      if (c != first) {
        entry->value += c;
      } else if (first == '\'' && position_ < text_.size() && text_[position_] == '\'') {
        entry->value += c;  // two apostrophes inside apostrophes stand for one
        ++position_;
      } else {
        closed = true;
        break;
      }
    }
    if (closed) {
      // A closed apostrophe quote is how the writer keeps trailing blanks.
      keep_trailing = (first == '\'');
      while (position_ < text_.size() && text_[position_] != '\n') ++position_;
    }
  } else {
    size_t start = position_;
    while (position_ < text_.size()) {
      char c = text_[position_];
      if (c == '#' || c == ';' || c == '\r' || c == '\n') break;
      ++position_;
    }
    entry->value.assign(text_, start, position_ - start);
  }
  if (!keep_trailing) {
    while (!entry->value.empty() && IsLineBlank(entry->value.back())) entry->value.pop_back();
  }
  return EntryResult::Entry;
}

void IniFile::ReadText() {
  position_ = 0;
  if (text_.size() >= 3 && static_cast<unsigned char>(text_[0]) == 0xEF &&
      static_cast<unsigned char>(text_[1]) == 0xBB && static_cast<unsigned char>(text_[2]) == 0xBF) {
    position_ = 3;
  }
  SkipBlanks();
  size_t open = text_.find('[', position_);
  if (open == std::string::npos) return;
  position_ = open;
  IniSection first;
  if (!ReadSectionHeader(&first.name)) return;
  sections_.push_front(std::move(first));
  IniSection* current = &sections_.front();
  while (position_ < text_.size()) {
    IniEntry entry;
    EntryResult r = ReadEntry(&entry);
    if (r == EntryResult::Entry) {
      current->entries.push_front(std::move(entry));
    } else if (r == EntryResult::End) {
      break;
    } else if (r == EntryResult::NoEntry && position_ < text_.size()) {
      IniSection next;
      if (!ReadSectionHeader(&next.name)) break;
      sections_.push_front(std::move(next));
      current = &sections_.front();
    }
  }
}

IniSection* IniFile::FindSection(const char* name) {
  if (!name) return nullptr;
  for (IniSection& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

IniEntry* IniFile::FindKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return nullptr;
  for (IniEntry& e : s->entries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* def) {
  IniEntry* e = FindKey(section, key);
  return e ? e->value.c_str() : def;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t def) {
  IniEntry* e = FindKey(section, key);
  return e ? Number_LeadingInt(e->value.c_str()) : def;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  dirty_ = true;
  if (section && std::strcmp(section, kSystemSection) == 0) {
    if (key && value && std::strcmp(key, kFlushKey) == 0 && std::strcmp(value, kFlushValue) == 0) {
      Write();
    }
    return true;
  }
  if (!section || !key || !IniFile_NameReadsBack(section, key)) return false;
  const char* v = value ? value : "";
  if (IniEntry* e = FindKey(section, key)) {
    e->value = v;
    return true;
  }
  IniSection* s = FindSection(section);
  if (!s) {
    sections_.push_front(IniSection{section, {}});
    s = &sections_.front();
  }
  s->entries.push_front(IniEntry{key, v});
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return false;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (it->key == key) {
      s->entries.erase(it);
      dirty_ = true;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(const char* name) {
  if (!name) return false;
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->name == name) {
      sections_.erase(it);
      dirty_ = true;
      return true;
    }
  }
  return false;
}

std::string IniFile::Write() {
  // Built in place, in one buffer: every ini_close gives back this text.
  size_t size = 0;
  for (const IniSection& s : sections_) {
    size += s.name.size() + 4;
    for (const IniEntry& e : s.entries) size += e.key.size() + e.value.size() + 3;
  }
  std::string text;
  text.reserve(size);
  for (const IniSection& s : sections_) {
    text += '[';
    text += s.name;
    text += "]\r\n";
    for (const IniEntry& e : s.entries) {
      text += e.key;
      text += '=';
      AppendValue(&text, e.value);
      text += "\r\n";
    }
  }
  last_write_ok_ = true;
  if (dirty_ && has_file_) {
    last_write_ok_ = IniIo().save ? IniIo().save(file_, text) : DefaultSave(file_, text);
  }
  // Changes the file did not take stay to be written, so that a flush that
  // failed does not leave a later close writing nothing.
  dirty_ = !last_write_ok_;
  return text;
}

// ---------------------------------------------------------------------------

std::string IniFile_FormatValue(const std::string& value) {
  std::string out;
  AppendValue(&out, value);
  return out;
}

bool IniFile_NameReadsBack(const char* section, const char* key) {
  if (section && std::strpbrk(section, "]\r\n")) return false;
  if (!key) return true;
  size_t n = std::strlen(key);
  if (std::strpbrk(key, "=\r\n")) return false;
  if (n == 0) return true;
  // The reader skips blanks and comments before a key, takes '[' for a section
  // and drops blanks, '#' and ';' before the '='.
  char first = key[0];
  char last = key[n - 1];
  if (IsLineBlank(first) || first == '[' || first == '#' || first == ';') return false;
  return !(IsLineBlank(last) || last == '#' || last == ';');
}

void IniFile_SetIO(const IniFileIO& io) { Base_State().files.ini_io = io; }

void IniFile_SetWriteFunction(IniWriteFn fn) { File_SetWriteFunction(fn); }

bool IniFile_WriteFileAtomic(const std::string& path, const std::string& text) {
  return File_WriteWholeAtomic(path, text.data(), text.size());
}

namespace {

// The process reset: ini files and whole files read and written as on disk.
void Files_Reset() { Base_State().files = FilesState(); }

}  // namespace

TDL_PROCESS_RESET(Platform, 60, Files_Reset);
