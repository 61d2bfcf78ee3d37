// Code objects and their execution.
//
// A CCode is one unit of script code: a program, an expression or a constant. It
// runs as the native function of the compiled game bound to its code index, as byte
// code on the VM, or (with "-oldexec") by walking its syntax tree. The compiler, the
// VM and the tree interpreter are the code engine service (Services/CodeEngine.h);
// until one is installed, code that needs them fails with a clear error.
#pragma once

#include <cstdint>
#include <string>

#include "Code/NativeCode.h"
#include "Code/Value.h"

struct Instance;
struct CodeNode;

enum : int32_t { CODE_PROGRAM = 1, CODE_EXPRESSION = 2, CODE_CONSTANT = 3 };

// Byte code or its debug words. A buffer over a container's code entry points into
// the container and never frees; one the generator made owns its words.
class VMBuffer {
 public:
  VMBuffer(const uint32_t* words, int32_t size_bytes, bool owned);
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  int32_t size = 0;             // bytes
  const uint32_t* data = nullptr;
  bool owned = false;           // the words are a memory-manager block freed here
};

class CCode {
 public:
  // From text: the text is not copied and must outlive the object.
  CCode(const char* text, bool expression);
  // From a code entry: bound to the native table when the game's code is compiled,
  // else to the entry's byte code. Joins CodeObjectList.
  CCode(int32_t index, bool expression);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  // Compiles text under a name (white space in it becomes '_'); false with
  // Code_LastError set on failure.
  bool Compile(const char* name);
  const char* Source() const { return source; }

  CCode* next = nullptr;
  int32_t kind = CODE_PROGRAM;
  bool compiled = false;
  const char* source = "";
  CodeNode* root = nullptr;
  GameValue constant{};
  VMBuffer* code = nullptr;
  VMBuffer* debug = nullptr;
  std::string text;
  std::string name;
  int32_t index = -1;
  const NativeCodeEntry* native = nullptr;
  bool from_text = false;
};

// Code objects made from code entries, newest first.
struct CodeObjectListHead {
  CCode* head = nullptr;
  int32_t count = 0;
};
const CodeObjectListHead& CodeObjectList();

// What a code entry of the container offers a code object.
struct CodeEntryInfo {
  const char* name = "";
  const uint32_t* words = nullptr;  // the byte code
  int32_t size = 0;                 // bytes
  const char* source_text = nullptr;  // from the debug-info file, or null
  const uint32_t* debug_words = nullptr;
  int32_t debug_count = 0;            // words; 0 without debug information
  int32_t string_count = 0;           // texts the `.s` operands may name
};
// The code entries of the loaded container, as the loader offers them. The
// null one (the default) has no entries and no byte code.
class ICodeContainer {
 public:
  virtual ~ICodeContainer() = default;
  virtual bool HasByteCode() const = 0;
  virtual int32_t EntryCount() const = 0;
  // False when the entry is empty or does not lie in the container.
  virtual bool Entry(int32_t index, CodeEntryInfo* out) const = 0;
};
// Installs the container's entries (not owned); null puts back "no entries".
void Code_SetContainer(const ICodeContainer* container);
bool Code_ContainerHasByteCode();

// Records a failure of the code object as Code_Error does, under its source.
void Code_RecordError(const CCode* code, const char* message);

// VM_Enabled: set unless the runner was started with "-oldexec".
bool VM_Enabled();

bool Code_Execute(Instance* self, Instance* other, CCode* code, GameValue* result);
// Code_Execute; a failure is reported as a non-aborting run-time error.
void Code_Execute_Report(Instance* self, Instance* other, CCode* code, GameValue* result);
// Code_Execute; a failure makes the result the string "ERROR".
bool Code_Execute_Value(Instance* self, Instance* other, CCode* code, GameValue* result);

// The 16 argument cells of script calls and the current call's argument count.
constexpr int32_t kCodeArgumentCount = 16;
GameValue* Code_Arguments();
int32_t& Code_ArgumentCount();
// Releases the strings and arrays the argument cells hold (shut-down).
void Code_FreeArguments();

// The relative flag of the action being performed (argument_relative).
bool& Code_ArgumentRelative();

// An object's event or a time line moment: its code object and its code text.
class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // From a code index (a container with byte code or a compiled game).
  void LoadIndex(int32_t code_index);
  // From code text (a container without either); the text is copied.
  void LoadText(const char* text);
  // Compiles text code under "Object.<object>.<event>.<action>"; a failure is the
  // aborting "COMPILATION ERROR in code action\n..." error.
  bool Compile(const char* object_name, const char* event_name, int32_t action_number);
  // Runs the code with the relative flag cleared, then restores it.
  bool Run(Instance* self, Instance* other);
  void Clear() {}

  CCode* code = nullptr;
  std::string text;
};
