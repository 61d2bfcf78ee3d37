// Runs the words of the array argument0 from 0 until one returns: 0 steps
// on, 1 returns the count of steps so far, 2 jumps to the next word's place.
var w, p, op, n;
w = argument0; p = 0; n = 0;
while (true) {
  op = w[p];
  n += 1;
  switch (op) {
    case 0: p += 1; break;
    case 1: return n * 100 + p;
    case 2: p = w[p + 1]; break;
  }
}
