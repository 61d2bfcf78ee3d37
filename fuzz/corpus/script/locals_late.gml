// Scripts that set no local, or set their first local late (after calls).
var n;
show_debug_message(string(vm_lazy(3)) + " " + string(vm_fib(10)));
show_debug_message(vm_late(2));
n = vm_late(0);
show_debug_message(n + " " + vm_late(1));
with (self) { n = vm_lazy(2); }
show_debug_message(string(n));
