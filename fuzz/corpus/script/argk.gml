show_debug_message(vm_argk(1.5, 4, 3));
show_debug_message(vm_argk(2, -1, 0));
show_debug_message(vm_argk(2.25, 0.5, 9000));
show_debug_message(vm_argk(1.99999, 7, -2));
show_debug_message(vm_argk(-2.5, 10000000000, 5000.5));
show_debug_message(vm_argk(3));
show_debug_message(vm_argk());
show_debug_message(string(argument_count) + " " + string(argument0));
// Two results on top met by add, sub or mul; strings take the general path.
show_debug_message(string(vm_add(1, 2) - vm_add(3, 4)) + " " + string(vm_add(1, 2) * vm_add(3, 4.5)) + " " + string(vm_add(0.5, 2) + vm_fib(10)));
show_debug_message(vm_text("ab", 2) + vm_text("c", 1));
show_debug_message(string(vm_argc(1) - vm_argc(1, 2, 3)));
