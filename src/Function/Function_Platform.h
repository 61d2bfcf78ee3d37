// The platform-service built-ins: achievements, device and system queries,
// the services of other platforms that do nothing here, URL opening, Base64
// and the text and file digests; and the Windows 8 stubs.
#pragma once

#include <cstdint>
#include <string>

#include "Function/BuiltinArgs.h"

// Registers the platform-service built-ins (the runner runs it after PlatformServices_Init).
void InitPlatformFunctions();
// Registers the Windows 8 stubs, right after.
void InitWin8Functions();

// The read-only variables os_type (Windows), os_device, os_version (the
// kernel's major × 65536 + minor), os_browser and browser_width/height.
void RegisterPlatformVariables();
int32_t OS_Version();

// Whether url_open opens the url: http, https and mailto only (any case).
bool Url_IsOpenable(const std::string& url);
// The program url_open starts with the url as its one argument, found on PATH
// ("xdg-open"; tests put a stand-in first on PATH). Returns false when it could
// not be started.
bool Url_Open(const std::string& url);
// The language code of a locale name such as "de_DE.UTF-8" ("de"), or "--"
// when the language is not one the table knows.
std::string OS_LanguageCode(const std::string& locale);

void FunctionPlatform_Reset();
