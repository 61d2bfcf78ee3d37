// (group not registered yet)
#include "Function/Function_Graphic.h"

void RegisterDisplayFunctions() {}
void RegisterWindowFunctions() {}
