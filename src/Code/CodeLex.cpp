/*
 * Cuts a code object's text into tokens in one forward pass. Code_Lex copies the source into a
 * shared scratch string, pads it with blanks and has a Scanner read tokens from that copy until
 * the end or the first error. Scanner::Next skips blanks and comments, then picks a reader by the
 * first character. Tokens get their own copies of their text, so the list no longer depends on the
 * scratch string afterwards. Numbers stay as text, with no value worked out.
 */
#include "Code/CodeLex.h"

#include <cstring>

#include "Core/Code.h"
#include "Code/CodeState.h"
#include "Core/ScriptError.h"

namespace {

struct Keyword {
  const char* word;
  int32_t kind;
};

// Matching is case-sensitive. Word() compares only words of 2 to 9 bytes with this table, the
// lengths of "if" and "globalvar", so a shorter or longer keyword added here needs those bounds
// widened too.
const Keyword kKeywords[] = {
    {"begin", TOKEN_BEGIN},     {"end", TOKEN_END_BLOCK},    {"if", TOKEN_IF},
    {"then", TOKEN_THEN},       {"else", TOKEN_ELSE},        {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},           {"for", TOKEN_FOR},          {"until", TOKEN_UNTIL},
    {"repeat", TOKEN_REPEAT},   {"exit", TOKEN_EXIT},        {"break", TOKEN_BREAK},
    {"continue", TOKEN_CONTINUE}, {"with", TOKEN_WITH},      {"return", TOKEN_RETURN},
    {"switch", TOKEN_SWITCH},   {"case", TOKEN_CASE},        {"default", TOKEN_DEFAULT},
    {"var", TOKEN_VAR},         {"globalvar", TOKEN_GLOBALVAR}, {"and", TOKEN_AND},
    {"or", TOKEN_OR},           {"not", TOKEN_NOT},          {"div", TOKEN_DIV},
    {"mod", TOKEN_MOD},         {"xor", TOKEN_XOR},
};

struct Pair {
  char a, b;
  int32_t kind;
};

// Next() tries these pairs before OneCharacter, so "<=" gives one token instead of "<" and "=".
// ":=" and a lone "=" share TOKEN_ASSIGN, while "==" has its own kind.
const Pair kTwoCharacter[] = {
    {':', '=', TOKEN_ASSIGN},      {'+', '=', TOKEN_ADD_ASSIGN},    {'-', '=', TOKEN_SUB_ASSIGN},
    {'*', '=', TOKEN_MUL_ASSIGN},  {'/', '=', TOKEN_DIV_ASSIGN},    {'&', '&', TOKEN_AND},
    {'&', '=', TOKEN_AND_ASSIGN},  {'|', '|', TOKEN_OR},            {'|', '=', TOKEN_OR_ASSIGN},
    {'<', '=', TOKEN_LESS_EQUAL},  {'<', '>', TOKEN_NOT_EQUAL},     {'<', '<', TOKEN_SHIFT_LEFT},
    {'=', '=', TOKEN_EQUAL},       {'!', '=', TOKEN_NOT_EQUAL},     {'>', '=', TOKEN_GREATER_EQUAL},
    {'>', '>', TOKEN_SHIFT_RIGHT}, {'^', '=', TOKEN_XOR_ASSIGN},    {'^', '^', TOKEN_XOR},
};

int32_t OneCharacter(char c) {
  switch (c) {
    case '!': return TOKEN_NOT;
    case '%': return TOKEN_MOD;
    case '&': return TOKEN_BIT_AND;
    case '(': return TOKEN_OPEN;
    case ')': return TOKEN_CLOSE;
    case '*': return TOKEN_TIMES;
    case '+': return TOKEN_PLUS;
    case ',': return TOKEN_COMMA;
    case '-': return TOKEN_MINUS;
    case '.': return TOKEN_DOT;
    case '/': return TOKEN_DIVIDE;
    case ':': return TOKEN_COLON;
    case ';': return TOKEN_SEMICOLON;
    case '<': return TOKEN_LESS;
    case '=': return TOKEN_ASSIGN;
    case '>': return TOKEN_GREATER;
    case '[': return TOKEN_OPEN_INDEX;
    case ']': return TOKEN_CLOSE_INDEX;
    case '^': return TOKEN_BIT_XOR;
    case '{': return TOKEN_BEGIN;
    case '|': return TOKEN_BIT_OR;
    case '}': return TOKEN_END_BLOCK;
    case '~': return TOKEN_BIT_NOT;
    default: return TOKEN_ERROR;
  }
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Keeps a bare pointer into the caller's string, which must stay unchanged while the scanner is in
// use. Looking one byte past at_ relies on the blanks Code_Lex appends.
class Scanner {
 public:
  explicit Scanner(const std::string& text)
      : p_(text.data()), length_(static_cast<int32_t>(text.size())) {}

  CodeToken Next() {
    SkipBlanksAndComments();
    CodeToken token;
    token.position = at_;
    if (at_ >= length_) {
      token.kind = TOKEN_END;
      return token;
    }
    const char c = p_[at_];
    if (IsLetter(c)) return Word();
    // A point starts a number only when a digit follows: ".5" is a number, but the point in "a.b"
    // is TOKEN_DOT.
    if (IsDigit(c) || (c == '.' && IsDigit(p_[at_ + 1]))) return Decimal();
    if (c == '$') return Hexadecimal();
    if (c == '\'' || c == '"') return String(c);
    for (const Pair& pair : kTwoCharacter) {
      if (pair.a == c && pair.b == p_[at_ + 1]) {
        token.kind = pair.kind;
        at_ += 2;
        return token;
      }
    }
    token.kind = OneCharacter(c);
    ++at_;
    return token;
  }

  bool word_too_long = false;

 private:
  void SkipBlanksAndComments() {
    while (at_ < length_) {
      // Read as signed, bytes from 128 up are negative, so they count as blanks here just like
      // control characters.
      const signed char c = static_cast<signed char>(p_[at_]);
      if (c <= 32) {
        ++at_;
      } else if (c == '/' && p_[at_ + 1] == '/') {
        while (at_ < length_ && p_[at_] != '\r' && p_[at_] != '\n') ++at_;
        // At the end of the text this steps past length_, which is why the end tests use >= or <
        // instead of equality.
        ++at_;
      } else if (c == '/' && p_[at_ + 1] == '*') {
        // The search starts at the opening slash: "/*/" is a whole comment.
        const char* close = Find(at_, "*/");
        at_ = close ? static_cast<int32_t>(close - p_) + 2 : length_;
      } else {
        return;
      }
    }
  }

  const char* Find(int32_t from, const char* what) const {
    const int32_t n = static_cast<int32_t>(std::strlen(what));
    for (int32_t i = from; i + n <= length_; ++i)
      if (std::memcmp(p_ + i, what, static_cast<size_t>(n)) == 0) return p_ + i;
    return nullptr;
  }

  CodeToken Word() {
    CodeToken token;
    token.position = at_;
    const int32_t start = at_;
    while (at_ < length_ && (IsLetter(p_[at_]) || IsDigit(p_[at_]))) ++at_;
    const int32_t n = at_ - start;
    // at_ has passed the whole word by now, but the token's position still marks its start for the
    // message. The flag tells Code_Lex which of its two messages fits.
    if (n > kCodeMaxWordLength) {
      word_too_long = true;
      token.kind = TOKEN_ERROR;
      return token;
    }
    token.text.assign(p_ + start, static_cast<size_t>(n));
    token.kind = TOKEN_NAME;
    if (n >= 2 && n <= 9) {
      for (const Keyword& k : kKeywords) {
        if (token.text == k.word) {
          token.kind = k.kind;
          break;
        }
      }
    }
    return token;
  }

  CodeToken Decimal() {
    CodeToken token;
    token.position = at_;
    token.kind = TOKEN_NUMBER;
    const int32_t start = at_;
    bool point = false;
    while (at_ < length_) {
      const char c = p_[at_];
      // Only the first point belongs to the number: "1.2.3" gives "1.2" and then ".3".
      if (c == '.' && !point) {
        point = true;
      } else if (!IsDigit(c)) {
        break;
      }
      ++at_;
    }
    token.text.assign(p_ + start, static_cast<size_t>(at_ - start));
    return token;
  }

  CodeToken Hexadecimal() {
    CodeToken token;
    token.position = at_;
    token.kind = TOKEN_NUMBER;
    // The "$" stays in the text, which sets it apart from a decimal token of the same kind.
    const int32_t start = at_++;
    while (at_ < length_ && IsHexDigit(p_[at_])) ++at_;
    token.text.assign(p_ + start, static_cast<size_t>(at_ - start));
    return token;
  }

  CodeToken String(char quote) {
    CodeToken token;
    token.kind = TOKEN_STRING;
    const int32_t start = ++at_;
    token.position = start;
    while (at_ < length_ && p_[at_] != quote) ++at_;
    // An unclosed string takes the rest of the padded text but its last byte.
    const int32_t end = at_ < length_ ? at_ : length_ - 1;
    // For an unclosed quote followed by ab, the padded length is 6, start is 1 and end is 5, so
    // the text is ab and two blanks.
    token.text.assign(p_ + start, static_cast<size_t>(end > start ? end - start : 0));
    ++at_;
    return token;
  }

  const char* p_;
  int32_t length_;
  int32_t at_ = 0;
};

}  // namespace

void Code_ErrorAt(const CCode* code, int32_t position, const char* message) {
  const int32_t kind = code->kind == CODE_PROGRAM ? CODE_KIND_PROGRAM : CODE_KIND_EXPRESSION;
  Code_Error(code->Source(), kind, position, message);
}

bool Code_ErrorRaised() { return Error_State().code_error_flag; }

bool Code_Lex(const CCode* code, CodeTokenList* out) {
  Error_State().code_error_flag = false;
  out->clear();
  const char* source = code->Source();
  // With no source the list stays empty, without even a TOKEN_END, and that counts as success.
  // Otherwise the last token is TOKEN_END, or TOKEN_ERROR on failure.
  if (source == nullptr) return true;
  g_codeState.lexer.scratch.assign(source);
  g_codeState.lexer.scratch.append("   ");
  Scanner scanner(g_codeState.lexer.scratch);
  for (;;) {
    out->push_back(scanner.Next());
    const CodeToken& token = out->back();
    if (token.kind == TOKEN_ERROR) {
      Code_ErrorAt(code, token.position, scanner.word_too_long ? "Name too long." : "Unexpected symbol.");
      return false;
    }
    if (token.kind == TOKEN_END) return true;
  }
}

void CodeTokenList_Free(CodeTokenList* list) {
  // clear() alone would keep the list's capacity.
  list->clear();
  list->shrink_to_fit();
}

void Code_Compiler_Free() {}
