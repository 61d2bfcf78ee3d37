// A compound assignment on a cell run as one step meets a cell that holds a
// string: the error is the plain words', after the stores before it.
var i, a, t;
for (i = 0; i < 5; i += 1) a[i] = i * 2;
a[3] = "s";
t = 0;
for (i = 0; i < 5; i += 1) { t += 1; a[i] *= 1.5; show_debug_message(string(a[i])); }
