// Inside loops that go round as one step: a test inside the epsilon of its
// bound, an index with a fraction, and a store past the first row.
var i, s, a;
s = 0; for (i = 0; i < 1; i += 0.1) { s = s + 1; } show_debug_message(string(s));
a = 0; for (i = 0; i < 12; i += 1) { a[i] = i * 2; }
s = 0; for (i = 0; i < 11.5; i += 0.5) { s = s + a[i]; } show_debug_message(string(s));
s = 0; for (i = -0.5; i < 3; i += 1) { s = a[i] + s; } show_debug_message(string(s));
for (i = 31995; i < 32005; i += 1) { a[i] = i; }
show_debug_message("not reached");
