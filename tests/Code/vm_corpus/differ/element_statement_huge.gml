// A store into an instance array at an index too large for 32 bits, in a
// statement run as one step: the index converts to the smallest integer.
var i, t;
for (i = 0; i < 3; i += 1) { slots[i] = i + 1; }
t = 0; for (i = 0; i < 3; i += 1) { slots[i * 10000000000] = slots[i] * 2; t += slots[0]; show_debug_message(string(t)); }
