/*
 * Calls the dialog built-ins by name against a scripted backend that records what would be shown
 * and hands back queued answers. The tests check how arguments turn into shown text, what a call
 * returns, and that bad arguments open no dialog. Modal calls return the answer directly.
 * Asynchronous ones return a request id, and their result comes only after the dialog is answered,
 * Dialog_Poll has run and CompleteFinished has collected the event.
 */
#include <gtest/gtest.h>

#include "Async/AsyncRequest.h"
#include "Async/Dialogs.h"
#include "AsyncTestUtil.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Function/Function_Dialog.h"
#include "Function/Function_Interaction.h"
#include "Host/Dialog.h"
#include "Host/Null/ScriptedDialog.h"
#include "File/FileLocations.h"

using asynctest::Call;
using asynctest::Completed;
using asynctest::R;
using asynctest::S;
using Kind = ScriptedDialogBackend::Kind;

namespace {

// A value of string kind whose pointer is null, which is a different input from S(""). The
// built-ins given it below return without showing a dialog.
GameValue NullText() {
  GameValue v{};
  v.kind = VALUE_STRING;
  v.str = nullptr;
  return v;
}

class DialogBuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    Error_State().dialog_enabled = false;
    Dialog_SetCaption("My Game");
    Dialog_SetBackend(&dialogs_);
    InitInteractionFunctions();
  }
  // The console holds a pointer to log_, so it has to let go before the fixture is destroyed.
  void TearDown() override { Console_SetCapture(nullptr); }

  ScriptedDialogBackend dialogs_;
  std::string log_;
};

TEST_F(DialogBuiltinTest, MessageTextOfValues) {
  struct Case {
    GameValue arg;
    const char* shown;
  };
  // Whole numbers show no decimals and others show two, so 2.5 becomes "2.50". A # turns into a
  // carriage return, and a backslash before it keeps the # and is itself dropped.
  std::vector<Case> cases = {
      {R(3), "3"}, {R(2.5), "2.50"}, {R(-7), "-7"}, {S("a#b"), "a\rb"}, {S("a\\#b"), "a#b"},
  };
  for (Case& c : cases) {
    dialogs_.Clear();
    EXPECT_EQ(Call("show_message", {c.arg}), 1);
    ASSERT_EQ(dialogs_.Records().size(), 1u);
    EXPECT_EQ(dialogs_.Records()[0].kind, Kind::Message);
    EXPECT_EQ(dialogs_.Records()[0].text, c.shown);
  }
  dialogs_.Clear();
  EXPECT_EQ(Call("show_message", {NullText()}), 1);
  // A null text still returns 1, so only the empty record list tells that nothing was shown.
  EXPECT_TRUE(dialogs_.Records().empty());
}

TEST_F(DialogBuiltinTest, QuestionsUseTheCaptionAndTheTextUnchanged) {
  dialogs_.QueueAnswer(true);
  EXPECT_EQ(Call("show_question", {S("sure#?")}), 1);
  // The single queued answer went to the first question; with none left the scripted backend says
  // no.
  EXPECT_EQ(Call("show_question", {S("again?")}), 0);
  ASSERT_EQ(dialogs_.Records().size(), 2u);
  EXPECT_EQ(dialogs_.Records()[0].caption, "My Game");
  // Unlike in show_message, the # reaches the dialog as it is.
  EXPECT_EQ(dialogs_.Records()[0].text, "sure#?");
}

