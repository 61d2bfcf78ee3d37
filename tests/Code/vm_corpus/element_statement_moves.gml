// Statements over array cells while the arrays move under them: rows added to
// an array whose first row the same statements read, an array replaced or
// emptied by a built-in between two statements of a loop's body, and an
// instance's array beside the global of the same name.
var i, t, m;
for (i = 0; i < 4; i += 1) { m[i] = i + 1; mi[i] = i * 2; }
t = 0;
for (i = 0; i < 40; i += 1) { t += m[i mod 4]; m[i + 1, 0] = m[1] + i; t += m[2] + m[i, 0]; }
show_debug_message(string(t) + " " + string(array_height_2d(m)) + " " + string(m[40, 0]));
t = 0;
for (i = 0; i < 40; i += 1) { mi[i + 1, i] = mi[0] + mi[3]; mi[i mod 4] = mi[i + 1, i] - i; t += mi[i mod 4] + mi[2]; }
show_debug_message(string(t) + " " + string(array_height_2d(mi)) + " " + string(array_length_2d(mi, 40)));
for (i = 0; i < 40; i += 1) { global.mg[i] = i; global.mg[i + 1, 2] = global.mg[i]; global.mg[0] += global.mg[i]; }
show_debug_message(string(global.mg[0]) + " " + string(array_height_2d(global.mg)));
for (i = 0; i < 6; i += 1) { dd[i] = i; dg[i, 1] = i; }
t = 0;
for (i = 0; i < 3; i += 1) { dg[1, i] = i; t += dg[1, i] + dg[0, 1]; if (i == 1) variable_local_array2_set("dg", 0, 1, 50); t += dg[0, 1] + dd[i]; if (i == 0) variable_local_set("dd", 0); dd[i + 2] = t; }
show_debug_message(string(t) + " " + string(dg[1, 2]) + " " + string(array_length_1d(dd)) + " " + string(dd[4]));
for (i = 0; i < 3; i += 1) { global.gg7[i] = i; t += global.gg7[i]; if (i == 1) variable_global_set("gg7", 0); t += global.gg7[0] * 3; }
show_debug_message(string(t) + " " + string(global.gg7[2]));
for (i = 0; i < 5; i += 1) { twice[i] = i; global.twice[i] = i * 100; }
t = 0; for (i = 0; i < 5; i += 1) { t += twice[i] + global.twice[i]; twice[i] = global.twice[i] + 1; global.twice[i, 1] = self.twice[i] * 2; }
show_debug_message(string(t) + " " + string(twice[4]) + " " + string(global.twice[4]) + " " + string(global.twice[4, 1]));
