/*
 * Serves script calls on binary and text files from two fixed tables of slots, and on one
 * unnumbered file kept in slot 0 of the text table. Opening by handle finds a free slot, loads a
 * file to be read into memory or starts a pending new version of a written one, and returns the
 * slot's number. Later calls turn that number back into a slot and report an error when it does
 * not fit. Closing a slot ends its streams and puts a pending version in place, while a reset
 * drops that version first.
 */
#include "Function/Function_File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Base/WholeFile.h"
#include "Base/Console.h"
#include "Function/Function_Http.h"
#include "Function/FunctionState.h"
#include "File/FileData.h"
#include "File/FileLocations.h"

namespace {

constexpr const char* kTooMany = "Cannot open another file (maximum exceeded).";

// The slot is freed even when its streams fail to close, so a failed close cannot be tried again;
// the returned flag is the one trace of the failure.
bool CloseBin(FileBinSlot& s) {
  bool ok = s.CloseStreams();
  s.path.clear();
  s.save_path.clear();
  s.used = false;
  return ok;
}

// Both tables live in the shared function state, so nothing in this namespace keeps file state of
// its own.
FunctionModuleState::Files& Files() { return Function_State().files; }

bool CloseText(FileTextSlot& s) {
  bool ok = s.CloseStreams();
  s.name.clear();
  s.state = kTextFree;
  return ok;
}

int32_t Handle(int argc, const GameValue* args) { return Builtin_ArgRounded(argc, args, 0); }

// Gives null after reporting the caller's message, so a caller only has to return. Slot 0 is
// refused along with numbers outside the table, which matches the open's search starting at 1.
FileBinSlot* BinSlot(int argc, const GameValue* args, const char* message) {
  int32_t h = Handle(argc, args);
  if (h < 1 || h >= kFileSlots || !Files().bin[h].used) {
    Builtin_ReportError(message);
    return nullptr;
  }
  return &Files().bin[h];
}

// The state must match exactly: a handle open for writing is refused to a reader just as a free
// one is. Slot 0 is refused too, which keeps the single file out of reach of the numbered calls.
FileTextSlot* TextSlot(int argc, const GameValue* args, int32_t state, const char* message) {
  int32_t h = Handle(argc, args);
  if (h < 1 || h >= kFileSlots || Files().text[h].state != state) {
    Builtin_ReportError(message);
    return nullptr;
  }
  return &Files().text[h];
}

// The read rule: the save area's path when the file is there, else the program
// folder's when it is there, else "".
std::string ExistingPath(const char* name) {
  if (File_ExistsInSaveArea(name)) return File_SavePath(name);
  if (File_Exists(name)) return File_ProgramPath(name);
  return "";
}

// Starts the new version of a save-area file, holding the bytes of `from`
// (the file's current version, which may lie in the program folder) when given.
bool BeginWrite(PendingFile* pending, const std::string& save_path, const std::string& from) {
  // An empty save path means the name was refused by the mapping. This failure and an unreadable
  // old version return without a log line here; only a failed Begin explains itself.
  if (save_path.empty() || !File_CreateDirectoryFor(save_path)) return false;
  std::vector<uint8_t> bytes;
  // The old bytes are read in full before Begin starts the new version. With no `from` the vector
  // stays empty and the new version starts at zero length.
  if (!from.empty() && !File_ReadWhole(from, &bytes)) return false;
  std::string why;
  if (pending->Begin(save_path, bytes.data(), bytes.size(), &why)) return true;
  RunnerConsole().Output("Could not write file %s: %s\n", save_path.c_str(), why.c_str());
  return false;
}

// Null stands for both an empty path and a file that cannot be read. Otherwise the caller gets a
// new MemFile to keep in its slot, and the file itself is not held open.
MemFile* OpenMemory(const std::string& path, bool text) {
  if (path.empty()) return nullptr;
  std::vector<uint8_t> bytes;
  if (!File_ReadWhole(path, &bytes)) return nullptr;
  return new MemFile(std::move(bytes), text);
}

// Text streams write LF as CR LF, as text files are written on the original
// platform.
void WriteText(FILE* f, const char* text, size_t length) {
  // `from` marks the start of the run not yet written. For "a\nb" the loop writes "a" and CR LF
  // and sets `from` to 2, and the last line writes "b". A CR in the text is passed on like other
  // characters.
  size_t from = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    if (i > from) std::fwrite(text + from, 1, i - from, f);
    std::fputs("\r\n", f);
    from = i + 1;
  }
  if (length > from) std::fwrite(text + from, 1, length - from, f);
}

