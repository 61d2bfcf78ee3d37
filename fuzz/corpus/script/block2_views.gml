// Two locals holding the same array inside one loop run as one step: stores
// through one, reads and stores through the other, while the array grows.
var i, s, a, b, c, t;
a = 0; a[0] = 0; b = a;
for (i = 0; i < 3000; i += 1) { a[i] = i; s = b[i]; }
show_debug_message(string(array_length_1d(a)) + " " + string(array_length_1d(b)) + " " + string(s) + " " + string(a[2999]));
a = 0; a[0] = 5; b = a; t = 0;
for (i = 0; i < 3000; i += 1) { t = t + b[0]; b[i] = i * 2; a[i] = i + 1; s = a[i] + b[i]; }
show_debug_message(string(t) + " " + string(s) + " " + string(a[10]) + " " + string(b[10]) + " " + string(array_length_1d(a)) + " " + string(array_length_1d(b)));
// An array read first (so the reader holds it), then shared and written by both.
c = 0; for (i = 0; i < 50; i += 1) { c[i] = i; }
t = 0; for (i = 0; i < 50; i += 1) { t = t + c[i]; }
b = c;
for (i = 0; i < 50; i += 1) { b[i] = 1; c[i] = c[i] + 2; t = t + b[i] + c[i]; }
show_debug_message(string(t) + " " + string(b[7]) + " " + string(c[7]));
// Appending one cell at a time and two at a time, and skipping one.
a = 0; for (i = 0; i < 2000; i += 1) { a[i * 2] = i; a[i * 2 + 1] = -i; }
b = 0; for (i = 0; i < 2000; i += 1) { b[i] = a[i * 2] + a[i * 2 + 1]; }
show_debug_message(string(array_length_1d(a)) + " " + string(array_length_1d(b)) + " " + string(a[3999]) + " " + string(b[1999]));
a = 0; for (i = 0; i < 200; i += 2) { a[i] = i; }
s = 0; for (i = 0; i < 199; i += 1) { s = s + a[i]; }
show_debug_message(string(array_length_1d(a)) + " " + string(s));
// A cell turned into a string, then back, while a loop walks the array.
a = 0; for (i = 0; i < 100; i += 1) { a[i] = i; }
for (i = 0; i < 100; i += 1) { if (i == 40) { a[60] = "s"; } if (i == 70) { a[60] = 6; } t = a[i]; if is_real(t) { s = s + t; } }
show_debug_message(string(s));
// Sums of a local and a cell, either way round, past a cell that is a string.
a = 0; for (i = 0; i < 500; i += 1) { a[i] = i * 0.5; }
a[250] = "half";
s = 0; t = 0;
for (i = 0; i < 500; i += 1) { if is_real(a[i]) { s = s + a[i]; t = a[i] + t; } }
show_debug_message(string(s) + " " + string(t));
s = 0; for (i = 0; i < 250; i += 1) { s += a[i]; s = a[i] + s; } show_debug_message(string(s));
