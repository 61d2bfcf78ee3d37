var s, t, i;
s = "ab"; t = "";
for (i = 0; i < 5; i += 1) t += s;
show_debug_message(t);
show_debug_message(string_length(t));
show_debug_message(s + "c" + string(12) + t);
show_debug_message(3 * s);
show_debug_message(string(s == "ab") + string(s != "ab") + string(s < "ac") + string("b" > s) + string(s == ""));
t = ""; show_debug_message(string(t == "") + "|" + t + "|");
var u, w;
u = "<"; w = "";
for (i = 0; i < 3000; i += 1) { if (i == 1500) w = u; u += "xy"; u = u + "z"; }
show_debug_message(string(string_length(u)) + " " + string(string_length(w)) + " " + string_copy(u, 1, 8));
u += ""; show_debug_message(string(string_length(u)));
