var p;
p = 0.5;
show_debug_message(string(3 div p));
