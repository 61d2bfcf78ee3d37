// mod of whole numbers of either sign up to the ends of 32 bits, and of
// fractions: the remainder takes the sign of the left side.
var a, b, i, t;
a = -7; b = 3; show_debug_message(string(a mod b) + " " + string(-a mod b) + " " + string(a mod -b) + " " + string(-a mod -b));
a = 2147483647; b = -2147483648; show_debug_message(string(a mod b) + " " + string(b mod a) + " " + string(-a mod 10) + " " + string(b mod 7));
a = -2147483648; b = -1; show_debug_message(string(a mod b) + " " + string(a mod 1) + " " + string(a mod 3) + " " + string(2147483648 mod -5));
a = -6; show_debug_message(string(a mod 3) + " " + string(6 mod -3) + " " + string(a mod -2));
t = 0; for (i = -20; i < 20; i += 1) { t = t * 3 + (i mod 7) + (i mod -4) * 10 + (i mod 2.5); t = t mod 1000003; }
show_debug_message(string(t));
