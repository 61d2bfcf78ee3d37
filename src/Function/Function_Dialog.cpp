/*
 * Carries out the script calls for splash screens, messages, questions, input boxes and file
 * choosers. A routine turns its arguments into text, hands them with the shared caption to the
 * modal or asynchronous dialog functions, and stores the answer in its result. Many routines then
 * clear the input service, but early exits and some of the asynchronous and logging ones do not.
 * The caption and the splash settings live in Function_State().dialog: FunctionDialog_MakeCaption
 * must run before a dialog can show a caption, and FunctionDialog_Reset empties both.
 */
#include "Function/Function_Dialog.h"
#include "Function/FunctionState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Async/Dialogs.h"
#include "Core/DrawnText.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Host/Dialog.h"
#include "Services/Input.h"

namespace {

FunctionModuleState::Dialog& DialogState() { return Function_State().dialog; }

// A string argument that holds no text at all stops these built-ins early.
bool IsTextless(int argc, const GameValue* args, int i) {
  // A null text is not the same as an empty string: "" passes on to the dialog. A real is never
  // textless.
  const GameValue& v = Builtin_Arg(argc, args, i);
  return v.IsString() && v.str == nullptr;
}

std::string HashConverted(const char* text) {
  // String_HashToNewline edits its buffer in place, so it works on a copy that includes the
  // terminator, and the script's own string stays unchanged. The result is read up to the
  // terminator because "\#" becoming "#" shortens the text.
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  String_HashToNewline(copy.data());
  return std::string(copy.data());
}

std::string FormatReal(const char* format, double d) {
  char text[64];
  // snprintf stops at 63 characters and a terminator, so a huge real such as 1e300 is cut short
  // and does not overrun the buffer.
  std::snprintf(text, sizeof text, format, d);
  return text;
}

std::string RoundedText(double d) {
  char text[64];
  std::snprintf(text, sizeof text, "%d", Builtin_RoundToInt32(d));
  return text;
}

// The default of a text input: a string with "#" converted, a real in the given form.
std::string DefaultText(const GameValue& v, bool two_decimals) {
  // A real default of 3.7 appears as "3.70" with two decimals and as "4" without. F_GetString asks
  // for the decimals, while F_GetInteger and the asynchronous form do not.
  if (v.IsString()) return HashConverted(v.Text());
  return two_decimals ? FormatReal("%.2f", v.real) : RoundedText(v.real);
}

// The number is rounded before the test, so 0.4 switches the flag off and 0.6 switches it on.
// Negative numbers switch it off.
void SetSplashFlag(bool* flag, int argc, const GameValue* args) { *flag = Builtin_ArgRounded(argc, args, 0) > 0; }

// The input is cleared whether or not the splash was shown, after any error has been reported.
void SplashDone(bool shown, const char* error) {
  if (!shown) Builtin_ReportError(error);
  Services_Input().Clear();
}

constexpr const char* kVideoError = "Video file not found (or name too long).";
constexpr const char* kImageError = "Image file not found.";
constexpr const char* kTextError = "Text file not found.";

// The line goes through "%s" so that a percent sign in it would not be read as a format.
void LogUnsupported(const char* line) { RunnerConsole().Output("%s", line); }

// The file dialogs run only with their registered count of string arguments.
void RunFileDialog(GameValue& result, int argc, const GameValue* args, int count, bool save) {
  // The empty text is set first, so a wrong argument count, an argument that is not a string and a
  // cancelled dialog all give "". The input is cleared in those cases too.
  Builtin_SetText(result, "");
  bool strings = argc == count;
  for (int i = 0; i < argc && strings; ++i) strings = args[i].IsString();
  if (strings) {
    // Arguments 2 and 3 exist only in the four-argument form. The count was matched against argc
    // above, so reading them here stays inside the array.
    const std::string folder = count == 4 ? args[2].Text() : "";
    const std::string title = count == 4 ? args[3].Text() : "";
    std::string path;
    const bool chosen = save ? Dialog_GetSaveFilename(args[0].Text(), args[1].Text(), folder, title, &path)
                             : Dialog_GetOpenFilename(args[0].Text(), args[1].Text(), folder, title, &path);
    if (chosen) Builtin_SetText(result, path);
  }
  Services_Input().Clear();
}

}  // namespace

