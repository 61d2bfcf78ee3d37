// The epsilon set part-way through a run holds for every comparison after it:
// in a statement over locals, on a read and a constant, on a built-in's
// result, stored into a cell, and back to the first epsilon at the end.
var i, b, n, m, k, a;
b = 2.0001;
n = 0; m = 0; k = 0;
for (i = 0; i < 4; i += 1) {
  if (i == 2) math_set_epsilon(0.001);
  if (b == 2) n += 1;
  if (b <= 2) m = m + 10;
  if (abs(b) < 2.0002 && abs(b) > 2) k += 1;
  a[i] = (b >= 2.0002);
}
show_debug_message(string(n) + " " + string(m) + " " + string(k));
show_debug_message(string(a[0]) + string(a[1]) + string(a[2]) + string(a[3]));
math_set_epsilon(0.00001);
show_debug_message(string(b == 2));
