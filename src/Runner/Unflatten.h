// Moving '@'-named files into the folders their names spell: "a@b@c.png"
// becomes "a/b/c.png", the folders made on the way.
//
// Acts only on regular files directly inside the given folder. A name with an
// empty, ".", ".." or separator-holding component is left alone; links are never
// followed; an existing target is never replaced. Failures pass silently.
#pragma once

#include <string>

// Every plain file of `folder` whose name holds '@', neither hidden (a leading
// '.') nor read-only (no owner write permission).
void File_UnflattenFolder(const std::string& folder);
// One file of `folder`; true when it was moved.
bool File_UnflattenName(const std::string& folder, const std::string& name);
