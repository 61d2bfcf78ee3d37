// The resource family's registration (sprite and background groups).
#pragma once

void InitResourceFunctions();
