if (argument0 <= 0) return argument1 * 1000 + argument_count;
return vm_depth(argument0 - 1, argument1 + 1);
