// Scripts whose first statements store their arguments into locals.
show_debug_message(vm_takeargs(3, "s", 1, 2));
show_debug_message(vm_takeargs(2, 2.5, -1, "u"));
show_debug_message(vm_takeargs("t", 1, 2, 3));
show_debug_message(string(vm_tak(12, 8, 4)));
show_debug_message(string(vm_tak(9, 3.5, 0)));
