show_debug_message(string(vm_add(3, 4)));
show_debug_message(string(vm_fact(10)));
show_debug_message(string(vm_count()) + " " + string(vm_count(1, 2, 3)));
show_debug_message(string(vm_fib(15)));
show_debug_message(vm_text("ab", 3));
show_debug_message(string(argument_count));
global.total = 0; vm_addglobal(5); vm_addglobal(6);
show_debug_message(string(global.total));
