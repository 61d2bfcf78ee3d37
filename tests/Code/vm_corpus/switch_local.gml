// Switches on a local with constant cases: each case reads the local again,
// so nothing stays on the stack for a continue or a break to drop.
var i, j, st, out, s, r;
out = "";
for (i = 0; i < 8; i += 1) {
  st = i mod 6;
  switch (st) {
    case 1: out += "a";          // falls through
    case 2: out += "b"; break;
    case 3: continue;            // nothing of the switch to drop
    case 4:
    case 5: out += "c"; st = 0;  // a write in a body: no case is tested again
    case 0: out += "z"; break;
    case 4: out += "never";      // a repeated case: the first wins
  }
  out += string(st);
}
show_debug_message(out);
// Default first, in the middle and last; a switch with a default only.
out = "";
for (i = 0; i < 4; i += 1) {
  switch (i) { default: out += "d"; break; case 2: out += "two"; }
  switch (i) { case 0: out += "0"; break; default: out += "-"; case 3: out += "3"; }
  switch (i) { case 1: out += "one"; break; default: out += "."; }
  switch (i) { default: out += "!"; }
}
show_debug_message(out);
// Nested: a switch on an expression around one on a local, continue from the inner.
out = "";
for (i = 0; i < 5; i += 1) {
  switch (i * 2) {
    case 2: out += "x";
    case 4:
      j = i;
      switch (j) { case 1: out += "p"; break; case 2: out += "q"; continue; default: out += "r"; }
      out += "y";
      break;
    default: out += "w";
  }
  out += ";";
}
show_debug_message(out);
// Reals, negative, large and string constants; a real with no matching case.
s = "";
r = 2.5; switch (r) { case 2: s += "a"; break; case 2.5: s += "b"; break; case 3: s += "c"; }
r = -7; switch (r) { case 7: s += "d"; break; case -7: s += "e"; break; }
r = 100000; switch (r) { case 99999: s += "f"; break; case 100000: s += "g"; break; }
r = 1.25; switch (r) { case 1: s += "h"; break; case 2: s += "i"; break; }
r = "two"; switch (r) { case "one": s += "j"; break; case "two": s += "k"; case "three": s += "l"; }
show_debug_message(s);
// A loop long enough to pump messages between case tests, with break and continue.
j = 0;
for (i = 0; i < 9000; i += 1) {
  st = i mod 7;
  switch (st) { case 0: j += 1; break; case 3: continue; case 5: j -= 2; default: j += 3; }
  j += 1;
}
show_debug_message(string(j));
// A while loop left from inside a switch by break (the switch's) and exit.
i = 0;
while (true) {
  i += 1;
  switch (i) { case 3: show_debug_message("three"); break; case 5: exit; }
  if (i > 10) break;
}
show_debug_message("not reached");
