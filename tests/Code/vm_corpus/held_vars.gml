// User variables of self and globals read and written in place: one that turns
// into a text, an instance array grown at its end and shared with a local, a
// declared global, `global.` of a built-in's name, `with` switching self, and
// a variable read before any write.
var i, t, c;
hp = 3; hp += 2; hp *= 4; t = hp;
hp = "x"; hp += "y"; show_debug_message(hp + " " + string(t));
for (i = 0; i < 10; i += 1) ia[i] = i * i;
c = ia; ia[2] += 100; c[3] = -1; ia[10] = 7; ia[12] = 1;
show_debug_message(string(ia[2]) + " " + string(c[2]) + " " + string(ia[3]) + " " + string(c[3]) + " " + string(array_length_1d(ia)) + " " + string(ia[11]));
globalvar gv; gv = 10; for (i = 0; i < 5; i += 1) gv += i;
global.x = 2; global.x *= 3; global.ga[1] = 4; global.ga[1] -= 0.5;
show_debug_message(string(gv) + " " + string(global.gv) + " " + string(global.x) + " " + string(x) + " " + string(global.ga[1]));
self.sp = 1; with (self) { sp += 2; self.sp *= 2; } show_debug_message(string(sp));
if (ia[4] > 10 && hp == "xy") show_debug_message("both");
t = 0; for (i = 0; i < 6; i += 1) t += i mod 4 + (-i) mod 4 + (i * 2.5) mod 2; show_debug_message(string(t));
show_debug_message(string(never_set + 1));