TEST_F(DialogBuiltinTest, IntegerAndStringInput) {
  struct Case {
    const char* name;
    GameValue def;
    const char* typed;  // null: the player accepts the offered default
    const char* offered;
    double real;
    const char* text;
  };
  // The default of get_integer is cut for display, so 2.5 is offered as "2" and accepting it gives
  // 2. A typed answer is not cut: "7.5" gives 7.5, and "letters" gives 0. A number given to
  // get_string is offered with two decimals, 5 as "5.00".
  std::vector<Case> cases = {
      {"get_integer", R(2.5), nullptr, "2", 2, nullptr},
      {"get_integer", R(1), "7.5", "1", 7.5, nullptr},
      {"get_integer", R(1), "letters", "1", 0, nullptr},
      {"get_string", R(5), nullptr, "5.00", 0, "5.00"},
      {"get_string", S("x#y"), "typed", "x\ry", 0, "typed"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.Clear();
    if (c.typed != nullptr) dialogs_.QueueText(c.typed);
    std::string text;
    const double real = Call(c.name, {S("prompt"), c.def}, &text);
    ASSERT_EQ(dialogs_.Records().size(), 1u);
    EXPECT_EQ(dialogs_.Records()[0].kind, Kind::TextInput);
    EXPECT_EQ(dialogs_.Records()[0].initial, c.offered);
    if (c.text != nullptr) EXPECT_EQ(text, c.text);
    else EXPECT_EQ(real, c.real);
  }
  dialogs_.Clear();
  EXPECT_EQ(Call("get_integer", {S("p"), NullText()}), 0);
  EXPECT_TRUE(dialogs_.Records().empty());
}

TEST_F(DialogBuiltinTest, AsyncInputOffersRoundedDefaultAndGivesIds) {
  // Holding keeps the first dialog open, so the later requests pile up behind it.
  dialogs_.HoldAsync(true);
  std::string seen;
  const int32_t first = AsyncRequest_NextId();
  EXPECT_EQ(Call("get_string_async", {S("p"), R(5)}), first);
  EXPECT_EQ(Call("get_integer_async", {S("p"), R(6)}), first + 1);
  EXPECT_EQ(Call("show_message_async", {R(2.5)}), first + 2);
  EXPECT_EQ(Call("show_question_async", {S("q")}), first + 3);
  EXPECT_EQ(Dialog_QueueLength(), 4);
  // Four requests are queued but only the oldest has been shown.
  ASSERT_EQ(dialogs_.Records().size(), 1u);
  // The asynchronous form offers "5" for the number 5, where get_string above offers "5.00".
  EXPECT_EQ(dialogs_.Records()[0].initial, "5");
  EXPECT_EQ(Call("get_string_async", {S("p"), NullText()}), 0);
  EXPECT_EQ(Dialog_QueueLength(), 4);
  DialogAnswer a;
  a.ok = true;
  a.text = "12.5";
  ASSERT_TRUE(dialogs_.AnswerHeld(a));
  // The poll passes the answer on to its request; only then can CompleteFinished deliver the
  // event. The other three requests are still unanswered, so one result comes.
  Dialog_Poll();
  std::vector<Completed> done = asynctest::CompleteFinished();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["id"].real, first);
  EXPECT_EQ(done[0].map["value"].real, 12.5);
}

TEST_F(DialogBuiltinTest, LoginNeedsExactlyTwoStrings) {
  EXPECT_EQ(Call("get_login_async", {S("user")}), 0);
  EXPECT_EQ(Call("get_login_async", {S("user"), R(1)}), 0);
  // A returned 0 could also be the id of a first request, so the count is what proves that neither
  // call made one.
  EXPECT_EQ(AsyncRequest_Count(), 0);
  const int32_t id = AsyncRequest_NextId();
  EXPECT_EQ(Call("get_login_async", {S("abc"), S("def")}), id);
  Dialog_Poll();
  std::vector<Completed> done = asynctest::CompleteFinished();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["username"].text, "abc");
  EXPECT_EQ(done[0].map["password"].text, "def");
  // Three characters of user name plus one.
  EXPECT_EQ(done[0].map["status"].real, 4);
}

