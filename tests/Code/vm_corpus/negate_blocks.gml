var a, i, t, u, z;
for (i = 0; i < 8; i += 1) a[i] = i * 1.5 - 4;
t = 1; u = 0;
for (i = 0; i < 8; i += 1) {
  t = -(t * 0.5) + a[i];
  a[i] = -a[i];
  if (-a[i] > 1 || -t < 0) u += 1;
}
show_debug_message(string(t) + " " + string(u) + " " + string(a[0]) + " " + string(a[7]));
// The sign of a zero: -0 is below nothing and equal to 0.
z = 0; z = -z; t = -z * 4;
show_debug_message(string(z == 0) + " " + string(1 / (z + 1)) + " " + string(t));
hv = 2.5; hv = -hv; hv = -hv * 2;
show_debug_message(string(hv));
