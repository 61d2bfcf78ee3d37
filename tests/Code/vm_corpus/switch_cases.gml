// Case tests run as one step: reals on either side of a case, a string value
// against string cases, a negative and a large constant, and a loop long
// enough to pump.
var i, v, s, t;
t = 0;
for (i = 0; i < 9000; i += 1) {
  switch (i mod 5) { case 0: t += 1; break; case 1: t += 10; break; case 4: t -= 3; break; default: t *= 1; }
}
show_debug_message(string(t));
s = "";
v = 2.5; switch (v) { case 1: s += "a"; break; case 2: s += "b"; break; default: s += "c"; }
v = 1.99; switch (v) { case 2: s += "d"; break; default: s += "e"; }
v = "2"; switch (v) { case "1": s += "f"; break; case "2": s += "g"; break; default: s += "h"; }
v = -7; switch (v) { case 7: s += "i"; break; case -7: s += "j"; break; }
v = 100000; switch (v) { case 99999: s += "k"; break; case 100000: s += "l"; break; }
show_debug_message(s);
