// Case tests compare as `==` does: a switch on a local and one on an expression
// both take a case within the epsilon in byte code; the tree needs it exact.
var v, s;
s = "";
v = 2.000000001;
switch (v) { case 2: s += "a"; break; default: s += "b"; }
switch (v + 0) { case 2: s += "c"; break; default: s += "d"; }
show_debug_message(s);
