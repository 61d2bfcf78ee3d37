return vm_double(vm_same(argument0) + vm_same(argument0 - 1));
