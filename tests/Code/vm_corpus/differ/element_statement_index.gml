// Indices with a fraction, then a column below zero, in statements over
// instance and 2D arrays run as one step.
var i, j, g, t;
for (i = 0; i < 4; i += 1) { slots[i] = i * 3; for (j = 0; j < 3; j += 1) g[i, j] = i * 10 + j; }
t = 0; for (i = -0.5; i < 3; i += 0.75) { t += slots[i] + g[i + 0.5, i * 0.5]; }
show_debug_message(string(t));
t = 0; for (j = 2; j > -3; j -= 1) { t += g[1, j] * 2; show_debug_message(string(t)); }
