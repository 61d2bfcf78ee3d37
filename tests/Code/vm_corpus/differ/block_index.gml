// An index that leaves the range inside stores and reads run as one step.
var i, a, t;
for (i = 0; i < 4; i += 1) { a[i] = i * 2; }
t = 0;
for (i = 5; i > -3; i -= 1) { t += a[i - 2]; show_debug_message(string(t)); }
