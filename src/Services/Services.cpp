/*
 * Keeps one slot per service interface and hands callers either the installed object or that
 * slot's null object, so a getter's reference is valid even before any install. Setters store a
 * pointer without taking ownership, so an installed object has to stay alive until it is replaced
 * or the slots are reset. Services_Check walks the Service values at start-up and asks
 * Services_Installed about each one. The platform is the one service also passed on to another
 * module, so its slot and the function layer have to change together.
 */
#include "Services/Services.h"
#include "Base/ProcessReset.h"

#include "Base/Console.h"
#include "Core/Function.h"
#include "Services/Debugger.h"
#include "Services/Graphics.h"
#include "Services/Input.h"
#include "Services/Physics.h"
#include "Services/Platform.h"
#include "Services/Sound.h"
#include "Services/Sprites.h"
#include "Services/World.h"

namespace {

// One installed object per interface, or its null object.
template <class Interface, class Null>
class Slot {
 public:
  // Picks the object at each call, so a reference kept across a Set goes on naming the earlier
  // object.
  Interface& Get() { return current_ ? *current_ : null_; }
  void Set(Interface* service) { current_ = service; }
  bool Installed() const { return current_ != nullptr; }
  // A new Null is assigned in place: state written to the old null object is dropped, while
  // references to it stay valid.
  void Reset() {
    current_ = nullptr;
    null_ = Null();
  }

 private:
  Null null_;
  Interface* current_ = nullptr;
};

// The module's state: the installed services.
struct ServicesState {
  Slot<IGraphicsService, NullGraphicsService> graphics;
  Slot<ISpriteService, NullSpriteService> sprites;
  Slot<ISoundService, NullSoundService> sound;
  Slot<IInputService, NullInputService> input;
  Slot<IPlatformService, NullPlatformService> platform;
  Slot<IDebuggerService, NullDebuggerService> debugger;
  Slot<IPhysicsService, NullPhysicsService> physics;
  Slot<IWorldService, NullWorldService> world;
};
ServicesState g_servicesState;

// Indexed by the numeric value of Service, so the order has to be the enum's: world is 4 and
// platform 5, although ServicesState declares them the other way round. The assertion below checks
// the count, not the order.
const char* const kNames[] = {"graphics", "sprites", "sound", "input", "world", "platform", "debugger", "physics"};
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(Service::Count));

// The first entry for a service wins, so a later duplicate in the list has no effect.
ServiceNeed NeedOf(const std::vector<ServiceRequirement>& needs, Service service) {
  for (const ServiceRequirement& r : needs)
    if (r.service == service) return r.need;
  return ServiceNeed::Required;
}

std::vector<ServiceRequirement> All(ServiceNeed need) {
  std::vector<ServiceRequirement> out;
  for (int32_t s = 0; s < static_cast<int32_t>(Service::Count); ++s) out.push_back({static_cast<Service>(s), need});
  return out;
}

}  // namespace

void Services_SetGraphics(IGraphicsService* graphics) { g_servicesState.graphics.Set(graphics); }
IGraphicsService& Services_Graphics() { return g_servicesState.graphics.Get(); }
void Services_SetSprites(ISpriteService* sprites) { g_servicesState.sprites.Set(sprites); }
ISpriteService& Services_Sprites() { return g_servicesState.sprites.Get(); }
void Services_SetSound(ISoundService* sound) { g_servicesState.sound.Set(sound); }
ISoundService& Services_Sound() { return g_servicesState.sound.Get(); }
// Given null, the slot falls back to its null object, but Function_SetExtensions receives the null
// pointer itself.
void Services_SetPlatform(IPlatformService* platform) {
  g_servicesState.platform.Set(platform);
  Function_SetExtensions(platform);  // the built-in table reaches extension functions through it
}
IPlatformService& Services_Platform() { return g_servicesState.platform.Get(); }
void Services_SetDebugger(IDebuggerService* debugger) { g_servicesState.debugger.Set(debugger); }
IDebuggerService& Services_Debugger() { return g_servicesState.debugger.Get(); }
void Services_SetPhysics(IPhysicsService* physics) { g_servicesState.physics.Set(physics); }
IPhysicsService& Services_Physics() { return g_servicesState.physics.Get(); }
void Services_SetWorld(IWorldService* world) { g_servicesState.world.Set(world); }
IWorldService& Services_World() { return g_servicesState.world.Get(); }