void WriteText(FILE* f, const std::string& text) { WriteText(f, text.data(), text.size()); }

// A character of a text stream: CR LF arrives as LF.
int ReadTextChar(FILE* f) {
  int c = std::fgetc(f);
  if (c == '\r') {
    // One character of look-ahead decides. A lone CR is returned as CR and the character after it
    // is pushed back for the next call; at the end of the file there is nothing to push back.
    int next = std::fgetc(f);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, f);
  }
  return c;
}

// The text up to its first zero byte.
std::string UpToZero(const std::string& bytes) { return bytes.substr(0, std::strlen(bytes.c_str())); }

// ---- Binary built-ins ------------------------------------------------------------------

BUILTIN_ROUTINE(F_FileBinOpen) {
  // Failure is the preset result, so each early return below leaves -1.
  Builtin_SetReal(result, -1);
  int32_t h = 1;
  while (h < kFileSlots && Files().bin[h].used) ++h;
  if (h >= kFileSlots) return Builtin_ReportError(kTooMany);
  FileBinSlot& s = Files().bin[h];
  // The slot starts from a cleared state, which the test for an opened stream further down relies
  // on.
  CloseBin(s);
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 0);
  int32_t mode = Builtin_ArgRounded(argc, args, 1);
  // Reads take the read rule; every write goes to the save area, a file found
  // only in the program folder being continued as a copy there.
  std::string path = mode == 0 ? ExistingPath(name) : File_SavePath(name);
  if (!path.empty()) {
    // Mode 0 reads from memory, mode 1 starts an empty version, and other values start from a copy
    // of the current file, or empty when there is none.
    if (mode == 0) {
      s.memory = OpenMemory(path, false);
    } else if (BeginWrite(&s.pending, path, mode == 1 ? std::string() : ExistingPath(name))) {
      // A copied file is worked on from its first byte, wherever the copying left the position.
      // Text appending has no such rewind.
      std::fseek(s.stream(), 0, SEEK_SET);
    }
  }
  // Success is judged by what the slot now holds, since either branch may have failed or been
  // skipped. The slot is still marked unused here, so the next open can take it.
  if (!s.memory && !s.stream()) {
    RunnerConsole().Output("Error opening binary file %s\n", name);
    return;
  }
  s.path = path;
  // Kept apart from `path`, which may point into the program folder: a later rewrite must go to
  // the save area even when the file was opened for reading.
  s.save_path = File_SavePath(name);
  s.mode = mode;
  s.used = true;
  Builtin_SetReal(result, h);
}

BUILTIN_ROUTINE(F_FileBinRewrite) {
  Builtin_SetReal(result, 0);
  FileBinSlot* s = BinSlot(argc, args, "Trying to rewrite unopened file.");
  if (!s) return;
  // A file opened for reading is held in memory: it becomes a written stream.
  if (s->memory) {
    // The memory has to go and the pointer be cleared, because the other routines use `memory` in
    // preference to the stream whenever it is set.
    MemFile_Close(s->memory);
    s->memory = nullptr;
  }
  // The file's new version starts empty; the old one stays until the close.
  s->pending.Abandon();
  // From here on the handle refuses reads, whatever mode it was opened in.
  s->mode = 1;
  // If the new version cannot be started the handle is closed, so later calls with it report an
  // unopened file instead of finding a slot with no stream.
  if (!BeginWrite(&s->pending, s->save_path, std::string())) CloseBin(*s);
}

BUILTIN_ROUTINE(F_FileBinClose) {
  Builtin_SetReal(result, 0);
  FileBinSlot* s = BinSlot(argc, args, "Trying to close unopened file.");
  // An invalid handle leaves the result at 0 after the report; -1 is kept for a close that failed.
  if (s && !CloseBin(*s)) Builtin_SetReal(result, -1);
}

BUILTIN_ROUTINE(F_FileBinPosition) {
  Builtin_SetReal(result, 0);
  FileBinSlot* s = BinSlot(argc, args, "File is not opened.");
  if (!s) return;
  Builtin_SetReal(result, s->memory ? s->memory->Tell() : static_cast<double>(std::ftell(s->stream())));
}

