// mod keeps the exact remainder on both executors: a quotient past 32 bits
// must not wrap it.
var a;
a = 9007199254740991;
show_debug_message(string(a mod 1000));
a = 10000000000; show_debug_message(string(a mod 3));
a = 7.5;
show_debug_message(string(a mod 2));
a = -7.5; show_debug_message(string(a mod 2));
