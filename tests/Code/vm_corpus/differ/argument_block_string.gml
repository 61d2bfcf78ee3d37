// A script's returned computation of its arguments meeting a string: the
// words report it where they meet it.
show_debug_message(string(vm_argcalc(1, 2)));
show_debug_message(string(vm_argcalc(1, "2")));
show_debug_message("not reached");
