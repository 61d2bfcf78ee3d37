// Two locals met by an operator, a constant met by a local, and the store or
// branch after them: the plain case and each way it falls back to the words
// one by one (a local not yet set, a string, a store into a string).
var a, b, c, i, k, s, t;
a = 7; b = 3;
show_debug_message(string(a + b) + " " + string(a - b) + " " + string(a * b) + " " + string(a / b > 2) + " " + string(a mod b));
show_debug_message(string(a < b) + string(a <= b) + string(a == b) + string(a != b) + string(a >= b) + string(a > b));
c = a + b; c = c * a; c = a - c; show_debug_message(string(c));
b = -2.5; c = a mod b; show_debug_message(string(c) + " " + string(a div b));
s = "ab"; t = "cd"; c = s + t; show_debug_message(c + " " + string(s < t) + string(s == t) + string(s != t));
c = "text"; c = a + b; show_debug_message(string(c));
c = "text"; c = a * 2; show_debug_message(string(c));
s = "x"; t = s + s; show_debug_message(t);
k = 0; for (i = 0; i < 10; i += 1) { if (i mod 3 == 0) k += i; else k -= 1; } show_debug_message(string(k));
k = 0; i = 10; while (i > a) { i -= 1; k = k + i * a - b; } show_debug_message(string(k) + " " + string(i));
k = 0; for (i = 0; i < 9000; i += 1) { k = k + i mod 5; } show_debug_message(string(k));
i = 0; c = 0; repeat (5) { c = c + i; i = i + 1.5; } show_debug_message(string(c) + " " + string(i));
s = "3"; i = 0; c = 0; while (i < 3) { i += 1; c += i; } show_debug_message(string(c));
a = 5; b = a; b = b + a; a = a * b + b; show_debug_message(string(a) + " " + string(b));
// Elements of a local array by a local index: read, written, grown by one,
// and the index or the array not yet what the one step needs.
a = 0; for (i = 0; i < 6; i += 1) { a[i] = i * i; } c = 0; for (i = 0; i < 6; i += 1) { c += a[i]; } show_debug_message(string(c));
i = 3; show_debug_message(string(a[i]));
i = "x"; b = 0; b[0] = 4; i = 0; b[i] = b[i] + 1; show_debug_message(string(b[i]));
t = a; i = 1; t[i] = 50; show_debug_message(string(a[1]) + " " + string(t[1]));
s = 0; i = 0; s[i] = "str"; show_debug_message(s[i]);
k = 0; i = 0; k[i] = 1.5; i = 1; k[i] = 2; show_debug_message(string(k[0] + k[1]));
show_debug_message(string(vm_argstep(6, 0)) + " " + vm_argstep("s", 2) + " " + string(vm_argstep(2.5, 0)));
