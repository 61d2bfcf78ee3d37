// A divisor that reaches zero between the two operators of a sum run as one step.
var i, d, q;
q = 1;
show_debug_message("start");
for (i = 0; i < 5; i += 1) { d = 2 - i; q = q * 2 + 12 / d; }
show_debug_message("not reached");
