// Arguments taken into locals by their slots: reals, strings, a local that
// held a string before, and recursion that takes them again at each depth.
var a, b, c, d, r;
d = "held";
a = argument0; b = argument1; c = argument2; d = argument3;
r = "";
if (is_real(a)) if (a > 0) r = vm_takeargs(a - 1, b, c + 1, d + d);
return string(a) + "|" + string(b) + "|" + string(c) + "|" + string(d) + ";" + r;