void FunctionDialog_MakeCaption() { DialogState().caption = Dialog_Caption(); }

std::string FunctionDialog_MessageText(const GameValue& v) {
  if (v.IsString()) return HashConverted(v.Text());
  const double r = v.real;
  // 3.0 gives "3" and 2.5 gives "2.50". A whole number beyond 32 bits cannot equal its converted
  // value, so 3000000000 falls through to "3000000000.00". NaN also takes the second form.
  if (!std::isnan(r) && r == static_cast<double>(Builtin_RoundToInt32(r))) return RoundedText(r);
  return FormatReal("%.2f", r);
}

const SplashSettings& FunctionDialog_Splash() { return DialogState().splash; }

void FunctionDialog_Reset() {
  DialogState().splash = SplashSettings();
  DialogState().caption.clear();
}

// ---- Splash settings and screens ----

BUILTIN_ROUTINE(F_SplashSetCaption) {
  const char* text = Builtin_ArgText(argc, args, 0);
  // has_caption records whether there was a text at all, which the stored string cannot show, as
  // it is empty in both cases. The null test also matters because a std::string must not be
  // assigned from a null pointer.
  DialogState().splash.has_caption = text != nullptr;
  DialogState().splash.caption = text != nullptr ? text : "";
}

BUILTIN_ROUTINE(F_SplashSetFullscreen) { SetSplashFlag(&DialogState().splash.full_screen, argc, args); }
BUILTIN_ROUTINE(F_SplashSetBorder) { SetSplashFlag(&DialogState().splash.border, argc, args); }
BUILTIN_ROUTINE(F_SplashSetAdapt) { SetSplashFlag(&DialogState().splash.adapt, argc, args); }
BUILTIN_ROUTINE(F_SplashSetTop) { SetSplashFlag(&DialogState().splash.top, argc, args); }
BUILTIN_ROUTINE(F_SplashSetMain) { SetSplashFlag(&DialogState().splash.main_window, argc, args); }
BUILTIN_ROUTINE(F_SplashSetCursor) { SetSplashFlag(&DialogState().splash.cursor, argc, args); }
BUILTIN_ROUTINE(F_SplashSetInterrupt) { SetSplashFlag(&DialogState().splash.interrupt, argc, args); }
BUILTIN_ROUTINE(F_SplashSetStopKey) { SetSplashFlag(&DialogState().splash.stop_key, argc, args); }
BUILTIN_ROUTINE(F_SplashSetStopMouse) { SetSplashFlag(&DialogState().splash.stop_mouse, argc, args); }
BUILTIN_ROUTINE(F_SplashSetColor) { DialogState().splash.color = Builtin_ArgRounded(argc, args, 0); }
BUILTIN_ROUTINE(F_SplashSetScale) { DialogState().splash.scale = Builtin_ArgReal(argc, args, 0); }
BUILTIN_ROUTINE(F_SplashSetSize) {
  DialogState().splash.width = Builtin_ArgRounded(argc, args, 0);
  DialogState().splash.height = Builtin_ArgRounded(argc, args, 1);
}

BUILTIN_ROUTINE(F_SplashShowVideo) {
  // The second argument is a yes or no for a video, but a plain number for images and texts.
  SplashDone(Splash_ShowVideo(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgRounded(argc, args, 1) > 0),
             kVideoError);
}

BUILTIN_ROUTINE(F_SplashShowImage) {
  SplashDone(Splash_ShowImage(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgRounded(argc, args, 1)),
             kImageError);
}

BUILTIN_ROUTINE(F_SplashShowText) {
  SplashDone(Splash_ShowText(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgRounded(argc, args, 1)),
             kTextError);
}

