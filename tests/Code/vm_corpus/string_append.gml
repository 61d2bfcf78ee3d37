// Texts built piece by piece in a local: a copy taken before an append keeps
// its text, a text appended to itself doubles, a value the local shares stays.
var i, s, t, u, c, n;
s = ""; for (i = 0; i < 300; i += 1) { s += string(i) + ","; }
show_debug_message(string(string_length(s)) + " " + string_copy(s, 1, 20) + " " + string_copy(s, 1000, 12));
t = s; s += "end"; u = "a"; u = u + "b" + "c"; u += u; n = 0;
show_debug_message(string(string_length(t)) + " " + string(string_length(s)) + " " + u);
t = 0; for (i = 1; i <= string_length(s); i += 1) { c = ord(string_char_at(s, i)); if (c != 44) t += c - 48; }
show_debug_message(string(t));
c = "x"; for (i = 0; i < 5; i += 1) { c = c + chr(65 + i); n = c; } show_debug_message(c + n);