BUILTIN_ROUTINE(F_FileBinSize) {
  Builtin_SetReal(result, 0);
  FileBinSlot* s = BinSlot(argc, args, "File is not opened.");
  if (!s) return;
  if (s->memory) return Builtin_SetReal(result, s->memory->size());
  FILE* f = s->stream();
  // The size is measured by going to the end and back. The seek also flushes buffered output, so
  // bytes just written are counted, and the saved offset keeps the script's position unchanged.
  long at = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, at, SEEK_SET);
  Builtin_SetReal(result, static_cast<double>(size));
}

BUILTIN_ROUTINE(F_FileBinSeek) {
  Builtin_SetReal(result, 0);
  FileBinSlot* s = BinSlot(argc, args, "File is not opened.");
  if (!s) return;
  // The offset counts from the start of the file in both branches.
  int32_t to = Builtin_ArgRounded(argc, args, 1);
  if (s->memory) s->memory->Seek(to, 0);
  else std::fseek(s->stream(), to, SEEK_SET);
}

BUILTIN_ROUTINE(F_FileBinReadByte) {
  Builtin_SetReal(result, 0);
  FileBinSlot* s = BinSlot(argc, args, "File is not opened.");
  if (!s) return;
  uint8_t byte = 0;
  bool got = false;
  // Mode 1 is write only, so it goes straight to the error with `got` still false, and the result
  // stays 0.
  if (s->mode != 1) {
    if (s->memory) {
      got = s->memory->Read(&byte, 1, 1) == 1;
    } else {
      // A stream that reads and writes must be positioned between the two.
      std::fseek(s->stream(), 0, SEEK_CUR);
      got = std::fread(&byte, 1, 1, s->stream()) == 1;
    }
  }
  if (!got) return Builtin_ReportError("Error reading byte.");
  Builtin_SetReal(result, byte);
}

BUILTIN_ROUTINE(F_FileBinWriteByte) {
  Builtin_SetReal(result, 0);
  FileBinSlot* s = BinSlot(argc, args, "File is not opened.");
  // A handle without a stream, such as one opened for reading, ignores the write without a report.
  if (!s || !s->stream()) return;
  // C requires a positioning call between a read and a write on the same stream; moving by 0
  // satisfies that without changing the place.
  std::fseek(s->stream(), 0, SEEK_CUR);
  // Only the low eight bits are kept: 256 is written as 0 and -1 as 255.
  std::fputc(static_cast<uint8_t>(Builtin_ArgRounded(argc, args, 1) & 0xFF), s->stream());
}

// ---- Text built-ins --------------------------------------------------------------------

// The first free text handle, or 0 after the report.
int32_t FreeTextHandle() {
  // Starts at 1 because slot 0 belongs to the single file. The slot found is cleared but not
  // marked as taken; the caller does that by setting its state, so an open that fails midway
  // leaves the handle free.
  for (int32_t h = 1; h < kFileSlots; ++h)
    if (Files().text[h].state == kTextFree) {
      CloseText(Files().text[h]);
      return h;
    }
  Builtin_ReportError(kTooMany);
  return 0;
}

// A text handle reads what `open` makes of argument 0, which must be a string;
// `open` also gives the name the handle keeps.
template <typename Open>
void OpenTextToRead(GameValue& result, int argc, const GameValue* args, Open open) {
  Builtin_SetReal(result, -1);
  int32_t h = FreeTextHandle();
  if (!h) return;
  if (!Builtin_ArgIsString(argc, args, 0)) {
    RunnerConsole().Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  std::string name;
  // `open` returns null after its own report, or a MemFile that the slot then holds. Nothing in
  // the slot has been changed before this point succeeds.
  MemFile* memory = open(Builtin_ArgTextOrEmpty(argc, args, 0), &name);
  if (!memory) return;
  Files().text[h].name = std::move(name);
  Files().text[h].memory = memory;
  Files().text[h].state = kTextRead;
  Builtin_SetReal(result, h);
}

BUILTIN_ROUTINE(F_FileTextOpenFromString) {
  OpenTextToRead(result, argc, args, [](const char* text, std::string* name) {
    *name = text;
    // The bytes come from the kept name, so they end at the text's first zero byte and include no
    // terminator. No file is touched.
    return new MemFile(std::vector<uint8_t>(name->begin(), name->end()), false);
  });
}

BUILTIN_ROUTINE(F_FileTextOpenRead) {
  OpenTextToRead(result, argc, args, [](const char* name, std::string* path) {
    *path = ExistingPath(name);
    // An empty path gives null here, so a file that was not found and one that could not be read
    // share the message below; it shows the mapped path when there is one, else the name as given.
    MemFile* memory = OpenMemory(*path, true);
    if (!memory)
      RunnerConsole().Output("ERROR!!! :: Failed to open file: %s\n", path->empty() ? name : path->c_str());
    return memory;
  });
}

// Writes go to the save area; appending to a file that is only in the program
// folder continues a copy of it there.
void OpenTextToWrite(GameValue& result, int argc, const GameValue* args, bool append) {
  Builtin_SetReal(result, -1);
  int32_t h = FreeTextHandle();
  if (!h) return;
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 0);
  std::string path = File_SavePath(name);
  if (!append) RunnerConsole().Output("Output file is %s\n", path.c_str());
  // On success the writing goes on from where BeginWrite left the stream, which for an append must
  // be after the copied bytes. On failure the slot's state is still free and the result is -1.
  if (!BeginWrite(&Files().text[h].pending, path, append ? ExistingPath(name) : std::string())) return;
  Files().text[h].name = path;
  Files().text[h].state = kTextWrite;
  Builtin_SetReal(result, h);
}

