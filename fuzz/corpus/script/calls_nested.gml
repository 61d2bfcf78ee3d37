show_debug_message(vm_peek(1, 2, 3, 4));
show_debug_message(vm_peek(9));
show_debug_message(vm_peek());
show_debug_message(vm_nest(5, 6));
show_debug_message(vm_fewer(1, 2, 3, 4));
show_debug_message(string(vm_scribble(1)) + " " + vm_peek(2) + " " + vm_keep(5));
argument3 = 33;
show_debug_message(vm_peek(7) + " " + string(argument3) + " " + string(argument_count));
show_debug_message(string(vm_depth(1500, 0)));
var n;
n = 0;
with (self) { n = vm_within(21); }
show_debug_message(string(n) + " " + string(vm_within(4)) + " " + string(argument_count));
show_debug_message(string(vm_argc(vm_argc(1, 2), vm_argc())) + " " + string(vm_count(1, 2) + vm_count(3)));
