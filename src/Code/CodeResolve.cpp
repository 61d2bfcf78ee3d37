/*
 * Turns the lexer's tokens into resolved ones, one for one and in order, so that the parser has no
 * names to look up. The token after a name decides how it is looked up: before an opening
 * parenthesis it must be a function, elsewhere it is a constant or, failing that, a variable. The
 * first unknown function ends the pass. Each resolved token owns its value, apart from the table
 * of names kept during the pass.
 */
#include "Code/CodeResolve.h"

#include <string>
#include <unordered_map>

#include "Core/Constants.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Variable/Variable.h"

double Code_NumberValue(const char* text) {
  double value = 0.0;
  double scale = 1.0;
  bool hexadecimal = false;
  bool fraction = false;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '$') {
      hexadecimal = true;
    } else if (c == '.') {
      fraction = true;
    } else if (hexadecimal) {
      int digit = c - '0';
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      // "$1F" goes 0, then 1, then 1 * 16 + 15 = 31.
      value = value * 16.0 + digit;
    } else if (fraction) {
      scale = scale / 10.0;
      // "2.25" goes 2, then 2 + 2 * 0.1, then that + 5 * 0.01.
      value = value + (c - '0') * scale;
    } else {
      value = value * 10.0 + (c - '0');
    }
  }
  return value;
}

bool Code_Resolve(const CCode* code, const CodeTokenList& tokens, ResolvedTokenList* out) {
  Error_State().code_error_flag = false;
  out->clear();
  out->reserve(tokens.size());
  struct Name {
    bool constant = false;
    GameValue value{};
    int32_t variable = 0;
  };
  std::unordered_map<std::string, Name> names;
  struct FreeNames {
    std::unordered_map<std::string, Name>& names;
    // Runs on each way out, the early return for an unknown function included, since Name does not
    // free its value itself.
    ~FreeNames() {
      for (auto& entry : names) Value_Free(&entry.second.value);
    }
  } free_names{names};
  for (size_t i = 0; i < tokens.size(); ++i) {
    const CodeToken& token = tokens[i];
    out->emplace_back();
    ResolvedToken& r = out->back();
    r.kind = token.kind;
    r.position = token.position;
    if (token.kind == TOKEN_NAME) {
      const bool call = i + 1 < tokens.size() && tokens[i + 1].kind == TOKEN_OPEN;
      if (call) {
        int32_t id = -1;
        if (Function_Find(token.text.c_str(), &id)) {
          r.kind = RESOLVED_FUNCTION;
          r.index = id;
        } else {
          r.kind = RESOLVED_UNKNOWN_FUNCTION;
          const std::string message = "Unknown function or script: " + token.text;
          // The tokens resolved so far, this one included, stay in out after the failure.
          Code_ErrorAt(code, token.position, message.c_str());
          return false;
        }
      } else {
        // A name met again resolves as it did the first time: the constant
        // table is searched once per distinct name, not once per use.
        auto known = names.find(token.text);
        if (known == names.end()) {
          Name name;
          name.constant = Code_Constant_Find(token.text.c_str(), &name.value);
          if (!name.constant) name.variable = Code_Variable_Find(token.text.c_str());
          known = names.emplace(token.text, name).first;
        }
        if (known->second.constant) {
          r.kind = RESOLVED_CONSTANT;
          // The table frees its value when the function ends and the token frees its own, so the
          // token needs a copy.
          Value_Copy(&r.value, &known->second.value);
        } else {
          r.kind = RESOLVED_VARIABLE;
          r.index = known->second.variable;
        }
      }
    } else if (token.kind == TOKEN_NUMBER) {
      r.kind = RESOLVED_CONSTANT;
      r.value = Value_Real(Code_NumberValue(token.text.c_str()));
    } else if (token.kind == TOKEN_STRING) {
      r.kind = RESOLVED_CONSTANT;
      r.value = Value_String(token.text.c_str());
    }
  }
  return !Code_ErrorRaised();
}

void ResolvedTokenList_Free(ResolvedTokenList* list) {
  // Destroying the tokens frees their values.
  list->clear();
  list->shrink_to_fit();
}
