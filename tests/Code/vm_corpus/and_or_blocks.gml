var a, i, j, n, t, u, p, q;
for (i = 0; i < 12; i += 1) a[i] = (i * 7) mod 5 - 2;
n = 0; t = 0; u = 0;
for (i = 0; i < 12; i += 1) {
  if (a[i] < 0 || a[i] > 1) n += 1;
  if (a[i] >= -1 && a[i] <= 1 && i mod 2 == 0) t += i;
  p = a[i] * 0.25 + 0.3;
  if (p || i > 9) u += 1;
  if (p && a[i]) u += 10;
}
show_debug_message(string(n) + " " + string(t) + " " + string(u));
// A divisor near zero gives the statement to the words one by one.
p = 1; q = 0.000000000001; n = 0;
for (i = 0; i < 3; i += 1) if (p / q > 1 || i == 1) n += 1;
show_debug_message(string(n));
hp = 3; mp = 0; n = 0;
for (i = 0; i < 6; i += 1) { if (hp > 0 && mp < 2 || i == 5) n += 1; hp -= 1; mp += 0.5; }
show_debug_message(string(n));
i = 0; j = 0;
while (i < 10 && j < 4) { i += 1; if (i mod 3 == 0 || i == 7) j += 1; }
show_debug_message(string(i) + " " + string(j));
n = 0;
for (i = 0; i < 12; i += 1) { if (!(a[i] > 0) && !(i mod 4 == 0)) n += 1; p = a[i] * 0.25 + 0.3; if (!p || !a[i]) n += 10; }
show_debug_message(string(n));
