// A local read before it was set, inside a statement run as one step.
var i, s, u;
s = 0;
for (i = 0; i < 3; i += 1) { s = s + i * 2; show_debug_message(string(s)); }
s = s + u * 2;
show_debug_message(string(s));
