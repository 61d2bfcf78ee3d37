// A divisor that truncates to 0 in a statement run as one block: the
// statements before it are made, and the error is the plain words'.
var k, w, i, t;
t = 0;
for (k = 3; k > -3; k -= 1) {
  t += k;
  w = k - 1.5;
  i = 10 div w;
  show_debug_message(string(i) + " " + string(t));
}
show_debug_message("not reached");
