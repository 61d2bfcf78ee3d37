// A cell out of range in the second statement of an `if`'s body run in its
// condition's block: the first statement's store is made, and the error is
// the plain words' at the statement's line.
var i, a, b;
for (i = 0; i < 6; i += 1) { a[i] = i; b[i] = 0.5 * i; }
global.seen = 0;
for (i = 0; i < 6; i += 1) {
  a[i] += 1;
  if (a[i] > 3) { b[i] *= 2; global.seen = b[i]; show_debug_message(string(global.seen)); }
  if (a[i] > 4) {
    a[i] -= b[i];
    b[i - 9] -= 1;
  }
}
show_debug_message("not reached");