namespace {
// Argument 1 chooses full screen or, as its exact opposite, the main window. Both flags are
// written into the shared splash settings, so they stay in force for later splash calls. The
// show_* routines call this before the splash function so that the settings are in place by then.
void SetSplashScreen(int argc, const GameValue* args) {
  DialogState().splash.full_screen = Builtin_ArgRounded(argc, args, 1) > 0;
  DialogState().splash.main_window = !DialogState().splash.full_screen;
}
}  // namespace

BUILTIN_ROUTINE(F_ShowImage) {
  SetSplashScreen(argc, args);
  SplashDone(Splash_ShowImage(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgRounded(argc, args, 2)),
             kImageError);
}

BUILTIN_ROUTINE(F_ShowVideo) {
  SetSplashScreen(argc, args);
  SplashDone(Splash_ShowVideo(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgRounded(argc, args, 2) > 0),
             kVideoError);
}

BUILTIN_ROUTINE(F_ShowText) {
  SetSplashScreen(argc, args);
  // The color is kept in the shared settings like the two screen flags, which moves the last
  // number to argument 3, where F_ShowImage and F_ShowVideo have it at 2.
  DialogState().splash.color = Builtin_ArgRounded(argc, args, 2);
  SplashDone(Splash_ShowText(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgRounded(argc, args, 3)),
             kTextError);
}

// ---- Messages, questions, errors ----

BUILTIN_ROUTINE(F_ShowMessage) {
  // Set before the textless check, so the script gets 1 even when no message appears.
  Builtin_SetReal(result, 1.0);
  if (IsTextless(argc, args, 0)) return;
  ShowMessage(FunctionDialog_MessageText(Builtin_Arg(argc, args, 0)).c_str());
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_ShowMessageAsync) {
  Builtin_SetReal(result, 1.0);
  if (IsTextless(argc, args, 0)) return;
  // Replaces the 1 set above with the number from Message_Async, so 1 remains only for a textless
  // argument.
  Builtin_SetReal(result, Message_Async(DialogState().caption, FunctionDialog_MessageText(Builtin_Arg(argc, args, 0))));
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_ShowQuestion) {
  // The question text is passed on as it stands, without the "#" conversion that messages get
  // here.
  Builtin_SetBool(result, Question_Modal(DialogState().caption, Builtin_ArgTextOrEmpty(argc, args, 0)));
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_ShowQuestionAsync) {
  Builtin_SetReal(result, Question_Async(DialogState().caption, Builtin_ArgTextOrEmpty(argc, args, 0)));
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_ShowError) {
  Error_ReportRuntime(Builtin_ArgTextOrEmpty(argc, args, 0), Builtin_ArgFlag(argc, args, 1));
}

// ---- Built-ins that only log ----

BUILTIN_ROUTINE(F_ShowInfo) {
  // Leaves the result untouched, unlike the menu and picker routines below, which store a fixed
  // answer.
  LogUnsupported("show_info(str) not supported\n");
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_LoadInfo) {
  LogUnsupported("load_info(str) not supported\n");
  Builtin_SetReal(result, 0.0);
}

BUILTIN_ROUTINE(F_ShowMessageExt) {
  LogUnsupported("show_message_ext(str,but1,but2,but3) not impleneted\n");
  Builtin_SetReal(result, 1.0);
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_ShowMenu) {
  LogUnsupported("show_menu(str,default) not implemented.\n");
  Builtin_SetReal(result, 0.0);
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_ShowMenuPos) {
  LogUnsupported("show_menu_pos(X,Y,str,default) not implemented.\n");
  Builtin_SetReal(result, 0.0);
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_GetColor) {
  LogUnsupported("get_color(def) is not implemented\n");
  Builtin_SetReal(result, 0.0);
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_GetDirectory) {
  LogUnsupported("get_directory(dname) not implemented.\n");
  // The same empty text that a cancelled file dialog gives, so scripts can treat both alike.
  Builtin_SetText(result, "");
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_GetDirectoryAlt) {
  LogUnsupported("get_directory_alt(capt,root) not implemented.\n");
  Builtin_SetText(result, "");
  Services_Input().Clear();
}

