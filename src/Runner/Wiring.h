// The finer seams between modules that are not services: the hooks, drawers
// and sinks one module offers another (the error report's view of the VM, the
// message pump, the window's input, the code engine, the motion grids' and
// virtual keys' drawing, the physics debug drawing, the highscore table's
// text, the window's title, handle and clipboard, the fatal exit's shut-down).
// Every program installs the real object of each here, and nowhere else (no
// static initialiser installs anything); a test may replace one afterwards.
//
// The check after start-up names every seam still on its empty default, so a
// piece that was built but never connected fails loudly instead of silently
// doing nothing.
#pragma once

#include <string>
#include <vector>

// Installs the real object of every seam below. Idempotent; run by
// Runner_InstallModules.
void Wiring_Install();
// The first of them, which every program of the runner needs from its first
// line: the error reporter's host calls (dialogs, the services it steps around
// the dialog, the game's abort), the message pump and the window's input (the
// input service). Each program's entry runs it first; Wiring_Install does too.
void Wiring_InstallProcess();

struct WiringSeam {
  const char* name;
  bool (*installed)();
  bool built;  // false: its module does not exist yet, and the seam may stay empty
};
// Every seam, in a fixed order.
const std::vector<WiringSeam>& Wiring_Seams();
// The seams of modules not built yet, by name.
std::vector<std::string> Wiring_NotBuilt();
// The names of the built seams still on their empty default.
std::vector<std::string> Wiring_Unwired();
// False with *message naming the built seams left unwired; the seams of
// modules not built yet that are still empty are named on the runner's log.
bool Wiring_Check(std::string* message);

// The process reset's part: the window's input back to the input service (a
// test that replaced it leaves no trace), and the headless forms' notices to
// be shown again.
void Wiring_Reset();
