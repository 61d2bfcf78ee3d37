// callbuiltin: calls registered built-ins by name and prints their results.
//
//   callbuiltin [--exact] NAME [ARG...]    one call; each ARG is one value
//   callbuiltin [--exact]                  one call per line of standard input:
//                                          NAME ARG ARG ... separated by blanks
//   callbuiltin --random-state             the generator's 16 state words and index
//
// A value is a real (anything strtod reads, "nan" and "inf" included), a string
// in double quotes (escapes \" \\ \n \r \t \xHH), or an array in brackets with
// cells separated by ',' and rows by ';' ("[1,2;3]", "[]").
//
// Each result prints on its own line as the string built-in would write it;
// with --exact, reals print with 17 significant digits and strings between
// double quotes. A call that reports a run-time error prints "ERROR: " and the
// error's message instead; the program then exits with 1 (with 2 for a line it
// cannot read). Calls share all state: random_set_seed then irandom repeats.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Base/Random.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_DataStructures.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_Math.h"
#include "Platform/MemoryManager.h"
#include "Support/DataStructures.h"
#include "Runner/Wiring.h"
#include "libtoolhelp/ToolHelp.h"

namespace {

// Every family of built-ins this tool can call, in start-up order.
void RegisterFamilies() {
  InitMathFunctions();
  InitGraphicFunctions();
  InitDSFunctions();
}

// ---- Reading values -------------------------------------------------------------

struct Reader {
  explicit Reader(const std::string& line) : text(line) {}

  const std::string& text;
  size_t at = 0;
  std::string error;

  void SkipBlanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  }
  bool AtEnd() {
    SkipBlanks();
    return at >= text.size();
  }
  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }

  bool ReadString(GameValue* out) {
    std::string bytes;
    ++at;  // the opening quote
    while (at < text.size() && text[at] != '"') {
      char c = text[at++];
      if (c != '\\') {
        bytes.push_back(c);
        continue;
      }
      if (at >= text.size()) return Fail("escape at the end of the line");
      char e = text[at++];
      switch (e) {
        case 'n': bytes.push_back('\n'); break;
        case 'r': bytes.push_back('\r'); break;
        case 't': bytes.push_back('\t'); break;
        case 'x': {
          if (at + 2 > text.size()) return Fail("short \\x escape");
          bytes.push_back(static_cast<char>(std::strtol(text.substr(at, 2).c_str(), nullptr, 16)));
          at += 2;
          break;
        }
        default: bytes.push_back(e); break;
      }
    }
    if (at >= text.size()) return Fail("unterminated string");
    ++at;  // the closing quote
    *out = Value_String(bytes.c_str());
    return true;
  }

  bool ReadReal(GameValue* out) {
    size_t end = at;
    while (end < text.size() && !std::strchr(" \t\r,;]", text[end])) ++end;
    std::string token = text.substr(at, end - at);
    char* stop = nullptr;
    double d = std::strtod(token.c_str(), &stop);
    if (token.empty() || *stop) return Fail("not a value: " + token);
    at = end;
    *out = Value_Real(d);
    return true;
  }

  bool ReadArray(GameValue* out) {
    ++at;  // '['
    out->kind = VALUE_ARRAY;
    out->arr = Array_New(out);
    int32_t row = 0, column = 0;
    SkipBlanks();
    if (at < text.size() && text[at] == ']') {
      ++at;
      return true;
    }
    for (;;) {
      GameValue cell{};
      if (!ReadValue(&cell)) return false;
      Value_SetElement(out, &cell, row * kArrayRowStride + column);
      Value_Free(&cell);
      SkipBlanks();
      if (at >= text.size()) return Fail("unterminated array");
      char c = text[at++];
      if (c == ']') return true;
      if (c == ',') ++column;
      else if (c == ';') ++row, column = 0;
      else return Fail(std::string("unexpected '") + c + "' in an array");
    }
  }

  bool ReadValue(GameValue* out) {
    SkipBlanks();
    if (at >= text.size()) return Fail("missing value");
    if (text[at] == '"') return ReadString(out);
    if (text[at] == '[') return ReadArray(out);
    return ReadReal(out);
  }

  std::string ReadName() {
    SkipBlanks();
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    std::string name = text.substr(at, end - at);
    at = end;
    return name;
  }
};

void FreeValues(std::vector<GameValue>* values) {
  for (GameValue& v : *values) Value_Free(&v);
  values->clear();
}

// ---- Printing results -----------------------------------------------------------

std::string ResultText(const GameValue& v, bool exact) {
  if (exact && v.IsReal()) {
    if (std::isnan(v.real)) return "NaN";
    char area[64];
    std::snprintf(area, sizeof area, "%.17g", v.real);
    return area;
  }
  char* text = Value_ToNewText(&v);
  std::string out = text ? text : "";
  MEM_FREE(text);
  return exact && v.IsString() ? "\"" + out + "\"" : out;
}

