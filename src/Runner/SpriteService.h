// The runner's sprite service (Services/Sprites.h), installed at start-up.
#pragma once

#include "Services/Sprites.h"

ISpriteService& SpriteService_Instance();
