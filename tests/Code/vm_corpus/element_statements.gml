// Whole statements over cells of instance, global and 2D arrays: truths
// stored as 1 and 0, sums of neighbours, compound stores of cells, stores
// that grow a row or add rows, a cell that holds a string, an array shared
// with a copy, and one array named two ways.
var i, j, g, t, c, k;
for (i = 0; i < 6; i += 1) for (j = 0; j < 5; j += 1) g[i, j] = (i * 3 + j * 5) mod 4 == 0;
t = 0; for (i = 1; i < 5; i += 1) for (j = 1; j < 4; j += 1) t += g[i - 1, j] + g[i + 1, j] * 2 + g[i, j - 1] * 4 + g[i, j + 1] * 8;
show_debug_message(string(t));
for (i = 0; i < 6; i += 1) for (j = 0; j < 5; j += 1) g[i, j] += i * 10 + j;
for (i = 1; i < 5; i += 1) g[i, i - 1] *= g[i - 1, i] - 1.5;
show_debug_message(string(g[1, 0]) + " " + string(g[4, 3]) + " " + string(g[5, 4]));
for (i = 0; i < 30; i += 1) { slots[i] = i * 2; }
t = 0; for (i = 0; i < 30; i += 1) { t += slots[i] + slots[(i * 7) mod 30]; }
show_debug_message(string(t));
for (i = 0; i < 30; i += 1) { t += slots[i]; }
show_debug_message(string(t));
for (i = 0; i < 8; i += 1) { global.tab[i] = slots[i] * 3 - i; self.marks[i, 2] = global.tab[i] > 10; }
t = 0; for (i = 0; i < 8; i += 1) { t = t * 2 + global.tab[i] - marks[i, 2]; }
show_debug_message(string(t));
// Stores past the end: the row grows, then rows are added.
for (i = 30; i < 45; i += 1) { slots[i] = i; }
for (i = 0; i < 9; i += 1) { g[i, 7] = i; g[8, i] = -i; }
show_debug_message(string(array_length_1d(slots)) + " " + string(slots[44]) + " " + string(array_height_2d(g)) + " " +
                   string(array_length_2d(g, 6)) + " " + string(array_length_2d(g, 8)) + " " + string(g[6, 5]) + " " +
                   string(g[7, 7]));
// A cell that holds a string: the statement runs word by word.
slots[3] = "three"; g[2, 2] = "two";
t = ""; for (i = 2; i < 5; i += 1) { t = t + string(slots[i]); }
k = slots[3] + g[2, 2]; slots[3] = 3; g[2, 2] += "!";
show_debug_message(t + " " + k + " " + string(slots[3]) + " " + g[2, 2]);
// A copy shares the array until either side writes a cell.
c = slots; for (i = 0; i < 4; i += 1) { slots[i] = slots[i] + 100; }
other_copy = g; for (i = 0; i < 3; i += 1) { g[i, 0] = g[i, 0] - 7; other_copy[i, 1] = 50; }
show_debug_message(string(c[0]) + " " + string(slots[0]) + " " + string(g[0, 0]) + " " + string(other_copy[0, 0]) + " " +
                   string(g[0, 1]) + " " + string(other_copy[0, 1]));
// The instance's array by its name and through self at once.
for (i = 0; i < 5; i += 1) { self.slots[i] = slots[i + 1] + self.slots[i] * 2; }
show_debug_message(string(slots[0]) + " " + string(slots[4]));
// A global array under a name declared global.
globalvar shared_tab;
for (i = 0; i < 6; i += 1) { shared_tab[i] = i * i; }
t = 0; for (i = 0; i < 6; i += 1) { t += shared_tab[i] * global.shared_tab[5 - i]; }
show_debug_message(string(t));
// Inside with, and after a script gave the instance a new array.
with (self) { for (i = 0; i < 3; i += 1) slots[i] += 1; }
t = 0; for (i = 0; i < 3; i += 1) { t += slots[i] * 2; if (i == 1) vm_new_slots(40); t += slots[i]; }
show_debug_message(string(t) + " " + string(array_length_1d(slots)));
