// Ini built-ins over the one current IniFile, and the registry: keys and text
// values matched without regard to case, kept in "registry.json" in the save
// area (read at the first use, written at shut-down when changed).
#include <json-c/json.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/IniFile.h"
#include "Base/Number.h"
#include "Base/Console.h"
#include "Function/Function_File.h"
#include "Function/FunctionState.h"
#include "File/FileData.h"
#include "File/FileLocations.h"

namespace {

constexpr const char* kRegistryFile = "registry.json";
constexpr const char* kNoIni = "Trying to read from undefined INI file";

FunctionModuleState::Ini& Ini() { return Function_State().ini; }

// A null key counts as "". The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 can be where char is signed.
std::string LowerKey(const char* key) {
  std::string k = key ? key : "";
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

// `index` maps the lowered key to a position in `entries`, which keeps the order of first writing
// and the first spelling. Setting "Score" and then "SCORE" leaves one entry, "Score", with the
// second value. Positions stay right because entries are only appended or cleared as a whole.
void RegistrySet(const std::string& key, const std::string& value) {
  std::string lower = LowerKey(key.c_str());
  auto found = Ini().registry.index.find(lower);
  if (found == Ini().registry.index.end()) {
    // The size before the append is the position the new entry will get, so this line must come
    // before the next.
    Ini().registry.index.emplace(lower, Ini().registry.entries.size());
    Ini().registry.entries.emplace_back(key, value);
  } else {
    Ini().registry.entries[found->second].second = value;
  }
}

void RegistryLoad() {
  if (Ini().registry.loaded) return;
  // Set before the read, so a missing or unreadable file leaves an empty registry and is not tried
  // again on each call.
  Ini().registry.loaded = true;
  std::vector<uint8_t> bytes;
  if (!File_ExistsInSaveArea(kRegistryFile) || !File_LoadFromSaveArea(kRegistryFile, &bytes)) return;
  json_tokener* tok = json_tokener_new();
  // The length is passed because the loaded bytes carry no terminating zero.
  json_object* root = json_tokener_parse_ex(tok, reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<int>(bytes.size()));
  json_tokener_free(tok);
  if (root && json_object_is_type(root, json_type_object)) {
    json_object_object_foreach(root, key, value) {
      // Values that are not strings are skipped. RegistrySet is used instead of RegistryWrite so
      // that loading does not mark the registry as changed, and it copies both texts before `root`
      // is released.
      if (json_object_is_type(value, json_type_string)) RegistrySet(key, json_object_get_string(value));
    }
  }
  json_object_put(root);
}

// Null means the key is absent. The pointer leads into `entries`, so callers take the value at
// once and do not keep it across a write.
const std::pair<std::string, std::string>* RegistryFind(const char* key) {
  RegistryLoad();
  auto found = Ini().registry.index.find(LowerKey(key));
  return found == Ini().registry.index.end() ? nullptr : &Ini().registry.entries[found->second];
}

void RegistryWrite(const char* key, const std::string& value) {
  // The stored file must be loaded before the first write. Loaded later, its old values would
  // replace new ones, and a flush without it would lose the other keys.
  RegistryLoad();
  RegistrySet(key ? key : "", value);
  Ini().registry.dirty = true;
}

// atof over plain decimals only (no "inf", "nan" or hexadecimal).
double PlainAtof(const char* text) {
  if (!text) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  // A length of 0 means the text does not start with a number, which gives 0.
  size_t length = Number_DecimalLength(text, std::strlen(text));
  return length ? Number_DecimalValue(text, length) : 0;
}

// Six decimals are kept: 0.5 becomes "0.500000" and 0.0000001 becomes "0.000000". The largest
// double needs 317 characters, so the buffer holds it.
std::string FormatF(double d) {
  char text[512];
  std::snprintf(text, sizeof text, "%f", d);
  return text;
}

const char* Text(int argc, const GameValue* args, int i) { return Builtin_ArgTextOrEmpty(argc, args, i); }

// ---- Registry built-ins --------------------------------------------------------------------

BUILTIN_ROUTINE(F_RegistryWriteString) {
  Builtin_SetReal(result, 0);
  RegistryWrite(Text(argc, args, 0), Text(argc, args, 1));
}

BUILTIN_ROUTINE(F_RegistryWriteReal) {
  Builtin_SetReal(result, 0);
  // Reals are stored as text, so a value read back has at most six decimals and file_ini-style
  // string reads see "2.000000" for 2.
  RegistryWrite(Text(argc, args, 0), FormatF(Builtin_ArgReal(argc, args, 1)));
}

BUILTIN_ROUTINE(F_RegistryReadString) {
  const auto* e = RegistryFind(Text(argc, args, 0));
  Builtin_SetText(result, e ? e->second : std::string());
}

BUILTIN_ROUTINE(F_RegistryReadReal) {
  const auto* e = RegistryFind(Text(argc, args, 0));
  Builtin_SetReal(result, e ? PlainAtof(e->second.c_str()) : 0);
}

BUILTIN_ROUTINE(F_RegistryExists) { Builtin_SetBool(result, RegistryFind(Text(argc, args, 0)) != nullptr); }
// The "_ext" forms and registry_set_root keep nothing: writes are dropped, and reads give "" here
// or 0 from the routine below.
BUILTIN_ROUTINE(F_RegistryReadStringExt) { Builtin_SetText(result, ""); }
BUILTIN_ROUTINE(F_RegistryNothing) { Builtin_SetReal(result, 0); }

// ---- Ini built-ins ---------------------------------------------------------------------------

// Closes the current ini file; the text it was written as, or "" (after one
// line on the log) when its changes could not be given to the writer (a name
// refused, folders not made): the old file is kept.
std::string CloseCurrent() {
  if (!Ini().ini) return "";
  // Write must run first, since last_write_ok tells about that call, and the text has to be taken
  // before the file object is released.
  std::string text = Ini().ini->Write();
  if (!Ini().ini->last_write_ok()) {
    RunnerConsole().Output("Could not save ini file %s\n", Ini().ini->file().c_str());
    text.clear();
  }
  Ini().ini.reset();
  return text;
}

BUILTIN_ROUTINE(F_IniOpenBuiltin) {
  Builtin_SetReal(result, 0);
  // The check comes before F_IniOpen closes anything, so a bad call leaves the current ini file
  // open.
  if (argc != 1 || !Builtin_ArgIsString(argc, args, 0)) return Builtin_ReportError("invalid parameter", true);
  F_IniOpen(Builtin_ArgText(argc, args, 0));
}

BUILTIN_ROUTINE(F_IniOpenFromString) {
  Builtin_SetReal(result, 0);
  // The previous ini file is closed, and its changes written, before the new one replaces it. The
  // new one has no file name.
  CloseCurrent();
  Ini().ini = std::make_unique<IniFile>();
  Ini().ini->Clear();
  Ini().ini->LoadFromString(Text(argc, args, 0));
}

BUILTIN_ROUTINE(F_IniClose) { Builtin_SetText(result, CloseCurrent()); }

BUILTIN_ROUTINE(F_IniReadString) {
  Builtin_SetReal(result, 0);
  if (!Ini().ini) return Builtin_ReportError(kNoIni);
  // From here the failure value is "" instead of 0: without an open ini file the script gets the
  // number 0, with wrong argument types the empty string.
  Builtin_SetText(result, "");
  if (argc != 3 || !args[0].IsString() || !args[1].IsString() || !args[2].IsString())
    return Builtin_ReportError("ini_read_string wrong type of arguments");
  const IniEntry* e = Ini().ini->FindKey(args[0].Text(), args[1].Text());
  Builtin_SetText(result, e ? e->value : std::string(args[2].Text()));
}

BUILTIN_ROUTINE(F_IniReadRealBuiltin) {
  Builtin_SetReal(result, 0);
  if (argc != 3 || !args[0].IsString() || !args[1].IsString() || !args[2].IsReal())
    return Builtin_ReportError("ini_read_real wrong type of arguments");
  // There is no test for an open ini file before this call, as F_IniReadReal makes it and returns
  // the default.
  Builtin_SetReal(result, F_IniReadReal(args[0].Text(), args[1].Text(), args[2].real));
}

BUILTIN_ROUTINE(F_IniWriteString) {
  Builtin_SetReal(result, 0);
  if (!Ini().ini) return Builtin_ReportError(kNoIni);
  if (argc != 3 || !args[0].IsString() || !args[1].IsString() || !args[2].IsString())
    return Builtin_ReportError("Wrong argument types for ini_write_string");
  Ini().ini->WriteString(args[0].Text(), args[1].Text(), args[2].Text());
}

BUILTIN_ROUTINE(F_IniWriteRealBuiltin) {
  Builtin_SetReal(result, 0);
  // Tested here as well as in F_IniWriteReal, so that the missing file is reported ahead of wrong
  // argument types.
  if (!Ini().ini) return Builtin_ReportError(kNoIni);
  if (argc != 3 || !args[0].IsString() || !args[1].IsString() || !args[2].IsReal())
    return Builtin_ReportError("Wrong argument types for ini_write_real");
  F_IniWriteReal(args[0].Text(), args[1].Text(), args[2].real);
}

BUILTIN_ROUTINE(F_IniKeyExists) {
  Builtin_SetReal(result, 0);
  if (!Ini().ini) return Builtin_ReportError(kNoIni);
  Builtin_SetBool(result, Ini().ini->FindKey(Text(argc, args, 0), Text(argc, args, 1)) != nullptr);
}

BUILTIN_ROUTINE(F_IniSectionExists) {
  Builtin_SetReal(result, 0);
  if (!Ini().ini) return Builtin_ReportError(kNoIni);
  Builtin_SetBool(result, Ini().ini->FindSection(Text(argc, args, 0)) != nullptr);
}

BUILTIN_ROUTINE(F_IniKeyDelete) {
  Builtin_SetReal(result, 0);
  if (!Ini().ini) return Builtin_ReportError("Trying to change undefined INI file");
  Ini().ini->DeleteKey(Text(argc, args, 0), Text(argc, args, 1));
}

BUILTIN_ROUTINE(F_IniSectionDelete) {
  Builtin_SetReal(result, 0);
  if (!Ini().ini) return Builtin_ReportError("Trying to change undefined INI file");
  Ini().ini->DeleteSection(Text(argc, args, 0));
}

// The rows for the "_ext" names share one routine that returns 0, except the string read, which
// must return text.
const BuiltinEntry kRegistryRows[] = {
    {"registry_write_string", F_RegistryWriteString, 2},
    {"registry_write_real", F_RegistryWriteReal, 2},
    {"registry_read_string", F_RegistryReadString, 1},
    {"registry_read_real", F_RegistryReadReal, 1},
    {"registry_exists", F_RegistryExists, 1},
    {"registry_write_string_ext", F_RegistryNothing, 3},
    {"registry_write_real_ext", F_RegistryNothing, 3},
    {"registry_read_string_ext", F_RegistryReadStringExt, 2},
    {"registry_read_real_ext", F_RegistryNothing, 2},
    {"registry_exists_ext", F_RegistryNothing, 2},
    {"registry_set_root", F_RegistryNothing, 1},
};

const BuiltinEntry kIniRows[] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpenBuiltin, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadRealBuiltin, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteRealBuiltin, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

}  // namespace

void F_IniOpen(const char* name) {
  // A null name does nothing at all; the current ini file stays open.
  if (!name) return;
  // The old file is closed before the new object is made, so its changes are handed over first
  // even when the same name is opened again.
  CloseCurrent();
  Ini().ini = std::make_unique<IniFile>(name, false);
}

// The default covers a missing ini file, section or key. A key whose text is no number gives 0,
// not the default.
double F_IniReadReal(const char* section, const char* key, double def) {
  if (!Ini().ini) {
    Builtin_ReportError(kNoIni);
    return def;
  }
  const IniEntry* e = Ini().ini->FindKey(section, key);
  return e ? PlainAtof(e->value.c_str()) : def;
}

void F_IniWriteReal(const char* section, const char* key, double value) {
  if (!Ini().ini) return Builtin_ReportError(kNoIni);
  // Stored through FormatF, so 1.5 is kept as "1.500000" and smaller fractions are rounded to six
  // decimals.
  Ini().ini->WriteString(section, key, FormatF(value).c_str());
}

void Registry_Flush() {
  if (!Ini().registry.dirty) return;
  json_object* root = json_object_new_object();
  // Keys go out in the order and spelling of their first writing. Each new string object passes to
  // `root`, so releasing `root` frees them all.
  for (const auto& [key, value] : Ini().registry.entries)
    json_object_object_add(root, key.c_str(), json_object_new_string_len(value.data(), static_cast<int>(value.size())));
  const char* text = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PRETTY);
  // The flag is cleared only when the write succeeds, so a later flush tries again. `text` belongs
  // to `root`, which is therefore released after the write.
  if (File_Write(kRegistryFile, text, std::strlen(text))) Ini().registry.dirty = false;
  json_object_put(root);
}

void Ini_RegisterRegistryRows() { Builtin_RegisterTable(kRegistryRows); }
void Ini_RegisterIniRows() { Builtin_RegisterTable(kIniRows); }

void Ini_Reset() {
  // Replacing the whole state also forgets registry changes not yet flushed, and the next registry
  // call reads the file again.
  Ini() = FunctionModuleState::Ini();
}
