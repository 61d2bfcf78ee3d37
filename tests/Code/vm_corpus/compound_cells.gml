// Compound assignments on cells of every holder and dimension: a local's row
// (one index) and grid, the instance's and a global's arrays, unqualified and
// through self. Each operator with a whole, a real, a local and an expression
// for its value, in loops (the cells' own words and the statements as one
// step), a value that is a truth, a string cell, the `|`, `&` and `^` ones on
// integer cells, a divisor that is zero far from the store, and a value whose
// call overwrites the cell after it was read (the read comes first).
var i, j, a, g, d, t, n;
n = 8; d = 0.75;
for (i = 0; i < n; i += 1) { a[i] = i; g[i mod 3, i] = i; cells[i] = i; self.row[i] = -i; global.cells[i] = i * 2; global.grid[1, i] = 1; }
for (i = 0; i < n; i += 1) {
  a[i] += 3; a[i] -= d * 1.5; a[i] *= 2; a[i] /= 4;
  g[i mod 3, i] += i; g[i mod 3, i] -= d; g[i mod 3, i] *= 1.5; g[i mod 3, i] /= 2;
  cells[i] -= d * i; self.row[i] += cells[i] / 2; global.cells[i] *= d + 1; global.grid[1, i] += global.cells[i];
  a[(i + 1) mod n] += a[i] * 0.5;
}
t = 0;
for (i = 0; i < n; i += 1) t += a[i] * 1000 + g[i mod 3, i] * 100 + cells[i] * 10 + row[i] + global.cells[i] + global.grid[1, i];
show_debug_message(string(t));
for (i = 0; i < n; i += 1) show_debug_message(string(a[i]) + " " + string(g[i mod 3, i]) + " " + string(row[i]) + " " + string(global.grid[1, i]));
// Truths and integers as the value; the bit operators on whole cells.
a[0] += (d > 0.5); a[1] -= true; a[2] = 12; a[2] |= 3; a[2] &= 6; a[2] ^= 5; g[0, 0] = 9; g[0, 0] |= 16;
show_debug_message(string(a[0]) + " " + string(a[1]) + " " + string(a[2]) + " " + string(g[0, 0]));
// A string cell takes the general operator; a real stays exact to the last bit.
a[3] = "ab"; a[3] += "cd"; g[1, 1] = "x"; g[1, 1] += "y"; a[4] = 0.1; a[4] += 0.2; a[4] *= 3;
show_debug_message(a[3] + g[1, 1] + " " + string_format(a[4], 0, 17));
// The cell is read before the value's call overwrites it.
for (i = 0; i < 3; i += 1) { global.cells[i] = i; cells[i] = i; }
global.cells[1] += vm_reset_cells(); t = global.cells[1];
for (i = 0; i < 3; i += 1) { global.cells[i] = i; cells[i] = i; }
cells[2] -= vm_reset_cells();
show_debug_message(string(t) + " " + string(cells[2]) + " " + string(global.cells[0]));
// A zero divisor that never runs, and one in a loop that stops short of it.
a[3] = 3; j = 0; for (i = 0; i < n; i += 1) { if (i > 100) a[i] /= j; a[i] /= i + 1; }
show_debug_message(string(a[7]) + " " + string(a[0]));
return 1;
