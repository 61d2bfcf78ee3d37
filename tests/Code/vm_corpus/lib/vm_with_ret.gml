with (self) { if argument0 < 1 return argument0; return vm_with_ret(argument0 - 1) + vm_with_ret(argument0 - 2); }
return -1;
