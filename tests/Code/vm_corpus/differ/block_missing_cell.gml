// A read past a local array's end inside a statement run as one step.
var i, a, t;
for (i = 0; i < 3; i += 1) { a[i] = i + 1; }
t = 0;
for (i = 0; i < 6; i += 1) { t += a[i]; show_debug_message(string(t)); }
