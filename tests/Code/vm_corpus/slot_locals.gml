// Locals by their slots: declared twice, read before set, inside with, across
// calls and recursion, holding texts and arrays, and changed by compound stores.
var a, b, s;
a = 1;
if (a == 1) {
  var a;
  a += 2;
}
show_debug_message(string(a));
var u;
show_debug_message(string(u) + "|" + string(is_real(u)));
b = 10;
with (self) {
  var w;
  w = b * 2;
  b += w;
}
show_debug_message(string(b));
show_debug_message(string(vm_fib(12)) + " " + string(a) + " " + string(b));
s = "t";
var i;
for (i = 0; i < 5; i += 1) { s += "x"; s += string(i); }
show_debug_message(s);
var arr;
arr[0] = a; arr[3] = b; arr[1, 2] = s;
show_debug_message(string(arr[0] + arr[3]) + arr[1, 2]);
var k;
k = 7; k -= 2; k *= 3; k /= 5; k |= 8; k &= 11; k ^= 1;
show_debug_message(string(k));
var t;
t = "ab"; t = t + t; t += "c";
show_debug_message(t + string(string_length(t)));
a = vm_sumloc(4);
show_debug_message(string(a));
var m;
m = 0;
repeat (3) { var m2; m2 = m + 1; m = m2 * 2; }
show_debug_message(string(m));