BUILTIN_ROUTINE(F_FileTextOpenWrite) { OpenTextToWrite(result, argc, args, false); }

BUILTIN_ROUTINE(F_FileTextOpenAppend) { OpenTextToWrite(result, argc, args, true); }

BUILTIN_ROUTINE(F_FileTextClose) {
  Builtin_SetReal(result, 0);
  int32_t h = Handle(argc, args);
  // Only the range is checked, not the state, so closing a free handle within range is no error.
  if (h < 1 || h >= kFileSlots) return Builtin_ReportError("Trying to close unexisting text file.");
  if (!CloseText(Files().text[h])) Builtin_SetReal(result, -1);
}

constexpr const char* kNotForReading = "File is not opened for reading.";
constexpr const char* kNotForWriting = "File not opened for writing.";

// Reads up to the line end but leaves it unread. With "ab\ncd" the first call gives "ab" and
// further calls give "" until a readln takes the line end.
BUILTIN_ROUTINE(F_FileTextReadString) {
  FileTextSlot* s = TextSlot(argc, args, kTextRead, kNotForReading);
  if (!s) return Builtin_SetReal(result, 0);
  MemFile* m = s->memory;
  std::string kept;
  while (!m->Eof()) {
    int c = m->ReadChar();
    if (c == '\r' || c == '\n') {
      // Steps back one character, so the line end just read is still there for file_text_readln or
      // the end-of-line test.
      m->Seek(-1, 1);
      break;
    }
    kept.push_back(static_cast<char>(c));
  }
  Builtin_SetText(result, kept);
}

