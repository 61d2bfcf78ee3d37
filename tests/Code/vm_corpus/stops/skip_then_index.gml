// An `if`'s body skipped inside a block, then a cell out of range in the
// statement after it, where the skip lands.
var i, a, b;
for (i = 0; i < 5; i += 1) { a[i] = i; b[i] = i; }
for (i = 0; i < 5; i += 1) { a[i] -= 1; if (a[i] > 10) b[i] = 0; b[2 - a[i] * 2] += 1; }
show_debug_message("not reached");
