// A string switch value met by a number case.
var v, s;
s = "";
v = "2"; switch (v) { case 2: s += "f"; break; case "2": s += "g"; break; default: s += "h"; }
show_debug_message(s);
