// Locals and arguments met by constants, other locals and array cells: the
// shapes the VM runs as one step, with their edge cases.
var i, s, a, b, c, u, t;
s = 0;
for (i = 0; i < 10; i += 1) { s = s + i * 2 - (i mod 7); }
show_debug_message(string(s));
a = -7; show_debug_message(string(a mod 7) + " " + string(a mod 3) + " " + string(a mod -3));
a = 8.5; show_debug_message(string(a mod 3) + " " + string(a / 4) + " " + string(a div 4));
a = 2147483647; show_debug_message(string(a mod 1000) + " " + string(-a mod 1000) + " " + string(a * 4 mod 1000));
a = -0.0; b = a mod 5; show_debug_message(string(b) + " " + string(1 / (b + 1)));
a = 2; show_debug_message(string(a == 2) + string(a != 2) + string(a < 2) + string(a <= 2) + string(a > 2) + string(a >= 2));
a = 2.1; show_debug_message(string(a == 2) + string(a != 2) + string(a < 2) + string(a <= 2) + string(a > 2) + string(a >= 2));
b = 2; show_debug_message(string(a == b) + string(a - b > 0) + string(a mod b));
c = 0; for (i = 40000; i > 0; i -= 7000) { c += 1; } show_debug_message(string(c) + " " + string(i));
u = "text"; u += "!"; show_debug_message(u);
t = 3; t = "now a string"; show_debug_message(t);
// Arrays: in place when the local owns its array, copied when another shares it.
a = 0; a[0] = 1; a[1] = 2; a[2] = 3;
b = a; b[0] = 5; a[1] = 7;
show_debug_message(string(a[0]) + string(a[1]) + string(b[0]) + string(b[1]));
a[1] = "s"; a[1] = 4; show_debug_message(string(a[1]));
c = 0; for (i = 0; i < 3; i += 1) { c += a[i]; } show_debug_message(string(c));
a[5] = 1; show_debug_message(string(array_length_1d(a)) + " " + string(a[4]));
show_debug_message(string(vm_add(2.5, 4)) + " " + vm_add("a", "b"));
show_debug_message(string(vm_fib(12)));
// A string result moves into the local it is stored in.
u = ""; for (i = 0; i < 5; i += 1) { u += string(i); } t = u; u += "!"; show_debug_message(u + " " + t);
a = 0; a[0] = 1; a = string(a[0]) + "?"; a += "!"; show_debug_message(a);
b[0] = 1; b = "b" + "c"; b += "d"; show_debug_message(b + " " + string(string_length(b)));
