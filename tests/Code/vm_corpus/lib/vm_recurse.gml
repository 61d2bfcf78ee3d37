return vm_recurse(argument0 + 1);
