// A divisor that reaches zero inside a statement run as one step.
var i, d, q;
q = 0;
for (i = 0; i < 5; i += 1) { d = 2 - i; q = q + 12 / d; show_debug_message(string(q)); }