TEST_F(DialogBuiltinTest, FileDialogsNeedTheirCountOfStrings) {
  std::string text;
  Call("get_open_filename", {S("Text|*.txt"), R(1)}, &text);
  EXPECT_EQ(text, "");
  // The second argument is a number, so the call gives an empty text without opening a dialog.
  EXPECT_TRUE(dialogs_.Records().empty());

  dialogs_.QueueFile("/home/p/save.txt");
  Call("get_save_filename_ext", {S("Text|*.txt"), S("save.txt"), S("/home/p"), S("Save it")}, &text);
  EXPECT_EQ(text, "/home/p/save.txt");
  ASSERT_EQ(dialogs_.FileSpecs().size(), 1u);
  EXPECT_TRUE(dialogs_.FileSpecs()[0].save);
  EXPECT_EQ(dialogs_.FileSpecs()[0].folder, "/home/p");
  EXPECT_EQ(dialogs_.FileSpecs()[0].title, "Save it");
  // The chosen name is then written as it is, outside the save area.
  EXPECT_EQ(File_SavePath("/home/p/save.txt"), "/home/p/save.txt");
  // The chosen path is kept as it is for saving only; as a program path it still maps to something
  // else.
  EXPECT_NE(File_ProgramPath("/home/p/save.txt"), "/home/p/save.txt");

  dialogs_.QueueFile("");  // cancelled
  Call("get_open_filename", {S("Text|*.txt"), S("a.txt")}, &text);
  EXPECT_EQ(text, "");
  // One spec from the save dialog and one from the cancelled dialog; the refused call at the top
  // added none.
  EXPECT_EQ(dialogs_.FileSpecs().size(), 2u);
}

TEST_F(DialogBuiltinTest, SaveDialogAddsTheFilterExtension) {
  struct Case {
    const char* filter;
    const char* typed;
    const char* chosen;
  };
  // The extension comes from the first filter and is added only to a name without one: notes
  // becomes notes.txt, while notes.md stays. The pattern *.* and a filter without a bar add
  // nothing.
  const Case cases[] = {
      {"Text files|*.txt|All files|*.*", "/home/p/notes", "/home/p/notes.txt"},
      {"Text files|*.txt", "/home/p/notes.md", "/home/p/notes.md"},
      {"All files|*.*", "/home/p/notes", "/home/p/notes"},
      {"no bar", "/home/p/notes", "/home/p/notes"},
  };
  for (const Case& c : cases) {
    dialogs_.QueueFile(c.typed);
    std::string text;
    Call("get_save_filename", {S(c.filter), S("")}, &text);
    EXPECT_EQ(text, c.chosen) << c.filter;
  }
}

TEST_F(DialogBuiltinTest, SplashSettingsAndScreens) {
  Call("splash_set_size", {R(320.5), R(200)});
  Call("splash_set_top", {R(0.4)});
  Call("show_text", {S("readme.txt"), R(1), R(255), R(10)});
  const SplashSettings& s = FunctionDialog_Splash();
  // The fraction of 320.5 is dropped, and 0.4 given to splash_set_top below reads as false.
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 200);
  EXPECT_FALSE(s.top);
  EXPECT_TRUE(s.full_screen);
  EXPECT_FALSE(s.main_window);
  EXPECT_EQ(s.color, 255);
  Call("splash_show_image", {S("any.png"), R(100)});
  EXPECT_FALSE(Error_State().occurred);
  EXPECT_TRUE(dialogs_.Records().empty());
}

TEST_F(DialogBuiltinTest, LoggingOnlyBuiltins) {
  struct Case {
    const char* name;
    int args;
    const char* line;
  };
  const Case cases[] = {
      {"message_size", 2, "message_size(w,h)not impleneted\n"},
      {"show_menu", 2, "show_menu(str,default) not implemented.\n"},
      {"get_color", 1, "get_color(def) is not implemented\n"},
      {"load_info", 1, "load_info(str) not supported\n"},
  };
  for (const Case& c : cases) {
    // The capture keeps appending, so each case starts with an empty log.
    log_.clear();
    std::vector<GameValue> args;
    for (int i = 0; i < c.args; ++i) args.push_back(R(1));
    Call(c.name, std::move(args));
    // The whole log is compared, so spelling, punctuation and the line end all count.
    EXPECT_EQ(log_, c.line);
  }
}

}  // namespace
