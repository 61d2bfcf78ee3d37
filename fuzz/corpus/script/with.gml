var n;
n = 0;
with (self) { n += 1; x = 5; }
with (noone) { n += 100; }
with (other) { n += 10; }
with (all) { n += 1000; }
show_debug_message(string(n) + " " + string(x));
with (self) { break; n = -1; }
show_debug_message(string(n));
