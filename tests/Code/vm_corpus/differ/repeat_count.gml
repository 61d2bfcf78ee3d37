var n;
n = 0; repeat (2.7) n += 1;
show_debug_message(string(n));
n = 0; repeat (2.5) n += 1;
show_debug_message(string(n));