// This routine and the other message_* styling ones only write their line. They touch neither the
// result nor the input.
BUILTIN_ROUTINE(F_MessageBackground) { LogUnsupported("message_background(back) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageButton) { LogUnsupported("message_button(spr) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageAlpha) { LogUnsupported("message_alpha(alpha) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageTextFont) { LogUnsupported("message_text_font(name,size,color,style) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageButtonFont) { LogUnsupported("message_button_font(name,size,color,style) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageInputFont) { LogUnsupported("message_input_font(name,size,color,style) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageMouseColor) { LogUnsupported("message_mouse_color(col) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageInputColor) { LogUnsupported("message_input_color(col) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessagePosition) { LogUnsupported("message_position(x,y) not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageSize) { LogUnsupported("message_size(w,h)not impleneted\n"); }
BUILTIN_ROUTINE(F_MessageCaption) { LogUnsupported("message_caption(show,str) not impleneted\n"); }

// ---- Text and number input ----

BUILTIN_ROUTINE(F_GetString) {
  // Cancelling leaves this empty text as the answer. The default is only shown in the box and is
  // not returned.
  Builtin_SetText(result, "");
  if (IsTextless(argc, args, 1)) return;
  std::string typed;
  const std::string& caption = DialogState().caption;
  if (InputQuery_Modal(caption, Builtin_ArgTextOrEmpty(argc, args, 0), DefaultText(Builtin_Arg(argc, args, 1), true),
                       &typed))
    Builtin_SetText(result, typed);
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_GetInteger) {
  const GameValue& def = Builtin_Arg(argc, args, 1);
  // Here cancelling does return the default, rounded: 4.7 gives 5. A string default gives 0,
  // though its text is still shown in the box.
  Builtin_SetReal(result, def.IsString() ? 0.0 : static_cast<double>(Builtin_RoundToInt32(def.real)));
  if (IsTextless(argc, args, 1)) return;
  std::string typed;
  // The typed text is not rounded, so "2.5" returns 2.5. strtod reads as far as it can: "12abc"
  // gives 12, and a text without a leading number gives 0.
  if (InputQuery_Modal(DialogState().caption, Builtin_ArgTextOrEmpty(argc, args, 0), DefaultText(def, false), &typed))
    Builtin_SetReal(result, std::strtod(typed.c_str(), nullptr));
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_GetStringAsync) {
  // 0 remains as the result when the default is textless and no request is made. Neither path
  // clears the input.
  Builtin_SetReal(result, 0.0);
  if (IsTextless(argc, args, 1)) return;
  Builtin_SetReal(result, InputQuery_Async(DialogState().caption, Builtin_ArgTextOrEmpty(argc, args, 0),
                                           DefaultText(Builtin_Arg(argc, args, 1), false)));
}

// Makes the very same request as F_GetStringAsync, so nothing here limits the answer to a number.
BUILTIN_ROUTINE(F_GetIntegerAsync) { F_GetStringAsync(result, self, other, argc, args); }

BUILTIN_ROUTINE(F_GetLoginAsync) {
  // Needs exactly two strings. Otherwise no form is opened and the result is left as it was.
  if (argc != 2 || !args[0].IsString() || !args[1].IsString()) return;
  Builtin_SetReal(result, Login_Async(args[0].Text(), args[1].Text()));
}

// ---- File dialogs ----

BUILTIN_ROUTINE(F_GetOpenFilename) { RunFileDialog(result, argc, args, 2, false); }
BUILTIN_ROUTINE(F_GetSaveFilename) { RunFileDialog(result, argc, args, 2, true); }
// The Ext forms take four strings, adding the folder and the title to the two of the plain forms.
BUILTIN_ROUTINE(F_GetOpenFilenameExt) { RunFileDialog(result, argc, args, 4, false); }
BUILTIN_ROUTINE(F_GetSaveFilenameExt) { RunFileDialog(result, argc, args, 4, true); }