// The line end is part of the returned text. Reading stops at 1024 characters, so a line of 1500
// and its LF arrive as 1024 and then 477. Characters after a zero byte are consumed but not
// returned.
BUILTIN_ROUTINE(F_FileTextReadln) {
  FileTextSlot* s = TextSlot(argc, args, kTextRead, kNotForReading);
  if (!s) return Builtin_SetReal(result, 0);
  MemFile* m = s->memory;
  std::string kept;
  while (!m->Eof() && kept.size() < 1024) {
    int c = m->ReadChar();
    kept.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  Builtin_SetText(result, UpToZero(kept));
}

BUILTIN_ROUTINE(F_FileTextReadReal) {
  Builtin_SetReal(result, 0);
  FileTextSlot* s = TextSlot(argc, args, kTextRead, kNotForReading);
  if (!s) return;
  double d = 0;
  s->memory->ReadReal(&d);
  Builtin_SetReal(result, d);
}

BUILTIN_ROUTINE(F_FileTextEof) {
  Builtin_SetReal(result, 0);
  if (FileTextSlot* s = TextSlot(argc, args, kTextRead, kNotForReading)) Builtin_SetBool(result, s->memory->Eof());
}

BUILTIN_ROUTINE(F_FileTextEoln) {
  Builtin_SetReal(result, 0);
  if (FileTextSlot* s = TextSlot(argc, args, kTextRead, kNotForReading)) Builtin_SetBool(result, s->memory->Eoln());
}

// The buffer holds the longest "%10.4f" output: a sign, 309 digits, the point and four decimals
// make 315 characters.
std::string FormatFileReal(const char* format, double d) {
  char text[512];
  std::snprintf(text, sizeof text, format, d);
  return text;
}

BUILTIN_ROUTINE(F_FileTextWriteString) {
  Builtin_SetReal(result, 0);
  FileTextSlot* s = TextSlot(argc, args, kTextWrite, kNotForWriting);
  // A value that is not a string is skipped without a report; the script has to convert it first.
  if (s && Builtin_ArgIsString(argc, args, 1)) WriteText(s->stream(), Builtin_ArgTextOrEmpty(argc, args, 1));
}

BUILTIN_ROUTINE(F_FileTextWriteReal) {
  Builtin_SetReal(result, 0);
  FileTextSlot* s = TextSlot(argc, args, kTextWrite, kNotForWriting);
  // The trailing blank separates numbers written one after another. "%g" keeps six significant
  // digits, so 1234567 is written as "1.23457e+06 ".
  if (s) WriteText(s->stream(), FormatFileReal("%g ", Builtin_ArgReal(argc, args, 1)));
}

BUILTIN_ROUTINE(F_FileTextWriteln) {
  Builtin_SetReal(result, 0);
  FileTextSlot* s = TextSlot(argc, args, kTextWrite, kNotForWriting);
  if (s) WriteText(s->stream(), "\n");
}

// ---- The single file ---------------------------------------------------------------------

FileTextSlot& Single() { return Files().text[0]; }

// The read stream is closed here and its pointer cleared, so a second call cannot close it twice.
// CloseText then ends a pending write, and its success is what the caller gets.
bool CloseSingle() {
  if (Single().read) std::fclose(Single().read);
  Single().read = nullptr;
  return CloseText(Single());
}

FILE* SingleStream(int32_t state, const char* message) {
  FILE* f = state == kTextRead ? Single().read : Single().stream();
  // Both tests are needed: the state says which way the file was opened, and the stream must exist
  // before the caller uses it.
  if (Single().state != state || !f) {
    Builtin_ReportError(message);
    return nullptr;
  }
  return f;
}

// The single file is read through a stream; the open never blocks and takes
// only a regular file, never through a link.
bool OpenSingleRead(const char* name) {
  std::string path = ExistingPath(name);
  if (path.empty()) return false;
  // O_NONBLOCK keeps the open from waiting on a FIFO, O_NOFOLLOW refuses a link as the last part
  // of the path, and O_CLOEXEC keeps the descriptor out of programs started by this one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // The type is checked on the open descriptor, so it holds for the file that will be read. Once
  // fdopen succeeds the stream owns the descriptor and CloseSingle's fclose ends it; on the
  // failure path it is still ours to close.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(Single().read = fdopen(fd, "r"))) {
    close(fd);
    return false;
  }
  return true;
}

// Returns whether the previous single file closed well, not whether the new one opened. After a
// failed open the slot stays free, so the next read or write reports it.
bool OpenSingle(int argc, const GameValue* args, int32_t state, bool append) {
  bool ok = CloseSingle();
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 0);
  bool opened = state == kTextRead ? OpenSingleRead(name)
                                   : BeginWrite(&Single().pending, File_SavePath(name),
                                                append ? ExistingPath(name) : std::string());
  if (!opened) return ok;
  Single().name = name;
  Single().state = state;
  return ok;
}

BUILTIN_ROUTINE(F_FileOpenRead) {
  Builtin_SetReal(result, 0);
  OpenSingle(argc, args, kTextRead, false);
}

BUILTIN_ROUTINE(F_FileOpenWrite) {
  Builtin_SetReal(result, 0);
  if (!OpenSingle(argc, args, kTextWrite, false)) Builtin_SetReal(result, -1);
}

BUILTIN_ROUTINE(F_FileOpenAppend) {
  Builtin_SetReal(result, 0);
  if (!OpenSingle(argc, args, kTextWrite, true)) Builtin_SetReal(result, -1);
}

BUILTIN_ROUTINE(F_FileClose) {
  Builtin_SetReal(result, 0);
  if (!CloseSingle()) Builtin_SetReal(result, -1);
}

BUILTIN_ROUTINE(F_FileEof) {
  Builtin_SetReal(result, 0);
  FILE* f = SingleStream(kTextRead, "File is not opened for reading.");
  if (!f) return;
  // feof turns true only after a read has met the end. Once the last line "ab\n" is read it still
  // gives false; the next read returns "" and sets it.
  Builtin_SetBool(result, std::feof(f) != 0);
}

