var a, b, i, t, v;
v[0] = -7.5; v[1] = 9.9; v[2] = 7; v[3] = -2147483648; v[4] = 10000000000000000000; v[5] = 3.5; v[6] = 0.75;
t = "";
for (i = 0; i < 7; i += 1) {
  a = v[i]; b = v[(i + 1) mod 6];
  t += string(a div 2) + " " + string(a div -1) + " " + string(a div b) + " " + string(v[i] div 3) + " ";
  t += string(-a) + " " + string(-v[i]) + " " + string((a + 1) div (b - 2)) + "|";
}
show_debug_message(t);
