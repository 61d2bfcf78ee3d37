return vm_peek(argument0 - 1) + " " + string(argument1) + string(argument2) + string(argument_count);
