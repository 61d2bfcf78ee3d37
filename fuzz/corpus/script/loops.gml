var i, j, n;
n = 0;
for (i = 0; i < 10; i += 1) { if (i == 3) continue; if (i == 8) break; n += i; }
show_debug_message(string(n));
i = 0; while (i < 100) { i += 7; if (i > 50) break; }
show_debug_message(string(i));
i = 0; do { i += 1; if (i mod 2 == 0) continue; n += 1; } until (i >= 9);
show_debug_message(string(i) + " " + string(n));
n = 0; repeat (5) { n += 1; if (n == 2) continue; if (n == 4) break; }
show_debug_message(string(n));
n = 0; repeat (0) n += 1; repeat (-3) n += 1; repeat (2) n += 10;
show_debug_message(string(n));
n = 0; for (i = 0; i < 4; i += 1) for (j = 0; j < 4; j += 1) { if (j > i) break; n += 1; }
show_debug_message(string(n));
