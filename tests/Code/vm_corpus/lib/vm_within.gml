with (self) { return argument0 * 2 + vm_argc(argument0, 0); }
return -1;
