// Dialogs asked for by scripts, modal and asynchronous. The modal forms stop
// the game until answered; the asynchronous forms return a request id at once
// and show one dialog at a time, oldest first, each answer arriving as the
// asynchronous dialog event (63) with async_load holding it. The modal forms
// keep their own state, so an answer to one never reaches a queued request.
#pragma once

#include <cstdint>
#include <string>

// The longest text a dialog takes in or gives back, in bytes.
constexpr size_t kDialogTextMax = 8194;
constexpr int32_t kDialogEvent = 63;

// true with *out the typed text when OK is pressed; false (out untouched) on Cancel.
bool InputQuery_Modal(const std::string& caption, const std::string& prompt, const std::string& initial,
                      std::string* out);
bool Question_Modal(const std::string& caption, const std::string& text);

// Each queues its dialog and gives the new request's id.
int32_t InputQuery_Async(const std::string& caption, const std::string& prompt, const std::string& initial);
int32_t Question_Async(const std::string& caption, const std::string& text);
int32_t Message_Async(const std::string& caption, const std::string& text);
int32_t Login_Async(const std::string& user, const std::string& password);

// Looks at the dialog on screen once; an answer finishes its request. Run at the
// start of the asynchronous phase.
void Dialog_Poll();
// Queued asynchronous dialogs, the one on screen included.
int32_t Dialog_QueueLength();

// The open and save dialogs of scripts: true with the chosen file's full path,
// which the file locations then take as it is (File_AddOpenedName, File_AddSavedName).
bool Dialog_GetOpenFilename(const std::string& filter, const std::string& file, const std::string& folder,
                            const std::string& title, std::string* path);
bool Dialog_GetSaveFilename(const std::string& filter, const std::string& file, const std::string& folder,
                            const std::string& title, std::string* path);
// The game file asked for at start-up (any file that exists); false when none was chosen.
bool LoadSave_AskForGameFile(std::string* path);

// The splash screens show nothing on this platform and report success.
bool Splash_ShowVideo(const char* file, bool loop);
bool Splash_ShowImage(const char* file, int32_t delay);
bool Splash_ShowText(const char* file, int32_t delay);

// Cuts a text to at most `max` bytes without splitting a UTF-8 sequence.
std::string Dialog_CutText(const std::string& text, size_t max);
