// Arrays held by the instance and by globals, read and written by cell;
// `global.` names that are also built-in names; switch values and grid
// indices copied; locals made by their first store.
var i, j, t, c, st, g;
for (i = 0; i < 40; i += 1) { slots[i] = i * 3; global.tab[i mod 7] = i; }
c = slots; c[1] = -5; slots[40] = 1;
t = 0; for (i = 0; i < 41; i += 1) t += slots[i] + global.tab[i mod 7] + c[i mod 40];
show_debug_message(string(t) + " " + string(array_length_1d(slots)) + " " + string(c[1]));
global.score = 5; global.x = 3; score += 2; global.score += 1; global.x *= 4; global.tab[2] += 10;
show_debug_message(string(score) + " " + string(global.score) + " " + string(global.x) + " " + string(global.tab[2]));
for (i = 0; i < 5; i += 1) for (j = 0; j < 5; j += 1) g[i, j] = i * 10 + j;
for (i = 1; i < 4; i += 1) g[i, i + 1] += g[i - 1, i] * 2;
show_debug_message(string(g[2, 3]) + " " + string(g[3, 4]) + " " + string(g[4, 4]));
st = 0; t = 0;
for (i = 0; i < 30; i += 1) switch (st) { case 0: t += 1; st = 2.5; break; case 2.5: t *= 2; st = 7; break; default: t -= 3; st = 0; }
show_debug_message(string(t) + " " + string(st));
