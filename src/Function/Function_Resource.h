// The resource family: sprites, backgrounds, sounds, fonts, scripts, paths,
// time lines, objects, rooms and the asset lookup.
#pragma once

// Registers the family's 178 entries in their order.
void InitResourceFunctions();
// Lets names of run-time compiled code resolve to resources of every kind, in
// the order the asset lookup tries them.
void Resource_InstallNameFinders();
