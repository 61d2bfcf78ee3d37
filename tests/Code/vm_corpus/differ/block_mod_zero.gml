// A mod by a divisor that reaches zero inside a statement run as one step.
var i, d, r;
r = 0;
for (i = 0; i < 5; i += 1) { d = 2 - i; r = r + 7 mod d; show_debug_message(string(r)); }
