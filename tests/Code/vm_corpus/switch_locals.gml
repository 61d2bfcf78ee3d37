// Switches on a local with whole constant cases: the first equal case taken,
// a value no case has (with and without a default), a case too large for a
// short constant, cases that are not whole, nested switches, and enough
// passes that the message pump falls inside one.
var i, st, t, u, k;
st = 0; t = 0;
for (i = 0; i < 9000; i += 1) {
  switch (st) {
    case 0: t += 1; st = 1; break;
    case 1: t += 2; st = 2; break;
    case 2: t -= 1; st = 70000; break;
    case 70000: t *= 2; st = 3; break;
    case -4: t += 100; st = 0; break;
    default: t = t mod 1000; st = -4;
  }
}
show_debug_message(string(t) + " " + string(st));
// A case equal twice: the first wins; fractions meet no whole case.
u = "";
for (k = -1; k < 4; k += 0.5) {
  switch (k) { case 1: u += "a"; break; case 1: u += "b"; break; case 3: u += "c"; case 2: u += "d"; break; }
}
st = 2.5; switch (st) { case 1: u += "x"; break; case 2: u += "y"; break; case 2.5: u += "h"; break; }
st = 5; switch (st) { case 1: u += "p"; break; case 2: u += "q"; break; }
show_debug_message(u);
// Nested, the inner on another local, and a case body changing the local.
st = 0; t = 0;
for (i = 0; i < 50; i += 1) {
  switch (st) {
    case 0: k = i mod 3; switch (k) { case 0: t += 1; break; case 1: t += 10; break; case 2: st = 1; } break;
    case 1: st = 0; t += 100; break;
  }
}
show_debug_message(string(t));