// The message inside a run-time error report: the report puts it after the
// header's blank lines and before the closing rule of '#'.
std::string ErrorMessage(const char* report) {
  std::string text = report ? report : "";
  size_t begin = text.find("\n\n\n");
  if (begin == std::string::npos) return text;
  begin += 3;
  size_t end = text.find("\n" + std::string(92, '#'), begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

void PrepareErrors() {
  Error_Reset();
  Error_State().dialog_enabled = false;
}

enum class CallStatus { kOk, kError, kBad };

// Calls one built-in and prints its line.
CallStatus Call(const std::string& name, std::vector<GameValue>* args, bool exact) {
  int32_t id = -1;
  if (!Function_Find(name.c_str(), &id) || id >= kScriptIdBase) {
    std::printf("ERROR: no built-in named %s\n", name.c_str());
    return CallStatus::kBad;
  }
  int32_t expected = Function_ArgCount(id);
  int argc = static_cast<int>(args->size());
  if (expected >= 0 && expected != argc) {
    std::printf("ERROR: %s takes %d arguments, not %d\n", name.c_str(), expected, argc);
    return CallStatus::kBad;
  }
  std::vector<GameValue*> pointers;
  for (GameValue& v : *args) pointers.push_back(&v);
  PrepareErrors();
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, argc, pointers.data());
  CallStatus status = CallStatus::kOk;
  if (Error_State().occurred) {
    std::printf("ERROR: %s\n", ErrorMessage(Error_State().last_text).c_str());
    status = CallStatus::kError;
  } else {
    std::printf("%s\n", ResultText(result, exact).c_str());
  }
  Value_Free(&result);
  std::fflush(stdout);
  return status;
}

int RunLine(const std::string& line, bool exact) {
  Reader reader(line);
  std::string name = reader.ReadName();
  if (name.empty()) return 0;
  std::vector<GameValue> args;
  while (!reader.AtEnd()) {
    GameValue v{};
    if (!reader.ReadValue(&v)) {
      Value_Free(&v);
      FreeValues(&args);
      std::printf("ERROR: %s\n", reader.error.c_str());
      return 2;
    }
    args.push_back(v);
  }
  CallStatus status = Call(name, &args, exact);
  FreeValues(&args);
  return status == CallStatus::kOk ? 0 : (status == CallStatus::kError ? 1 : 2);
}

int RunArguments(int argc, char** argv, bool exact) {
  std::vector<GameValue> args;
  for (int i = 1; i < argc; ++i) {
    std::string token = argv[i];
    Reader reader(token);
    GameValue v{};
    if (!reader.ReadValue(&v) || !reader.AtEnd()) {
      Value_Free(&v);
      FreeValues(&args);
      std::printf("ERROR: %s\n", reader.error.empty() ? ("not a value: " + token).c_str()
                                                      : reader.error.c_str());
      return 2;
    }
    args.push_back(v);
  }
  CallStatus status = Call(argv[0], &args, exact);
  FreeValues(&args);
  return status == CallStatus::kOk ? 0 : (status == CallStatus::kError ? 1 : 2);
}

void PrintRandomState() {
  uint32_t words[kRandomStateWords];
  int32_t index = 0;
  Random_GetState(words, &index);
  for (uint32_t w : words) std::printf("%u ", w);
  std::printf("%d\n", index);
}

}  // namespace

const char kUsage[] =
    "usage: callbuiltin [--exact] NAME [ARG...]   one call; each ARG is one value\n"
    "       callbuiltin [--exact] < CALLS         one call per line: NAME ARG ARG ...\n"
    "       callbuiltin --random-state            the generator's state and index\n"
    "Calls registered built-ins by name and prints each result on its own line.\n"
    "A value is a real, a string in double quotes or an array (\"[1,2;3]\").\n"
    "  --exact  reals with 17 significant digits, strings in double quotes\n"
    "With no arguments and a terminal on standard input it prints this text.\n";

int main(int argc, char** argv) {
  Wiring_InstallProcess();
  // Without arguments the calls come from standard input, unless a person is typing.
  if (toolhelp::Asked(argc, argv, isatty(STDIN_FILENO) != 0)) return toolhelp::Print(kUsage);
  bool exact = false;
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    if (std::strcmp(argv[first], "--exact") == 0) {
      exact = true;
    } else if (std::strcmp(argv[first], "--random-state") == 0) {
      PrintRandomState();
      return 0;
    } else {
      std::fprintf(stderr, "callbuiltin: unknown option %s\n%s", argv[first], kUsage);
      return 2;
    }
  }
  // Results are the only output: console lines (the error reports) stay off it.
  Console_SetEcho(false);
  RegisterFamilies();
  int status = 0;
  if (first < argc) {
    status = RunArguments(argc - first, argv + first, exact);
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      int s = RunLine(line, exact);
      if (s > status) status = s;
    }
  }
  Error_Reset();
  DS_ResetAll();
  Function_Free();
  return status;
}