void Services_SetInput(IInputService* input) {
  // What scripts wrote to the null input does not outlive it being replaced.
  if (!input) g_servicesState.input.Reset();
  // The null object is emptied on removal, not on installation: values written before a real input
  // arrived are gone once that input is taken out.
  g_servicesState.input.Set(input);
}
IInputService& Services_Input() { return g_servicesState.input.Get(); }

// ---- The registry ---------------------------------------------------------------

const char* Service_Name(Service service) {
  const int32_t i = static_cast<int32_t>(service);
  // Count itself is out of range here and gives "unknown", as does a negative value.
  return i >= 0 && i < static_cast<int32_t>(Service::Count) ? kNames[i] : "unknown";
}

bool Services_Installed(Service service) {
  // There is no default case, so a compiler that checks enum switches can point out a newly added
  // service.
  switch (service) {
    case Service::Graphics: return g_servicesState.graphics.Installed();
    case Service::Sprites: return g_servicesState.sprites.Installed();
    case Service::Sound: return g_servicesState.sound.Installed();
    case Service::Input: return g_servicesState.input.Installed();
    case Service::World: return g_servicesState.world.Installed();
    case Service::Platform: return g_servicesState.platform.Installed();
    case Service::Debugger: return g_servicesState.debugger.Installed();
    case Service::Physics: return g_servicesState.physics.Installed();
    case Service::Count: break;
  }
  return false;
}

void Services_Reset() {
  g_servicesState.graphics.Reset();
  g_servicesState.sprites.Reset();
  g_servicesState.sound.Reset();
  g_servicesState.input.Reset();
  g_servicesState.platform.Reset();
  // Matches what Services_SetPlatform does with null, so the function layer is not left with a
  // platform the slot has dropped.
  Function_SetExtensions(nullptr);
  g_servicesState.debugger.Reset();
  g_servicesState.physics.Reset();
  g_servicesState.world.Reset();
}

std::vector<ServiceRequirement> Services_AllRequired() { return All(ServiceNeed::Required); }
std::vector<ServiceRequirement> Services_AllOptional() { return All(ServiceNeed::Optional); }

bool Services_Check(const std::vector<ServiceRequirement>& needs, std::string* message) {
  std::string not_built;
  for (int32_t i = 0; i < static_cast<int32_t>(Service::Count); ++i) {
    const Service s = static_cast<Service>(i);
    if (Services_Installed(s)) continue;
    switch (NeedOf(needs, s)) {
      // Services are tried in enum order, so with graphics and world both missing the message
      // names graphics. Returning here also skips the log line for the services not built yet.
      case ServiceNeed::Required:
        *message = std::string("The ") + Service_Name(s) + " service is not installed: no module provides it, "
                   "and this program cannot run without it.";
        return false;
      case ServiceNeed::NotBuiltYet:
        // The separator goes in only before a second or later name: sound and physics give "sound,
        // physics".
        not_built += not_built.empty() ? "" : ", ";
        not_built += Service_Name(s);
        break;
      case ServiceNeed::Optional:
        break;
    }
  }
  if (!not_built.empty()) RunnerConsole().Output("Services not built yet: %s\n", not_built.c_str());
  // Success empties the text, so an earlier message does not linger; message must therefore point
  // to a string on both outcomes.
  message->clear();
  return true;
}

// First of all, so that freeing the tables reaches no service a finished test
// left installed.
TDL_PROCESS_RESET(Services, 0, Services_Reset);
