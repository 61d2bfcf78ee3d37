var a, b, i, t;
for (i = 0; i < 10; i += 1) a[i] = i * i;
t = 0; for (i = 0; i < 10; i += 1) t += a[i];
show_debug_message(string(t));
b[2, 3] = "x"; b[0, 1] = 5;
show_debug_message(b[2, 3] + string(b[0, 1]) + string(array_height_2d(b)) + string(array_length_2d(b, 2)));
g[3] = 1; g[1] = 2;
show_debug_message(string(array_length_1d(g)) + string(g[1] + g[3] + g[0]));
a[4] += 100; show_debug_message(string(a[4]));
