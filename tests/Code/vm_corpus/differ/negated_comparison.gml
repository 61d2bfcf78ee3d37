// On the VM a comparison is a boolean: negated it is still true, and reads back as 1.
var a, b, c;
a = 1; b = 2;
show_debug_message(string(-(a < b)));
show_debug_message(string(-(a > b)));
c = -(a < b);
show_debug_message(string(c * 10));
