// Tests of five or six comparisons joined by || or && in loops (a tile map's
// edge or wall), and with on the running instance in a loop.
var i, j, s, n, m, h, w;
h = 12; w = 9; n = 0; m = 0;
for (s = 0; s < 3; s += 1) for (i = 0; i < h; i += 1) for (j = 0; j < w; j += 1) {
  if (i == 0 || j == 0 || i == h - 1 || j == w - 1 || (i * 7 + j * 13 + s) mod 11 == 0) n += 1;
  if (i > 1 && j > 1 && i < h - 2 && j < w - 2 && (i + j + s) mod 3 != 0 && i != j) m += i - j;
}
show_debug_message(string(n) + " " + string(m));
hits = 0;
for (i = 0; i < 20; i += 1) { with (self) hits += 2; with (other) hits -= 1; with (all) hits *= 1.5; hits += 0.5; }
show_debug_message(string(hits));
