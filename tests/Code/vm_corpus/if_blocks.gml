// An `if`'s condition and its body run in one block with the statements
// around them: a body skipped lands on the statement after it, a body with an
// else leaves over the else, ifs in a row and one inside another, a truth of
// a cell as the condition, a divisor that is zero only in a body not taken,
// and compound assignments on cells with each operator inside the bodies.
var i, n, px, py, vx, vy, life, t, k, z, f;
n = 40; z = 0;
for (i = 0; i < n; i += 1) { px[i] = i * 17 mod 650; py[i] = 100 + i mod 50; vx[i] = (i * 37 mod 21 - 10) / 4; vy[i] = -(i * 11 mod 9); life[i] = 5 + i mod 13; }
for (f = 0; f < 30; f += 1) for (i = 0; i < n; i += 1) {
  vy[i] += 0.25; px[i] += vx[i]; py[i] += vy[i];
  if (py[i] > 140) { py[i] = 140; vy[i] *= -0.5; }
  if (px[i] < 0 || px[i] > 640) vx[i] = -vx[i];
  life[i] -= 1;
  if (life[i] <= 0) { px[i] = 320; py[i] = 100; vx[i] = ((i * 37 + f) mod 21 - 10) / 4; life[i] = 20 + i mod 30; }
  if (life[i] > 1000) px[i] /= z;
  if (vy[i] > 2) { if (vx[i] > 0) vx[i] -= 0.125; else { vx[i] += 0.125; vy[i] /= 2; } k = i; } else k = -i;
  if (life[i] mod 2) t += 1; else t -= 0.5;
}
t = t * 1000 + k;
for (i = 0; i < n; i += 1) t += px[i] + py[i] * 3 + vx[i] * 7 + vy[i] * 11 + life[i];
show_debug_message(string_format(t, 0, 6));
// The same over the instance's and a global's arrays and variables.
hits = 0; global.s = 0;
for (i = 0; i < 20; i += 1) { cells[i] = i * 1.5; global.row[i] = 20 - i; }
for (f = 0; f < 4; f += 1) for (i = 0; i < 20; i += 1) {
  cells[i] += global.row[i];
  if (cells[i] > 25) { cells[i] -= 25; hits += 1; }
  global.row[i] *= 0.5;
  if (global.row[i] < 1) { global.row[i] = 3; global.s += cells[i]; }
}
show_debug_message(string(hits) + " " + string_format(global.s, 0, 6) + " " + string_format(cells[7] + global.row[3], 0, 6));
return 1;
