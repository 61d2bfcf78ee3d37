// Cells of two-index arrays, local and held by the instance or a global, read
// and written in place: rows of different lengths, a cell holding a text, a
// grid shared with a copy before a write, compound writes, and whole indices
// computed as reals.
var g, c, i, j, t;
for (i = 0; i < 4; i += 1) for (j = 0; j <= i; j += 1) g[i, j] = i * 10 + j;
g[1, 1] += 5; g[2, 0] *= 3; g[3, 2] -= 0.5; g[0, 0] = "t";
c = g; g[2, 1] = -1; c[3, 3] /= 2;
t = 0; for (i = 1; i < 4; i += 1) for (j = 0; j <= i; j += 1) t += g[i, j] * 100 + c[i, j];
show_debug_message(string(t) + " " + g[0, 0] + " " + string(g[3 / 1.5, 0.5 * 2]) + " " + string(array_length_2d(g, 3)));
for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) { tiles[i, j] = i + j; global.map[j, i] = i * j; }
tiles[1, 1] += global.map[2, 2]; global.map[0, 2] -= tiles[2, 0];
show_debug_message(string(tiles[1, 1]) + " " + string(global.map[0, 2]) + " " + string(tiles[2, 2] + global.map[1, 2]));
if (g[1, 0] < g[1, 1] && tiles[0, 1] == 1) show_debug_message("ordered");
