// mod by a whole constant inside loop bodies: dividends of either sign up to
// the ends of 32 bits (and past them), divisors of either sign from 1 to
// 2^31 - 1; the remainder takes the dividend's sign.
var i, p, q, r, t, z;
t = 0; z = "";
for (i = -400; i < 400; i += 1) {
  p = i * 5368709 + i mod 7;
  q = p * 3;
  r = p mod 65537; t = t * 3 + r; t = t mod 1000003;
  r = p mod -3; t = t * 5 + r; t = t mod 1000003;
  r = q mod 2147483647; t = t + r mod 4093;
  r = q mod -2147483647; t = t - r mod 8191;
  r = p mod 1; t = t + r; r = p mod -1; t = t + r;
  r = i mod 6; t = t * 7 + r; t = t mod 1000003;
}
show_debug_message(string(t));
for (i = -9; i < 10; i += 2) { p = i * 5 + 2; r = p mod 6; q = p mod -4; z += string(r) + ":" + string(q) + " "; }
show_debug_message(z);
p = 2147483647; q = -2147483647; t = 0;
for (i = 0; i < 4; i += 1) { r = p mod 1000; t += r; r = q mod 1000; t += r; r = p mod -7; t += r; p -= 1; q += 1; }
show_debug_message(string(t));
z = ""; for (i = -13; i < 14; i += 3) { z += string(i mod -6) + string(i mod 4) + ","; }
show_debug_message(z);
