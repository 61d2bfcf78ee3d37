/*
 * Feeds short program texts to Code_Lex and checks the token stream it gives back: kinds, byte
 * offsets and texts. Describe turns a token into a compact string, so a table row can list its
 * expected tokens and a mismatch prints in the same form. Two further tests cover input the lexer
 * must refuse, reading the error back through the scripttest helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/CodeLex.h"
#include "ScriptTestUtil.h"

namespace {

struct LexCase {
  const char* text;
  // kind@position, or kind@position"text" for tokens with a text.
  std::vector<std::string> tokens;
};

// Kind 1 at offset 4 with text 1 gives 1@4"1". An empty text adds nothing, not even the quotes.
std::string Describe(const CodeToken& t) {
  std::string out = std::to_string(t.kind) + "@" + std::to_string(t.position);
  if (!t.text.empty()) out += "\"" + t.text + "\"";
  return out;
}

class ScriptLex : public ::testing::Test {
 protected:
  void SetUp() override { scripttest::UseTreeEngine(&log); }
  std::string log;
};

// Positions are zero-based byte offsets; a string's is that of the character after its opening
// quote. The end token, kind -2, sits three past the length: "a = 1;" has six characters, so 9. An
// unclosed string takes in two trailing spaces and pushes the end one further: 'open has five
// characters and ends at 9.
TEST_F(ScriptLex, TokenTable) {
  const LexCase cases[] = {
      {"", {"-2@3"}},
      {"a = 1;", {"0@0\"a\"", "101@2", "1@4\"1\"", "108@5", "-2@9"}},
      {"a==b", {"0@0\"a\"", "206@1", "0@3\"b\"", "-2@7"}},
      {"x:=y<>z", {"0@0\"x\"", "101@1", "0@3\"y\"", "207@4", "0@6\"z\"", "-2@10"}},
      {"x++", {"0@0\"x\"", "210@1", "210@2", "-2@6"}},
      {"=>", {"101@0", "209@1", "-2@5"}},
      {"If BEGIN globalvar", {"0@0\"If\"", "0@3\"BEGIN\"", "30@9\"globalvar\"", "-2@21"}},
      {"globalvars", {"0@0\"globalvars\"", "-2@13"}},
      {"begin end and or not div mod xor", {"11@0\"begin\"", "12@6\"end\"", "201@10\"and\"", "202@14\"or\"",
                                            "203@17\"not\"", "214@21\"div\"", "215@25\"mod\"", "216@29\"xor\"",
                                            "-2@35"}},
      {"$ff $", {"1@0\"$ff\"", "1@4\"$\"", "-2@8"}},
      {".5 a.b 5.", {"1@0\".5\"", "0@3\"a\"", "112@4", "0@5\"b\"", "1@7\"5.\"", "-2@12"}},
      {"1.2.3 1e5", {"1@0\"1.2\"", "1@3\".3\"", "1@6\"1\"", "0@7\"e5\"", "-2@12"}},
      {"'a''b'", {"2@1\"a\"", "2@4\"b\"", "-2@9"}},
      {"\"it's\"", {"2@1\"it's\"", "-2@9"}},
      {"a \xC3\xA9 'x\xC3\xA9'", {"0@0\"a\"", "2@6\"x\xC3\xA9\"", "-2@13"}},
      {"/*/ x", {"0@4\"x\"", "-2@8"}},
      {"a /* never closed", {"0@0\"a\"", "-2@20"}},
      {"a // to the end\nb", {"0@0\"a\"", "0@16\"b\"", "-2@20"}},
      {"'open", {"2@1\"open  \"", "-2@9"}},
      {"{}[](),.;:~^|&%!*/+-< >", {"11@0", "12@1", "110@2", "111@3", "106@4", "107@5", "109@6", "112@7",
                                  "108@8", "113@9", "220@10", "219@11", "217@12", "218@13", "215@14",
                                  "203@15", "212@16", "213@17", "210@18", "211@19", "204@20", "209@22",
                                  "-2@26"}},
      {"+=-=*=/=&&&=|||=<=<<==!=>=>>^=^^", {"102@0", "103@2", "104@4", "105@6", "201@8", "115@10", "202@12",
                                           "114@14", "205@16", "221@18", "206@20", "207@22", "208@24",
                                           "222@26", "116@28", "216@30", "-2@35"}},
  };
  for (const LexCase& c : cases) {
    CCode code(c.text, false);
    CodeTokenList tokens;
    // A text that fails to lex ends the whole table here, before its tokens are compared.
    ASSERT_TRUE(Code_Lex(&code, &tokens)) << c.text;
    std::vector<std::string> got;
    for (const CodeToken& t : tokens) got.push_back(Describe(t));
    EXPECT_EQ(got, c.tokens) << "text: " << c.text;
  }
}

TEST_F(ScriptLex, CharacterThatStartsNoTokenFailsAtItsPosition) {
  const struct {
    const char* text;
    // Counted from one: # has offset 2 in "a # b", so 3. The count restarts after a newline, so
    // the backquote on the second line is at 1.
    int position;
  } cases[] = {{"a # b", 3}, {"x = 1 ? 2", 7}, {"\\", 1}, {"a\n`", 1}};
  for (const auto& c : cases) {
    CCode code(c.text, false);
    CodeTokenList tokens;
    EXPECT_FALSE(Code_Lex(&code, &tokens)) << c.text;
    EXPECT_EQ(scripttest::LastMessage(), "Unexpected symbol.") << c.text;
    EXPECT_EQ(scripttest::LastPosition(), c.position) << c.text;  // column + 1 on its line
  }
}

TEST_F(ScriptLex, WordsLongerThanTheBufferAreAnErrorNotAnOverflow) {
  // A word of exactly kCodeMaxWordLength characters must still come through whole; one more is
  // refused.
  const std::string fits(kCodeMaxWordLength, 'w');
  const std::string longer(kCodeMaxWordLength + 1, 'w');
  CodeTokenList tokens;
  CCode ok(fits.c_str(), false);
  ASSERT_TRUE(Code_Lex(&ok, &tokens));
  EXPECT_EQ(tokens[0].text, fits);
  CCode bad(longer.c_str(), false);
  EXPECT_FALSE(Code_Lex(&bad, &tokens));
  EXPECT_EQ(scripttest::LastMessage(), "Name too long.");
}

}  // namespace
