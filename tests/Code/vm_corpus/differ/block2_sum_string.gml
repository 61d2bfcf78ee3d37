// A sum of a local and a cell run as one step, meeting a cell that holds a string.
var i, s, a;
for (i = 0; i < 5; i += 1) { a[i] = i; }
a[3] = "three";
s = 0; for (i = 0; i < 5; i += 1) { s += a[i]; }
show_debug_message("not reached");
