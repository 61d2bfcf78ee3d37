if argument0 < 1 return argument1;
return vm_base_other(argument0 - 1, argument1 * 2);
