// A script call's result returned at once, and one dropped.
vm_ret_builtin(argument0, 1);
return vm_ret_builtin(argument0, argument1);
