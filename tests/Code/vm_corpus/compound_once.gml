// A compound assignment evaluates its target and index once, reads the cell
// before the value and writes the same cell: a value that moves the index
// does not move the write, and an index that is a call is called once.
var a, b;
global.k = 0; global.call_count = 0;
a[0] = 1; a[1] = 1; a[2] = 1;
a[global.k] += vm_bump_k();
show_debug_message(string(a[0]) + " " + string(a[2]));
a[vm_count_call()] += 5;
show_debug_message(string(global.call_count) + " " + string(a[1]));
b[1, 2] = 3; b[1, vm_count_call() + 1] *= 2;
show_debug_message(string(b[1, 2]) + " " + string(global.call_count));
global.g[vm_count_call()] = 4; global.g[vm_count_call()] -= 1;
show_debug_message(string(global.g[1]) + " " + string(global.call_count));
x = 4; x /= 8; y = 6; y |= 1; y &= 5; y ^= 2;
show_debug_message(string(x) + " " + string(y));
var s; s[0] = "ab"; s[0] += "cd"; show_debug_message(s[0]);
