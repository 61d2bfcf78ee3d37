// Loops whose body ends in a switch on a local, whose breaks go straight back
// to the loop's head, and loops on a constant test.
var c, st, r, sp, pc, op, out, i, j, n, k, w, p;
// A stack machine counting to 3000 (long enough to pump): push, load, store,
// add, sub, mul, mod, jump if not less, jump; anything else ends it.
c[0] = 0; c[1] = 0; c[2] = 2; c[3] = 0; c[4] = 0; c[5] = 0; c[6] = 2; c[7] = 1;
c[8] = 1; c[9] = 0; c[10] = 0; c[11] = 3000; c[12] = 7; c[13] = 36;
c[14] = 1; c[15] = 1; c[16] = 1; c[17] = 0; c[18] = 1; c[19] = 0; c[20] = 5; c[21] = 0; c[22] = 7;
c[23] = 6; c[24] = 3; c[25] = 2; c[26] = 1; c[27] = 1; c[28] = 0; c[29] = 0; c[30] = 1; c[31] = 3;
c[32] = 2; c[33] = 0; c[34] = 8; c[35] = 8; c[36] = 9;
r[0] = 0; r[1] = 0; st[0] = 0; sp = 0; pc = 0; n = 0;
while (true) {
  op = c[pc];
  switch (op) {
    case 0: st[sp] = c[pc + 1]; sp += 1; pc += 2; break;
    case 1: st[sp] = r[c[pc + 1]]; sp += 1; pc += 2; break;
    case 2: sp -= 1; r[c[pc + 1]] = st[sp]; pc += 2; break;
    case 3: sp -= 1; st[sp - 1] += st[sp]; pc += 1; break;
    case 4: sp -= 1; st[sp - 1] -= st[sp]; pc += 1; break;
    case 5: sp -= 1; st[sp - 1] *= st[sp]; pc += 1; break;
    case 6: sp -= 1; st[sp - 1] = st[sp - 1] mod st[sp]; pc += 1; break;
    case 7: sp -= 2; if (st[sp] >= st[sp + 1]) pc = c[pc + 1]; else pc += 2; break;
    case 8: pc = c[pc + 1]; break;
    default: n = -1;
  }
  if (n < 0) break;
}
show_debug_message(string(r[0]) + " " + string(r[1]) + " " + string(sp) + " " + string(pc));
// Breaks and continues of nested loops inside switches; a case that falls
// through, a default only, no case met, a value that is not whole.
out = "";
i = 0;
while (i < 7) {
  i += 1;
  for (j = 0; j < 3; j += 1) {
    k = (i + j) mod 4;
    switch (k) {
      case 0: continue;
      case 1: out += "a"; break;
      case 2: if (j == 2) break; out += "b";
      case 3: out += "c";
    }
    out += string(k);
  }
  switch (i) { default: out += "."; }
  k = i / 2;
  switch (k) { case 1: out += "!"; continue; case 2.5: out += "?"; break; case 3: break; case 2: out += "|"; }
}
show_debug_message(out);
// A test that runs a script each time: its calls counted.
n = 0; i = 0; out = "";
while (vm_count(i, i, i, n) < 2000) {
  i += 1;
  switch (i mod 3) { case 0: n += 100; break; case 1: out += string(i); }
}
show_debug_message(out + " " + string(i) + " " + string(n));
// Constant tests: a whole constant loops until a break, zero never runs; a
// switch on a value no case meets.
n = 0; while (1) { n += 1; if (n > 40) break; } while (2) { n += 2; if (n > 60) break; } while (0) n = -1;
show_debug_message(string(n));
w[0] = 0; w[1] = 0; w[2] = 2.5; w[3] = 2; w[4] = 0; w[5] = 1; w[6] = 0; w[7] = 2; w[8] = 1;
p = 0; out = "";
while (true) {
  op = w[p];
  p += 1;
  switch (op) { case 0: out += "0"; break; case 2: out += "2"; break; case 1: out += "1"; }
  if (p > 8) break;
}
show_debug_message(out);
// A return from a case, in a script.
w[0] = 0; w[1] = 2; w[2] = 5; w[3] = 0; w[4] = 0; w[5] = 0; w[6] = 1;
show_debug_message(string(vm_switch_run(w)));
// An exit from a case ends the run.
i = 0;
while (true) { i += 1; switch (i) { case 4: show_debug_message("exit at " + string(i)); exit; case 9: show_debug_message("never"); } }
show_debug_message("never either");
