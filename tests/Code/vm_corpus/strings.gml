var s, t, i;
s = "ab"; t = "";
for (i = 0; i < 5; i += 1) t += s;
show_debug_message(t);
show_debug_message(string_length(t));
show_debug_message(s + "c" + string(12) + t);
show_debug_message(3 * s);
show_debug_message(string(s == "ab") + string(s != "ab") + string(s < "ac") + string("b" > s) + string(s == ""));
t = ""; show_debug_message(string(t == "") + "|" + t + "|");
