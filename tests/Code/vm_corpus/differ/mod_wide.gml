// The tree's mod truncates the quotient to 32 bits, so a quotient past that
// range gives a far-off remainder; the VM's stays right.
var a;
a = 9007199254740991;
show_debug_message(string(a mod 1000));
a = 7.5;
show_debug_message(string(a mod 2));
