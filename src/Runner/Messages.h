// The message pump and quit request of the process, over the host window layer.
#pragma once

// Drains the waiting window messages; a quit message clears the run state.
void ProcessMessages();
// Posts a quit message to the main window; the next ProcessMessages handles it.
void PostQuit();
// True while a posted quit has not been handled yet.
bool Messages_QuitPending();
