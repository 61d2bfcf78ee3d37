return vm_peek(argument2) + " " + string(argument0) + string(argument3) + " " + vm_peek(argument1, argument0);
