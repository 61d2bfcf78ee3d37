return vm_same(argument0) + vm_same(argument1);
