// Statements over instance and global variables run as blocks, and every place
// where such a block has to give way or find its variables again.
var i, s, k;
// A step event's movement on self's variables, and the same through `self.`.
px = 0; py = 0; vx = 3; vy = 2;
for (i = 0; i < 9000; i += 1) { px += vx; py += vy; if (px > 640) px -= 640; if (py > 480) py -= 480; }
show_debug_message(string(px) + " " + string(py));
for (i = 0; i < 9000; i += 1) { self.px = self.px * 0.5 + self.vx; }
show_debug_message(string(px));
// One variable named two ways in one statement list: both names are one cell.
px = 1; for (i = 0; i < 20; i += 1) { px = px + 1; self.px = self.px * 2; px = px - 1; }
show_debug_message(string(px));
// A declared global and self's variable of the same name are two cells.
globalvar gq; gq = 1; self.gq = 1;
for (i = 0; i < 20; i += 1) { gq = gq + 1; self.gq = self.gq * 2; gq = gq - 1; }
show_debug_message(string(gq) + " " + string(self.gq));
// Globals by `global.` and declared, mixed with locals and self's variables.
globalvar gv; gv = 5; global.score = 0;
for (i = 0; i < 9000; i += 1) { global.score = global.score + i mod 7; gv = gv + global.score * 0.001; global.gv = global.gv - 1; }
show_debug_message(string(global.score) + " " + string(gv));
// A variable that turns into a string mid-loop, one that is not there yet, and
// a script call that changes a variable the block holds.
hp = 10; s = 0;
for (i = 0; i < 60; i += 1) { hp = hp - 1; if (i == 30) hp = "gone"; if is_string(hp) { s += 1; hp = 100; } }
show_debug_message(string(hp) + " " + string(s));
iv0 = 0; k = 0;
for (i = 0; i < 50; i += 1) { iv0 = iv0 + 2; k = k + vm_bump_iv0(); iv0 = iv0 * 1; }
show_debug_message(string(iv0) + " " + string(k));
// `with` changing self between runs of the same block.
tally = 1;
for (i = 0; i < 40; i += 1) { with (self) { tally = tally + i; } tally = tally * 1; }
show_debug_message(string(tally));
