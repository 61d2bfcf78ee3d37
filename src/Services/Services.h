// The subsystems the runner's core reaches through one interface each, and the
// start-up check that the ones an executable needs are installed.
//
// Every interface has a null object that is in place until its module installs
// the real one, so nothing tests for a missing function: a forgotten install
// shows up here, by name, instead of as a game that silently draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Service : int32_t {
  Graphics, Sprites, Sound, Input, World, Platform, Debugger, Physics, Count
};
// "graphics", "sprites" ... "physics".
const char* Service_Name(Service service);
// Whether a module installed the service (it is not the null object).
bool Services_Installed(Service service);
// Puts back every null object (the input's emptied); Runner_InstallModules
// installs the runner's own again. The interfaces between the runner's own
// modules and the clock are put back by their modules' own resets.
void Services_Reset();

enum class ServiceNeed : int32_t {
  Required,     // still null fails the check
  NotBuiltYet,  // its module does not exist yet: null is logged once and allowed
  Optional,     // null allowed silently (tests that want null services)
};
struct ServiceRequirement {
  Service service;
  ServiceNeed need;
};
// Every service required.
std::vector<ServiceRequirement> Services_AllRequired();
// Every service optional.
std::vector<ServiceRequirement> Services_AllOptional();

// False with *message naming the first required service that is still the null
// object. A service not named in `needs` counts as required. The null services
// declared not built yet are logged on the runner's log in one line.
bool Services_Check(const std::vector<ServiceRequirement>& needs, std::string* message);
