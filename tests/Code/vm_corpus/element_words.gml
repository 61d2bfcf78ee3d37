// Elements of arrays held by the instance, by globals and (with two indices)
// by locals, read and written in place: reals, truths stored as 1 and 0,
// strings in cells, a store past the end growing the row, a compound store
// whose index is a call (called once), and a copy that keeps its own cells
// when either side is written.
var i, j, g, c, t, k;
for (i = 0; i < 6; i += 1) { bag[i] = i * 2; self.marks[i] = i > 2; global.tab[i, i mod 2] = i + 0.5; }
for (i = 0; i < 4; i += 1) for (j = 0; j < 3; j += 1) { g[i, j] = i * 10 + j; grid[j, i] = g[i, j] == 21; }
t = 0; for (i = 0; i < 6; i += 1) t += bag[i] * 100 + marks[i] * 10 + global.tab[i, i mod 2];
show_debug_message(string(t));
t = 0; for (i = 0; i < 4; i += 1) for (j = 0; j < 3; j += 1) t += g[i, j] + grid[j, i] * 1000;
show_debug_message(string(t));
bag[6] = 7; bag[8] = 9; global.tab[7, 1] = 3;
show_debug_message(string(array_length_1d(bag)) + " " + string(bag[7]) + " " + string(array_height_2d(global.tab)));
c = bag; c[0] = -1; bag[1] = -2; other_bag = bag; other_bag[2] = -3;
show_debug_message(string(c[0]) + " " + string(c[1]) + " " + string(bag[0]) + " " + string(bag[1]) + " " + string(bag[2]) + " " + string(other_bag[2]));
bag[3] = "three"; g[1, 1] = "one"; bag[3] += "!"; g[1, 1] += "?";
show_debug_message(bag[3] + g[1, 1] + string(bag[4]));
global.call_count = 0;
bag[vm_count_call()] += 5; g[2, vm_count_call()] *= 3; global.tab[vm_count_call(), vm_count_call()] -= 1;
show_debug_message(string(global.call_count) + " " + string(bag[1]) + " " + string(g[2, 1]) + " " + string(global.tab[1, 1]));
k = 2; bag[k] = vm_bump_k(); g[k, 0] = k + 0.25; grid[k - 1, 1.0] = 4;
show_debug_message(string(bag[2]) + " " + string(g[2, 0]) + " " + string(grid[1, 1]) + " " + string(bag[k > 1]));
