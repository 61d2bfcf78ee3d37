// Loops whose step and test run in the same step as their body, going round
// without leaving it, and every place where such a loop has to give way.
var i, j, n, s, p, q, a, b, f, c;
// Each comparison as a loop's test, long enough for the branches to pump.
s = 0; for (i = 0; i < 9000; i += 1) { s = s + i * 3; } show_debug_message(string(s));
s = 0; for (i = 0; i <= 9000; i += 1) { s = s - i; } show_debug_message(string(s));
s = 0; for (i = 9000; i > 0; i -= 1) { s = s + i mod 5; } show_debug_message(string(s));
s = 0; for (i = 9000; i >= 1; i -= 1.5) { s = s + i; } show_debug_message(string(s));
s = 0; for (i = 0; i != 9000; i += 1) { s = s * 0.5 + i; } show_debug_message(string(s));
s = 0; for (i = 0; i == 0; i += 1) { s = s + 1; } show_debug_message(string(s) + " " + string(i));
// Products and differences stored and read on in the same statement list.
p = 1; q = 0;
for (i = 0; i < 40; i += 1) { p = p * 1.5; q = q - p; p = p - q * 0.25; p = p * 0.5; }
show_debug_message(string(p) + " " + string(q));
// A test with an operator of its own between the step and it.
c = 0; for (i = 1; i * i < 5000; i += 1) { c = c + i; } show_debug_message(string(c));
// While and do-until, going back to their body's first statement.
i = 0; s = 0; while (i < 5000) { s = s + i; i = i + 2; } show_debug_message(string(s));
i = 0; s = 0; do { s = s + i * 2; i = i + 1; } until (i >= 5000); show_debug_message(string(s));
// Cells read and written by a local index: in place, appended, grown, and a
// cell that turns into a string mid-loop.
a = 0;
for (i = 0; i < 6000; i += 1) { a[i] = i * 2; }
s = 0; for (i = 0; i < 6000; i += 1) { s = s + a[i]; } show_debug_message(string(s));
for (i = 0; i < 6000; i += 1) { if (i == 3000) { a[i + 1] = "text"; } b = a[i]; if is_string(b) { show_debug_message(b); } }
s = 0; for (i = 0; i < 6000; i += 1) { j = a[i]; if is_real(j) { s = s + j; } } show_debug_message(string(s));
// An array shared part way through a loop that writes its cells.
a = 0; for (i = 0; i < 100; i += 1) { a[i] = i; if (i == 50) { b = a; } }
show_debug_message(string(a[99]) + " " + string(array_length_1d(b)) + " " + string(b[50]));
for (i = 0; i < 100; i += 1) { b[i] = -i; }
show_debug_message(string(a[10]) + " " + string(b[10]));
// A store into a cell that ends its step, then code that is not one.
f = 0;
for (i = 0; i < 8; i += 1) { f[i] = i * i; show_debug_message(string(f[i])); }
// A local the loop stores that was a string before, and one it reads.
n = "x"; for (i = 0; i < 3; i += 1) { n = i * 2; } show_debug_message(string(n));
n = 10; j = "y"; s = 0;
for (i = 0; i < n; i += 1) { s = s + i; if (i == 4) { j = 0; } if is_real(j) { j = j + 1; } }
show_debug_message(string(s) + " " + string(j));
// A sieve with its test on a cell.
n = 5000; f = 0;
for (i = 0; i < n; i += 1) { f[i] = 1; }
for (i = 2; i * i < n; i += 1) { if f[i] { for (j = i * i; j < n; j += i) { f[j] = 0; } } }
c = 0; for (i = 2; i < n; i += 1) { c += f[i]; }
show_debug_message(string(c));
// Loops whose whole body is one store into a cell or one sum of cells, long
// enough for their branches to pump, over shared arrays and from the middle.
f = 0; for (i = 0; i < 10000; i += 1) { f[i] = 7; }
b = f; for (i = 0; i < 10000; i += 1) { b[i] = i; }
s = 0; for (i = 0; i < 10000; i += 1) { s += b[i]; }
t = 0; for (i = 0; i < 10000; i += 1) { t = t + f[i]; }
show_debug_message(string(s) + " " + string(t) + " " + string(array_length_1d(b)));
s = 0; for (j = 5; j < 9999.5; j += 2) { f[j] = j; }
for (j = 1; j < 100; j += 3) { s += f[j]; }
show_debug_message(string(s) + " " + string(f[7]) + " " + string(f[9999]));
c = 0; p = 3; for (i = 0; i < 10000; i += p) { c += f[i]; f[i] = c; }
show_debug_message(string(c));
// A mod by a whole constant: negative either side, halves, and past 32 bits.
s = 0; for (i = -20; i < 20; i += 1) { s = s * 0.5 + (i mod 7) + (i mod -3) + ((i * 0.5) mod 4); }
show_debug_message(string(s));
s = 0; for (i = 0; i < 5; i += 1) { p = (3000000000 + i) mod 7; q = (-2147483647 - i) mod 1000; s = s + p * 1000 + q; }
show_debug_message(string(s));
s = 0; for (i = 0; i < 4; i += 1) { p = (i - 2) * 0 mod 5; s = s + p; q = 1 / (p - 0.5); }
show_debug_message(string(s) + " " + string(q));
// Two operators into a store, each pair of +, - and *, with the first's result
// on either side of the second, and operators between the two.
p = 1; q = 2; s = 0;
for (i = 0; i < 30; i += 1) {
  p = p + 0.5 + q; q = q + p - 3; s = s + q * 0.25; p = p - i + 1; q = q - p - 1;
  s = s - p * 0.5; p = p * 0.5 + 2; q = q * 0.75 - p; s = s * 0.5 * 1.5;
  p = 2 + p * 0.5; q = 3 - q * 0.5; s = (s - i) * 0.5; p = i * (p + 1) * 0.01;
  s = s + i * 2 - (i mod 7); q = q * 3 + p / 7 - i; p = p - q mod 5 + i * i;
}
show_debug_message(string(p) + " " + string(q) + " " + string(s));
