// A base case returning the argument it tests, another argument, or on the false side.
show_debug_message(string(vm_base_other(5, 3)) + " " + string(vm_base_other(0, "kept")) + " " + string(vm_base_other(-2.5, 7)));
show_debug_message(string(vm_base_false(6)) + " " + string(vm_base_false(1)) + " " + string(vm_base_false(-4)) + " " + string(vm_base_false(1.5)));
var i, s;
s = 0;
for (i = 0; i < 300; i += 1) { s += vm_fib(i mod 12) + vm_base_false(i mod 5) + vm_base_other(i mod 4, i); }
show_debug_message(string(s));
