// A text constant stored into a local over whatever it held: a real, an array,
// its own text, a text another variable shares; the sharer keeps its text.
var a, b, s, i, n;
a = 5; a = ""; a += "x"; show_debug_message(a + string(string_length(a)));
a[3] = 7; a = "arr"; show_debug_message(a);
s = "abc"; b = s; s = ""; s += "d"; show_debug_message(b + "/" + s);
n = 0;
for (i = 0; i < 50; i += 1) { s = ""; s += chr(97 + i mod 26); s += "-"; b = s; n += string_length(b); s = "long constant text"; }
show_debug_message(b + " " + s + " " + string(n));
