// An argument met by a constant and another argument; a string one runs word by word.
if (argument1 > 0) return argument0 + "-" + string(argument1);
if (argument0 <= 1) return argument0 * 10;
return vm_argstep(argument0 - 1, 0) + argument0 mod 4;
