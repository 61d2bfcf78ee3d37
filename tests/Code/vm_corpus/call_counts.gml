// Script calls of none to six arguments, reals and texts in each place: each
// argument reaches its own cell in order, and the texts handed in are released
// once the call returns (a call inside a loop takes the cells again).
var i, t;
show_debug_message(vm_args_listed());
show_debug_message(vm_args_listed("a"));
show_debug_message(vm_args_listed(1, "b"));
show_debug_message(vm_args_listed("a", 2, "c"));
show_debug_message(vm_args_listed(1, "b", 3, "d"));
show_debug_message(vm_args_listed("a", 2, "c", 4, "e"));
show_debug_message(vm_args_listed(1, "b", 3, "d", 5, "f"));
t = "";
for (i = 0; i < 3; i += 1) t += vm_args_listed(i, "x" + string(i), i * 2, "yy", i - 1) + ";";
show_debug_message(t);
