// Statements over real locals and local array cells that run as one step, and
// every case where a step has to give way to the words one by one.
var i, j, s, v, w, a, b, c, n, p, q, f;
// A local that turns into a string and back inside the loop.
s = 0;
for (i = 0; i < 8; i += 1) {
  if (i == 4) { v = "text"; } else { v = i * 3 - 1; }
  if (is_string(v)) { w = v; } else { w = v * 2 - (i mod 3); }
  if (i == 5) { s = "s"; }
  if (is_string(s) || is_string(w)) { s = string(s) + string(w); } else { s = s + w / 4; }
}
show_debug_message(s);
// The stored-into local is a string or an array before the store.
p = "was text"; p = 2 * 1.5; show_debug_message(string(p));
p[0] = 1; p = 7 - 0.25; show_debug_message(string(p));
// An array local reassigned between stores into its cells, and one shared.
a = 0;
for (i = 0; i < 6; i += 1) {
  if (i == 3) { a = 0; }
  a[i] = i * i;
}
show_debug_message(string(array_length_1d(a)) + " " + string(a[0]) + " " + string(a[5]));
b = a;
for (i = 0; i < 6; i += 1) { b[i] = i + 10; }
c = 0;
for (i = 0; i < 6; i += 1) { c = c + a[i] * 100 + b[i]; }
show_debug_message(string(c));
// A cell that holds a string, read and stored into.
a[2] = "two";
for (i = 0; i < 4; i += 1) { q = a[i]; show_debug_message(string(q)); }
for (i = 0; i < 4; i += 1) { a[i] = i / 2; }
show_debug_message(string(a[2]) + " " + string(a[3]));
// Truth of cells, comparisons inside epsilon, constants of every push.
f[0] = 0.4; f[1] = 0.6; f[2] = -1; f[3] = 0.5;
for (i = 0; i < 4; i += 1) { if f[i] { show_debug_message("true " + string(i)); } }
p = 0.25; q = 0.5;
for (i = 0; i < 3; i += 1) { if (p * 4 == q * 3) { show_debug_message("equal"); } if (p * 4 != 1) { show_debug_message("differs"); } p += 0.125; }
n = 100000; p = n * 2.5 - 40000 / 8; show_debug_message(string(p));
p = 3; p = p - 0.5 * p; show_debug_message(string(p));
// A local index other than the loop's.
a = 0;
for (i = 0; i < 5; i += 1) { j = 4 - i; a[j] = i; }
show_debug_message(string(a[0]) + string(a[1]) + string(a[2]) + string(a[3]));
// Long loops: the branches that pump messages run as themselves.
c = 0;
for (i = 0; i < 20000; i += 1) { f[i] = i mod 3; }
for (i = 0; i < 20000; i += 1) { if f[i] { c += f[i]; } }
show_debug_message(string(c));
// A sieve, as the benchmark runs it.
n = 2000; f = 0;
for (i = 0; i < n; i += 1) { f[i] = 1; }
for (i = 2; i * i < n; i += 1) { if f[i] { for (j = i * i; j < n; j += i) { f[j] = 0; } } }
c = 0; for (i = 2; i < n; i += 1) { c += f[i]; }
show_debug_message(string(c));
// A loop's step runs on into its test; a test that cannot run as one step
// (cells holding strings) runs word by word after the step.
a = 0; a[0] = "x"; a[1] = "x"; a[2] = "y";
for (j = 0; a[j] == a[0]; j += 1) { }
show_debug_message(string(j));
a[0] = 1.5; a[1] = 1.5; a[2] = 2;
for (j = 0; a[j] == a[0]; j += 1) { }
show_debug_message(string(j));
// Calls between the runs of a loop's statements, and a script that calls itself.
s = 0;
for (i = 0; i < 4; i += 1) { s = s + vm_sumto(i + 1) * 2 + i; s = s - vm_add(i, 1); }
show_debug_message(string(s));
