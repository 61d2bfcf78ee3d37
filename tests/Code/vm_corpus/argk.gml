show_debug_message(vm_argk(1.5, 4, 3));
show_debug_message(vm_argk(2, -1, 0));
show_debug_message(vm_argk(2.25, 0.5, 9000));
show_debug_message(vm_argk(1.99999, 7, -2));
show_debug_message(vm_argk(-2.5, 10000000000, 5000.5));
show_debug_message(vm_argk(3));
show_debug_message(vm_argk());
show_debug_message(string(argument_count) + " " + string(argument0));