constexpr const char* kSingleNotForReading = "File not opened for reading.";

// Unlike the handle version, this consumes the line end and leaves it out: "ab\ncd" gives "ab" and
// then "cd". If 1024 characters come first, the line end stays for the next call.
BUILTIN_ROUTINE(F_FileReadString) {
  FILE* f = SingleStream(kTextRead, kSingleNotForReading);
  if (!f) return Builtin_SetReal(result, 0);
  std::string kept;
  while (kept.size() < 1024) {
    int c = ReadTextChar(f);
    if (c == EOF || c == '\n' || c == '\r') break;
    kept.push_back(static_cast<char>(c));
  }
  Builtin_SetText(result, UpToZero(kept));
}

// Keeps the LF in the result and counts CR LF as one character towards the 1024. A lone CR does
// not end the line here, though it does in file_read_string.
BUILTIN_ROUTINE(F_FileReadln) {
  FILE* f = SingleStream(kTextRead, kSingleNotForReading);
  if (!f) return Builtin_SetReal(result, 0);
  std::string kept;
  while (kept.size() < 1024) {
    int c = ReadTextChar(f);
    if (c == EOF) break;
    kept.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  Builtin_SetText(result, UpToZero(kept));
}

BUILTIN_ROUTINE(F_FileReadReal) {
  Builtin_SetReal(result, 0);
  FILE* f = SingleStream(kTextRead, kSingleNotForReading);
  if (!f) return;
  double d = 0;
  // The conversion skips leading white space, line ends included, and leaves what follows the
  // number unread. Input that is no number gives 0.
  if (std::fscanf(f, "%lf", &d) != 1) d = 0;
  Builtin_SetReal(result, d);
}

BUILTIN_ROUTINE(F_FileWriteString) {
  Builtin_SetReal(result, 0);
  FILE* f = SingleStream(kTextWrite, kNotForWriting);
  if (f && Builtin_ArgIsString(argc, args, 0)) WriteText(f, Builtin_ArgTextOrEmpty(argc, args, 0));
}

BUILTIN_ROUTINE(F_FileWriteReal) {
  Builtin_SetReal(result, 0);
  FILE* f = SingleStream(kTextWrite, kNotForWriting);
  // Pads to ten characters with four decimals, so 3.14159 becomes four blanks and "3.1416". Longer
  // numbers widen the field.
  if (f) WriteText(f, FormatFileReal("%10.4f", Builtin_ArgReal(argc, args, 0)));
}

BUILTIN_ROUTINE(F_FileWriteln) {
  Builtin_SetReal(result, 0);
  FILE* f = SingleStream(kTextWrite, kNotForWriting);
  if (f) WriteText(f, "\n");
}

// Each row holds the script name, the routine and its argument count.
const BuiltinEntry kFileRows[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},
};

// A reset drops what was written and not closed; the old files stay.
void ResetTables() {
  for (FileBinSlot& s : Files().bin) {
    // Dropping has to come before the close, which would otherwise put the pending version in
    // place.
    s.DropStreams();
    CloseBin(s);
  }
  // Slot 0's read stream is closed here by hand, as CloseSingle does; the loop below then handles
  // that slot like the others.
  if (Files().text[0].read) std::fclose(Files().text[0].read);
  Files().text[0].read = nullptr;
  for (FileTextSlot& s : Files().text) {
    s.DropStreams();
    CloseText(s);
  }
}

}  // namespace

void InitFileFunctions() {
  ResetTables();
  Builtin_RegisterTable(kFileRows);
  FileSystem_RegisterRows();
  Ini_RegisterRegistryRows();
  Ini_RegisterIniRows();
  InitHttpFunctions();
  Json_RegisterRows();
}

void FileBin_CloseAll() {
  for (FileBinSlot& s : Files().bin) CloseBin(s);
}

void FileText_CloseAll() {
  // Goes first to end slot 0's read stream. The loop visits slot 0 again, by then already cleared.
  CloseSingle();
  for (FileTextSlot& s : Files().text) CloseText(s);
}

void FileFunctions_Reset() {
  // Unlike the two functions above, this discards unfinished writes instead of putting them in
  // place.
  ResetTables();
  FileSystem_Reset();
  Ini_Reset();
}
