if argument0 > 1 { return vm_base_false(argument0 - 1) * 2; }
return argument0;
