#include "Base/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/Number.h"
#include "Base/WholeFile.h"
#include "Code/Console.h"
#include "Runner/Paths.h"

namespace {

const char kSystemSection[] = "SYSTEM_COMMAND";
const char kFlushKey[] = "INI_FILE_FLUSH";
const char kFlushValue[] = "NOW";

IniFileIO g_io;
IniWriteFn g_write = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// '\' as separator; false for a name that climbs out with "..".
bool CleanName(const std::string& name, std::string* out) {
  std::string n = name;
  for (char& c : n) {
    if (c == '\\') c = '/';
  }
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    if (n.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  *out = n;
  return !n.empty();
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  return File_ReadWhole(path, SIZE_MAX, out);
}

bool MakeFoldersFor(const std::string& path) {
  size_t pos = 1;
  while ((pos = path.find('/', pos)) != std::string::npos) {
    std::string dir = path.substr(0, pos);
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
    ++pos;
  }
  return true;
}

bool DefaultLoad(const std::string& name, std::string* out) {
  std::string n;
  if (!CleanName(name, &n)) return false;
  if (n[0] == '/') return ReadWholeFile(n, out);
  const char* save = GetSaveDirectory();
  if (save && ReadWholeFile(std::string(save) + n, out)) return true;
  return ReadWholeFile(std::string(GetProgramDirectory()) + n, out);
}

bool DefaultSave(const std::string& name, const std::string& text) {
  std::string n;
  if (!CleanName(name, &n)) return false;
  std::string path = n;
  if (n[0] != '/') {
    const char* save = GetSaveDirectory();
    path = std::string(save ? save : GetProgramDirectory()) + n;
  }
  if (!MakeFoldersFor(path)) return false;
  return IniFile_WriteFileAtomic(path, text);
}

long WriteCall(int fd, const void* data, unsigned long size) {
  if (g_write) return g_write(fd, data, size);
  return static_cast<long>(::write(fd, data, size));
}

mode_t NewFileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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
  bool ok = g_io.load ? g_io.load(file_, &data) : DefaultLoad(file_, &data);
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
  line_ = 0;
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

void IniFile::CountLines(size_t from, size_t to) {
  for (size_t i = from; i < to && i < text_.size(); ++i) {
    if (text_[i] == '\n') ++line_;
  }
}

// Skips blanks and comments; true when a line end was passed.
bool IniFile::SkipBlanks() {
  bool crossed = false;
  while (position_ < text_.size()) {
    char c = text_[position_];
    if (c == '\n') {
      ++line_;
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
  *name = text_.substr(position_ + 1, close - position_ - 1);
  CountLines(position_, close);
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
  entry->key = text_.substr(position_, key_end - position_);
  CountLines(position_, equals);
  position_ = equals + 1;
  // Nothing but blanks or a comment after the '=' on its line: no entry.
  if (SkipBlanks() || position_ >= text_.size()) return EntryResult::Dropped;

  char first = text_[position_];
  bool keep_trailing = false;
  if (first == '"' || first == '\'') {
    size_t start = ++position_;
    while (position_ < text_.size() && text_[position_] != first && text_[position_] != '\r' &&
           text_[position_] != '\n') {
      ++position_;
    }
    entry->value = text_.substr(start, position_ - start);
    if (position_ < text_.size() && text_[position_] == first) {
      // A closed apostrophe quote is how the writer keeps trailing blanks.
      keep_trailing = (first == '\'');
      ++position_;
      while (position_ < text_.size() && text_[position_] != '\n') ++position_;
    }
  } else {
    size_t start = position_;
    while (position_ < text_.size()) {
      char c = text_[position_];
      if (c == '#' || c == ';' || c == '\r' || c == '\n') break;
      ++position_;
    }
    entry->value = text_.substr(start, position_ - start);
  }
  if (!keep_trailing) {
    while (!entry->value.empty() && IsLineBlank(entry->value.back())) entry->value.pop_back();
  }
  return EntryResult::Entry;
}

void IniFile::ReadText() {
  position_ = 0;
  line_ = 0;
  if (text_.size() >= 3 && static_cast<unsigned char>(text_[0]) == 0xEF &&
      static_cast<unsigned char>(text_[1]) == 0xBB && static_cast<unsigned char>(text_[2]) == 0xBF) {
    position_ = 3;
  }
  SkipBlanks();
  size_t open = text_.find('[', position_);
  CountLines(position_, open);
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
  if (!section || !key) return false;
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
  std::string text;
  for (const IniSection& s : sections_) {
    text += "[" + s.name + "]\r\n";
    for (const IniEntry& e : s.entries) text += e.key + "=" + IniFile_FormatValue(e.value) + "\r\n";
  }
  last_write_ok_ = true;
  if (dirty_ && has_file_) {
    last_write_ok_ = g_io.save ? g_io.save(file_, text) : DefaultSave(file_, text);
  }
  dirty_ = false;
  return text;
}

// ---------------------------------------------------------------------------

std::string IniFile_FormatValue(const std::string& value) {
  bool needs = value.empty() || value[0] == '"' || value[0] == '\'' || IsBlank(value[0]) ||
               IsBlank(value.back()) || value.find_first_of("#;\r\n") != std::string::npos;
  if (!needs) return value;
  bool has_double = value.find('"') != std::string::npos;
  bool has_single = value.find('\'') != std::string::npos;
  bool trailing = IsLineBlank(value.back());
  char quote;
  if (trailing && !has_single) {
    quote = '\'';  // the reader keeps trailing blanks only inside apostrophes
  } else if (!has_double) {
    quote = '"';
  } else if (!has_single) {
    quote = '\'';
  } else {
    quote = trailing ? '\'' : '"';
  }
  const char other = quote == '"' ? '\'' : '"';
  // A line end cannot be kept in this format, nor the quote inside its own
  // quotes: they become a blank and the other quote, so the file stays whole.
  std::string out(1, quote);
  for (char c : value) {
    if (c == '\r' || c == '\n') {
      out += ' ';
    } else if (c == quote) {
      out += other;
    } else {
      out += c;
    }
  }
  out += quote;
  return out;
}

void IniFile_SetIO(const IniFileIO& io) { g_io = io; }

void IniFile_SetWriteFunction(IniWriteFn fn) { g_write = fn; }

bool IniFile_WriteFileAtomic(const std::string& path, const std::string& text) {
  std::string temp_name = path + ".tmp-XXXXXX";
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  mode_t mode = NewFileMode(path);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    long n = WriteCall(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok) ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) ok = std::rename(temp.data(), path.c_str()) == 0;
  if (!ok) unlink(temp.data());
  return ok;
}
