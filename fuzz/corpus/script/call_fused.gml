// Calls of one computed value, values returned at once, and their general forms.
show_debug_message(string(vm_same(4)) + " " + vm_same("text") + " " + string(vm_double(2.5)));
var a;
a[2] = 7;
var b;
b = vm_same(a);
show_debug_message(string(b[2]) + " " + string(array_length_1d(vm_same(a))));
show_debug_message(string(vm_sumdown(50)));
show_debug_message(vm_joined("ab", "cd") + " " + string(vm_joined(1, 2)));
show_debug_message(string(vm_inner_sum(10)) + " " + string(vm_inner_sum(-3)));
show_debug_message(string(vm_repeat_ret(3)) + " " + string(vm_repeat_ret(9)));
show_debug_message(string(vm_with_ret(12)) + " " + string(vm_fib(18)));
show_debug_message(string(vm_same(vm_same(vm_double(vm_same(1.5) + vm_same(0.25))))));
show_debug_message(string(argument_count) + " " + string(vm_argc(vm_same(1) + vm_same(2))));
show_debug_message(vm_three(5, 6, 7) + " " + vm_three(1, "x", "y"));
show_debug_message(vm_same(vm_same("a") + vm_same("b")) + " " + string(vm_same(vm_same(2) * vm_same(3))));
