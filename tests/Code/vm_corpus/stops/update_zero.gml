// A compound division of a cell inside an `if`'s body run in its condition's
// block, by a divisor the body's first statement made zero.
var i, a, d;
for (i = 0; i < 4; i += 1) a[i] = i + 1;
d = 1;
for (i = 0; i < 4; i += 1) { a[i] += 0.5; if (a[i] > 2) { d -= 0.5; a[i] /= d; } }
show_debug_message("not reached");
