// The tree compares reals exactly; compiled code compares within the epsilon.
var b;
b = 2.0000000001;
show_debug_message(string(b == 2));
show_debug_message(string(b > 2));
