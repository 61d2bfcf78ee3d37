// Returned computations and conditions over script arguments: reals, mixed
// integers and reals, a tiny divisor, strings and missing arguments (which
// give way to the words), and a recursion that returns through them.
var i, j, s;
s = 0;
for (i = 0; i < 12; i += 1) for (j = 0; j < 12; j += 1) s += vm_argcalc(i, j) * (j + 1);
show_debug_message(string(s));
show_debug_message(string(vm_argcalc(0.5, -0.25)) + " " + string(vm_argcalc(-1, 3)) + " " + string(vm_argcalc(2)));
show_debug_message(string(vm_argtest(1, 5, 9)) + " " + string(vm_argtest(10, 2, 8)) + " " + string(vm_argtest(5, 3, 4)));
show_debug_message(string(vm_argtest(10, 2, 2)) + " " + string(vm_argtest(7.5, 1.25, 0.5)) + " " + string(vm_argtest(4, 3, 0.00000000001)));
show_debug_message(string(vm_argtest("a", "b", 3)) + " " + string(vm_argtest(9, 1)) + " " + string(vm_argcalc(2, 1, "x")));
s = 0;
for (i = 0; i < 40; i += 1) s += vm_argtest(i mod 9, i mod 4, i + 1) + vm_argtest(i, i, i);
show_debug_message(string(s));
