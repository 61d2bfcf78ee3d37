// `div` in statements run as one block: reals truncated on either side, signs
// either way, a dividend past 32 bits, and a whole constant on the left.
var k, i, j, t, w, s;
t = 0; w = 7; s = "";
for (k = -20; k < 30; k += 3) {
  i = k div w; j = k mod w;
  t += i * 100 + j + (k * 0.75) div -2.5;
  if (k div 4 == 1) s += string(k);
}
show_debug_message(string(t) + " " + s);
k = 6000000000.5; w = -3.9;
i = k div w; j = 100 div w; t = (k + 1) div (w * -1);
show_debug_message(string(i) + " " + string(j) + " " + string(t));
